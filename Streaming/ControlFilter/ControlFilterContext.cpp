/*
 * Keeps the state of one open control handle, chiefly the caller's removal event, from creation to
 * the bag's cleanup. The event, its handle and its owner are set and cleared together under
 * mRemovalLock, and the context holds one reference to the event until it is cleared or the
 * context is destroyed.
 */
#include "Streaming/ControlFilter/ControlFilterContext.h"


#include "Platform/Kernel/Memory.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/Driver/BagContext.h"
#include "Streaming/Driver/DeviceContext.h"

namespace Streaming {

Kernel::NtStatus ControlFilterContext::Create(Kernel::Ks::Filter* filter, DeviceContext* device,
                                              ControlFilterContext** context)
{
    return NewBagContext<ControlFilterContext, &ControlFilterContext::Free>(filter, BagLock::Control, *context, filter,
                                                                            device);
}

void ControlFilterContext::Free(void* context)
{
    auto* self = static_cast<ControlFilterContext*>(context);
    // Copied out first, because the member is gone once the object is destroyed and its memory
    // freed.
    DeviceContext* device = self->mDevice;
    self->~ControlFilterContext();
    Kernel::FreePool(self, kDriverObjectTag);
    // The handle's share of the device is gone: the others re-read what they watch.
    if (device != nullptr)
        device->GenerateEvents(kDeviceControlSet, kDeviceControlChanged);
}

ControlFilterContext::~ControlFilterContext()
{
    // A removal event still registered is let go with the handle.
    if (mRemovalEvent != nullptr)
        mRemovalEvent->Dereference();
}

Kernel::NtStatus ControlFilterContext::SetRemovalEvent(const Kernel::Ks::Request* request, uint32_t handle)
{
    {
        // An early refusal that avoids referencing the handle for nothing. The lock is released
        // before the reference is taken, so the check has to be repeated below.
        Kernel::InStackQueuedLock guard(mRemovalLock);
        if (mRemovalHandle != 0 || mRemovalEvent != nullptr)
            return Kernel::StatusUnsuccessful;
    }
    Kernel::ReferencedEvent* event = nullptr;
    const Kernel::NtStatus status = Kernel::ReferenceEventByHandle(request->handles, handle, &event);
    if (!Kernel::IsSuccess(status))
        return status;
    Kernel::InStackQueuedLock guard(mRemovalLock);
    if (mRemovalEvent != nullptr) {
        // Another request of the same handle won the race.
        event->Dereference();
        return Kernel::StatusUnsuccessful;
    }
    mRemovalHandle = handle;
    mRemovalEvent = event;
    mRemovalOwner = request->file;
    return status;
}

// The pointer is taken out under the lock and released after it, so of two concurrent calls only
// one gets the event and drops the reference. With nothing registered the call has no effect.
void ControlFilterContext::ClearRemovalEvent()
{
    Kernel::ReferencedEvent* event = nullptr;
    {
        Kernel::InStackQueuedLock guard(mRemovalLock);
        event = mRemovalEvent;
        mRemovalEvent = nullptr;
        mRemovalHandle = 0;
        mRemovalOwner = nullptr;
    }
    if (event != nullptr)
        event->Dereference();
}

void ControlFilterContext::SignalRemoval()
{
    // Held across Set, so that ClearRemovalEvent cannot drop the reference between the test and
    // the call.
    Kernel::InStackQueuedLock guard(mRemovalLock);
    if (mRemovalEvent != nullptr)
        mRemovalEvent->Set();
}

bool ControlFilterContext::HasRemovalEvent()
{
    // The answer holds only for the moment of the call; another request may register or clear the
    // event right after.
    Kernel::InStackQueuedLock guard(mRemovalLock);
    return mRemovalEvent != nullptr;
}

} // namespace Streaming
