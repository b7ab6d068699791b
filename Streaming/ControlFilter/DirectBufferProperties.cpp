// The direct-buffer set: every item acts on the calling handle's DirectBufferClient.
#include <cstring>

#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Kernel/Time.h"
#include "Streaming/ControlFilter/ControlTarget.h"
#include "Streaming/ControlFilter/DirectSets.h"
#include "Streaming/Driver/DriverGlobals.h"
#include "Streaming/Utilities/TimeUtilities.h"

namespace Streaming {

namespace Ks = Kernel::Ks;
using Kernel::NtStatus;
using Ks::ReadU32;
using Ks::WriteU32;

namespace {

constexpr uint32_t P = Ks::IdentifierSize;
constexpr uint32_t PI = Ks::IndexedIdentifierSize;

using Check = ControlTarget::Check;

#define BEGIN(check)                                                                                              \
    ControlTarget target;                                                                                          \
    if (const NtStatus begun = ControlTarget::Begin(request, check, target); !Kernel::IsSuccess(begun))                           \
        return begun;                                                                                              \
    DirectBufferClient& client = target.context->DirectBuffers();                                                  \
    (void)client;

NtStatus GetClockSources(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Product);
    ClockSourceInfo info;
    target.Product()->GetClockSourceInfo(info);
    WriteU32(data, info.kind);
    for (uint32_t i = 0; i < 3; ++i)
        WriteU32(data + 4 + 4 * i, info.reserved[i]);
    WriteU32(data + 16, info.selected);
    std::memcpy(data + kClockSourcesNameOffset, info.name, kClockSourcesNameSize);
    data[kClockSourcesNameOffset + kClockSourcesNameSize - 1] = 0;
    return Kernel::StatusSuccess;
}

NtStatus SetClockSources(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Product);
    return target.Product()->SelectClockSource(int32_t(ReadU32(data + 4)));
}

NtStatus GetRunning(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::None);
    WriteU32(data, client.IsStreaming() ? 1 : 0);
    return Kernel::StatusSuccess;
}

NtStatus Unsupported(Ks::Request* request, const uint8_t*, uint8_t*)
{
    BEGIN(Check::None);
    return Kernel::StatusUnsuccessful;
}

NtStatus SetInputBuffers(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    return client.RegisterBank(request, true, data);
}

NtStatus SetOutputBuffers(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    return client.RegisterBank(request, false, data);
}

NtStatus SetEvents(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    return client.RegisterEvents(request, ReadU32(data), ReadU32(data + 4));
}

NtStatus ReleaseEvents(Ks::Request* request, const uint8_t*, uint8_t*)
{
    BEGIN(Check::Ready);
    return client.ReleaseEvents(request);
}

NtStatus ReleaseInputBuffers(Ks::Request* request, const uint8_t*, uint8_t*)
{
    BEGIN(Check::Ready);
    return client.ReleaseBank(true);
}

NtStatus ReleaseOutputBuffers(Ks::Request* request, const uint8_t*, uint8_t*)
{
    BEGIN(Check::Ready);
    return client.ReleaseBank(false);
}

NtStatus SetBufferReady(Ks::Request* request, const uint8_t*, uint8_t*)
{
    BEGIN(Check::Ready);
    return client.BufferReady();
}

NtStatus SetStart(Ks::Request* request, const uint8_t*, uint8_t*)
{
    BEGIN(Check::Ready);
    return client.Start();
}

NtStatus SetStop(Ks::Request* request, const uint8_t*, uint8_t*)
{
    BEGIN(Check::Ready);
    return client.Stop();
}

NtStatus GetErrorFlags(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    WriteU32(data, client.TakeStatusFlags());
    return Kernel::StatusSuccess;
}

NtStatus GetWait(Ks::Request* request, const uint8_t*, uint8_t*)
{
    BEGIN(Check::Ready);
    return client.Wait(request);
}

NtStatus SetReleaseWait(Ks::Request* request, const uint8_t*, uint8_t*)
{
    BEGIN(Check::Ready);
    client.ReleaseWait();
    return Kernel::StatusSuccess;
}

void WriteU64(uint8_t* data, uint64_t value)
{
    WriteU32(data, uint32_t(value));
    WriteU32(data + 4, uint32_t(value >> 32));
}

NtStatus GetPosition(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    WriteU64(data, client.Position());
    int64_t frequency = 0;
    const int64_t counter = Kernel::QueryPerformanceCounter(&frequency);
    WriteU64(data + 8, PerformanceCounterToNs(frequency, counter));
    return Kernel::StatusSuccess;
}

NtStatus DescribeChannel(Ks::Request* request, const uint8_t* property, uint8_t* data, bool input)
{
    BEGIN(Check::Product);
    FormatInfo format;
    target.Product()->GetCurrentFormat(format);
    const uint32_t index = ReadU32(property + Ks::IdentifierSize);
    const uint32_t count = input ? format.inputClientChannelCount : format.outputClientChannelCount;
    if (index >= count)
        return Kernel::StatusUnsuccessful;
    const uint32_t* types = input ? format.inputChannelTypes : format.outputChannelTypes;
    const char16_t* const* names = input ? format.inputChannelNames : format.outputChannelNames;
    // Channels of one run of equal type share a group.
    uint32_t group = 0;
    for (uint32_t c = 1; types != nullptr && c <= index; ++c)
        group += types[c] != types[c - 1] ? 1 : 0;
    WriteDescription(data, names != nullptr ? names[index] : nullptr, group);
    return Kernel::StatusSuccess;
}

NtStatus GetInputChannel(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    return DescribeChannel(request, property, data, true);
}

NtStatus GetOutputChannel(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    return DescribeChannel(request, property, data, false);
}

NtStatus SetCanSampleRate(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Product);
    return client.CanSampleRate(ReadU32(data));
}

NtStatus GetLatencies(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::None);
    ProductDevice* product = target.Product();
    if (product == nullptr)
        return Kernel::StatusSuccess;
    uint32_t input = 0, output = 0;
    if (!Succeeded(product->GetLatencies(DriverGlobals::preferredSampleRate.load(), client.GetBufferSize(), input,
                                         output)))
        return Kernel::StatusUnsuccessful;
    WriteU32(data, input);
    WriteU32(data + 4, output);
    return Kernel::StatusSuccess;
}

NtStatus GetBufferSizeRange(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    BEGIN(Check::Ready);
    ProductDevice& product = *target.Product();
    FormatInfo format;
    uint32_t rateIndex = 0;
    ControlTarget::ReadFormatAndRate(product, format, rateIndex);
    uint32_t range[4] = {};
    if (format.rateCount != 0 && rateIndex < format.rateCount && format.minBufferSizes != nullptr) {
        range[0] = format.minBufferSizes[rateIndex];
        range[1] = format.maxBufferSize;
        range[2] = DriverGlobals::preferredBufferSize.load();
        range[3] = product.GetBufferGranularity(rateIndex);
    }
    for (uint32_t i = 0; i < 4; ++i)
        WriteU32(data + 4 * i, range[i]);
    return Kernel::StatusSuccess;
}

#undef BEGIN

const Ks::PropertyItem kItems[] = {
    {kDirectBufferClockSources, &GetClockSources, P, kClockSourcesSize, &SetClockSources},
    {kDirectBufferRunning, &GetRunning, P, 4, nullptr},
    {kDirectBufferUnsupported2, &Unsupported, P, 4, &Unsupported},
    {kDirectBufferInputBuffers, nullptr, P, kBufferBankSize, &SetInputBuffers},
    {kDirectBufferOutputBuffers, nullptr, P, kBufferBankSize, &SetOutputBuffers},
    {kDirectBufferEvents, nullptr, P, kDirectEventsSize, &SetEvents},
    {kDirectBufferReleaseEvents, nullptr, P, 4, &ReleaseEvents},
    {kDirectBufferReleaseInputBuffers, nullptr, P, 4, &ReleaseInputBuffers},
    {kDirectBufferReleaseOutputBuffers, nullptr, P, 4, &ReleaseOutputBuffers},
    {kDirectBufferBufferReady, nullptr, P, 4, &SetBufferReady},
    {kDirectBufferStart, nullptr, P, 4, &SetStart},
    {kDirectBufferStop, nullptr, P, 4, &SetStop},
    {kDirectBufferErrorFlags, &GetErrorFlags, P, 4, nullptr},
    {kDirectBufferWait, &GetWait, P, kWaitSize, nullptr},
    {kDirectBufferReleaseWait, nullptr, P, 4, &SetReleaseWait},
    {kDirectBufferPosition, &GetPosition, P, kPositionSize, nullptr},
    {kDirectBufferInputChannel, &GetInputChannel, PI, kDescriptionSize, nullptr},
    {kDirectBufferOutputChannel, &GetOutputChannel, PI, kDescriptionSize, nullptr},
    {kDirectBufferCanSampleRate, nullptr, P, 4, &SetCanSampleRate},
    {kDirectBufferLatencies, &GetLatencies, P, kLatenciesSize, nullptr},
    {kDirectBufferBufferSizeRange, &GetBufferSizeRange, P, kBufferSizeRangeSize, nullptr},
};

} // namespace

std::span<const Ks::PropertyItem> DirectBufferPropertyItems() { return kItems; }

} // namespace Streaming
