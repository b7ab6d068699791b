#pragma once
// I/O request packets and the device objects they are sent to. A driver fills the
// next stack location of an IRP (what the lower driver is asked to do and the
// completion routine to call) and hands it down with CallDriver. The lower driver
// either completes it at once or returns StatusPending and completes it later,
// possibly on another thread. A completion routine that returns
// StatusMoreProcessingRequired keeps the IRP for its driver to reuse or free.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/Status.h"

namespace Kernel {

class DeviceObject;
struct Irp;

using IoCompletionRoutine = NtStatus (*)(DeviceObject* device, Irp* irp, void* context);
// Called by CancelIrp at DISPATCH_LEVEL; the lower driver completes the IRP from it
// (at once, or soon after on its own thread).
using CancelRoutine = void (*)(Irp* irp);

enum class MajorFunction : uint8_t { InternalDeviceControl = 0x0F, Pnp = 0x1B };
inline constexpr uint8_t PnpQueryInterface = 0x08;

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
    friend bool operator==(const Guid&, const Guid&) = default;
};

// Argument of a query-interface request: the lower driver fills `interface`, a
// structure of `size` bytes that begins with its size and version.
struct InterfaceQuery {
    const Guid* type;
    uint16_t size;
    uint16_t version;
    void* interface;
};

struct IoStatusBlock {
    NtStatus status = 0;
    uintptr_t information = 0;
};

struct IoStackLocation {
    MajorFunction majorFunction = MajorFunction::InternalDeviceControl;
    uint8_t minorFunction = 0;
    uint32_t ioControlCode = 0;
    void* argument1 = nullptr;
    void* argument2 = nullptr;
    IoCompletionRoutine completionRoutine = nullptr;
    void* completionContext = nullptr;
    bool invokeOnSuccess = false;
    bool invokeOnError = false;
    bool invokeOnCancel = false;
};

struct Irp {
    IoStatusBlock ioStatus;
    IoStackLocation next;
    std::atomic<CancelRoutine> cancelRoutine{nullptr};
    std::atomic<bool> cancel{false};
    // For the driver that currently owns the IRP below the caller.
    void* lowerContext[4] = {};
    uint8_t stackSize = 1;
};

class DeviceObject {
public:
    virtual ~DeviceObject() = default;
    // Handles the IRP's next stack location: completes it (CompleteRequest) and
    // returns its status, or returns StatusPending and completes it later.
    virtual NtStatus Dispatch(Irp& irp) = 0;
    // Stack locations an IRP sent to this device needs.
    uint8_t StackSize() const { return mStackSize; }

protected:
    uint8_t mStackSize = 1;
};

// From the non-paged pool; null when it cannot be had.
Irp* AllocateIrp(uint8_t stackSize);
void FreeIrp(Irp* irp);
// Prepares a completed IRP that its driver kept for another request.
void ReuseIrp(Irp* irp, NtStatus status);
void SetCompletionRoutine(Irp* irp, IoCompletionRoutine routine, void* context, bool onSuccess, bool onError,
                          bool onCancel);

NtStatus CallDriver(DeviceObject* device, Irp* irp);
// Runs the completion routine that the caller set, as its invoke flags ask, at the
// caller's level.
void CompleteRequest(Irp* irp);
// Marks the IRP cancelled and runs its cancel routine, if one is set; returns
// whether a cancel routine was run.
bool CancelIrp(Irp* irp);
// Returns the previous routine; the lower driver clears it (null) before completing.
CancelRoutine SetCancelRoutine(Irp* irp, CancelRoutine routine);

} // namespace Kernel
