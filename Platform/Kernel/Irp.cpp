/*
 * Carries a request packet from pool allocation through dispatch to completion or cancellation. A
 * sender sets a completion routine before handing the packet to a device; CompleteRequest later
 * picks by final status whether that routine runs. Cancellation hinges on one atomic pointer:
 * whoever exchanges the routine out owns it.
 */
#include "Platform/Kernel/Irp.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/Memory.h"

namespace Kernel {

namespace {
constexpr uint32_t kIrpTag = MakeTag('I', 'r', 'p', ' ');
}

Irp* AllocateIrp(uint8_t stackSize)
{
    void* memory = AllocatePool(PoolType::NonPaged, sizeof(Irp), kIrpTag);
    if (memory == nullptr)
        return nullptr;
    Irp* irp = new (memory) Irp;
    irp->stackSize = stackSize;
    return irp;
}

void FreeIrp(Irp* irp)
{
    if (irp == nullptr)
        return;
    assert(irp->cancelRoutine.load() == nullptr && "IRP freed while a cancel routine is set");
    irp->~Irp();
    FreePool(irp, kIrpTag);
}

// Keeps the stack size but wipes the completion routine, which must be set again before resending.
void ReuseIrp(Irp* irp, NtStatus status)
{
    irp->ioStatus = {status, 0};
    irp->next = {};
    irp->cancel.store(false, std::memory_order_release);
    irp->cancelRoutine.store(nullptr, std::memory_order_release);
    for (auto& slot : irp->lowerContext)
        slot = nullptr;
}

void SetCompletionRoutine(Irp* irp, IoCompletionRoutine routine, void* context, bool onSuccess, bool onError,
                          bool onCancel)
{
    irp->next.completionRoutine = routine;
    irp->next.completionContext = context;
    irp->next.invokeOnSuccess = onSuccess;
    irp->next.invokeOnError = onError;
    irp->next.invokeOnCancel = onCancel;
}

NtStatus CallDriver(DeviceObject* device, Irp* irp)
{
    // The comparison is strict: a device with stack size 2 needs a packet of at least 3.
    assert(irp->stackSize > device->StackSize() && "IRP has too few stack locations for this device");
    return device->Dispatch(*irp);
}

void CompleteRequest(Irp* irp)
{
    KERNEL_ASSERT_IRQL_AT_MOST(DispatchLevel);
    const IoStackLocation& location = irp->next;
    if (location.completionRoutine == nullptr)
        return;
    NtStatus status = irp->ioStatus.status;
    bool invoke = status == StatusCancelled ? location.invokeOnCancel
                  : IsSuccess(status)      ? location.invokeOnSuccess
                                           : location.invokeOnError;
    // The packet is not touched after this call, so the routine may free it.
    if (invoke)
        location.completionRoutine(nullptr, irp, location.completionContext);
}

bool CancelIrp(Irp* irp)
{
    irp->cancel.store(true, std::memory_order_release);
    // The flag is stored first, so whoever installs a routine after this exchange can still see
    // the cancellation by checking the flag.
    CancelRoutine routine = irp->cancelRoutine.exchange(nullptr, std::memory_order_acq_rel);
    if (routine == nullptr)
        return false;
    // The max keeps a caller already above DispatchLevel from being lowered.
    Irql old = RaiseIrql(std::max(CurrentIrql(), DispatchLevel));
    routine(irp);
    LowerIrql(old);
    return true;
}

CancelRoutine SetCancelRoutine(Irp* irp, CancelRoutine routine)
{
    return irp->cancelRoutine.exchange(routine, std::memory_order_acq_rel);
}

} // namespace Kernel
