#pragma once
// The per-open state of a MIDI filter: its capture and render pins. Created by the
// filter's Create dispatch (the device counts the filter and lists it), undone by
// Close; the pins add and remove themselves. The filter and node property sets of
// the MIDI filters (the synthesizer clock and port properties) live here too.
//
// Threading: the pin lists have a spin lock of their own, taken inside the device's
// MIDI-filter list lock.
#include "Platform/Kernel/KernelStreaming/KsDescriptors.h"
#include "Streaming/Filters/FilterContextBase.h"

namespace Streaming {

class MidiPin;

class MidiFilterContext : public FilterContextBase<MidiFilterContext, MidiPin> {
public:
    // Runs `visit` under the list lock when the pin is one of the filter's capture
    // pins; returns whether it was.
    template <class Visit> bool WithCapturePin(const Kernel::Ks::Pin* pin, Visit visit);

    static Kernel::NtStatus Create(Kernel::Ks::Filter* filter, Kernel::Ks::Request* request);
    static Kernel::NtStatus Close(Kernel::Ks::Filter* filter, Kernel::Ks::Request* request);

private:
    friend FilterContextBase;
    friend BagContextAccess;
    explicit MidiFilterContext(Kernel::Ks::Filter* filter) : FilterContextBase(filter) {}
    ~MidiFilterContext() = default;
    static bool IsPinOf(const MidiPin* context, const Kernel::Ks::Pin* pin);
};

template <class Visit> bool MidiFilterContext::WithCapturePin(const Kernel::Ks::Pin* pin, Visit visit)
{
    return WalkPins(PinLists::Capture, [&](MidiPin* each) {
        if (!IsPinOf(each, pin))
            return false;
        visit(each);
        return true;
    });
}

// The filter dispatch, the filter's automation table (the synthesizer clock) and the
// synthesizer node's table.
const Kernel::Ks::FilterDispatch& MidiFilterDispatch();
const Kernel::Ks::AutomationTable& MidiFilterAutomation();
const Kernel::Ks::AutomationTable& MidiSynthNodeAutomation();

} // namespace Streaming
