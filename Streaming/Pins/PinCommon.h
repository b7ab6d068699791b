#pragma once
// What the audio and MIDI streaming pins do alike: making a pin's context, forwarding
// the pin dispatch to it, and handing back the frames its clones hold.
#include <utility>

#include "Platform/Kernel/KernelStreaming/KsPin.h"
#include "Streaming/Driver/BagContext.h"
#include "Streaming/Driver/DeviceContext.h"

namespace Streaming {

// Makes a pin's context in its bag (see NewBagContext) and makes it the pin's context.
template <class Context, class... Args>
Kernel::NtStatus CreatePinContext(Kernel::Ks::Pin* pin, BagLock lock, Context*& context, Args&&... args)
{
    const Kernel::NtStatus status = NewBagContext(pin, lock, context, std::forward<Args>(args)...);
    if (Kernel::IsSuccess(status))
        pin->context = context;
    return status;
}

// The context of a pin, of the type its dispatch table was made for.
template <class PinType> PinType* ContextOf(const Kernel::Ks::Pin* pin)
{
    return static_cast<PinType*>(PinType::FromPin(pin));
}

// The dispatch routines every streaming pin forwards to its context alike. Without a
// context Process waits and Close has nothing to do; SetDeviceState answers
// `kNoContextState`, which differs between the kinds of pin.
template <class PinType> Kernel::NtStatus DispatchClose(Kernel::Ks::Pin* pin, Kernel::Ks::Request*)
{
    if (PinType* context = ContextOf<PinType>(pin))
        context->Close();
    return Kernel::StatusSuccess;
}

template <class PinType> Kernel::NtStatus DispatchProcess(Kernel::Ks::Pin* pin)
{
    PinType* context = ContextOf<PinType>(pin);
    return context != nullptr ? context->Process() : Kernel::StatusPending;
}

template <class PinType, Kernel::NtStatus kNoContextState>
Kernel::NtStatus DispatchSetState(Kernel::Ks::Pin* pin, Kernel::Ks::KsState to, Kernel::Ks::KsState from)
{
    PinType* context = ContextOf<PinType>(pin);
    return context != nullptr ? context->SetDeviceState(to, from) : kNoContextState;
}

// What the frames still held by clones carry back to the client: a capture frame the
// device was writing into goes back empty, a render frame keeps what the client wrote.
enum class CloneData { Keep, Discard };

// Completes every frame a clone of the pin holds, with STATUS_DEVICE_NOT_CONNECTED
// when the device is gone. Under the pin's stream lock.
inline void DeleteClones(Kernel::Ks::Pin& pin, bool deviceGone, CloneData data)
{
    while (Kernel::Ks::StreamPointer* clone = pin.GetFirstClone()) {
        if (data == CloneData::Discard)
            clone->Header()->dataUsed = 0;
        if (deviceGone)
            clone->SetStatusCode(Kernel::StatusDeviceNotConnected);
        clone->Delete();
    }
}

} // namespace Streaming
