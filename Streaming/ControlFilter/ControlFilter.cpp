/*
 * Describes the control filter to kernel streaming through constant tables and handles the opening
 * and closing of its handles. The descriptor ties together the dispatch pair, the automation
 * table, the category and the component id. Opening builds a per-handle context and registers the
 * filter with the device; closing takes the filter off the device again and leaves the context to
 * the filter's bag.
 */
#include "Streaming/ControlFilter/ControlFilter.h"

#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Streaming/ControlFilter/ControlFilterContext.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/ControlFilter/DeviceControlProperties.h"
#include "Streaming/ControlFilter/DirectSets.h"
#include "Streaming/Driver/DeviceContext.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

namespace {

NtStatus CreateControlFilter(Ks::Filter* filter, Ks::Request*)
{
    DeviceContext* device = DeviceContext::FromDevice(filter->GetDevice());
    if (device == nullptr)
        return Kernel::StatusInsufficientResources;
    ControlFilterContext* context = nullptr;
    NtStatus status = ControlFilterContext::Create(filter, device, &context);
    if (!Kernel::IsSuccess(status))
        return status;
    // Set before the device learns of the filter, so that ControlFilterContext::FromFilter already
    // finds the context from then on.
    filter->context = context;
    status = device->AddControlFilter(filter);
    if (!Kernel::IsSuccess(status)) {
        filter->context = nullptr; // the bag frees the context
        return status;
    }
    // Reached only when every earlier step succeeded, so a failed open is not reported to the
    // device; FilterClosed is its counterpart.
    device->FilterOpened();
    return Kernel::StatusSuccess;
}

NtStatus CloseControlFilter(Ks::Filter* filter, Ks::Request*)
{
    if (DeviceContext* device = DeviceContext::FromDevice(filter->GetDevice())) {
        device->RemoveControlFilter(filter);
        device->FilterClosed();
    }
    return Kernel::StatusSuccess;
}

const Ks::FilterDispatch kControlFilterDispatch{&CreateControlFilter, &CloseControlFilter};

const Ks::EventItem kSingleEvent[1] = {{0, Ks::EventDataSize, 0}};
// The direct-buffer set has properties but no events, so it is missing here. The three sets can
// share one item because each has a single event, numbered 0.
const Ks::EventSet kEventSets[3] = {
    {&kDeviceControlSet, kSingleEvent},
    {&kDeviceRequestSet, kSingleEvent},
    {&kDirectMidiSet, kSingleEvent},
};

const Ks::PropertySet kPropertySets[4] = {
    {&kDeviceControlSet, DeviceControlPropertyItems()},
    {&kDirectBufferSet, DirectBufferPropertyItems()},
    {&kDeviceRequestSet, DeviceRequestPropertyItems()},
    {&kDirectMidiSet, DirectMidiPropertyItems()},
};

const Ks::AutomationTable kAutomation{kPropertySets, kEventSets};

const Kernel::Guid* const kCategories[1] = {&kCategoryTopology};

// The 7 in the high word of 0x00070000 and the 3502 repeat values of kDriverVersion in
// ControlSets.h, so the two places have to change together to agree.
const Ks::ComponentId kComponentId{
    {0xD5A48096, 0x6D98, 0x11D1, {0xA2, 0x1A, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}},
    kControlFilterReference,
    {},
    {},
    0x00070000,
    3502,
};

const Ks::FilterDescriptor kDescriptor{
    &kControlFilterDispatch, &kAutomation, Ks::FilterDescriptorVersion, 0, &kControlFilterReference, kCategories,
    &kComponentId,
};

} // namespace

const Ks::FilterDescriptor& ControlFilterDescriptor() { return kDescriptor; }

const Ks::ComponentId& DriverComponentId() { return kComponentId; }

} // namespace Streaming
