#pragma once
// What a property handler of the control filter starts from: the calling handle's
// context and its device, and the two readiness tests the handlers apply. The item
// tables name each handler as OnTarget<check, work>, so the test a request must pass
// stands beside its item and the work starts from a resolved target.
#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/ControlFilter/ControlFilterContext.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Product/DeviceModel.h"

namespace Streaming {

struct ControlTarget {
    ControlFilterContext* context = nullptr;
    DeviceContext* device = nullptr;

    // False when the request reached no control filter with a context.
    static bool Resolve(Kernel::Ks::Request* request, ControlTarget& target)
    {
        Kernel::Ks::Filter* filter = Kernel::Ks::GetFilterFromRequest(request);
        target.context = ControlFilterContext::FromFilter(filter);
        if (target.context == nullptr)
            return false;
        target.device = DeviceContext::FromDevice(filter->GetDevice());
        return true;
    }

    enum class Check { None, Product, Ready };

    // Resolve, then `check`: StatusInvalidParameter1 for a request that reached no
    // control handle, StatusUnsuccessful when the product is missing (Product) or has
    // not completed its start (Ready).
    static Kernel::NtStatus Begin(Kernel::Ks::Request* request, Check check, ControlTarget& target)
    {
        if (!Resolve(request, target))
            return Kernel::Ks::StatusInvalidParameter1;
        if ((check == Check::Product && target.Product() == nullptr) || (check == Check::Ready && !target.Ready()))
            return Kernel::StatusUnsuccessful;
        return Kernel::StatusSuccess;
    }

    // The format record and the current rate index, read until they belong together:
    // a format change between the two reads shows as differing format sets.
    static void ReadFormatAndRate(ProductDevice& product, FormatInfo& format, uint32_t& rateIndex)
    {
        constexpr int kAttempts = 8;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            int32_t formatSet = -1;
            product.GetCurrentFormat(format);
            rateIndex = product.GetCurrentRate(formatSet);
            if (format.formatSet == formatSet)
                return;
        }
    }

    ProductDevice* Product() const { return device != nullptr ? device->Product() : nullptr; }
    ClockState* Clock() const { return device != nullptr ? device->Clock() : nullptr; }
    // The product has completed its start.
    bool Ready() const { return Product() != nullptr && Product()->IsStarted(); }
};

// The property block sizes of most items: a plain identifier, and one followed by an index.
inline constexpr uint32_t P = Kernel::Ks::IdentifierSize;
inline constexpr uint32_t PI = Kernel::Ks::IndexedIdentifierSize;

// A handler's work once its request has passed Begin.
using TargetHandler = Kernel::NtStatus (*)(const ControlTarget& target, Kernel::Ks::Request* request,
                                           const uint8_t* property, uint8_t* data);

// The property handler that answers with Begin's status when `check` fails, and runs
// `work` otherwise.
template <ControlTarget::Check check, TargetHandler work>
Kernel::NtStatus OnTarget(Kernel::Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    ControlTarget target;
    if (const Kernel::NtStatus begun = ControlTarget::Begin(request, check, target); !Kernel::IsSuccess(begun))
        return begun;
    return work(target, request, property, data);
}

} // namespace Streaming
