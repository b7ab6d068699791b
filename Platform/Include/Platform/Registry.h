#pragma once
// The registry: a tree of keys under four roots, each key holding named, typed values.
// Every program of the suite shares it, so it behaves as a shared store must: a value
// is replaced whole (a reader sees the old or the new value, never part of one, and a
// process dying in the middle of a write leaves one of the two), a key tree is deleted
// whole as far as readers can tell, and two processes writing one key lose neither's
// writes. Names compare without regard to case and keep the case they were created
// with.
//
//   Platform::RegistryKey key;
//   if (Platform::RegistryKey::Open(Platform::RegistryRoot::LocalMachine, u"Software\\Vendor",
//                                   Platform::RegistryAccess::Write, key) == Platform::RegistryStatus::Ok)
//       key.SetValue(u"Installed", Platform::RegistryValue::Dword(1));
//
// A key object is an open handle; it is not shared between threads without a lock of
// its owner's. Change callbacks (Watch) run on a thread of the store's own.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The ids are the framework's root ids.
enum class RegistryRoot : int32_t { ClassesRoot = 0, CurrentUser = 1, LocalMachine = 2, Users = 3 };

// Read opens an existing key and refuses writes through it; Write opens the key for
// every operation, creating it and its missing parents.
enum class RegistryAccess { Read, Write };

// Which registry view a 32-bit program opens. There is one view on Linux, so the
// flag is accepted and changes nothing there.
enum class RegistryView { Default, Wide64 };

enum class RegistryType : uint32_t {
    String = 1,       // UTF-16 text, NUL-terminated
    ExpandString = 2, // the same, with %VARIABLE% references left for the reader
    Binary = 3,
    Dword = 4,        // 4 bytes, little-endian
    MultiString = 7,  // NUL-terminated UTF-16 strings followed by one more NUL
    Qword = 11,       // 8 bytes, little-endian
};

enum class RegistryStatus {
    Ok,
    NotFound,     // no such key or value (or the key was deleted while open)
    AccessDenied, // the caller may not do this; nothing was changed
    WrongType,    // the value is of another type than the one asked for
    BadName,      // a name the store cannot hold (too long, or not valid UTF-16)
    BadData,      // a value's data does not fit its type
    NameInUse,    // a value and a subkey of one key cannot share a name
    NoSpace,      // the disk (or the owner's quota) is full; nothing was changed
    Failed,       // any other failure of the system
};

const char* RegistryStatusText(RegistryStatus status);

// A value as stored: its type and its bytes in the registry's own layout.
struct RegistryValue {
    RegistryType type = RegistryType::Binary;
    std::vector<uint8_t> data;

    static RegistryValue String(std::u16string_view text);
    static RegistryValue ExpandString(std::u16string_view text);
    static RegistryValue Binary(std::span<const uint8_t> bytes);
    static RegistryValue Dword(uint32_t number);
    static RegistryValue Qword(uint64_t number);
    static RegistryValue MultiString(const std::vector<std::u16string>& texts);

    // Each reader answers WrongType for a value of another type and BadData when the
    // bytes do not fit the type. ReadText takes String and ExpandString values and
    // stops at the first NUL.
    RegistryStatus ReadText(std::u16string& text) const;
    RegistryStatus ReadDword(uint32_t& number) const;
    RegistryStatus ReadQword(uint64_t& number) const;
    RegistryStatus ReadMultiString(std::vector<std::u16string>& texts) const;

    // Whether the bytes fit the type: dwords are 4 bytes, qwords 8, texts whole
    // UTF-16 units.
    bool IsWellFormed() const;

    bool operator==(const RegistryValue&) const = default;
};

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Opens root\path; components are separated by backslashes (empty ones are
    // skipped, so "" is the root itself). On failure `key` stays closed.
    static RegistryStatus Open(RegistryRoot root, std::u16string_view path, RegistryAccess access,
                               RegistryKey& key, RegistryView view = RegistryView::Default);

    bool IsOpen() const { return mHandle >= 0; }
    RegistryAccess GetAccess() const { return mAccess; }
    // Where the store keeps this key, for a message that sends an administrator there
    // (on Linux the key's folder); empty when closed or not known.
    std::string Location() const;
    // Closes the key and cancels its watches.
    void Close();

    // The empty name is the key's default value.
    RegistryStatus GetValue(std::u16string_view name, RegistryValue& value) const;
    RegistryStatus SetValue(std::u16string_view name, const RegistryValue& value);
    RegistryStatus DeleteValue(std::u16string_view name);
    // Deletes the subkey (a name or a backslash path below this key) with everything
    // below it.
    RegistryStatus DeleteSubKeyTree(std::u16string_view path);

    // Names as they were created, sorted without regard to case.
    RegistryStatus ListSubKeys(std::vector<std::u16string>& names) const;
    RegistryStatus ListValues(std::vector<std::u16string>& names) const;

    // Calls `onChange` once, on the store's watch thread, after the next change to a
    // value or subkey name of this key (or of any key below it when `subtree` is set),
    // or to the key's permissions. Arm again for the next change. Closing the key
    // cancels the watch; once Close returns, the callback is not running and never
    // will.
    RegistryStatus Watch(bool subtree, std::function<void()> onChange);

private:
    // The system's handle as the backend keeps it; -1 when closed.
    intptr_t mHandle = -1;
    RegistryAccess mAccess = RegistryAccess::Read;
    std::vector<uint64_t> mWatches;
};

} // namespace Platform
