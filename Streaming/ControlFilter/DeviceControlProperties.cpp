#include "Streaming/ControlFilter/DeviceControlProperties.h"

#include <algorithm>
#include <cstring>

#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/ControlFilter/ControlFilterContext.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Driver/DriverGlobals.h"
#include "Streaming/Product/DeviceModel.h"

namespace Streaming {

using Kernel::NtStatus;
using Kernel::Ks::ReadU16;
using Kernel::Ks::ReadU32;
using Kernel::Ks::WriteU32;
namespace Ks = Kernel::Ks;

namespace {

constexpr uint32_t P = Ks::IdentifierSize;
constexpr uint32_t PI = Ks::IndexedIdentifierSize;
constexpr int kConsistentReadAttempts = 8;

// What every handler starts from: the handle's context and its device.
struct Target {
    ControlFilterContext* context = nullptr;
    DeviceContext* device = nullptr;

    ProductDevice* Product() const { return device != nullptr ? device->Product() : nullptr; }
    ClockState* Clock() const { return device != nullptr ? device->Clock() : nullptr; }
    // The product has completed its start.
    bool Ready() const { return Product() != nullptr && Product()->IsStarted(); }
};

bool Resolve(Ks::Request* request, Target& target)
{
    Ks::Filter* filter = Ks::GetFilterFromRequest(request);
    target.context = ControlFilterContext::FromFilter(filter);
    if (target.context == nullptr)
        return false;
    target.device = DeviceContext::FromDevice(filter->GetDevice());
    return true;
}

// Reads the format record and the current rate index until they belong together.
void ReadFormatAndRate(ProductDevice& product, FormatInfo& format, uint32_t& rateIndex)
{
    int32_t formatSet = -1;
    for (int attempt = 0; attempt < kConsistentReadAttempts; ++attempt) {
        product.GetCurrentFormat(format);
        rateIndex = product.GetCurrentRate(formatSet);
        if (format.formatSet == formatSet)
            return;
    }
}

void ChangedEvent(const Target& target) { target.device->GenerateEvents(kDeviceControlSet, kDeviceControlChanged); }

#define RESOLVE_OR_FAIL()                                                                                          \
    Target target;                                                                                                 \
    if (!Resolve(request, target))                                                                                 \
        return Ks::StatusInvalidParameter1;

#define REQUIRE_READY()                                                                                            \
    if (!target.Ready())                                                                                           \
        return Kernel::StatusUnsuccessful;

NtStatus GetCaps(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    ProductDevice* product = target.Product();
    if (product == nullptr)
        return Kernel::StatusUnsuccessful;
    FormatInfo format;
    product->GetCurrentFormat(format);
    std::memset(data, 0, kCapsSize);
    WriteU32(data + 0, format.inputChannelCount);
    WriteU32(data + 4, format.outputChannelCount);
    WriteU32(data + 8, product->GetProductId());
    WriteU32(data + 12, 1);
    WriteU32(data + 16, product->GetProductValue());
    const char* name = product->GetProductNameA();
    std::memcpy(data + kCapsNameOffset, name, std::min<size_t>(std::strlen(name), kCapsNameSize - 1));
    for (uint32_t i = 0; i < std::min(format.inputChannelCount, kCapsKindSlots); ++i)
        WriteU32(data + kCapsInputKindsOffset + 4 * i, format.inputChannelTypes[i]);
    for (uint32_t i = 0; i < std::min(format.outputChannelCount, kCapsKindSlots); ++i)
        WriteU32(data + kCapsOutputKindsOffset + 4 * i, format.outputChannelTypes[i]);
    WriteU32(data + kCapsValue2Offset, product->GetProductValue2());
    return Kernel::StatusSuccess;
}

NtStatus GetVersion(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    for (uint32_t i = 0; i < 5; ++i)
        WriteU32(data + 4 * i, kDriverVersion[i]);
    uint32_t firmware[4] = {};
    target.Product()->GetFirmwareVersion(firmware[0], firmware[1], firmware[2], firmware[3]);
    for (uint32_t i = 0; i < 4; ++i)
        WriteU32(data + 20 + 4 * i, firmware[i]);
    return Kernel::StatusSuccess;
}

NtStatus SetClientFlag(Ks::Request* request, const uint8_t*, uint8_t*)
{
    RESOLVE_OR_FAIL();
    target.context->DirectBuffers().SetClientFlag();
    return Kernel::StatusSuccess;
}

NtStatus GetSampleRate(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    if (target.Product() == nullptr)
        return Kernel::StatusUnsuccessful;
    WriteU32(data, target.Product()->GetDeviceRate());
    return Kernel::StatusSuccess;
}

NtStatus SetSampleRate(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    ClockState* clock = target.Clock();
    if (clock == nullptr || !target.Ready())
        return Kernel::StatusUnsuccessful;
    const uint32_t rate = ReadU32(data);
    const FormatInfo format = clock->GetFormat();
    uint32_t index = format.rateCount;
    for (uint32_t i = 0; i < format.rateCount; ++i)
        if (format.rates[i] == rate)
            index = i;
    NtStatus status = Kernel::StatusUnsuccessful;
    if (index < format.rateCount) {
        target.context->DirectBuffers().OnPreferredRateChanged(rate);
        if (target.Product()->IsRateSupported(rate)) {
            int32_t formatSet = format.formatSet;
            if (clock->SwitchRate(formatSet, index) == rate) {
                status = Kernel::StatusSuccess;
                target.device->ForEachControlFilterPassive([rate](Ks::Filter* filter) {
                    if (ControlFilterContext* context = ControlFilterContext::FromFilter(filter))
                        context->DirectBuffers().OnPreferredRateChanged(rate);
                });
            }
        }
    }
    ChangedEvent(target);
    return status;
}

NtStatus GetBufferSize(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    WriteU32(data, target.context->DirectBuffers().GetBufferSize());
    return Kernel::StatusSuccess;
}

NtStatus SetBufferSize(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    if (target.device == nullptr)
        return Kernel::StatusUnsuccessful;
    return target.context->DirectBuffers().SetBufferSize(ReadU32(data));
}

NtStatus SetRemovalEvent(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    return target.context->SetRemovalEvent(request, ReadU32(data));
}

NtStatus ClearRemovalEvent(Ks::Request* request, const uint8_t*, uint8_t*)
{
    RESOLVE_OR_FAIL();
    target.context->ClearRemovalEvent();
    return Kernel::StatusSuccess;
}

NtStatus GetStreaming(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    if (target.Clock() == nullptr)
        return Kernel::StatusUnsuccessful;
    WriteU32(data, target.Clock()->IsRunning() ? 1 : 0);
    return Kernel::StatusSuccess;
}

NtStatus GetClockStatus(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    if (target.Product() == nullptr)
        return Kernel::StatusUnsuccessful;
    const int32_t status = target.Product()->PollClockStatus();
    WriteU32(data, status == 1 || status == 2 ? uint32_t(status) : 0);
    return Kernel::StatusSuccess;
}

NtStatus SetTimedSwitch(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    // Whatever the device answers, the request was delivered.
    target.Product()->SetTimedSwitch(ReadU16(data) != 0, ReadU16(data + 2));
    return Kernel::StatusSuccess;
}

NtStatus GetClockSource(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    ClockSourceList list;
    target.Product()->GetClockSourceList(list);
    WriteU32(data, list.stamp);
    WriteU32(data + 4, list.count);
    WriteU32(data + 8, uint32_t(list.current));
    return Kernel::StatusSuccess;
}

NtStatus SetClockSource(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    ClockSourceList list;
    target.Product()->GetClockSourceList(list);
    // A selection made against another list changes nothing.
    if (list.stamp != ReadU32(data))
        return Kernel::StatusSuccess;
    return target.Product()->SelectClockSource(int32_t(ReadU32(data + 8)));
}

NtStatus GetClockSourceEntry(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    return target.Product()->GetClockSourceEntry(ReadU32(property + Ks::IdentifierSize), data);
}

NtStatus GetSampleRates(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    ClockState* clock = target.Clock();
    if (clock == nullptr || !target.Ready())
        return Kernel::StatusUnsuccessful;
    ProductDevice& product = *target.Product();
    FormatInfo format;
    uint32_t current = 0;
    ReadFormatAndRate(product, format, current);
    if (format.rateCount == 0) {
        WriteU32(data, 0);
        WriteU32(data + 4, 0);
        WriteU32(data + 8, 0);
        WriteU32(data + 12, uint32_t(-1));
        return Kernel::StatusSuccess;
    }
    int32_t running = clock->IsRunning() ? int32_t(current) : -1;
    if (running == -1 && format.rateCount > 1) {
        uint32_t supported = 0, found = 0;
        for (uint32_t i = 0; i < format.rateCount; ++i) {
            if (product.IsRateSupported(format.rates[i])) {
                ++supported;
                found = i;
            }
        }
        if (supported == 1)
            running = int32_t(found);
    }
    uint32_t selected = current;
    const uint32_t preferred = DriverGlobals::preferredSampleRate.load();
    for (uint32_t i = 0; i < format.rateCount; ++i)
        if (format.rates[i] == preferred && product.IsRateSupported(preferred))
            selected = i;
    WriteU32(data, uint32_t(format.formatSet));
    WriteU32(data + 4, format.rateCount);
    WriteU32(data + 8, selected);
    WriteU32(data + 12, uint32_t(running));
    return Kernel::StatusSuccess;
}

NtStatus GetSampleRateEntry(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    FormatInfo format;
    target.Product()->GetCurrentFormat(format);
    const uint32_t index = ReadU32(property + Ks::IdentifierSize);
    if (index >= format.rateCount)
        return Kernel::StatusUnsuccessful;
    WriteU32(data, uint32_t(format.formatSet));
    WriteU32(data + 4, index);
    WriteU32(data + 8, format.rates[index]);
    return Kernel::StatusSuccess;
}

NtStatus SetAudioStatus(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    return target.Product()->SetAudioStatus(ReadU32(data));
}

NtStatus GetStatusFlag(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    WriteU32(data, target.Ready() && target.Product()->GetStatusFlag() != 0 ? 1 : 0);
    return Kernel::StatusSuccess;
}

NtStatus GetUsbStateFlag(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    WriteU32(data, target.Ready() && target.Product()->GetUsbStateFlag() ? 1 : 0);
    return Kernel::StatusSuccess;
}

NtStatus GetUnused19(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    target.Product()->GetReserved2(data);
    return Kernel::StatusSuccess;
}

NtStatus GetUnused20(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    WriteU32(data, 0);
    return Kernel::StatusSuccess;
}

NtStatus GetDeviceTable(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    return target.Product()->GetMixMatrix(data);
}

NtStatus SetDeviceTable(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    return target.Product()->SetMixMatrix(data);
}

NtStatus ReadPeaks(Ks::Request* request, uint8_t* data, bool input)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    uint32_t peaks[kPeaksSize / 4];
    uint32_t count = kPeaksSize / 4;
    if (input)
        target.Product()->ReadInputPeaks(peaks, count);
    else
        target.Product()->ReadOutputPeaks(peaks, count);
    for (uint32_t i = 0; i < count; ++i)
        WriteU32(data + 4 * i, peaks[i]);
    return Kernel::StatusSuccess;
}

NtStatus GetInputPeaks(Ks::Request* request, const uint8_t*, uint8_t* data) { return ReadPeaks(request, data, true); }
NtStatus GetOutputPeaks(Ks::Request* request, const uint8_t*, uint8_t* data) { return ReadPeaks(request, data, false); }

NtStatus GetEngineFlag(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    WriteU32(data, target.Product()->GetEngineFlag() != 0 ? 1 : 0);
    return Kernel::StatusSuccess;
}

NtStatus SetEngineFlag(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    RESOLVE_OR_FAIL();
    REQUIRE_READY();
    return target.Product()->SetEngineFlag(ReadU32(data) > 0);
}

#undef RESOLVE_OR_FAIL
#undef REQUIRE_READY

const Ks::PropertyItem kItems[] = {
    {kPropertyCaps, &GetCaps, P, kCapsSize, nullptr},
    {kPropertyVersion, &GetVersion, P, kVersionSize, nullptr},
    {kPropertyStreaming, &GetStreaming, P, 4, nullptr},
    {kPropertyTimedSwitch, nullptr, P, 4, &SetTimedSwitch},
    {kPropertyClockStatus, &GetClockStatus, P, 4, nullptr},
    {kPropertySampleRate, &GetSampleRate, P, 4, &SetSampleRate},
    {kPropertyBufferSize, &GetBufferSize, P, 4, &SetBufferSize},
    {kPropertyRemovalEvent, nullptr, P, kRemovalEventSize, &SetRemovalEvent},
    {kPropertyRemovalEventClear, nullptr, P, 4, &ClearRemovalEvent},
    {kPropertyClientFlag, nullptr, P, 4, &SetClientFlag},
    {kPropertyClockSource, &GetClockSource, P, kClockSourceSize, &SetClockSource},
    {kPropertyClockSourceEntry, &GetClockSourceEntry, PI, kClockSourceEntrySize, nullptr},
    {kPropertySampleRates, &GetSampleRates, P, kSampleRatesSize, nullptr},
    {kPropertySampleRateEntry, &GetSampleRateEntry, PI, kSampleRateEntrySize, nullptr},
    {kPropertyAudioStatusSet, nullptr, P, 4, &SetAudioStatus},
    {kPropertyStatusFlag, &GetStatusFlag, P, 4, nullptr},
    {kPropertyUsbStateFlag, &GetUsbStateFlag, P, 4, nullptr},
    {kPropertyUnused19, &GetUnused19, P, kUnused19Size, nullptr},
    {kPropertyUnused20, &GetUnused20, P, 4, nullptr},
    {kPropertyDeviceTable, &GetDeviceTable, P, kMixRequestSize, &SetDeviceTable},
    {kPropertyInputPeaks, &GetInputPeaks, P, kPeaksSize, nullptr},
    {kPropertyOutputPeaks, &GetOutputPeaks, P, kPeaksSize, nullptr},
    {kPropertyEngineFlag, &GetEngineFlag, P, 4, &SetEngineFlag},
};

} // namespace

std::span<const Ks::PropertyItem> DeviceControlPropertyItems() { return kItems; }

} // namespace Streaming
