/*
 * Decides which audio formats the filters and their pins accept. The intersection handlers turn a
 * caller's range and the pin's own range into one concrete format, the propose handler says
 * whether a full format could be set, and AudioPin_SetDataFormat checks the format on a pin's
 * connection and makes a stopped pin take up a changed one. The answers depend on the device's
 * state at that moment, such as its rate and whether streams run, so each stage checks for itself
 * what an earlier one accepted.
 */
#include "Streaming/Filters/AudioFormatRules.h"

#include <algorithm>
#include <cstring>

#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Streaming/ControlFilter/ControlFilter.h"
#include "Streaming/Driver/DeviceContext.h"
#include "Streaming/Engine/ClockState.h"
#include "Streaming/Filters/AudioFilterContext.h"
#include "Streaming/Filters/AudioFormats.h"
#include "Streaming/Pins/AudioPin.h"
#include "Streaming/Product/DeviceModel.h"

namespace Streaming {

using Kernel::NtStatus;
namespace Ks = Kernel::Ks;

namespace {

constexpr uint32_t kIntersectionNone = 64;
// The 64-byte head plus the 40 bytes of wave format that AudioPin_IntersectFormat writes; the
// DirectSound layout has 8 more bytes in between.
constexpr uint32_t kIntersectionWaveFormat = 104;
constexpr uint32_t kIntersectionDsound = 112;
constexpr uint32_t kProposedPcmSize = 82;
constexpr uint32_t kFrontLeftRight = 3;

Kernel::Guid Major(const uint8_t* format) { return Ks::ReadGuid(format + Ks::kDataFormatMajorOffset); }
Kernel::Guid Sub(const uint8_t* format) { return Ks::ReadGuid(format + Ks::kDataFormatSubOffset); }
Kernel::Guid Specifier(const uint8_t* format) { return Ks::ReadGuid(format + Ks::kDataFormatSpecifierOffset); }

DeviceContext* DeviceOf(const Ks::Filter* filter)
{
    return filter != nullptr ? DeviceContext::FromDevice(filter->GetDevice()) : nullptr;
}

// The engine's rate with the format record it belongs to: read again until both come
// from the same format set.
bool ReadRate(DeviceContext* device, FormatInfo& format, uint32_t& rate)
{
    // The format record and the engine's rate are fetched by separate calls, so a format change
    // can fall between them. Equal format set numbers show that the two belong together. When the
    // attempts run out the result is false and the rate must not be used.
    for (int attempt = 0; attempt < kConsistentReadAttempts; ++attempt) {
        format = device->Clock()->GetFormat();
        int32_t formatSet = -1;
        uint32_t rateIndex = 0;
        rate = device->Product()->GetUsbDevice().GetEngine().GetRateState(formatSet, rateIndex);
        if (formatSet == format.formatSet)
            return true;
    }
    return false;
}

bool DeviceBusy(DeviceContext* device)
{
    return device->AnyDirectClientStreaming() || device->AnyAudioPinRunning() || device->Product()->IsExternalClock();
}

bool IsNonPcmSubtype(const Kernel::Guid& sub) { return sub == kSubtypeAc3Spdif || sub == kSubtypeWmaSpdif; }

} // namespace

// --- intersection ----------------------------------------------------------------------------------

NtStatus AudioPin_IntersectFormat(bool, Ks::Filter* filter, Ks::Request*, const uint8_t*, const uint8_t* callerRange,
                                  const uint8_t* ownRange, uint32_t bufferSize, uint8_t* data, uint32_t* dataSize)
{
    // A caller's range without a specifier is answered with its own first 64 bytes; neither the
    // type checks nor the device are consulted for it.
    const bool noSpecifier = Specifier(callerRange) == Ks::kSpecifierNone;
    uint32_t size = kIntersectionNone;
    if (!noSpecifier) {
        if (Major(callerRange) != kFormatTypeAudio || Sub(callerRange) != kSubtypePcm)
            return Kernel::StatusInvalidParameter;
        size = Specifier(callerRange) == kSpecifierDsound ? kIntersectionDsound : kIntersectionWaveFormat;
    }
    *dataSize = size;
    // The size is stored before this test: an empty buffer is a question about the size needed,
    // and the overflow status goes back with *dataSize filled in. A buffer that is merely too
    // short is an error.
    if (bufferSize == 0)
        return Kernel::StatusBufferOverflow;
    if (bufferSize < size)
        return Kernel::StatusBufferTooSmall;
    if (noSpecifier) {
        std::memcpy(data, callerRange, kIntersectionNone);
        return Kernel::StatusSuccess;
    }
    // A caller's range too short to carry channels, bits and rates describes nothing
    // that could be met.
    if (Ks::RangeSize(callerRange) < kAudioRangeMaxRate + 4)
        return Ks::StatusNoMatch;

    DeviceContext* device = DeviceOf(filter);
    if (device == nullptr || device->Product() == nullptr || device->Clock() == nullptr)
        return Ks::StatusNoMatch;
    const uint32_t callerMinRate = Ks::ReadU32(callerRange + kAudioRangeMinRate);
    const uint32_t callerMaxRate = Ks::ReadU32(callerRange + kAudioRangeMaxRate);
    const uint32_t ownMinRate = Ks::ReadU32(ownRange + kAudioRangeMinRate);
    const uint32_t ownMaxRate = Ks::ReadU32(ownRange + kAudioRangeMaxRate);
    // The overlap of the two rate ranges. A caller's 44100 to 96000 against the filter's own 48000
    // to 192000 gives 48000 to 96000; low above high means that no rate is common to both.
    const uint32_t low = std::max(callerMinRate, ownMinRate);
    const uint32_t high = std::min(callerMaxRate, ownMaxRate);
    if (low > high)
        return Ks::StatusNoMatch;
    uint32_t rate = 0;
    if (DeviceBusy(device)) {
        // Streams run: only the rate the device runs at can be had.
        rate = device->Product()->GetDeviceRate();
        if (rate < callerMinRate || rate > callerMaxRate)
            return Ks::StatusNoMatch;
    } else {
        FormatInfo format;
        if (!ReadRate(device, format, rate))
            return Ks::StatusNoMatch;
        // Picks the common rate nearest to the engine's: at 44100 with an overlap of 48000 to
        // 96000 the result is 48000. A clamped value is just the limit of a range and may be one
        // the device cannot run at, so it is tested next.
        rate = std::clamp(rate, low, high);
        if (!device->Product()->IsRateSupported(rate))
            return Ks::StatusNoMatch;
    }

    const uint32_t ownChannels = Ks::ReadU32(ownRange + kAudioRangeMaxChannels);
    uint32_t channels = std::min(Ks::ReadU32(callerRange + kAudioRangeMaxChannels), ownChannels);
    uint32_t mask = kFrontLeftRight;
    // With eight channels of its own, the filter answers a caller's 2 with stereo and the front
    // left and right mask, and a caller's 8 or more with all eight and an empty mask.
    if (channels != 2) {
        channels = ownChannels;
        mask = 0;
    }

    const uint32_t smallerMaxBits =
        std::min(Ks::ReadU32(callerRange + kAudioRangeMaxBits), Ks::ReadU32(ownRange + kAudioRangeMaxBits));
    // Above 16 bits the container is 32 bits wide with 24 valid bits. Maximums of 32 and 32 give
    // 32 with 24 valid, and 32 and 16 give plain 16. A caller whose maximum is 24 gets no match,
    // because the 32-bit container exceeds that limit.
    const uint32_t bits = smallerMaxBits > 16 ? 32 : 16;
    for (const uint8_t* range : {callerRange, ownRange})
        if (bits < Ks::ReadU32(range + kAudioRangeMinBits) || bits > Ks::ReadU32(range + kAudioRangeMaxBits))
            return Ks::StatusNoMatch;
    const uint16_t validBits = smallerMaxBits > 16 ? 24 : 16;

    std::memset(data, 0, size);
    WriteDataFormatHead(data, size, kFormatTypeAudio, kSubtypePcm, Specifier(callerRange));
    uint8_t* wave = data + (size == kIntersectionDsound ? kDsoundWaveFormatOffset : kWaveFormatOffset);
    const uint16_t blockAlign = uint16_t(channels * bits / 8);
    Ks::WriteU16(wave, kWaveFormatExtensible);
    Ks::WriteU16(wave + 2, uint16_t(channels));
    Ks::WriteU32(wave + 4, rate);
    Ks::WriteU32(wave + 8, rate * blockAlign);
    Ks::WriteU16(wave + 12, blockAlign);
    Ks::WriteU16(wave + 14, uint16_t(bits));
    // The size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of
    // subtype GUID.
    Ks::WriteU16(wave + 16, 22);
    Ks::WriteU16(wave + 18, validBits);
    Ks::WriteU32(wave + 20, mask);
    Ks::WriteGuid(wave + 24, kSubtypePcm);
    return Kernel::StatusSuccess;
}

NtStatus CapturePin_IntersectFormat(Ks::Filter* filter, Ks::Request* request, const uint8_t* pinProperty,
                                    const uint8_t* callerRange, const uint8_t* ownRange, uint32_t bufferSize,
                                    uint8_t* data, uint32_t* dataSize)
{
    return AudioPin_IntersectFormat(true, filter, request, pinProperty, callerRange, ownRange, bufferSize, data,
                                    dataSize);
}

NtStatus RenderPin_IntersectFormat(Ks::Filter* filter, Ks::Request* request, const uint8_t* pinProperty,
                                   const uint8_t* callerRange, const uint8_t* ownRange, uint32_t bufferSize,
                                   uint8_t* data, uint32_t* dataSize)
{
    return AudioPin_IntersectFormat(false, filter, request, pinProperty, callerRange, ownRange, bufferSize, data,
                                    dataSize);
}

// --- filter properties -------------------------------------------------------------------------------

NtStatus AudioFilter_GetComponentId(Ks::Request* request, const uint8_t*, uint8_t* data)
{
    const Ks::Filter* filter = Ks::GetFilterFromRequest(request);
    if (filter == nullptr || filter->context == nullptr)
        return Ks::StatusInvalidParameter1;
    const Ks::ComponentId& id = DriverComponentId();
    // Four GUIDs fill bytes 0 to 63 and the two numbers bytes 64 to 71, so kComponentIdSize in the
    // property table has to cover 72 bytes.
    Ks::WriteGuid(data, id.manufacturer);
    Ks::WriteGuid(data + 16, id.product);
    Ks::WriteGuid(data + 32, id.component);
    Ks::WriteGuid(data + 48, id.name);
    Ks::WriteU32(data + 64, id.version);
    Ks::WriteU32(data + 68, id.revision);
    return Kernel::StatusSuccess;
}

NtStatus AudioFilter_ProposeDataFormat(Ks::Request* request, const uint8_t* property, uint8_t* data)
{
    Ks::Filter* filter = Ks::GetFilterFromRequest(request);
    if (filter == nullptr || filter->context == nullptr)
        return Ks::StatusInvalidParameter1;
    DeviceContext* device = DeviceOf(filter);
    const std::span<const Ks::PinDescriptor> pins = filter->Descriptor()->pins;
    const uint32_t pinId = Ks::ReadU32(property + Ks::IdentifierSize);
    if (device == nullptr || device->Product() == nullptr || pinId >= pins.size())
        return Ks::StatusNoMatch;
    if (Major(data) != kFormatTypeAudio || Specifier(data) != kSpecifierWaveFormatEx)
        return Ks::StatusNoMatch;
    const uint32_t formatSize = std::min(Ks::ReadU32(data), request->outputLength);
    const bool waveFormatPart = formatSize >= kProposedPcmSize;
    const WaveFormat wave = WaveFormat::Read(data + kWaveFormatOffset);
    const bool bytesPerSecondRight = wave.avgBytesPerSec == uint32_t(wave.blockAlign) * wave.samplesPerSec;

    if (Sub(data) == kSubtypePcm) {
        // A proposal too short for a wave format is judged by its type, subtype and specifier
        // alone.
        if (!waveFormatPart)
            return Kernel::StatusSuccess;
        if (wave.bitsPerSample != 16 && wave.bitsPerSample != 32)
            return Ks::StatusNoMatch;
        // Before Windows 8 a proposal has to name the rate the engine runs at; from Windows 8 on,
        // a supported rate is enough.
        if (device->GetNtddiVersion() < kNtddiWindows8) {
            FormatInfo format;
            uint32_t rate = 0;
            if (!ReadRate(device, format, rate) || wave.samplesPerSec != rate)
                return Ks::StatusNoMatch;
        } else if (!device->Product()->IsRateSupported(wave.samplesPerSec)) {
            return Ks::StatusNoMatch;
        }
        if (!bytesPerSecondRight)
            return Ks::StatusNoMatch;
        // The plain PCM tag is taken for stereo only. Other counts need the extensible form, and
        // then only the pin's full count will do: with a maximum of 8, both 2 and 8 pass and 6
        // does not.
        if (wave.formatTag == kWaveFormatPcm && wave.extraSize == 0 && wave.channels == 2)
            return Kernel::StatusSuccess;
        const std::span<const uint8_t* const> ranges = pins[pinId].dataRanges;
        const uint32_t maxChannels = ranges.empty() ? 0 : Ks::ReadU32(ranges[0] + kAudioRangeMaxChannels);
        if (wave.formatTag == kWaveFormatExtensible && wave.extraSize == 22 &&
            (wave.channels == 2 || wave.channels == maxChannels))
            return Kernel::StatusSuccess;
        return Ks::StatusNoMatch;
    }
    if (IsNonPcmSubtype(Sub(data))) {
        // Pin 1 is the non-PCM pin of an S/PDIF render filter. A plain render filter has its
        // bridge there, whose flow is out, so the second test turns it away. Compressed data also
        // needs the device to itself, so a stream already running refuses it.
        if (pinId != 1 || pins[pinId].dataFlow != Ks::kDataFlowIn || device->AnyDirectClientStreaming() ||
            device->AnyAudioPinRunning())
            return Ks::StatusNoMatch;
        if (!waveFormatPart)
            return Kernel::StatusSuccess;
        return wave.bitsPerSample == 16 && wave.channels == 2 && bytesPerSecondRight ? Kernel::StatusSuccess
                                                                                      : Ks::StatusNoMatch;
    }
    return Ks::StatusNoMatch;
}

// --- the pin's format -----------------------------------------------------------------------------------

NtStatus AudioPin_SetDataFormat(bool capture, Ks::Pin* pin, const uint8_t* oldFormat, uint32_t,
                                const uint8_t* dataRange)
{
    // Everything before Reattach only checks, so a refused format leaves the pin's attachment as
    // it was. A device that is not started, or is waiting for a rebuild, fails before the format
    // is looked at.
    DeviceContext* device = DeviceOf(pin->GetParentFilter());
    if (device == nullptr || device->Product() == nullptr || device->State() != PnpState::Started ||
        !device->Product()->IsStarted() || device->IsRebuildPending())
        return Kernel::StatusInsufficientResources;
    if (device->Product()->GetStatusFlag() != 0)
        return Ks::StatusNoMatch;

    const uint8_t* format = pin->ConnectionFormat();
    const uint32_t formatSize = pin->ConnectionFormatSize();
    if (Major(format) != kFormatTypeAudio)
        return Ks::StatusNoMatch;
    const bool dsound = Specifier(format) == kSpecifierDsound;
    if (!dsound && Specifier(format) != kSpecifierWaveFormatEx)
        return Ks::StatusNoMatch;
    const bool nonPcm = IsNonPcmSubtype(Sub(format));
    if (!nonPcm && Sub(format) != kSubtypePcm)
        return Ks::StatusNoMatch;
    if (nonPcm && (capture || device->AnyDirectClientStreaming() || device->AnyAudioPinRunning()))
        return Ks::StatusNoMatch;
    if (capture && dsound)
        return Ks::StatusNoMatch;

    const uint32_t waveOffset = dsound ? kDsoundWaveFormatOffset : kWaveFormatOffset;
    // Both sizes are tested before the wave format or the range's limits are read. The maximum
    // rate is the last field of the range and takes 4 bytes.
    if (formatSize < waveOffset + kWaveFormatSize || Ks::RangeSize(dataRange) < kAudioRangeMaxRate + 4)
        return Ks::StatusNoMatch;
    const WaveFormat wave = WaveFormat::Read(format + waveOffset);
    if (wave.bitsPerSample < Ks::ReadU32(dataRange + kAudioRangeMinBits) ||
        wave.bitsPerSample > Ks::ReadU32(dataRange + kAudioRangeMaxBits) ||
        wave.samplesPerSec < Ks::ReadU32(dataRange + kAudioRangeMinRate) ||
        wave.samplesPerSec > Ks::ReadU32(dataRange + kAudioRangeMaxRate))
        return Ks::StatusNoMatch;
    if (nonPcm) {
        if (wave.blockAlign != 4 || wave.bitsPerSample != 16 || wave.channels != 2)
            return Ks::StatusNoMatch;
    } else {
        if (wave.channels == 0)
            return Ks::StatusNoMatch;
        const uint32_t bytesPerSample = wave.blockAlign / wave.channels;
        // Refuses samples packed in three bytes, and also a frame shorter than its channel count:
        // stereo with 6 bytes a frame gives 3, and with 1 byte gives 0, which is a multiple of 3
        // too. Stereo with 8 bytes gives 4 and passes.
        if (bytesPerSample % 3 == 0 ||
            (wave.channels != 2 && wave.channels != Ks::ReadU32(dataRange + kAudioRangeMaxChannels)) ||
            (!capture && wave.bitsPerSample < 16))
            return Ks::StatusNoMatch;
        // The engine reads and writes whole samples of the format's width in frames
        // of nBlockAlign bytes: the two must agree, or it would reach past a frame.
        if (wave.blockAlign != wave.channels * wave.BytesPerSample())
            return Ks::StatusNoMatch;
    }
    if (!device->Product()->IsRateSupported(wave.samplesPerSec))
        return Ks::StatusNoMatch;

    // With no old format there is no earlier setting to replace, so the verdict alone is enough. A
    // change of format goes on to need a stopped pin, which then attaches afresh.
    if (oldFormat == nullptr)
        return Kernel::StatusSuccess;
    if (pin->DeviceState() != Ks::KsState::Stop)
        return Ks::StatusInvalidDeviceState;
    AudioPin* audioPin = AudioPin::FromPin(pin);
    if (audioPin == nullptr || !Kernel::IsSuccess(audioPin->Reattach()))
        return Kernel::StatusInsufficientResources;
    return Kernel::StatusSuccess;
}

} // namespace Streaming
