#pragma once
// A driver context in pool memory that the bag of a kernel-streaming filter or pin
// owns, so it goes with its object on every path, a refused create included.
//
//   MyContext* context = nullptr;
//   NtStatus status = NewBagContext(filter, BagLock::Control, context, filter, device);
#include <new>
#include <utility>

#include "Platform/Kernel/KernelStreaming/KsObjectBag.h"
#include "Platform/Kernel/Memory.h"
#include "Streaming/Driver/DeviceContext.h"

namespace Streaming {

// Whether the context goes into the bag under its object's control mutex.
enum class BagLock { None, Control };

// A context that keeps its construction private names this its friend.
struct BagContextAccess {
    template <class Context, class... Args> static Context* Construct(void* memory, Args&&... args)
    {
        return new (memory) Context(std::forward<Args>(args)...);
    }
    template <class Context> static void Destroy(Context* context) { context->~Context(); }
};

// The bag's free routine for a context with nothing more to do at its end.
template <class Context> void DeleteBagContext(void* object)
{
    BagContextAccess::Destroy(static_cast<Context*>(object));
    Kernel::FreePool(object, kDriverObjectTag);
}

// Allocates and constructs a Context from `args` and hands it to `owner`'s bag with
// `Free` as its free routine. On failure nothing is left, `context` is null and the
// status says why.
template <class Context, Kernel::Ks::BagFreeRoutine Free = &DeleteBagContext<Context>, class Owner, class... Args>
Kernel::NtStatus NewBagContext(Owner* owner, BagLock lock, Context*& context, Args&&... args)
{
    context = nullptr;
    void* memory = Kernel::AllocateZeroed(sizeof(Context), kDriverObjectTag);
    if (memory == nullptr)
        return Kernel::StatusInsufficientResources;
    Context* created = BagContextAccess::Construct<Context>(memory, std::forward<Args>(args)...);
    if (lock == BagLock::Control)
        owner->AcquireControl();
    const Kernel::NtStatus status = owner->Bag().Add(created, Free);
    if (lock == BagLock::Control)
        owner->ReleaseControl();
    if (!Kernel::IsSuccess(status)) {
        // Never handed over: the plain end, not the bag's routine.
        DeleteBagContext<Context>(created);
        return status;
    }
    context = created;
    return status;
}

} // namespace Streaming
