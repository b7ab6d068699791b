#pragma once
// What a simulated product looks like on the bus: its identity, speed, audio
// streaming interfaces, feedback scheme and MIDI, and the descriptors built from
// that. The three products of the family are presets; tests derive variants (a
// full-speed Audio Class 1 device with explicit feedback, a high-speed one with a
// feedback endpoint) to reach the paths the mixer itself never takes.
#include <cstdint>
#include <string>
#include <vector>

namespace Hardware {

enum class FeedbackScheme {
    Implicit, // the capture stream paces playback
    Explicit, // the playback interface has a feedback endpoint
};

struct MixerProfile {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t bcdDevice = 0;
    bool highSpeed = true;
    std::string manufacturer;
    std::string product;

    // Audio: Audio Class 2 on high speed, Audio Class 1 on full speed.
    bool audio = false;
    uint8_t playbackChannels = 0;
    uint8_t captureChannels = 0;
    uint8_t subslotBytes = 4;
    uint8_t bitResolution = 24;
    FeedbackScheme feedback = FeedbackScheme::Implicit;
    std::vector<uint32_t> rates;   // the rates the clock accepts, in Hz
    uint32_t initialRate = 48000;
    bool internalFixedClock = false; // clock source attribute: internal, not programmable
    bool secondAlternate = false;    // playback also offers alternate 2 with 3-byte slots

    bool midi = true;
    bool midiVendorClass = false; // MIDI interface declared as vendor-specific
    bool hidInterrupt = false;    // a HID interface with an interrupt IN endpoint

    // Interface numbers (fixed by the layout below).
    static constexpr uint8_t kControlInterface = 0;
    static constexpr uint8_t kMidiInterface = 1;
    static constexpr uint8_t kAuxInterface = 2; // vendor-specific, or HID
    static constexpr uint8_t kPlaybackInterface = 3;
    static constexpr uint8_t kCaptureInterface = 4;

    static constexpr uint8_t kPlaybackEndpoint = 0x01;
    static constexpr uint8_t kFeedbackEndpoint = 0x81;
    static constexpr uint8_t kCaptureEndpoint = 0x82;
    static constexpr uint8_t kMidiOutEndpoint = 0x03;
    static constexpr uint8_t kMidiInEndpoint = 0x84;
    static constexpr uint8_t kHidInEndpoint = 0x85;

    static constexpr uint8_t kClockSourceId = 0x29;
    static constexpr uint8_t kClockSelectorId = 0x28;

    uint32_t PlaybackFrameBytes() const { return uint32_t(playbackChannels) * subslotBytes; }
    uint32_t CaptureFrameBytes() const { return uint32_t(captureChannels) * subslotBytes; }
    uint32_t MaxRate() const;
    // Packets per 1 ms frame of the audio endpoints (bInterval 1).
    uint32_t PacketsPerFrame() const { return highSpeed ? 8 : 1; }
    // Largest sample count of one packet at the highest rate, with room for a clock
    // a little fast.
    uint32_t MaxSamplesPerPacket() const;
};

// The family. The mixer streams 14 playback and 12 capture channels of 32-bit
// slots with implicit feedback; the display units only carry MIDI.
MixerProfile MixerProduct();
MixerProfile DisplayLeftProduct();
MixerProfile DisplayRightProduct();

// A full-speed Audio Class 1 device with two playback channels of 16 bits and a
// feedback endpoint, rates set per endpoint.
MixerProfile FullSpeedFeedbackProfile();

std::vector<uint8_t> BuildDeviceDescriptor(const MixerProfile& profile);
std::vector<uint8_t> BuildConfigurationDescriptor(const MixerProfile& profile);
// Index 0 is the language list; 1 the manufacturer, 2 the product; empty otherwise.
std::vector<uint8_t> BuildStringDescriptor(const MixerProfile& profile, uint8_t index);

} // namespace Hardware
