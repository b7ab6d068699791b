#include "Streaming/Filters/AudioFilterContext.h"

#include <new>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/Memory.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Filters/AudioFormatRules.h"
#include "Streaming/Pins/AudioPin.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

AudioFilterContext::~AudioFilterContext()
{
    for (PinNode* list : {mCapturePins, mRenderPins}) {
        while (list != nullptr) {
            PinNode* node = list;
            list = node->next;
            Kernel::FreePool(node, kDriverObjectTag);
        }
    }
}

void AudioFilterContext::Free(void* context)
{
    auto* self = static_cast<AudioFilterContext*>(context);
    self->~AudioFilterContext();
    Kernel::FreePool(self, kDriverObjectTag);
}

NtStatus AudioFilterContext::Create(Ks::Filter* filter, Ks::Request*)
{
    DeviceContext* device = DeviceContext::FromDevice(filter->GetDevice());
    if (device == nullptr)
        return Kernel::StatusInsufficientResources;
    void* memory = Kernel::AllocateZeroed(sizeof(AudioFilterContext), kDriverObjectTag);
    if (memory == nullptr)
        return Kernel::StatusInsufficientResources;
    auto* context = new (memory) AudioFilterContext(filter);
    NtStatus status = filter->Bag().Add(context, &AudioFilterContext::Free);
    if (!Kernel::IsSuccess(status)) {
        Free(context);
        return status;
    }
    filter->context = context;
    status = device->AddAudioFilter(filter);
    if (!Kernel::IsSuccess(status)) {
        filter->context = nullptr; // the bag frees the context
        return status;
    }
    device->FilterOpened();
    return Kernel::StatusSuccess;
}

NtStatus AudioFilterContext::Close(Ks::Filter* filter, Ks::Request*)
{
    if (DeviceContext* device = DeviceContext::FromDevice(filter->GetDevice())) {
        device->RemoveAudioFilter(filter);
        device->FilterClosed();
    }
    return Kernel::StatusSuccess;
}

NtStatus AudioFilterContext::AddPin(AudioPin* pin, bool capture)
{
    auto* node = static_cast<PinNode*>(Kernel::AllocateZeroed(sizeof(PinNode), kDriverObjectTag));
    if (node == nullptr)
        return Kernel::StatusInsufficientResources;
    Kernel::InStackQueuedLock guard(mLock);
    PinNode*& list = capture ? mCapturePins : mRenderPins;
    *node = {list, pin};
    list = node;
    return Kernel::StatusSuccess;
}

void AudioFilterContext::RemovePin(AudioPin* pin)
{
    PinNode* found = nullptr;
    {
        Kernel::InStackQueuedLock guard(mLock);
        for (PinNode** list : {&mCapturePins, &mRenderPins}) {
            for (PinNode** link = list; *link != nullptr && found == nullptr; link = &(*link)->next) {
                if ((*link)->pin == pin) {
                    found = *link;
                    *link = found->next;
                    break;
                }
            }
        }
    }
    Kernel::FreePool(found, kDriverObjectTag);
}

bool AudioFilterContext::AnyPinRunning()
{
    Kernel::InStackQueuedLock guard(mLock);
    for (PinNode* list : {mCapturePins, mRenderPins})
        for (PinNode* node = list; node != nullptr; node = node->next)
            if (node->pin->IsRunning())
                return true;
    return false;
}

namespace {

const Ks::FilterDispatch kDispatch{&AudioFilterContext::Create, &AudioFilterContext::Close};

const Ks::PropertyItem kGeneralItems[] = {
    {Ks::kGeneralComponentId, &AudioFilter_GetComponentId, Ks::IdentifierSize, Ks::kComponentIdSize, nullptr},
};
const Ks::PropertyItem kPinItems[] = {
    {Ks::kPinProposeDataFormat, nullptr, Ks::kPinPropertySize, 82, &AudioFilter_ProposeDataFormat},
};
const Ks::PropertySet kPropertySets[] = {
    {&Ks::kPropSetGeneral, kGeneralItems},
    {&Ks::kPropSetPin, kPinItems},
};
const Ks::EventItem kPinCapsItems[] = {{kPinCapsFormatChange, Ks::EventDataSize, 0}};
const Ks::EventSet kEventSets[] = {{&kPinCapsChangeEventSet, kPinCapsItems}};
const Ks::AutomationTable kAutomation{kPropertySets, kEventSets};

} // namespace

const Ks::FilterDispatch& AudioFilterDispatch() { return kDispatch; }
const Ks::AutomationTable& AudioFilterAutomation() { return kAutomation; }

} // namespace Streaming
