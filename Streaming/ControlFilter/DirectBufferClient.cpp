/*
 * Chooses and changes the buffer size a control handle works with. FitBufferSize limits a request
 * to what the device takes at its current rate, SetBufferSize accepts only sizes that pass it
 * unchanged, and OnPreferredRateChanged uses both to refit. Preferred size and rate are shared
 * driver-wide.
 */
#include "Streaming/ControlFilter/DirectBufferClient.h"

#include <algorithm>

#include "Streaming/ControlFilter/BufferSizeFit.h"
#include "Streaming/ControlFilter/ControlFilterContext.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/ControlFilter/ControlTarget.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Driver/DriverGlobals.h"
#include "Streaming/Product/DeviceModel.h"

namespace Streaming {

uint32_t DirectBufferClient::GetBufferSize() const
{
    const uint32_t own = mOwnBufferSize.load();
    return HasOwner() && own != 0 ? own : DriverGlobals::preferredBufferSize.load();
}

uint32_t DirectBufferClient::FitBufferSize(uint32_t request) const
{
    ProductDevice* product = mDevice != nullptr ? mDevice->Product() : nullptr;
    if (product == nullptr || !product->IsStarted())
        return 0;
    // A running stream cannot be resized, so its present size is the only answer and SetBufferSize
    // refuses others.
    if (IsStreaming() && mOwnBufferSize.load() != 0)
        return mOwnBufferSize.load();

    FormatInfo format;
    uint32_t rateIndex = 0;
    ControlTarget::ReadFormatAndRate(*product, format, rateIndex);
    if (rateIndex >= format.rateCount || format.minBufferSizes == nullptr)
        return 0;
    const uint32_t minimum = format.minBufferSizes[rateIndex];
    uint32_t maximum = format.maxBufferSize;
    const uint32_t step = product->GetBufferGranularity(rateIndex);
    // With its tap, the handle's buffers hold no more than their capacity.
    if (mTap.load() != nullptr && mCapacity.load() != 0)
        maximum = std::min(maximum, mCapacity.load());
    return FitBufferSizeToSteps(request, minimum, maximum, step);
}

Kernel::NtStatus DirectBufferClient::SetBufferSize(uint32_t size)
{
    if (FitBufferSize(size) != size)
        return Kernel::StatusUnsuccessful;
    // Without registered buffers or events, a new size becomes the driver-wide one and each open
    // handle is flagged. With them, only this handle's size changes.
    if (size != DriverGlobals::preferredBufferSize.load() && !HasOwner()) {
        DriverGlobals::preferredBufferSize.store(size);
        mDevice->ForEachControlFilter([](Kernel::Ks::Filter* filter) {
            if (ControlFilterContext* context = ControlFilterContext::FromFilter(filter))
                context->DirectBuffers().AddStatusFlags(kBufferSizeChanged);
        });
    } else if (!HasOwner() || mOwnBufferSize.load() == size) {
        return Kernel::StatusSuccess;
    }
    mOwnBufferSize.store(size);
    RecomputePeriods();
    mDevice->GenerateEvents(kDeviceControlSet, kDeviceControlChanged);
    return Kernel::StatusSuccess;
}

void DirectBufferClient::OnPreferredRateChanged(uint32_t rate)
{
    DriverGlobals::preferredSampleRate.store(rate);
    const uint32_t own = mOwnBufferSize.load();
    if (IsStreaming() || FitBufferSize(own) == own)
        return;
    const uint32_t preferred = DriverGlobals::preferredBufferSize.load();
    // The preferred size goes first, then the fit nearest the old one. If 64 no longer fits and
    // 256 is preferred and fits, 256 is taken.
    SetBufferSize(FitBufferSize(preferred) == preferred ? preferred : FitBufferSize(own));
}

} // namespace Streaming
