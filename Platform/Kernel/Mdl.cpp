/*
 * Ties a user buffer to the one requestor region that holds it. ProbeAndLock takes a reference on
 * that region, SystemAddress translates through it, and Unlock or Free gives the reference back.
 * The region pointer doubles as the locked flag.
 */
#include "Platform/Kernel/Mdl.h"

#include <new>

namespace Kernel {

Mdl* Mdl::Allocate(uint32_t address, uint32_t length)
{
    if (length == 0)
        return nullptr;
    void* memory = AllocateZeroed(sizeof(Mdl), kMdlTag);
    return memory != nullptr ? new (memory) Mdl(address, length) : nullptr;
}

void Mdl::Free(Mdl* mdl)
{
    if (mdl == nullptr)
        return;
    // The destructor drops no reference, so the region must be released here first.
    mdl->Unlock();
    mdl->~Mdl();
    FreePool(mdl, kMdlTag);
}

NtStatus Mdl::ProbeAndLock(std::span<RequestorMemory* const> memory)
{
    if (mRegion != nullptr)
        return StatusInvalidParameter;
    for (RequestorMemory* region : memory) {
        if (region != nullptr && region->Contains(mAddress, mLength)) {
            region->Reference();
            mRegion = region;
            return StatusSuccess;
        }
    }
    return StatusAccessViolation;
}

void Mdl::Unlock()
{
    if (mRegion == nullptr)
        return;
    mRegion->Dereference();
    mRegion = nullptr;
}

uint8_t* Mdl::SystemAddress() const
{
    // A buffer at 0x10020 in a region at 0x10000 yields Bytes() + 0x20.
    return mRegion != nullptr ? mRegion->Bytes() + (mAddress - mRegion->Address()) : nullptr;
}

} // namespace Kernel
