#pragma once
// A mutex named across processes, for objects of which only one may exist on the
// machine (one server per device). Creating it takes it; it stays held until the
// object goes or the process ends, whichever comes first: the system lets go of it
// when a process dies, so a crash never leaves it taken.
//
//   Platform::NamedMutex single;
//   if (single.Create("Global\\Sdevice") != Platform::NamedMutexStatus::Created) return -2;
//
// Names are "Global\" or "Local\" followed by one name component; a bare component is
// local. A "Global\" name is one for the whole machine; a local name belongs to the
// session of the user the program runs as, so two users' local names never meet, and
// a session without a runtime folder has none (Paths.h). Only this process's user may
// create the names in a folder, so no one else can take one first.
//
// Threading: one owner thread.
#include <cstdint>
#include <string_view>

namespace Platform {

enum class NamedMutexStatus {
    Created,         // this object holds it now
    AlreadyExists,   // someone else holds it
    InvalidName,
    UnsafeFolder,    // the folder of the names is not this user's own
    NoSessionFolder, // a local name, and this session has no runtime folder
    Failed,
};

class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    NamedMutexStatus Create(std::string_view name);
    bool IsHeld() const { return mHandle >= 0; }
    void Close();

    // Whether some process holds the mutex now, for one that waits for its holder rather
    // than starting a rival: a server of a device has it from before its pipes exist
    // until after they are gone. It is tried for a moment without being taken, so a
    // Create at that very moment may find it taken; a name that was never created is
    // free. Any user may ask.
    static bool IsHeldByAnyone(std::string_view name);

private:
    intptr_t mHandle = -1;
};

} // namespace Platform
