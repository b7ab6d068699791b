#pragma once
// The registry as a driver reaches it: absolute paths below "\Registry\Machine\"
// (the machine root) and "\Registry\User\", or paths relative to the control set's
// Control or Services key. Keys are opened per operation on the platform's registry
// store. PASSIVE_LEVEL only.
#include <cstdint>
#include <string>

#include "Platform/Kernel/Status.h"

namespace Kernel {

enum class RegistryRelative {
    Absolute, // "\Registry\Machine\..." or "\Registry\User\..."
    Control,  // below the current control set's Control key
    Services, // below the current control set's Services key
};

inline constexpr uint32_t RegistryTypeString = 1;
inline constexpr uint32_t RegistryTypeBinary = 3;
inline constexpr uint32_t RegistryTypeDword = 4;

// Creates the key (and its parents) when missing and writes the value.
NtStatus WriteRegistryValue(RegistryRelative relativeTo, const char16_t* path, const char16_t* valueName,
                            uint32_t type, const void* data, uint32_t length);

// An open key. Open fails with StatusObjectNameNotFound for a key that does not
// exist; Create makes it.
class RegistryKeyHandle {
public:
    RegistryKeyHandle() = default;
    RegistryKeyHandle(const RegistryKeyHandle&) = delete;
    RegistryKeyHandle& operator=(const RegistryKeyHandle&) = delete;

    static NtStatus Open(const char16_t* absolutePath, RegistryKeyHandle& key);
    static NtStatus Create(const char16_t* absolutePath, RegistryKeyHandle& key);
    bool IsOpen() const { return !mPath.empty(); }

    // Copies the value's data into `buffer`. `resultLength` gets the data's size;
    // StatusBufferTooSmall when `length` is short of it (a null buffer asks for the
    // size), StatusObjectNameNotFound when there is no such value.
    NtStatus QueryValue(const char16_t* name, uint32_t* type, void* buffer, uint32_t length,
                        uint32_t* resultLength) const;
    NtStatus SetValue(const char16_t* name, uint32_t type, const void* data, uint32_t length);
    NtStatus DeleteValue(const char16_t* name);
    void Close() { mPath.clear(); }

private:
    // Finds the key, or with `create` makes a missing one.
    static NtStatus OpenOrCreate(bool create, const char16_t* absolutePath, RegistryKeyHandle& key);

    std::u16string mPath;
    int32_t mRoot = 0;
};

} // namespace Kernel
