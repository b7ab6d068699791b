#pragma once
// The GUIDs the audio and MIDI filters are described with (formats, categories, node
// types, pin names) and the byte layouts of the audio format records the pins
// negotiate: the audio data range, the wave format and its extensible form, and the
// DirectSound buffer description that may stand before it.
#include <cstdint>

#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Streaming/Engine/FormatInfo.h"

namespace Streaming {

// A wave format tag as a sub-format GUID.
constexpr Kernel::Guid WaveFormatGuid(uint16_t tag)
{
    return {tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

inline constexpr Kernel::Guid kFormatTypeAudio{0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Kernel::Guid kSubtypePcm = WaveFormatGuid(0x0001);
inline constexpr Kernel::Guid kSubtypeAc3Spdif = WaveFormatGuid(0x0092);
inline constexpr Kernel::Guid kSubtypeWmaSpdif = WaveFormatGuid(0x0164);
inline constexpr Kernel::Guid kSubtypeAnalog{0x6DBA3190, 0x67BD, 0x11CF, {0xA0, 0xF7, 0x00, 0x20, 0xAF, 0xD1, 0x56, 0xE4}};
inline constexpr Kernel::Guid kSpecifierWaveFormatEx{0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr Kernel::Guid kSpecifierDsound{0x518590A2, 0xA184, 0x11D0, {0x85, 0x22, 0x00, 0xC0, 0x4F, 0xD9, 0xBA, 0xF3}};

inline constexpr Kernel::Guid kCategoryAudio{0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Kernel::Guid kCategoryCapture{0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Kernel::Guid kCategoryRender{0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

inline constexpr Kernel::Guid kNodeAdc{0x4D837FE0, 0xC555, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Kernel::Guid kNodeDac{0x507AE360, 0xC554, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Kernel::Guid kNodeSpdifInterface{0xDFF21FE5, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Kernel::Guid kNodeLineConnector{0xDFF21FE3, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Kernel::Guid kNodeSpeaker{0xDFF21CE1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Kernel::Guid kNodeDigitalAudioInterface{0xDFF21FE4, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Kernel::Guid kNodeSynthesizer{0xDFF220F3, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Bridge pin names on systems that do not read a pin's own name.
inline constexpr Kernel::Guid kLegacyCaptureBridgeName{0x185FEDF9, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
inline constexpr Kernel::Guid kLegacyRenderBridgeName{0x185FEDF7, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};

// The reference GUIDs that mark a factory as the driver's audio or MIDI factory.
inline constexpr Kernel::Guid kAudioFilterReference{0x456DC893, 0x44B5, 0x4220, {0x9C, 0x43, 0x87, 0x69, 0x7C, 0x5A, 0x09, 0x7C}};
inline constexpr Kernel::Guid kMidiFilterReference{0x456DC892, 0x44B5, 0x4220, {0x9C, 0x43, 0x87, 0x69, 0x7C, 0x5A, 0x09, 0x7C}};

inline constexpr Kernel::Guid kPropSetAudio{0x45FFAAA0, 0x6E1B, 0x11D0, {0xBC, 0xF2, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr uint32_t kAudioPosition = 5;
inline constexpr uint32_t kAudioPositionSize = 16; // play offset, write offset (u64 each)

// The system versions the filters and pins tell apart.
inline constexpr uint32_t kNtddiVista = 0x06000000;
inline constexpr uint32_t kNtddiWindows8 = 0x06020000;

// --- layouts ---------------------------------------------------------------------------------------
inline constexpr uint32_t kAudioRangeSize = 88;
inline constexpr uint32_t kAudioRangeMaxChannels = 64;
inline constexpr uint32_t kAudioRangeMinBits = 68;
inline constexpr uint32_t kAudioRangeMaxBits = 72;
inline constexpr uint32_t kAudioRangeMinRate = 76;
inline constexpr uint32_t kAudioRangeMaxRate = 80;
inline constexpr uint32_t kAnalogRangeSize = 64;

inline constexpr uint32_t kWaveFormatOffset = 64;        // behind the data format head
inline constexpr uint32_t kDsoundWaveFormatOffset = 72;  // behind the DirectSound buffer description
inline constexpr uint32_t kWaveFormatSize = 18;
inline constexpr uint32_t kWaveFormatExtensibleSize = 40;
inline constexpr uint16_t kWaveFormatPcm = 0x0001;
inline constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
inline constexpr uint16_t kWaveFormatAc3Spdif = 0x0092;
inline constexpr uint16_t kWaveFormatWmaSpdif = 0x0164;

// The fields of a wave format record, read little-endian.
struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;

    static WaveFormat Read(const uint8_t* p)
    {
        using Kernel::Ks::ReadU16;
        using Kernel::Ks::ReadU32;
        return {ReadU16(p), ReadU16(p + 2), ReadU32(p + 4), ReadU32(p + 8), ReadU16(p + 12), ReadU16(p + 14),
                ReadU16(p + 16)};
    }
    uint32_t BytesPerSample() const { return (uint32_t(bitsPerSample) + 7) / 8; }
};

// The product tables name GUIDs in their own record; the kernel-streaming side in its.
constexpr Kernel::Guid ToKernelGuid(const Guid& guid)
{
    return {guid.data1, guid.data2, guid.data3,
            {guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6],
             guid.data4[7]}};
}

// Builds a data range of the audio kind.
void WriteAudioRange(uint8_t* range, const Kernel::Guid& subFormat, const Kernel::Guid& specifier, uint32_t maxChannels,
                     uint32_t minBits, uint32_t maxBits, uint32_t minRate, uint32_t maxRate);
// The head shared by every data range and format: size, then the three GUIDs.
void WriteDataFormatHead(uint8_t* format, uint32_t size, const Kernel::Guid& major, const Kernel::Guid& sub, const Kernel::Guid& specifier);

} // namespace Streaming
