/*
 * Runs a device's life from Add through Start and Stop to Remove, calling the minidriver's
 * dispatch at each step and treating a null routine as agreement or nothing to do. Two locks
 * divide the work: mPnpLock keeps the start, stop and remove calls apart, and the device mutex
 * guards the list of filter factories. Start takes them in that order, mPnpLock first. Start makes
 * or finds a factory for each declared filter, Remove unlinks them, and the reference count
 * decides when the device itself is deleted.
 */
#include "Platform/Kernel/KernelStreaming/KsDevice.h"

#include <new>
#include <utility>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/KernelStreaming/KsFilterFactory.h"

namespace Kernel::Ks {

Device::Device(const DeviceDescriptor* descriptor, DeviceNode node) : mDescriptor(descriptor), mNode(std::move(node)) {}

NtStatus Device::Add(DriverObject* driver, DeviceNode node, Device** device)
{
    KERNEL_ASSERT_IRQL_IS(PassiveLevel);
    *device = nullptr;
    if (driver == nullptr || driver->deviceDescriptor == nullptr)
        return StatusInvalidParameter;
    auto* created = new (std::nothrow) Device(driver->deviceDescriptor, std::move(node));
    if (created == nullptr)
        return StatusInsufficientResources;
    const DeviceDispatch* dispatch = created->mDescriptor->dispatch;
    if (dispatch->add != nullptr) {
        const NtStatus status = dispatch->add(created);
        if (!IsSuccess(status)) {
            // The remove dispatch is not called after a failed add. Dropping the first reference
            // frees the bag and, if the minidriver took no reference of its own, the device, so
            // what add allocated should hang on the bag.
            created->mRemoved = true;
            created->Dereference();
            return status;
        }
    }
    *device = created;
    return StatusSuccess;
}

void Device::Dereference()
{
    // fetch_sub returns the count before the drop: going from 2 to 1 it sees 2 and leaves, going
    // from 1 to 0 it sees 1 and goes on to free.
    if (mReferences.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Nothing refers to the device any more: the minidriver's context goes with the bag.
    mBag.FreeAll();
    delete this;
}

NtStatus Device::CreateFilterFactory(const FilterDescriptor* descriptor, FilterFactory** factory)
{
    return CreateFilterFactory(descriptor, nullptr, factory);
}

NtStatus Device::CreateFilterFactory(const FilterDescriptor* descriptor, const char* reference,
                                     FilterFactory** factory)
{
    *factory = nullptr;
    if (descriptor == nullptr)
        return StatusInvalidParameter;
    auto* created = new (std::nothrow) FilterFactory(this, descriptor, reference);
    if (created == nullptr)
        return StatusInsufficientResources;
    Acquire();
    // Walks the links rather than the factories, so an empty list needs no case of its own.
    // Appending keeps the factories in creation order, which NextFactory then follows.
    FilterFactory** tail = &mFactories;
    while (*tail != nullptr)
        tail = &(*tail)->mNext;
    *tail = created;
    Release();
    *factory = created;
    return StatusSuccess;
}

FilterFactory* Device::NextFactory(const FilterFactory* factory) const
{
    return factory == nullptr ? mFactories : factory->mNext;
}

void Device::FreeCreateItems(FilterFactory* factory)
{
    Acquire();
    for (FilterFactory** link = &mFactories; *link != nullptr; link = &(*link)->mNext) {
        // A factory that is no longer in the list falls through to the end, so a second call does
        // not drop a second reference.
        if (*link != factory)
            continue;
        *link = factory->mNext;
        factory->mNext = nullptr;
        factory->SetDeviceClassesState(false);
        factory->mItemsFreed = true;
        // The mutex is let go before the reference, since the last one can free the factory and
        // with it the factory's hold on the device that contains the mutex. The caller needs a
        // device reference of its own.
        Release();
        factory->Dereference();
        return;
    }
    Release();
}

void Device::SetAllInterfaces(bool enabled)
{
    Acquire();
    for (FilterFactory* factory = mFactories; factory != nullptr; factory = factory->mNext)
        factory->SetDeviceClassesState(enabled);
    Release();
}

void Device::FreeAllFactories()
{
    Acquire();
    // Each pass unlinks the head, which ends the loop. FreeCreateItems takes the mutex again
    // inside this hold, so the mutex has to allow its holder back in.
    while (mFactories != nullptr)
        FreeCreateItems(mFactories);
    Release();
}

NtStatus Device::Start()
{
    // This lock cannot be taken twice by one thread and is held across the dispatch calls, so a
    // minidriver routine must not call back into Start, Stop, Remove or the other methods that
    // take it.
    std::lock_guard pnp(mPnpLock);
    const DeviceDispatch* dispatch = mDescriptor->dispatch;
    NtStatus status = StatusSuccess;
    if (dispatch->start != nullptr)
        status = dispatch->start(this, nullptr, nullptr);
    if (!IsSuccess(status))
        return status;
    // Set before the factories are made: if one of them or postStart fails, the device still
    // counts as started, and Stop or Remove will run the stop dispatch.
    started = true;

    // The declared filters get their factories (a factory kept through a stop because
    // a filter stayed open is used again) and their interfaces come on.
    Acquire();
    for (const FilterDescriptor* descriptor : mDescriptor->filterDescriptors) {
        FilterFactory* factory = mFactories;
        // Factories are matched by descriptor address, not by content.
        while (factory != nullptr && factory->Descriptor() != descriptor)
            factory = factory->mNext;
        if (factory == nullptr && !IsSuccess(status = CreateFilterFactory(descriptor, &factory)))
            break;
        factory->SetDeviceClassesState(true);
    }
    Release();
    if (IsSuccess(status) && dispatch->postStart != nullptr)
        status = dispatch->postStart(this);
    return status;
}

NtStatus Device::QueryStop()
{
    std::lock_guard pnp(mPnpLock);
    return mDescriptor->dispatch->queryStop != nullptr ? mDescriptor->dispatch->queryStop(this) : StatusSuccess;
}

void Device::CancelStop()
{
    std::lock_guard pnp(mPnpLock);
    if (mDescriptor->dispatch->cancelStop != nullptr)
        mDescriptor->dispatch->cancelStop(this);
}

void Device::Stop()
{
    std::lock_guard pnp(mPnpLock);
    if (!started)
        return;
    if (mDescriptor->dispatch->stop != nullptr)
        mDescriptor->dispatch->stop(this);
    started = false;
}

NtStatus Device::QueryRemove()
{
    std::lock_guard pnp(mPnpLock);
    return mDescriptor->dispatch->queryRemove != nullptr ? mDescriptor->dispatch->queryRemove(this) : StatusSuccess;
}

void Device::CancelRemove()
{
    std::lock_guard pnp(mPnpLock);
    if (mDescriptor->dispatch->cancelRemove != nullptr)
        mDescriptor->dispatch->cancelRemove(this);
}

void Device::Remove()
{
    {
        std::lock_guard pnp(mPnpLock);
        // A repeated Remove ends here, so the minidriver's remove routine runs at most once.
        if (mRemoved)
            return;
        const DeviceDispatch* dispatch = mDescriptor->dispatch;
        if (started && dispatch->stop != nullptr)
            dispatch->stop(this);
        started = false;
        if (dispatch->remove != nullptr)
            dispatch->remove(this);
        mRemoved = true;
    }
    // Runs after the remove dispatch and outside mPnpLock. Factories with open filters leave the
    // list now and are freed when those filters close.
    FreeAllFactories();
}

void Device::SurpriseRemoval()
{
    {
        std::lock_guard pnp(mPnpLock);
        if (mDescriptor->dispatch->surpriseRemoval != nullptr)
            mDescriptor->dispatch->surpriseRemoval(this);
    }
    // The factories stay listed and started is unchanged; a later Remove does the rest of the
    // teardown.
    SetAllInterfaces(false);
}

NtStatus Device::QueryCapabilities(DeviceCapabilities& capabilities)
{
    std::lock_guard pnp(mPnpLock);
    // Reset first, so without a dispatch routine the caller gets the defaults: removable, with
    // surprise removal not marked as fine.
    capabilities = {};
    return mDescriptor->dispatch->queryCapabilities != nullptr
               ? mDescriptor->dispatch->queryCapabilities(this, &capabilities)
               : StatusSuccess;
}

// Takes no lock, so it can overlap a start or stop running on another thread.
NtStatus Device::QueryPower(DevicePowerState to, DevicePowerState from)
{
    return mDescriptor->dispatch->queryPower != nullptr ? mDescriptor->dispatch->queryPower(this, to, from)
                                                        : StatusSuccess;
}

void Device::SetPower(DevicePowerState to, DevicePowerState from)
{
    // Power requests may arrive above PASSIVE_LEVEL, where no lock that waits may be
    // taken; the minidriver serialises its transitions itself.
    if (mDescriptor->dispatch->setPower != nullptr)
        mDescriptor->dispatch->setPower(this, to, from);
}

} // namespace Kernel::Ks
