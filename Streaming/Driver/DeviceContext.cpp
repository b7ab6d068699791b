/*
 * Binds one kernel-streaming device object to the product that drives the hardware. A context is
 * built in pool memory and handed to the device's bag; plug-and-play and power requests then
 * become starts and stops of the product, with the state before the last change kept so that a
 * query can be cancelled. Notifications from the product and its clock travel the other way, as
 * events on the open filters, which are kept in linked lists with a spin lock for each list. Work
 * that cannot run at the caller's IRQL goes to work items that hold the remove lock, and Remove
 * waits for those holders.
 */
#include "Streaming/Driver/DeviceContext.h"

#include <new>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/KernelStreaming/KsDriver.h"
#include "Platform/Kernel/KernelStreaming/KsFilterFactory.h"
#include "Platform/Kernel/Memory.h"
#include "Streaming/ControlFilter/ControlFilterContext.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/Driver/DriverGlobals.h"
#include "Streaming/Filters/AudioFormats.h"
#include "Streaming/Product/DeviceModel.h"
#include "Streaming/Product/MediaCategories.h"

namespace Streaming {

using Kernel::NtStatus;
using Kernel::Ks::DevicePowerState;

namespace {

// Counterpart of the placement-new construction used here: the destructor is run by hand and the
// pool block is freed afterwards. A null pointer is accepted, so members whose allocation failed
// need no check by the caller, and the pointer is cleared so that a second call does nothing.
template <class T> void DestroyAndFree(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    Kernel::FreePool(object, kDriverObjectTag);
    object = nullptr;
}

// The names of the pins' media categories when the product gives none of its own.
struct CategoryRow {
    Guid guid;
    const char16_t* name;
};
// They differ only in their first three fields.
constexpr Guid Category(uint32_t data1, uint16_t data2, uint16_t data3)
{
    // The last eight bytes are shared by all rows: Category(0x6E7982E0, 0x055C, 0x4684) gives
    // 6E7982E0-055C-4684-808A-6E481F5FA041.
    return {data1, data2, data3, {0x80, 0x8A, 0x6E, 0x48, 0x1F, 0x5F, 0xA0, 0x41}};
}
// The first field alone does not identify a row: 0x6E7982EB serves "ADAT (4)", "Output" and
// "Input", which differ in the second field. Names must stay unique as well, because the lookup
// returns the first match.
const CategoryRow kCategoryRows[] = {
    {Category(0x6E7982E0, 0x055C, 0x4684), u"Multichannel"}, {Category(0x6E7982E1, 0x055C, 0x4684), u"Line 1/2"},
    {Category(0x6E7982E2, 0x055C, 0x4684), u"Line 3/4"},     {Category(0x6E7982E3, 0x055C, 0x4684), u"Line 5/6"},
    {Category(0x6E7982E4, 0x055C, 0x4684), u"Line 7/8"},     {Category(0x6E7982EC, 0x055C, 0x4684), u"Line 9/10"},
    {Category(0x6E7982ED, 0x055C, 0x4684), u"Line 11/12"},   {Category(0x6E7982EE, 0x055C, 0x4684), u"Line 13/14"},
    {Category(0x6E7982EF, 0x055C, 0x4684), u"Line 15/16"},   {Category(0x6E7982F0, 0x055C, 0x4684), u"Line 01/02"},
    {Category(0x6E7982F1, 0x055C, 0x4684), u"Line 03/04"},   {Category(0x6E7982F2, 0x055C, 0x4684), u"Line 05/06"},
    {Category(0x6E7982F3, 0x055C, 0x4684), u"Line 07/08"},   {Category(0x6E7982F4, 0x055C, 0x4684), u"Line 09/10"},
    {Category(0x6E7982E5, 0x055C, 0x4684), u"ADAT"},         {Category(0x6E7982E6, 0x055C, 0x4684), u"S/PDIF"},
    {Category(0x6E7982E7, 0x055C, 0x4684), u"Monitor"},      {Category(0x6E7982E8, 0x055C, 0x4684), u"ADAT (1)"},
    {Category(0x6E7982E9, 0x055C, 0x4684), u"ADAT (2)"},     {Category(0x6E7982EA, 0x055C, 0x4684), u"ADAT (3)"},
    {Category(0x6E7982EB, 0x055C, 0x4684), u"ADAT (4)"},     {Category(0x6E7982EB, 0x155C, 0x4684), u"Output"},
    {Category(0x6E7982EB, 0x255C, 0x4684), u"Input"},        {Category(0x6E7982E0, 0x2550, 0x4684), u"Reamp Out 1/2"},
    {Category(0x6E7982E1, 0x2550, 0x4684), u"Main Out 1/2"}, {Category(0x6E7982E2, 0x2550, 0x4684), u"Guitar In"},
    {Category(0x6E7982E3, 0x2550, 0x4684), u"Mic In"},       {Category(0x6E7982E4, 0x2550, 0x4684), u"Rig In"},
    {Category(0x6E7982E5, 0x2550, 0x4684), u"Line In"},
};

// Must stay in descending order, because GetNtddiVersion takes the first entry the system accepts;
// an older version placed first would hide a newer one.
constexpr uint32_t kNtddiVersions[] = {0x06020000, 0x06010000, 0x06000100, 0x06000000, 0x05020000, 0x05010000};
constexpr uint32_t kNtddiFallback = 0x05000000;

} // namespace

// --- creation and destruction ------------------------------------------------------------------

NtStatus DeviceContext::Create(Kernel::Ks::Device* device)
{
    void* memory = Kernel::AllocateZeroed(sizeof(DeviceContext), kDriverObjectTag);
    if (memory == nullptr)
        return Kernel::StatusInsufficientResources;
    auto* context = new (memory) DeviceContext(device);
    // The device's mutex is held only while the bag is changed.
    device->Acquire();
    const NtStatus status = device->Bag().Add(context, &DeviceContext::Free);
    device->Release();
    // The bag did not take the context, so it is destroyed here. After a successful Add the bag
    // owns it and nothing else may free it.
    if (!Kernel::IsSuccess(status)) {
        Free(context);
        return status;
    }
    // Published only once the bag owns it, so a refused create leaves no dangling pointer in the
    // device. Initialize reports nothing: an allocation that fails there leaves a null member, the
    // create still succeeds, and Start later refuses to run.
    device->context = context;
    context->Initialize();
    return status;
}

// The bag's free routine, also called directly by Create when the bag refuses the context.
void DeviceContext::Free(void* context)
{
    auto* self = static_cast<DeviceContext*>(context);
    self->~DeviceContext();
    Kernel::FreePool(self, kDriverObjectTag);
}

DeviceContext::~DeviceContext()
{
    // The clock and MIDI states were built on the engine and hub that live inside the product, so
    // they must go before it.
    DestroyAndFree(mClock);
    DestroyAndFree(mMidiPorts);
    DestroyAndFree(mProduct);
    FreeNodes(mControlFilters);
    FreeNodes(mAudioFilters);
    FreeNodes(mMidiFilters);
    Kernel::FreeWorkItem(mPowerWorkItem);
}

void DeviceContext::Initialize()
{
    mPreviousState.store(0);
    mState.store(0);
    // The product comes first because the other two objects are constructed from its engine and
    // MIDI hub. Without a product neither is attempted, and both pointers stay null.
    if (void* memory = Kernel::AllocateZeroed(sizeof(ProductDevice), kDriverObjectTag)) {
        mProduct = new (memory) ProductDevice(this, DriverGlobals::registryPathCopy);
        mProduct->SetEventSink(this);
        if (void* clock = Kernel::AllocateZeroed(sizeof(ClockState), kDriverObjectTag)) {
            mClock = new (clock) ClockState(mProduct->GetUsbDevice().GetEngine());
            mClock->SetSink(this);
        }
        if (void* ports = Kernel::AllocateZeroed(sizeof(MidiPortState), kDriverObjectTag))
            mMidiPorts = new (ports) MidiPortState(mProduct->GetUsbDevice().GetMidiHub());
    }
    // Allocated ahead of time so that a power change above PASSIVE_LEVEL never depends on an
    // allocation succeeding at that moment.
    mPowerWorkItem = Kernel::AllocateWorkItem();
    if (GetNtddiVersion() >= kNtddiVista)
        WriteMediaCategoryNames();
}

const Guid* DeviceContext::DefaultMediaCategory(std::u16string_view name)
{
    for (const CategoryRow& row : kCategoryRows)
        if (name == row.name)
            return &row.guid;
    return nullptr;
}

void DeviceContext::WriteMediaCategoryNames()
{
    for (const CategoryRow& row : kCategoryRows)
        WriteMediaCategoryName(row.guid, row.name, true);
}

uint32_t DeviceContext::GetNtddiVersion()
{
    // 0xFFFFFFFF marks a version not yet looked up. Two first callers may both run the search, but
    // they reach the same answer, so the double store does no harm.
    uint32_t version = mNtddiVersion.load();
    if (version != 0xFFFFFFFFu)
        return version;
    version = kNtddiFallback;
    for (uint32_t candidate : kNtddiVersions) {
        if (Kernel::IsSystemVersionAvailable(candidate)) {
            version = candidate;
            break;
        }
    }
    mNtddiVersion.store(version);
    return version;
}

// --- plug and play --------------------------------------------------------------------------------

void DeviceContext::SetState(PnpState state)
{
    // The old state has to be saved before it is overwritten. From Started, QueryStop leaves
    // previous = Started and state = StopPending, which is what CancelStop needs to go back.
    mPreviousState.store(mState.load());
    mState.store(uint32_t(state));
}

NtStatus DeviceContext::Start(const void* translatedResources)
{
    SetState(PnpState::Started);
    if (mDevice->started)
        return Kernel::StatusSuccess;
    // A device without its product, dispatcher, MIDI state or the work item kept for
    // power transitions was short of memory when it was added: it cannot run.
    if (mProduct == nullptr || mClock == nullptr || mMidiPorts == nullptr || mPowerWorkItem == nullptr)
        return Kernel::StatusInsufficientResources;
    // Preparation must succeed before the start is tried. A failure of either step ends in the
    // same Stop, so whatever the first step set up is also wound down.
    NtStatus status = mProduct->PrepareHardware(translatedResources);
    if (Kernel::IsSuccess(status))
        status = mProduct->Start();
    if (!Kernel::IsSuccess(status)) {
        mProduct->Stop(UsbAudioDevice::kStopStartFailed);
        return status;
    }
    // Filters are built only when the product runs; a failed start returns before this point.
    BuildAudioFilters();
    BuildMidiFilters();
    return Kernel::StatusSuccess;
}

void DeviceContext::QueryStop() { SetState(PnpState::StopPending); }

void DeviceContext::CancelStop()
{
    // A cancel without a pending query changes nothing. The state is stored directly, not through
    // SetState, so StopPending is not recorded as the previous state.
    if (State() == PnpState::StopPending)
        mState.store(mPreviousState.load());
}

void DeviceContext::QueryRemove() { SetState(PnpState::RemovePending); }

void DeviceContext::CancelRemove()
{
    // Back to started, whatever the state before the query.
    if (State() == PnpState::RemovePending) {
        mPreviousState.store(uint32_t(PnpState::RemovePending));
        mState.store(uint32_t(PnpState::Started));
    }
}

void DeviceContext::Stop()
{
    KERNEL_ASSERT_IRQL_IS(Kernel::PassiveLevel);
    // SurpriseRemoved is still set here only if SurpriseRemoval came above PASSIVE_LEVEL and
    // returned early, so its release is made up for now. After a completed SurpriseRemoval the
    // state is SurpriseReleased and the ordinary stop reason is used.
    if (State() == PnpState::SurpriseRemoved) {
        if (mProduct != nullptr)
            mProduct->Stop(UsbAudioDevice::kStopSurpriseRemoval);
        SetState(PnpState::SurpriseReleased);
        SignalRemovalEvents();
    } else if (mProduct != nullptr) {
        mProduct->Stop(UsbAudioDevice::kStopStop);
    }
    EndPinStreams();
    DisableFilterFactories();
    SignalRemovalEvents();
    SetState(PnpState::Stopped);
}

void DeviceContext::SurpriseRemoval()
{
    // Set before the IRQL check, because this state is how a later Stop recognises that the
    // hardware is still to be released.
    SetState(PnpState::SurpriseRemoved);
    if (Kernel::CurrentIrql() != Kernel::PassiveLevel)
        return; // the next Stop releases the hardware
    if (mProduct != nullptr)
        mProduct->Stop(UsbAudioDevice::kStopSurpriseRemoval);
    EndPinStreams();
    SetState(PnpState::SurpriseReleased);
    SignalRemovalEvents();
}

void DeviceContext::EndPinStreams()
{
    // A pin whose stream ended only at its client's next state change would hold its
    // frames, and a capture pin its poll and with it the remove lock, for as long as
    // the client waits for those frames: Remove would wait on the client.
    if (mClock != nullptr)
        mClock->EndStreams();
}

// The final wait gives back an acquisition of its own, which is why the lock is taken once more
// just before it. Code holding the lock must therefore never call this and wait for itself.
void DeviceContext::Remove()
{
    SetState(PnpState::Removed);
    // Returns only once every holder of the lock (work items, deferred device work)
    // has let go.
    if (Kernel::IsSuccess(mRemoveLock.Acquire()))
        mRemoveLock.ReleaseAndWait();
}

void DeviceContext::DisableFilterFactories()
{
    // Held over the whole walk, so the list of factories cannot change between one step and the
    // next.
    mDevice->Acquire();
    Kernel::Ks::FilterFactory* factory = mDevice->NextFactory(nullptr);
    while (factory != nullptr) {
        // Fetched before this factory is disabled and its create items are possibly freed, so the
        // walk does not depend on it afterwards.
        Kernel::Ks::FilterFactory* next = mDevice->NextFactory(factory);
        factory->SetDeviceClassesState(false);
        // A factory keeps its create items while any filter is still open on the device.
        if (OpenFilterCount() == 0)
            mDevice->FreeCreateItems(factory);
        factory = next;
    }
    mDevice->Release();
}

// --- power ------------------------------------------------------------------------------------------

void DeviceContext::SetPower(DevicePowerState to, DevicePowerState from)
{
    // Only crossings of D0 count: D0 to D3 is a power-down and D3 to D0 a power-up, while D1 to D3
    // is neither and returns at once.
    const bool powerDown = from == DevicePowerState::D0 && to != DevicePowerState::D0;
    const bool powerUp = from != DevicePowerState::D0 && to == DevicePowerState::D0;
    if (!powerDown && !powerUp)
        return;
    // Runs in place only when no earlier transition is waiting or being applied; otherwise a new
    // request could overtake an older one and leave the device in the wrong state. The
    // fetch_add(0) is just an atomic read.
    if (Kernel::CurrentIrql() == Kernel::PassiveLevel && mPendingPowerWork.fetch_add(0) == 0) {
        ApplyPowerTransition(powerUp);
        return;
    }
    // Each waiting entry owns one acquisition, which OnPowerWork returns after applying it. If the
    // lock is refused, the request is dropped.
    if (!AcquireRemoveLock())
        return;
    bool queue = false;
    {
        Kernel::InStackQueuedLock guard(mPowerQueueLock);
        if (mPowerQueueCount == kPowerQueueSize) {
            // Full: the newest request replaces the last waiting one, whose
            // acquisition of the remove lock is given back.
            mPowerQueue[(mPowerQueueHead + mPowerQueueCount - 1) % kPowerQueueSize] = powerUp;
            ReleaseRemoveLock();
        } else {
            // The ring wraps by the modulo: with a size of 4, head 3 and two entries waiting, the
            // new one goes to (3 + 2) % 4 = 1.
            mPowerQueue[(mPowerQueueHead + mPowerQueueCount) % kPowerQueueSize] = powerUp;
            ++mPowerQueueCount;
            mPendingPowerWork.fetch_add(1);
        }
        // There is a single work item, and it must not be queued again while it is pending. The
        // flag changes under the same lock as the count, so a request either finds the worker
        // still draining or queues it anew.
        queue = !mPowerWorkQueued;
        mPowerWorkQueued = true;
    }
    if (queue)
        Kernel::QueueWorkItem(mPowerWorkItem, &DeviceContext::OnPowerWork, this);
}

void DeviceContext::OnPowerWork(void* context)
{
    auto* self = static_cast<DeviceContext*>(context);
    for (;;) {
        bool powerUp = false;
        {
            Kernel::InStackQueuedLock guard(self->mPowerQueueLock);
            if (self->mPowerQueueCount == 0) {
                self->mPowerWorkQueued = false;
                return;
            }
            powerUp = self->mPowerQueue[self->mPowerQueueHead];
            self->mPowerQueueHead = (self->mPowerQueueHead + 1) % kPowerQueueSize;
            --self->mPowerQueueCount;
        }
        // Applied outside the spin lock, since the transition takes a mutex and stops or starts
        // the product, which needs PASSIVE_LEVEL.
        self->ApplyPowerTransition(powerUp);
        // Lowered only after the transition is complete, so SetPower cannot run a newer one in
        // place while this one is still under way.
        self->mPendingPowerWork.fetch_sub(1);
        self->ReleaseRemoveLock();
    }
}

void DeviceContext::ApplyPowerTransition(bool powerUp)
{
    // Serialises transitions run directly by SetPower with those run by the work item.
    Kernel::MutexGuard guard(mPowerMutex);
    if (mProduct == nullptr)
        return;
    if (!powerUp) {
        mProduct->Stop(UsbAudioDevice::kStopPowerDown);
        SetState(PnpState::PoweredDown);
        return;
    }
    SetState(PnpState::Started);
    mProduct->PrepareHardware(nullptr);
    mProduct->Start();
}

// --- filter lists ------------------------------------------------------------------------------------

NtStatus DeviceContext::AddNode(FilterNode*& list, Kernel::SpinLock& lock, Kernel::Ks::Filter* filter)
{
    // Allocated before the lock is taken, so the spin lock covers only the two pointer writes that
    // put the node at the head.
    auto* node = static_cast<FilterNode*>(Kernel::AllocateZeroed(sizeof(FilterNode), kDriverObjectTag));
    if (node == nullptr)
        return Kernel::StatusInsufficientResources;
    Kernel::InStackQueuedLock guard(lock);
    *node = {list, filter};
    list = node;
    return Kernel::StatusSuccess;
}

// Walks the links rather than the nodes, so the head needs no special case: in A, B, C, removing B
// stops at A's next field and sets it to C. Only the first match goes, so a filter added twice
// must be removed twice. The node is freed after the lock is released.
void DeviceContext::RemoveNode(FilterNode*& list, Kernel::SpinLock& lock, Kernel::Ks::Filter* filter)
{
    FilterNode* found = nullptr;
    {
        Kernel::InStackQueuedLock guard(lock);
        for (FilterNode** link = &list; *link != nullptr; link = &(*link)->next) {
            if ((*link)->filter == filter) {
                found = *link;
                *link = found->next;
                break;
            }
        }
    }
    Kernel::FreePool(found, kDriverObjectTag);
}

// Takes no lock, so it may run only when nobody else can reach the list, as in the destructor.
void DeviceContext::FreeNodes(FilterNode*& list)
{
    while (list != nullptr) {
        FilterNode* node = list;
        list = node->next;
        Kernel::FreePool(node, kDriverObjectTag);
    }
}

NtStatus DeviceContext::AddControlFilter(Kernel::Ks::Filter* filter)
{
    return AddNode(mControlFilters, mControlFilterLock, filter);
}

void DeviceContext::RemoveControlFilter(Kernel::Ks::Filter* filter)
{
    RemoveNode(mControlFilters, mControlFilterLock, filter);
}

NtStatus DeviceContext::AddAudioFilter(Kernel::Ks::Filter* filter)
{
    return AddNode(mAudioFilters, mAudioFilterLock, filter);
}

void DeviceContext::RemoveAudioFilter(Kernel::Ks::Filter* filter) { RemoveNode(mAudioFilters, mAudioFilterLock, filter); }

// --- events ---------------------------------------------------------------------------------------------

void DeviceContext::GenerateEvents(const Kernel::Guid& set, uint32_t id)
{
    ForEachControlFilter([&](Kernel::Ks::Filter* filter) { Kernel::Ks::GenerateEvents(filter, set, id); });
}

void DeviceContext::SignalRemovalEvents()
{
    ForEachControlFilter([](Kernel::Ks::Filter* filter) {
        if (ControlFilterContext* context = ControlFilterContext::FromFilter(filter))
            context->SignalRemoval();
    });
}

// The filter names the one whose factory is to be left out, along with all other filters of that
// factory; null notifies every audio filter. Above PASSIVE_LEVEL the call repeats itself from a
// work item.
void DeviceContext::NotifyPinCapsChange(Kernel::Ks::Filter* filter)
{
    if (Kernel::CurrentIrql() != Kernel::PassiveLevel) {
        if (!AcquireRemoveLock())
            return;
        auto* record = static_cast<WorkRecord*>(Kernel::AllocateZeroed(sizeof(WorkRecord), kDeviceWorkTag));
        Kernel::WorkItem* item = record != nullptr ? Kernel::AllocateWorkItem() : nullptr;
        // One test covers both allocations, since no work item is requested without a record. The
        // notification is then dropped and the remove lock given back.
        if (item == nullptr) {
            Kernel::FreePool(record, kDeviceWorkTag);
            ReleaseRemoveLock();
            return;
        }
        *record = {item, this, filter};
        Kernel::QueueWorkItem(item, &DeviceContext::OnPinCapsWork, record);
        return;
    }
    const Kernel::Ks::FilterFactory* skip = filter != nullptr ? filter->GetParentFactory() : nullptr;
    Kernel::InStackQueuedLock guard(mAudioFilterLock);
    for (FilterNode* node = mAudioFilters; node != nullptr; node = node->next)
        if (skip == nullptr || node->filter->GetParentFactory() != skip)
            Kernel::Ks::GenerateEvents(node->filter, kPinCapsChangeEventSet, kPinCapsFormatChange);
}

void DeviceContext::OnPinCapsWork(void* context)
{
    auto* record = static_cast<WorkRecord*>(context);
    DeviceContext* self = record->context;
    // The device may have left the started state while the item waited; the notification is then
    // skipped, but the cleanup below still has to run.
    if (self->IsStarted())
        self->NotifyPinCapsChange(record->filter);
    // The context is not touched after this release, because a waiting Remove may go on; the
    // remaining steps need only the record.
    self->ReleaseRemoveLock();
    Kernel::FreeWorkItem(record->item);
    Kernel::FreePool(record, kDeviceWorkTag);
}

void DeviceContext::OnClockStatus(const ClockSourceList&, int32_t, uint32_t)
{
    GenerateEvents(kDeviceControlSet, kDeviceControlChanged);
}

void DeviceContext::OnFormatChanged() { BuildAudioFilters(); }

void DeviceContext::OnClockSourceChanged() { GenerateEvents(kDeviceControlSet, kDeviceControlChanged); }

void DeviceContext::OnDeviceStarted() { GenerateEvents(kDeviceRequestSet, kDeviceRequestNotify); }

void DeviceContext::OnDeviceChanged() { GenerateEvents(kDeviceControlSet, kDeviceControlChanged); }

void DeviceContext::OnClockStateChanged(uint32_t flag)
{
    GenerateEvents(kDeviceControlSet, kDeviceControlChanged);
    const uint32_t preferred = DriverGlobals::preferredSampleRate.load();
    // Clients have been told by now in every case; only putting the rate back depends on these
    // conditions. A preferred rate of 0 means none is set.
    if (flag != 0 || mRateReapplySuppressed.load() || preferred == 0 || mClock == nullptr)
        return;
    // The clock went idle: the rate the clients prefer comes back if the format has it.
    const FormatInfo format = mClock->GetFormat();
    // With a preferred rate of 48000 and rates 44100, 48000 and 96000, the match is at i = 1 and
    // that index is passed on. Index and format set come from the same copy of the format, so they
    // belong together. Without a match the current rate stays.
    for (uint32_t i = 0; i < format.rateCount; ++i) {
        if (format.rates[i] == preferred) {
            int32_t formatSet = format.formatSet;
            mClock->SwitchRate(formatSet, i);
            return;
        }
    }
}

void DeviceContext::OnClockIdle(uint32_t, uint32_t) {}

} // namespace Streaming
