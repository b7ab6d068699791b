#pragma once
// The control filter's sets for programs that go around the audio and MIDI filters:
// device requests passed through to the mixer, direct buffers exchanged with the
// engine, and direct MIDI ports. Ids, record layouts (byte offsets, little-endian, as
// user mode sends and reads them) and the item tables in the order the filter
// declares them.
#include <cstdint>
#include <span>

#include "Platform/Kernel/KernelStreaming/KsAutomation.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"

namespace Streaming {

// --- device requests ---------------------------------------------------------------------------

inline constexpr uint32_t kPropertyDeviceRequestTransfer = 0;
inline constexpr uint32_t kDeviceRequestPropertySize = 96;
// The request block inside the property: code, bRequest, wValue, wIndex, length.
inline constexpr uint32_t kDeviceRequestBlockOffset = 24;
inline constexpr uint32_t kDeviceRequestLengthOffset = 36;
// The transfer buffer, in both directions; no transfer may be longer.
inline constexpr uint32_t kDeviceRequestDataSize = 128;

// --- direct buffers ---------------------------------------------------------------------------

enum DirectBufferProperty : uint32_t {
    kDirectBufferClockSources = 0,
    kDirectBufferRunning = 1,
    kDirectBufferUnsupported2 = 2,
    kDirectBufferInputBuffers = 3,
    kDirectBufferOutputBuffers = 4,
    kDirectBufferEvents = 5,
    kDirectBufferReleaseEvents = 6,
    kDirectBufferReleaseInputBuffers = 7,
    kDirectBufferReleaseOutputBuffers = 8,
    kDirectBufferBufferReady = 9,
    kDirectBufferStart = 10,
    kDirectBufferStop = 11,
    kDirectBufferErrorFlags = 12,
    kDirectBufferWait = 13,
    kDirectBufferReleaseWait = 14,
    kDirectBufferPosition = 15,
    kDirectBufferInputChannel = 16,
    kDirectBufferOutputChannel = 17,
    kDirectBufferCanSampleRate = 18,
    kDirectBufferLatencies = 19,
    kDirectBufferBufferSizeRange = 20,
};

inline constexpr uint32_t kDirectChannels = 20;
// A bank: a user pointer per channel and half (channel x 2 + half), then the bytes
// of every buffer.
inline constexpr uint32_t kBufferBankSize = 164;
inline constexpr uint32_t kBufferBankBytesOffset = 160;
inline constexpr uint32_t kDirectEventsSize = 16;
inline constexpr uint32_t kClockSourcesSize = 580;
inline constexpr uint32_t kClockSourcesNameOffset = 20;
inline constexpr uint32_t kClockSourcesNameSize = 32;
inline constexpr uint32_t kWaitSize = 24;
inline constexpr uint32_t kPositionSize = 16;
// Channel and port descriptions: 64 UTF-16 units of name (at most 32 used), then a word.
inline constexpr uint32_t kDescriptionSize = 132;
inline constexpr uint32_t kDescriptionNameUnits = 32;
inline constexpr uint32_t kDescriptionWordOffset = 128;
inline constexpr uint32_t kLatenciesSize = 8;
inline constexpr uint32_t kBufferSizeRangeSize = 16;

// --- direct MIDI --------------------------------------------------------------------------------

enum DirectMidiProperty : uint32_t {
    kDirectMidiOutputCount = 0,
    kDirectMidiInputCount = 1,
    kDirectMidiSetEvent = 2,
    kDirectMidiClearEvent = 3,
    kDirectMidiOpenOutput = 4,
    kDirectMidiOpenInput = 5,
    kDirectMidiCloseOutput = 6,
    kDirectMidiCloseInput = 7,
    kDirectMidiCloseAll = 8,
    kDirectMidiOpenOutputsMask = 9,
    kDirectMidiOpenInputsMask = 10,
    kDirectMidiPendingInputsMask = 11,
    kDirectMidiRead = 12,
    kDirectMidiWrite = 13,
    kDirectMidiOutputName = 14,
    kDirectMidiInputName = 15,
};

inline constexpr uint32_t kDirectMidiPorts = 32;
// READ: the property carries port, buffer and length; the data is the result.
inline constexpr uint32_t kMidiReadPropertySize = 48;
inline constexpr uint32_t kMidiReadPortOffset = 24;
inline constexpr uint32_t kMidiReadBufferOffset = 32;
inline constexpr uint32_t kMidiReadLengthOffset = 40;
inline constexpr uint32_t kMidiReadResultSize = 16;
inline constexpr uint32_t kMidiReadMaxLength = 4096;
// WRITE data: port, buffer, length.
inline constexpr uint32_t kMidiWriteSize = 24;
inline constexpr uint32_t kMidiWriteBufferOffset = 8;
inline constexpr uint32_t kMidiWriteLengthOffset = 16;

// A channel or port description: the name zero-filled and cut to 32 units, then the word.
inline void WriteDescription(uint8_t* data, const char16_t* name, uint32_t word)
{
    for (uint32_t i = 0; i < kDescriptionWordOffset; ++i)
        data[i] = 0;
    for (uint32_t i = 0; name != nullptr && i < kDescriptionNameUnits && name[i] != 0; ++i)
        Kernel::Ks::WriteU16(data + 2 * i, uint16_t(name[i]));
    Kernel::Ks::WriteU32(data + kDescriptionWordOffset, word);
}

std::span<const Kernel::Ks::PropertyItem> DeviceRequestPropertyItems();
std::span<const Kernel::Ks::PropertyItem> DirectBufferPropertyItems();
std::span<const Kernel::Ks::PropertyItem> DirectMidiPropertyItems();

} // namespace Streaming
