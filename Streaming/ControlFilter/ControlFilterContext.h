#pragma once
// The per-open state of the control filter: the filter, the handle's removal event
// (a kernel event of the caller's, set when the device stops or is pulled out), its
// buffer-size bookkeeping with its direct buffers, and its direct MIDI ports. It lives in the filter's object bag and goes when the
// handle closes.
#include <cstdint>

#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/KernelStreaming/ReferencedEvent.h"
#include "Platform/Kernel/SpinLock.h"
#include "Streaming/ControlFilter/DirectBufferClient.h"
#include "Streaming/ControlFilter/DirectMidiClient.h"

namespace Streaming {

class DeviceContext;

class ControlFilterContext {
public:
    // Allocates the context and hands it to the filter's bag.
    static Kernel::NtStatus Create(Kernel::Ks::Filter* filter, DeviceContext* device, ControlFilterContext** context);
    static ControlFilterContext* FromFilter(const Kernel::Ks::Filter* filter)
    {
        return filter != nullptr ? static_cast<ControlFilterContext*>(filter->context) : nullptr;
    }

    Kernel::Ks::Filter* Filter() const { return mFilter; }
    DeviceContext* Device() const { return mDevice; }
    DirectBufferClient& DirectBuffers() { return mDirectBuffers; }
    DirectMidiClient& DirectMidi() { return mDirectMidi; }

    // StatusUnsuccessful while one is registered; the reference's status otherwise.
    // Nothing is kept when the handle cannot be referenced.
    Kernel::NtStatus SetRemovalEvent(const Kernel::Ks::Request* request, uint32_t handle);
    void ClearRemovalEvent();
    void SignalRemoval();
    bool HasRemovalEvent();

private:
    friend struct BagContextAccess;

    ControlFilterContext(Kernel::Ks::Filter* filter, DeviceContext* device)
        : mFilter(filter), mDevice(device), mDirectBuffers(device), mDirectMidi(device)
    {
    }
    ~ControlFilterContext();
    static void Free(void* context);

    Kernel::Ks::Filter* const mFilter;
    DeviceContext* const mDevice;
    Kernel::SpinLock mRemovalLock;
    uint32_t mRemovalHandle = 0;
    Kernel::ReferencedEvent* mRemovalEvent = nullptr;
    const Kernel::Ks::FileObject* mRemovalOwner = nullptr;
    DirectBufferClient mDirectBuffers;
    // Declared last: at close the MIDI ports go first, then the buffers.
    DirectMidiClient mDirectMidi;
};

} // namespace Streaming
