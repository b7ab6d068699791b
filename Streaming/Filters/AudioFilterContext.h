#pragma once
// The per-open state of an audio filter: its capture and render pins. Created by the
// filter's Create dispatch (the device counts the filter and lists it), undone by
// Close; the pins add and remove themselves.
//
// Threading: the pin lists have a spin lock of their own; AnyPinRunning may be asked
// at any level up to DISPATCH_LEVEL.
#include "Platform/Kernel/KernelStreaming/KsDescriptors.h"
#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/SpinLock.h"

namespace Streaming {

class AudioPin;

class AudioFilterContext {
public:
    static AudioFilterContext* FromFilter(const Kernel::Ks::Filter* filter)
    {
        return filter != nullptr ? static_cast<AudioFilterContext*>(filter->context) : nullptr;
    }

    Kernel::Ks::Filter* Filter() const { return mFilter; }
    Kernel::NtStatus AddPin(AudioPin* pin, bool capture);
    void RemovePin(AudioPin* pin);
    bool AnyPinRunning();
    // Calls `visit` for every render pin under the list's lock.
    template <class Visit> void ForEachRenderPin(Visit visit);

    static Kernel::NtStatus Create(Kernel::Ks::Filter* filter, Kernel::Ks::Request* request);
    static Kernel::NtStatus Close(Kernel::Ks::Filter* filter, Kernel::Ks::Request* request);

private:
    struct PinNode {
        PinNode* next;
        AudioPin* pin;
    };

    explicit AudioFilterContext(Kernel::Ks::Filter* filter) : mFilter(filter) {}
    ~AudioFilterContext();
    static void Free(void* context);

    Kernel::Ks::Filter* const mFilter;
    PinNode* mCapturePins = nullptr;
    PinNode* mRenderPins = nullptr;
    Kernel::SpinLock mLock;
};

template <class Visit> void AudioFilterContext::ForEachRenderPin(Visit visit)
{
    Kernel::InStackQueuedLock guard(mLock);
    for (PinNode* node = mRenderPins; node != nullptr; node = node->next)
        visit(node->pin);
}

// The filter dispatch and the automation table every audio filter shares.
const Kernel::Ks::FilterDispatch& AudioFilterDispatch();
const Kernel::Ks::AutomationTable& AudioFilterAutomation();

} // namespace Streaming
