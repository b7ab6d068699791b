/*
 * Connects the opening and closing of an audio filter to the device's record of its filters, and
 * holds the constant tables that kernel streaming works from: the dispatch, two property items and
 * one event. Two accessors hand the tables out by reference, and AudioFilterFactory puts their
 * addresses into the descriptor it builds, so the tables have to outlive those descriptors.
 */
#include "Streaming/Filters/AudioFilterContext.h"

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Filters/AudioFormatRules.h"
#include "Streaming/Pins/AudioPin.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

NtStatus AudioFilterContext::Create(Ks::Filter* filter, Ks::Request*)
{
    return CreateContext(filter, &DeviceContext::AddAudioFilter);
}

NtStatus AudioFilterContext::Close(Ks::Filter* filter, Ks::Request*)
{
    return CloseContext(filter, &DeviceContext::RemoveAudioFilter);
}

bool AudioFilterContext::AnyPinRunning()
{
    return WalkPins(PinLists::Both, [](AudioPin* pin) { return pin->IsRunning(); });
}

namespace {

const Ks::FilterDispatch kAudioFilterDispatch{&AudioFilterContext::Create, &AudioFilterContext::Close};

const Ks::PropertyItem kGeneralItems[] = {
    {Ks::kGeneralComponentId, &AudioFilter_GetComponentId, Ks::IdentifierSize, Ks::kComponentIdSize, nullptr},
};
// Set only, with no get handler. The 82-byte minimum matters because the handler reads the wave
// format fields before it tests the size.
const Ks::PropertyItem kPinItems[] = {
    {Ks::kPinProposeDataFormat, nullptr, Ks::kPinPropertySize, 82, &AudioFilter_ProposeDataFormat},
};
const Ks::PropertySet kAudioFilterPropertySets[] = {
    {&Ks::kPropSetGeneral, kGeneralItems},
    {&Ks::kPropSetPin, kPinItems},
};
const Ks::EventItem kPinCapsItems[] = {{kPinCapsFormatChange, Ks::EventDataSize, 0}};
const Ks::EventSet kAudioFilterEventSets[] = {{&kPinCapsChangeEventSet, kPinCapsItems}};
const Ks::AutomationTable kAudioFilterAutomation{kAudioFilterPropertySets, kAudioFilterEventSets};

} // namespace

const Ks::FilterDispatch& AudioFilterDispatch() { return kAudioFilterDispatch; }
const Ks::AutomationTable& AudioFilterAutomation() { return kAudioFilterAutomation; }

} // namespace Streaming
