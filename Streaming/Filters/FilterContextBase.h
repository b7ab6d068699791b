#pragma once
// What the per-open contexts of the audio and MIDI filters share: the filter they
// belong to, their capture and render pins (pool-allocated nodes in two lists under
// one in-stack queued spin lock), and the Create and Close dispatch that put the
// context into the filter's bag and count and list the filter with the device.
//
//     class AudioFilterContext : public FilterContextBase<AudioFilterContext, AudioPin> {
//         friend FilterContextBase;
//         ...
//     };
//
// Threading: the pin lists' lock may be taken at any level up to DISPATCH_LEVEL;
// whatever runs under it may not wait. Create and Close run at PASSIVE_LEVEL under
// the device mutex, as the layer calls them.

#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/SpinLock.h"
#include "Streaming/Driver/BagContext.h"
#include "Streaming/Driver/DeviceContext.h"

namespace Streaming {

template <class Context, class Pin> class FilterContextBase {
public:
    static Context* FromFilter(const Kernel::Ks::Filter* filter)
    {
        return filter != nullptr ? static_cast<Context*>(filter->context) : nullptr;
    }

    Kernel::Ks::Filter* Filter() const { return mFilter; }
    Kernel::NtStatus AddPin(Pin* pin, bool capture);
    void RemovePin(Pin* pin);

protected:
    using AddToDevice = Kernel::NtStatus (DeviceContext::*)(Kernel::Ks::Filter*);
    using RemoveFromDevice = void (DeviceContext::*)(Kernel::Ks::Filter*);
    enum class PinLists { Capture, Render, Both };

    explicit FilterContextBase(Kernel::Ks::Filter* filter) : mFilter(filter) {}
    ~FilterContextBase();
    FilterContextBase(const FilterContextBase&) = delete;
    FilterContextBase& operator=(const FilterContextBase&) = delete;

    // Makes the context, hands it to the filter's bag, lists the filter with `add` and
    // only then counts it open, so a refusal leaves the device's count and lists as
    // they were; the bag frees the context exactly once either way.
    static Kernel::NtStatus CreateContext(Kernel::Ks::Filter* filter, AddToDevice add);
    static Kernel::NtStatus CloseContext(Kernel::Ks::Filter* filter, RemoveFromDevice remove);

    // Calls `stop` for the pins of `lists` under the lock, capture pins first, until it
    // returns true; returns whether it did.
    template <class Stop> bool WalkPins(PinLists lists, Stop stop);

private:
    struct PinNode {
        PinNode* next;
        Pin* pin;
    };

    Kernel::Ks::Filter* const mFilter;
    PinNode* mCapturePins = nullptr;
    PinNode* mRenderPins = nullptr;
    Kernel::SpinLock mLock;
};

template <class Context, class Pin> FilterContextBase<Context, Pin>::~FilterContextBase()
{
    for (PinNode* list : {mCapturePins, mRenderPins}) {
        while (list != nullptr) {
            PinNode* node = list;
            list = node->next;
            Kernel::FreePool(node, kDriverObjectTag);
        }
    }
}

template <class Context, class Pin>
Kernel::NtStatus FilterContextBase<Context, Pin>::CreateContext(Kernel::Ks::Filter* filter, AddToDevice add)
{
    DeviceContext* device = DeviceContext::FromDevice(filter->GetDevice());
    if (device == nullptr)
        return Kernel::StatusInsufficientResources;
    Context* context = nullptr;
    Kernel::NtStatus status = NewBagContext(filter, BagLock::Control, context, filter);
    if (!Kernel::IsSuccess(status))
        return status;
    filter->context = context;
    status = (device->*add)(filter);
    if (!Kernel::IsSuccess(status)) {
        filter->context = nullptr; // the bag frees the context
        return status;
    }
    device->FilterOpened();
    return Kernel::StatusSuccess;
}

template <class Context, class Pin>
Kernel::NtStatus FilterContextBase<Context, Pin>::CloseContext(Kernel::Ks::Filter* filter, RemoveFromDevice remove)
{
    if (DeviceContext* device = DeviceContext::FromDevice(filter->GetDevice())) {
        (device->*remove)(filter);
        device->FilterClosed();
    }
    return Kernel::StatusSuccess;
}

template <class Context, class Pin> Kernel::NtStatus FilterContextBase<Context, Pin>::AddPin(Pin* pin, bool capture)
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

template <class Context, class Pin> void FilterContextBase<Context, Pin>::RemovePin(Pin* pin)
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

template <class Context, class Pin>
template <class Stop>
bool FilterContextBase<Context, Pin>::WalkPins(PinLists lists, Stop stop)
{
    Kernel::InStackQueuedLock guard(mLock);
    PinNode* const heads[] = {lists != PinLists::Render ? mCapturePins : nullptr,
                              lists != PinLists::Capture ? mRenderPins : nullptr};
    for (PinNode* list : heads)
        for (PinNode* node = list; node != nullptr; node = node->next)
            if (stop(node->pin))
                return true;
    return false;
}

} // namespace Streaming
