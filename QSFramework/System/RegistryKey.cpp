/*
 * Carries out operations on a registry key by passing them to the platform's key object and
 * turning its status into result codes. An operation first takes the key's lock, then builds an
 * OperationScope that opens the key if need be, and the scope closes it again before the lock
 * goes. Because the lock is re-entrant and a nested scope leaves an open key alone, operations can
 * call one another, which CopyTo relies on to walk a tree within one open. Open, Close and
 * NotifyChange bypass the scope, as they deal with a key its owner holds open.
 */
#include "QSFramework/System/RegistryKey.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace QS {
namespace {

// The pointer casts in View and FromView reread one character type as the other, which works only
// while both have the same width.
static_assert(sizeof(WChar) == sizeof(char16_t));

// Borrows the string's characters without copying, so the string must outlive the view and stay
// unmodified meanwhile.
std::u16string_view View(const WString& text)
{
    return {reinterpret_cast<const char16_t*>(text.GetString()), static_cast<size_t>(text.GetLength())};
}

WString FromView(std::u16string_view text)
{
    WString result;
    result.AssignN(reinterpret_cast<const WChar*>(text.data()), static_cast<uint32_t>(text.size()));
    return result;
}

// Relies on the root ids being consecutive, 0 to 3. It guards both the cast to the platform's root
// type and the index into the root names in GetLocation.
bool IsKnownRoot(int32_t rootId)
{
    return rootId >= LRegistryKey::kClassesRoot && rootId <= LRegistryKey::kUsers;
}

// The separator is added even to an empty path, which gives "\name"; Components drops the empty
// part in front, so comparisons are unaffected.
WString SubKeyPath(const WString& path, const WString& name)
{
    WString result = path;
    result.AppendChar(static_cast<WChar>('\\'));
    result.Append(name);
    return result;
}

// The path's components, without empty ones, as the store reads a path.
std::vector<std::u16string_view> Components(const WString& path)
{
    // The views point into the path passed in, which must outlive them. As an example,
    // "Software\\Vendor\" with its doubled and trailing separators gives just "Software" and
    // "Vendor".
    std::vector<std::u16string_view> components;
    std::u16string_view rest = View(path);
    while (!rest.empty()) {
        // Without a further separator find answers npos, which min turns into the remaining
        // length, so the last component is taken too.
        const size_t end = std::min(rest.find(u'\\'), rest.size());
        if (end > 0)
            components.push_back(rest.substr(0, end));
        // Skips the component and its separator. After the last component end + 1 would lie past
        // the end, which remove_prefix does not allow, hence the min.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return components;
}

bool SameName(std::u16string_view a, std::u16string_view b)
{
    return FromView(a).Compare(FromView(b), false) == 0;
}

} // namespace

// Opens the key for one operation unless its owner holds it open, and closes it
// again afterwards. The key's lock is held by the caller.
class LRegistryKey::OperationScope {
public:
    // Remembers whether the key was open on entry, so of several nested scopes only the one that
    // opened the key closes it. A key already open is used with the access it was opened with:
    // `write` then has no effect.
    OperationScope(LRegistryKey& key, bool write) : mKey(key), mWasOpen(key.mKey.IsOpen())
    {
        if (mWasOpen)
            return;
        // An unknown root id is answered with NotFound here and never reaches the store.
        mStatus = IsKnownRoot(key.mRootId)
                      ? Platform::RegistryKey::Open(
                            static_cast<Platform::RegistryRoot>(key.mRootId), View(key.mPath),
                            write ? Platform::RegistryAccess::Write : Platform::RegistryAccess::Read, key.mKey,
                            key.mView64 ? Platform::RegistryView::Wide64 : Platform::RegistryView::Default)
                      : Platform::RegistryStatus::NotFound;
    }
    ~OperationScope()
    {
        if (!mWasOpen)
            mKey.mKey.Close();
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

    // Asks the key itself, so it also holds for a key that was open beforehand, where mStatus just
    // keeps its initial Ok.
    explicit operator bool() const { return mKey.mKey.IsOpen(); }
    // Why the key could not be opened.
    Platform::RegistryStatus Status() const { return mStatus; }

private:
    LRegistryKey& mKey;
    bool mWasOpen;
    Platform::RegistryStatus mStatus = Platform::RegistryStatus::Ok;
};

LRegistryKey::LRegistryKey(int32_t rootId, const WString& path, bool view64)
    : mRootId(rootId), mPath(path), mView64(view64)
{
}

LRegistryKey::~LRegistryKey() = default;

Result LRegistryKey::Open(bool readOnly)
{
    MutexGuard guard(mLock);
    // An open key keeps its present access, even when readOnly differs this time.
    if (mKey.IsOpen())
        return QS_S_FALSE;
    if (!IsKnownRoot(mRootId))
        return QS_E_FAIL;
    const Platform::RegistryStatus status = Platform::RegistryKey::Open(
        static_cast<Platform::RegistryRoot>(mRootId), View(mPath),
        readOnly ? Platform::RegistryAccess::Read : Platform::RegistryAccess::Write, mKey,
        mView64 ? Platform::RegistryView::Wide64 : Platform::RegistryView::Default);
    return status == Platform::RegistryStatus::Ok ? QS_S_OK : QS_E_FAIL;
}

Result LRegistryKey::Close()
{
    MutexGuard guard(mLock);
    if (!mKey.IsOpen())
        return QS_S_FALSE;
    mKey.Close();
    return QS_S_OK;
}

Result LRegistryKey::GetValue(const WString& name, Variant& value)
{
    MutexGuard guard(mLock);
    OperationScope scope(*this, false);
    Platform::RegistryValue stored;
    if (!scope || mKey.GetValue(View(name), stored) != Platform::RegistryStatus::Ok)
        return QS_E_FAIL;
    // Everything is read into a local variant first, so the caller's is touched only once the
    // stored value has proved readable.
    Variant read;
    if (stored.type == Platform::RegistryType::String) {
        std::u16string text;
        if (stored.ReadText(text) != Platform::RegistryStatus::Ok)
            return QS_E_FAIL;
        if (read.SetString(NString(FromView(text)).GetString()) != VariantType::String)
            return QS_E_FAIL;
    } else if (Failed(Variant::Deserialize(read, stored.data.data(), stored.data.size()))) {
        // Bytes that are no serialised variant (a number an installer wrote, say) are
        // not a value of ours: say so rather than hand back whatever the parser left.
        return QS_E_FAIL;
    }
    // Assign answers the type it ended up with; a type other than the source's counts as a
    // failure.
    if (value.Assign(read) != read.GetType())
        return QS_E_FAIL;
    return QS_S_OK;
}

Result LRegistryKey::SetValue(const WString& name, const Variant& value)
{
    Platform::RegistryStatus ignored;
    return SetValue(name, value, ignored);
}

Result LRegistryKey::SetValue(const WString& name, const Variant& value, Platform::RegistryStatus& outStatus)
{
    MutexGuard guard(mLock);
    OperationScope scope(*this, true);
    outStatus = scope.Status();
    if (!scope)
        return QS_E_FAIL;
    // Stands for both early returns below, where the value cannot be converted or serialised; the
    // store's own answer replaces it after the write.
    outStatus = Platform::RegistryStatus::BadData;
    Platform::RegistryValue stored;
    if (value.GetType() == VariantType::String) {
        // Text that is not UTF-8 is refused rather than stored cut short.
        WString text;
        if (Failed(text.AssignUtf8(value.GetString(), -1)))
            return QS_E_FAIL;
        stored = Platform::RegistryValue::String(View(text));
    } else {
        std::vector<uint8_t> bytes;
        const Result serialised = value.Serialize(bytes);
        if (Failed(serialised))
            return serialised;
        stored = Platform::RegistryValue::Binary(bytes);
    }
    outStatus = mKey.SetValue(View(name), stored);
    return outStatus == Platform::RegistryStatus::Ok ? QS_S_OK : QS_E_FAIL;
}

Result LRegistryKey::DeleteValue(const WString& name)
{
    MutexGuard guard(mLock);
    OperationScope scope(*this, true);
    return scope && mKey.DeleteValue(View(name)) == Platform::RegistryStatus::Ok ? QS_S_OK : QS_E_FAIL;
}

Result LRegistryKey::DeleteSubKey(const WString& name)
{
    MutexGuard guard(mLock);
    OperationScope scope(*this, true);
    return scope && mKey.DeleteSubKeyTree(View(name)) == Platform::RegistryStatus::Ok ? QS_S_OK : QS_E_FAIL;
}

namespace {

Result FillNames(Platform::RegistryStatus status, const std::vector<std::u16string>& found,
                 StringArrayT<WChar, char>& names)
{
    // Emptied even on failure, so a caller that goes on regardless finds no stale names. CopyTo
    // needs this: it reuses one array for subkey names and then value names.
    names.RemoveAll();
    if (status != Platform::RegistryStatus::Ok)
        return QS_E_FAIL;
    for (const std::u16string& name : found)
        names.Add(FromView(name));
    return QS_S_OK;
}

} // namespace

Result LRegistryKey::GetSubKeyNames(StringArrayT<WChar, char>& names)
{
    MutexGuard guard(mLock);
    OperationScope scope(*this, false);
    std::vector<std::u16string> found;
    // The list goes in by reference, so it is filled before FillNames reads it, whatever order the
    // arguments are evaluated in.
    return FillNames(scope ? mKey.ListSubKeys(found) : Platform::RegistryStatus::NotFound, found, names);
}

Result LRegistryKey::GetValueNames(StringArrayT<WChar, char>& names)
{
    MutexGuard guard(mLock);
    OperationScope scope(*this, false);
    std::vector<std::u16string> found;
    return FillNames(scope ? mKey.ListValues(found) : Platform::RegistryStatus::NotFound, found, names);
}

RCPtr<LRegistryKey> LRegistryKey::GetSubKey(const WString& name)
{
    MutexGuard guard(mLock);
    StringArrayT<WChar, char> names;
    // Takes the lock a second time on this thread, which the re-entrant mutex allows.
    if (Failed(GetSubKeyNames(names)))
        return nullptr;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        if (names[i].Equals(name))
            return RCPtr<LRegistryKey>(new LRegistryKey(mRootId, SubKeyPath(mPath, name), mView64));
    return nullptr;
}

RCPtr<LRegistryKey> LRegistryKey::MakeSubKey(const WString& name)
{
    MutexGuard guard(mLock);
    // Opens, and if need be creates, this key only. The subkey itself comes into being when the
    // returned object is first opened for writing.
    OperationScope scope(*this, true);
    if (!scope)
        return nullptr;
    return RCPtr<LRegistryKey>(new LRegistryKey(mRootId, SubKeyPath(mPath, name), mView64));
}

Result LRegistryKey::GetSubKeys(RCPtrArray<LRegistryKey>& keys, bool readOnly)
{
    MutexGuard guard(mLock);
    OperationScope scope(*this, !readOnly);
    keys.RemoveAll();
    std::vector<std::u16string> found;
    if (!scope || mKey.ListSubKeys(found) != Platform::RegistryStatus::Ok)
        return QS_E_FAIL;
    for (const std::u16string& name : found)
        keys.Add(RCPtr<LRegistryKey>(new LRegistryKey(mRootId, SubKeyPath(mPath, FromView(name)), mView64)));
    return QS_S_OK;
}

NString LRegistryKey::GetLocation()
{
    // Indexed by root id, so the order must match the constants in the header.
    static constexpr const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                 "HKEY_USERS"};
    MutexGuard guard(mLock);
    OperationScope scope(*this, false);
    const std::string folder = scope ? mKey.Location() : std::string();
    if (!folder.empty())
        return NString(folder.c_str());
    // A key that cannot be opened has no folder to name: its registry path says which.
    const char* root = IsKnownRoot(mRootId) ? kRootNames[mRootId] : "?";
    return NString(root) + NString("\\") + NString(mPath);
}

WString LRegistryKey::GetName() const
{
    // For "Software\Vendor" the scan from the end stops at index 8 and returns the text from 9,
    // "Vendor". A path without a separator is returned whole, and one ending in a separator gives
    // an empty name.
    for (int32_t i = mPath.GetLength() - 1; i >= 0; --i)
        if (mPath.GetString()[i] == static_cast<WChar>('\\'))
            return mPath.MidFrom(i + 1);
    return mPath;
}

// Compares whole components, so "Software\VendorX" is not below "Software\Vendor". An empty path
// in `other` contains every key of the same root. The registry view is not compared: one path in
// two views counts as one place. No lock is needed, since root and path are set only at
// construction.
bool LRegistryKey::IsAtOrBelow(const LRegistryKey& other) const
{
    if (mRootId != other.mRootId)
        return false;
    const std::vector<std::u16string_view> mine = Components(mPath);
    const std::vector<std::u16string_view> theirs = Components(other.mPath);
    if (mine.size() < theirs.size())
        return false;
    for (size_t i = 0; i < theirs.size(); ++i)
        if (!SameName(mine[i], theirs[i]))
            return false;
    return true;
}

Result LRegistryKey::CopyTo(LRegistryKey& destination)
{
    // A copy into its own tree would find its own output and never end.
    if (destination.IsAtOrBelow(*this))
        return QS_E_FAIL;
    MutexGuard sourceGuard(mLock);
    MutexGuard destinationGuard(destination.mLock);
    // These scopes keep both keys open for the whole copy, so the nested reads and writes below
    // reuse them instead of reopening per value. Opening the target for writing also creates it,
    // which is how a subkey with no content still gets copied.
    OperationScope source(*this, false);
    OperationScope target(destination, true);
    if (!source || !target)
        return QS_E_FAIL;
    bool failed = false;

    StringArrayT<WChar, char> names;
    if (Failed(GetSubKeyNames(names)))
        failed = true;
    for (uint32_t i = 0; i < names.GetCount(); ++i) {
        // Null when the subkey has disappeared since it was listed; the copy then counts as failed
        // but carries on with the next one.
        RCPtr<LRegistryKey> from = GetSubKey(names[i]);
        RCPtr<LRegistryKey> to = destination.MakeSubKey(names[i]);
        if (from.IsNull() || to.IsNull() || Failed(from->CopyTo(*to)))
            failed = true;
    }

    if (Failed(GetValueNames(names)))
        failed = true;
    for (uint32_t i = 0; i < names.GetCount(); ++i) {
        Variant value;
        // The value passes through a variant, so a binary value that is no serialised variant
        // cannot be read here: it is left out and the copy reports failure.
        if (Failed(GetValue(names[i], value)) || Failed(destination.SetValue(names[i], value)))
            failed = true;
    }
    return failed ? QS_E_FAIL : QS_S_OK;
}

Result LRegistryKey::CopyTo(int32_t rootId, const WString& path, bool view64)
{
    RCPtr<LRegistryKey> destination(new LRegistryKey(rootId, path, view64));
    return CopyTo(*destination);
}

Result LRegistryKey::NotifyChange(const RCPtr<LEvent>& eventRCPtr, bool watchSubtree)
{
    if (eventRCPtr.IsNull())
        return QS_E_INVALIDARG;
    MutexGuard guard(mLock);
    // No OperationScope here: it would close the key on return, and the watch would end with it.
    if (!mKey.IsOpen())
        return QS_E_FAIL;
    // The callback holds its own reference, so the event stays alive for the watch even if the
    // caller releases its own.
    RCPtr<LEvent> held = eventRCPtr;
    const Platform::RegistryStatus status = mKey.Watch(watchSubtree, [held] { held->Set(); });
    return status == Platform::RegistryStatus::Ok ? QS_S_OK : QS_E_FAIL;
}

bool LRegistryKey::IsWow64()
{
    return false;
}

} // namespace QS
