/*
 * Maps kernel-style key paths onto the platform's registry store and turns the store's results
 * into NtStatus values. Resolve splits a path into a store root and the path below it, and both
 * WriteRegistryValue and RegistryKeyHandle open the store's key from that pair. A handle keeps the
 * root and path rather than an open store key, so each query, set or delete opens the key afresh
 * in a local object and reports what the store says at that moment.
 */
#include "Platform/Kernel/KernelRegistry.h"

#include <cstring>
#include <string_view>

#include "Platform/Kernel/Irql.h"
#include "Platform/Registry.h"

namespace Kernel {

namespace {

constexpr std::u16string_view kMachinePrefix = u"\\Registry\\Machine\\";
constexpr std::u16string_view kUserPrefix = u"\\Registry\\User\\";
constexpr std::u16string_view kControlSet = u"System\\CurrentControlSet\\";

// Folds A to Z and leaves other characters as they are, which is enough for the ASCII prefixes
// compared here.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i]))
            return false;
    return true;
}

// The store's root and the path below it; false for a path the driver cannot name.
bool Resolve(RegistryRelative relativeTo, std::u16string_view path, Platform::RegistryRoot& root,
             std::u16string& below)
{
    // Relative paths are joined to a base that already ends in a backslash, so leading ones are
    // dropped: Control with "\Class\A" gives "System\CurrentControlSet\Control\Class\A". An
    // absolute path keeps its leading backslash because the prefixes below begin with one.
    while (!path.empty() && relativeTo != RegistryRelative::Absolute && path.front() == u'\\')
        path.remove_prefix(1);
    switch (relativeTo) {
    case RegistryRelative::Control:
        root = Platform::RegistryRoot::LocalMachine;
        below = std::u16string(kControlSet) + u"Control\\" + std::u16string(path);
        return true;
    case RegistryRelative::Services:
        root = Platform::RegistryRoot::LocalMachine;
        below = std::u16string(kControlSet) + u"Services\\" + std::u16string(path);
        return true;
    case RegistryRelative::Absolute:
        // The prefix is matched without case but the rest keeps its spelling:
        // "\REGISTRY\Machine\Software\X" gives LocalMachine and "Software\X". The prefix includes
        // its closing backslash, so "\Registry\Machine" alone does not match and the path is
        // refused.
        if (StartsWithNoCase(path, kMachinePrefix)) {
            root = Platform::RegistryRoot::LocalMachine;
            below = std::u16string(path.substr(kMachinePrefix.size()));
            return true;
        }
        if (StartsWithNoCase(path, kUserPrefix)) {
            root = Platform::RegistryRoot::Users;
            below = std::u16string(path.substr(kUserPrefix.size()));
            return true;
        }
        return false;
    }
    // Reached for a value outside the enumeration; root and below are then left as the caller set
    // them.
    return false;
}

// Store results without a case of their own come back as StatusUnsuccessful, so callers cannot
// tell those apart.
NtStatus ToStatus(Platform::RegistryStatus status)
{
    switch (status) {
    case Platform::RegistryStatus::Ok:
        return StatusSuccess;
    case Platform::RegistryStatus::NotFound:
        return StatusObjectNameNotFound;
    case Platform::RegistryStatus::AccessDenied:
        return StatusFromWord(0xC0000022);
    case Platform::RegistryStatus::BadName:
        return StatusInvalidParameter;
    default:
        return StatusUnsuccessful;
    }
}

// Copies the bytes, so the caller's buffer is free again on return. Null data gives an empty value
// whatever the length says.
Platform::RegistryValue MakeValue(uint32_t type, const void* data, uint32_t length)
{
    Platform::RegistryValue value;
    value.type = static_cast<Platform::RegistryType>(type);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes != nullptr)
        value.data.assign(bytes, bytes + length);
    return value;
}

// A string view must not be built from a null pointer, so a null name becomes an empty one.
std::u16string_view Name(const char16_t* name) { return name != nullptr ? std::u16string_view(name) : std::u16string_view(); }

} // namespace

NtStatus WriteRegistryValue(RegistryRelative relativeTo, const char16_t* path, const char16_t* valueName,
                            uint32_t type, const void* data, uint32_t length)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    Platform::RegistryRoot root{};
    std::u16string below;
    if (path == nullptr || !Resolve(relativeTo, path, root, below))
        return StatusObjectNameNotFound;
    Platform::RegistryKey key;
    Platform::RegistryStatus status = Platform::RegistryKey::Open(root, below, Platform::RegistryAccess::Write, key);
    // The value is written when the open succeeded; otherwise the open's own failure is what gets
    // converted and returned.
    if (status == Platform::RegistryStatus::Ok)
        status = key.SetValue(Name(valueName), MakeValue(type, data, length));
    return ToStatus(status);
}

NtStatus RegistryKeyHandle::Open(const char16_t* absolutePath, RegistryKeyHandle& key)
{
    return OpenOrCreate(false, absolutePath, key);
}

NtStatus RegistryKeyHandle::Create(const char16_t* absolutePath, RegistryKeyHandle& key)
{
    return OpenOrCreate(true, absolutePath, key);
}

NtStatus RegistryKeyHandle::OpenOrCreate(bool create, const char16_t* absolutePath, RegistryKeyHandle& key)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    // The handle is closed before anything can fail, so after an error it does not still name the
    // key it held earlier.
    key.Close();
    Platform::RegistryRoot root{};
    std::u16string below;
    if (absolutePath == nullptr || !Resolve(RegistryRelative::Absolute, absolutePath, root, below))
        return StatusObjectNameNotFound;
    // The probe shows that the key can be reached and is dropped on return; Write access is what
    // makes a missing key, while Read leaves it missing. The handle is filled in after success,
    // and a key that goes away later shows up as a failure of a later query.
    Platform::RegistryKey probe;
    const Platform::RegistryStatus status = Platform::RegistryKey::Open(
        root, below, create ? Platform::RegistryAccess::Write : Platform::RegistryAccess::Read, probe);
    if (status != Platform::RegistryStatus::Ok)
        return ToStatus(status);
    key.mPath = below;
    key.mRoot = static_cast<int32_t>(root);
    return StatusSuccess;
}

NtStatus RegistryKeyHandle::QueryValue(const char16_t* name, uint32_t* type, void* buffer, uint32_t length,
                                       uint32_t* resultLength) const
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    // Cleared first so that a closed handle, a missing key or a missing value reports a size of 0.
    if (resultLength != nullptr)
        *resultLength = 0;
    if (!IsOpen())
        return StatusInvalidParameter;
    Platform::RegistryKey key;
    Platform::RegistryStatus status = Platform::RegistryKey::Open(static_cast<Platform::RegistryRoot>(mRoot), mPath,
                                                                  Platform::RegistryAccess::Read, key);
    Platform::RegistryValue value;
    if (status == Platform::RegistryStatus::Ok)
        status = key.GetValue(Name(name), value);
    if (status != Platform::RegistryStatus::Ok)
        return ToStatus(status);
    // Size and type are reported before the buffer is checked, so a caller can ask first and then
    // allocate. For a 6-byte value and a length of 4, resultLength becomes 6, the type is set,
    // StatusBufferTooSmall is returned and nothing is copied. A null buffer gets that status even
    // when the value is empty.
    const uint32_t size = static_cast<uint32_t>(value.data.size());
    if (resultLength != nullptr)
        *resultLength = size;
    if (type != nullptr)
        *type = static_cast<uint32_t>(value.type);
    if (buffer == nullptr || length < size)
        return StatusBufferTooSmall;
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size > 0)
        std::memcpy(buffer, value.data.data(), size);
    return StatusSuccess;
}

NtStatus RegistryKeyHandle::SetValue(const char16_t* name, uint32_t type, const void* data, uint32_t length)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    // A handle that was not opened, or was closed since, is refused here before the store is
    // touched.
    if (!IsOpen())
        return StatusInvalidParameter;
    Platform::RegistryKey key;
    Platform::RegistryStatus status = Platform::RegistryKey::Open(static_cast<Platform::RegistryRoot>(mRoot), mPath,
                                                                  Platform::RegistryAccess::Write, key);
    if (status == Platform::RegistryStatus::Ok)
        status = key.SetValue(Name(name), MakeValue(type, data, length));
    return ToStatus(status);
}

NtStatus RegistryKeyHandle::DeleteValue(const char16_t* name)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    if (!IsOpen())
        return StatusInvalidParameter;
    Platform::RegistryKey key;
    Platform::RegistryStatus status = Platform::RegistryKey::Open(static_cast<Platform::RegistryRoot>(mRoot), mPath,
                                                                  Platform::RegistryAccess::Write, key);
    // A value that does not exist is an error rather than a success when the store answers
    // NotFound: the caller gets StatusObjectNameNotFound.
    if (status == Platform::RegistryStatus::Ok)
        status = key.DeleteValue(Name(name));
    return ToStatus(status);
}

} // namespace Kernel
