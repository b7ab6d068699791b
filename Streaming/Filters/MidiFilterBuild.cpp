// The device context's MIDI filters: one per port, or per output and input port of
// one id, built once per start from the port table.
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Filters/MidiFilterContext.h"
#include "Streaming/Filters/MidiFilterFactory.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

void DeviceContext::BuildMidiFilters()
{
    if (mMidiPorts == nullptr)
        return;
    MidiPortTable table = NoMidiPortTable();
    mMidiPorts->CopyPortTable(table);
    // A factory that cannot be made is left out; the others are still built.
    for (uint32_t output = 0; output < table.outputPortCount; ++output) {
        const int32_t id = table.outputPortIds[output];
        if (id < 0)
            continue;
        int32_t input = -1;
        for (uint32_t j = 0; j < table.inputPortCount && input < 0; ++j)
            if (table.inputPortIds[j] == id)
                input = int32_t(j);
        MidiFilterFactory::Create(this, input >= 0 ? kMidiBoth : kMidiOutputOnly, input, int32_t(output));
    }
    for (uint32_t input = 0; input < table.inputPortCount; ++input) {
        const int32_t id = table.inputPortIds[input];
        if (id < 0)
            continue;
        bool paired = false;
        for (uint32_t i = 0; i < table.outputPortCount; ++i)
            paired = paired || table.outputPortIds[i] == id;
        if (!paired)
            MidiFilterFactory::Create(this, kMidiInputOnly, int32_t(input), -1);
    }
}

NtStatus DeviceContext::AddMidiFilter(Ks::Filter* filter) { return AddNode(mMidiFilters, mMidiFilterLock, filter); }

void DeviceContext::RemoveMidiFilter(Ks::Filter* filter) { RemoveNode(mMidiFilters, mMidiFilterLock, filter); }

bool DeviceContext::IsMidiCapturePinOpen(const Ks::Pin* pin)
{
    Kernel::InStackQueuedLock guard(mMidiFilterLock);
    for (FilterNode* node = mMidiFilters; node != nullptr; node = node->next)
        if (MidiFilterContext* context = MidiFilterContext::FromFilter(node->filter))
            if (context->WithCapturePin(pin, [](MidiPin*) {}))
                return true;
    return false;
}

} // namespace Streaming
