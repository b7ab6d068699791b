#pragma once
// Memory descriptor lists: how a driver reaches a user buffer. A driver describes the
// buffer by the requestor's address and length, probes and locks it against the
// memory the request brought (RequestorMemory.h) and then works on the buffer through
// its system address, from any thread and at any level, until it unlocks it. The
// probe refuses a buffer that does not lie wholly within one region of the requestor,
// so a driver can never be pointed outside what it was given.
//
//   Mdl* mdl = Mdl::Allocate(userAddress, bytes);
//   if (mdl != nullptr && IsSuccess(mdl->ProbeAndLock(request->memory))) {
//       uint8_t* buffer = mdl->SystemAddress();
//       ...
//   }
//   Mdl::Free(mdl);   // unlocks what is still locked
//
// Threading: allocation, probing and locking at PASSIVE_LEVEL; the system address,
// unlocking and freeing at any level up to DISPATCH_LEVEL.
#include <cstdint>
#include <span>

#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/RequestorMemory.h"
#include "Platform/Kernel/Status.h"

namespace Kernel {

inline constexpr uint32_t kMdlTag = MakeTag('M', 'd', 'l', ' ');

class Mdl {
public:
    // From the non-paged pool; null when it cannot be had or for an empty buffer.
    static Mdl* Allocate(uint32_t address, uint32_t length);
    // Unlocks the pages when they are still locked; null does nothing.
    static void Free(Mdl* mdl);

    // Locks the buffer's pages in the region of `memory` that holds it.
    // StatusAccessViolation when no single region holds all of it (where the kernel
    // would raise an exception), StatusInvalidParameter when already locked.
    NtStatus ProbeAndLock(std::span<RequestorMemory* const> memory);
    void Unlock();
    bool IsLocked() const { return mRegion != nullptr; }
    // The buffer as the driver reaches it; null unless locked.
    uint8_t* SystemAddress() const;

    uint32_t Address() const { return mAddress; }
    uint32_t Length() const { return mLength; }

private:
    Mdl(uint32_t address, uint32_t length) : mAddress(address), mLength(length) {}
    ~Mdl() = default;

    const uint32_t mAddress;
    const uint32_t mLength;
    RequestorMemory* mRegion = nullptr;
};

} // namespace Kernel
