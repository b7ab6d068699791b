#pragma once
// The per-open state of an audio filter: its capture and render pins. Created by the
// filter's Create dispatch (the device counts the filter and lists it), undone by
// Close; the pins add and remove themselves.
//
// Threading: the pin lists have a spin lock of their own; AnyPinRunning may be asked
// at any level up to DISPATCH_LEVEL.
#include "Platform/Kernel/KernelStreaming/KsDescriptors.h"
#include "Streaming/Filters/FilterContextBase.h"

namespace Streaming {

class AudioPin;

class AudioFilterContext : public FilterContextBase<AudioFilterContext, AudioPin> {
public:
    bool AnyPinRunning();
    // Calls `visit` for every render pin under the list's lock.
    template <class Visit> void ForEachRenderPin(Visit visit);

    static Kernel::NtStatus Create(Kernel::Ks::Filter* filter, Kernel::Ks::Request* request);
    static Kernel::NtStatus Close(Kernel::Ks::Filter* filter, Kernel::Ks::Request* request);

private:
    friend FilterContextBase;
    friend BagContextAccess;
    explicit AudioFilterContext(Kernel::Ks::Filter* filter) : FilterContextBase(filter) {}
    ~AudioFilterContext() = default;
};

template <class Visit> void AudioFilterContext::ForEachRenderPin(Visit visit)
{
    WalkPins(PinLists::Render, [&](AudioPin* pin) {
        visit(pin);
        return false;
    });
}

// The filter dispatch and the automation table every audio filter shares.
const Kernel::Ks::FilterDispatch& AudioFilterDispatch();
const Kernel::Ks::AutomationTable& AudioFilterAutomation();

} // namespace Streaming
