/*
 * Builds the USB device, configuration and string descriptors of a simulated device from a
 * MixerProfile, and supplies ready-made profiles. The profile's flags decide which interfaces
 * appear, and its speed picks the Audio Class 1 or 2 layout. The helpers append to one shared
 * DescriptorWriter, so the order of calls is the byte order the host reads. Lengths start as 0 and
 * are filled in later: a descriptor's own by End, a class header's total after its group, and the
 * configuration's total and interface count last.
 */
#include "Hardware/Mixer/MixerProfile.h"

#include <algorithm>

namespace Hardware {

namespace {
constexpr uint16_t kVendorId = 0x2F6B;

// Appends descriptors and patches length fields once the parts are known.
class DescriptorWriter {
public:
    // An offset rather than a pointer, since later appends may reallocate the buffer.
    size_t Begin() { return mBytes.size(); }
    // Keeps only the low byte, so the wider writers can pass shifted values unmasked: U16(0x0200)
    // appends 00 02, the little-endian order USB uses.
    DescriptorWriter& U8(uint32_t v)
    {
        mBytes.push_back(uint8_t(v));
        return *this;
    }
    DescriptorWriter& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    DescriptorWriter& U24(uint32_t v) { return U16(v).U8(v >> 16); }
    DescriptorWriter& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    // Sets bLength of the descriptor that began at `start`.
    void End(size_t start) { mBytes[start] = uint8_t(mBytes.size() - start); }
    // Overwrites two bytes already appended; both must lie below Size().
    void PatchU16(size_t at, uint32_t v)
    {
        mBytes[at] = uint8_t(v);
        mBytes[at + 1] = uint8_t(v >> 8);
    }
    size_t Size() const { return mBytes.size(); }
    std::vector<uint8_t> Take() { return std::move(mBytes); }

private:
    std::vector<uint8_t> mBytes;
};

void Interface(DescriptorWriter& w, uint8_t number, uint8_t alternate, uint8_t endpoints, uint8_t cls, uint8_t sub,
               uint8_t protocol)
{
    size_t d = w.Begin();
    w.U8(0).U8(4).U8(number).U8(alternate).U8(endpoints).U8(cls).U8(sub).U8(protocol).U8(0);
    w.End(d);
}

// With audioClass1 the descriptor grows from 7 to 9 bytes; without it, refresh and synchAddress
// are ignored.
void Endpoint(DescriptorWriter& w, uint8_t address, uint8_t attributes, uint16_t maxPacket, uint8_t interval,
              bool audioClass1 = false, uint8_t refresh = 0, uint8_t synchAddress = 0)
{
    size_t d = w.Begin();
    w.U8(0).U8(5).U8(address).U8(attributes).U16(maxPacket).U8(interval);
    if (audioClass1)
        w.U8(refresh).U8(synchAddress);
    w.End(d);
}

// Audio Class 2 control interface: header, clock source, clock selector and the
// terminals of both directions.
void AudioControl2(DescriptorWriter& w, const MixerProfile& p)
{
    Interface(w, MixerProfile::kControlInterface, 0, 0, 1, 1, 0x20);
    size_t header = w.Begin();
    w.U8(0).U8(0x24).U8(1).U16(0x0200).U8(0x08).U16(0).U8(0);
    // End counts up to the current end of the buffer, so it has to run before the next descriptor
    // is appended. Here it yields 9; the group's total is patched separately below.
    w.End(header);
    size_t d = w.Begin();
    w.U8(0).U8(0x24).U8(0x0A).U8(MixerProfile::kClockSourceId).U8(p.internalFixedClock ? 0x01 : 0x03).U8(0x07).U8(0).U8(0);
    w.End(d);
    d = w.Begin();
    // The selector has a single input pin, the clock source. The terminals below name the selector
    // as their clock, so playback and capture share one sample clock.
    w.U8(0).U8(0x24).U8(0x0B).U8(MixerProfile::kClockSelectorId).U8(1).U8(MixerProfile::kClockSourceId).U8(0x03).U8(0);
    w.End(d);
    // USB streaming in -> speaker; line in -> USB streaming out.
    d = w.Begin();
    w.U8(0).U8(0x24).U8(2).U8(1).U16(0x0101).U8(0).U8(MixerProfile::kClockSelectorId).U8(p.playbackChannels).U32(0).U8(0).U16(0).U8(0);
    w.End(d);
    d = w.Begin();
    w.U8(0).U8(0x24).U8(3).U8(2).U16(0x0301).U8(0).U8(1).U8(MixerProfile::kClockSelectorId).U16(0).U8(0);
    w.End(d);
    d = w.Begin();
    w.U8(0).U8(0x24).U8(2).U8(3).U16(0x0201).U8(0).U8(MixerProfile::kClockSelectorId).U8(p.captureChannels).U32(0).U8(0).U16(0).U8(0);
    w.End(d);
    d = w.Begin();
    w.U8(0).U8(0x24).U8(3).U8(4).U16(0x0101).U8(0).U8(3).U8(MixerProfile::kClockSelectorId).U16(0).U8(0);
    w.End(d);
    // The total covers the header and everything appended since: 9 + 8 + 8 + 17 + 12 + 17 + 12 =
    // 83 bytes. It sits at offset 6, after the one-byte category.
    w.PatchU16(header + 6, uint32_t(w.Size() - header));
}

void AudioControl1(DescriptorWriter& w, const MixerProfile& p)
{
    Interface(w, MixerProfile::kControlInterface, 0, 0, 1, 1, 0);
    size_t header = w.Begin();
    w.U8(0).U8(0x24).U8(1).U16(0x0100).U16(0).U8(1).U8(p.audio ? MixerProfile::kPlaybackInterface : MixerProfile::kMidiInterface);
    w.End(header);
    // No units or terminals follow, so the total equals the header's own 9 bytes. The field is at
    // offset 5 here, not 6 as in the Audio Class 2 header.
    w.PatchU16(header + 5, uint32_t(w.Size() - header));
}

void Midi(DescriptorWriter& w, const MixerProfile& p)
{
    // The vendor class changes only how the interface is announced; the jacks and endpoints below
    // are the same either way.
    Interface(w, MixerProfile::kMidiInterface, 0, 2, p.midiVendorClass ? 0xFF : 1, p.midiVendorClass ? 0 : 3, 0);
    size_t header = w.Begin();
    w.U8(0).U8(0x24).U8(1).U16(0x0100).U16(0);
    w.End(header);
    // Embedded and external IN jacks (1, 2), embedded and external OUT jacks (3, 4).
    size_t d = w.Begin();
    w.U8(0).U8(0x24).U8(2).U8(1).U8(1).U8(4);
    w.End(d);
    d = w.Begin();
    w.U8(0).U8(0x24).U8(2).U8(2).U8(2).U8(0);
    w.End(d);
    d = w.Begin();
    // Each OUT jack names the IN jack that feeds it: embedded 3 takes external 2, and external 4
    // takes embedded 1.
    w.U8(0).U8(0x24).U8(3).U8(1).U8(3).U8(1).U8(2).U8(1).U8(5);
    w.End(d);
    d = w.Begin();
    w.U8(0).U8(0x24).U8(3).U8(2).U8(4).U8(1).U8(1).U8(1).U8(0);
    w.End(d);
    // Patched before the endpoints are appended, so they stay out of the total: 7 + 6 + 6 + 9 + 9
    // = 37 bytes.
    w.PatchU16(header + 5, uint32_t(w.Size() - header));
    uint16_t bulkSize = p.highSpeed ? 512 : 64;
    Endpoint(w, MixerProfile::kMidiOutEndpoint, 0x02, bulkSize, 0);
    d = w.Begin();
    w.U8(0).U8(0x25).U8(1).U8(1).U8(1);
    w.End(d);
    Endpoint(w, MixerProfile::kMidiInEndpoint, 0x02, bulkSize, 0);
    d = w.Begin();
    w.U8(0).U8(0x25).U8(1).U8(1).U8(3);
    w.End(d);
}

void Auxiliary(DescriptorWriter& w, const MixerProfile& p)
{
    if (!p.hidInterrupt) {
        Interface(w, MixerProfile::kAuxInterface, 0, 0, 0xFF, 0, 0);
        return;
    }
    Interface(w, MixerProfile::kAuxInterface, 0, 1, 3, 0, 0);
    size_t d = w.Begin();
    w.U8(0).U8(0x21).U16(0x0111).U8(0).U8(1).U8(0x22).U16(24);
    w.End(d);
    // Both intervals mean 1 ms: high speed counts 2^(4-1) = 8 microframes, full speed counts
    // frames.
    Endpoint(w, MixerProfile::kHidInEndpoint, 0x03, 32, p.highSpeed ? 4 : 1);
}

// One streaming setting (alternate 1, or 2 with other slots).
void StreamingSetting(DescriptorWriter& w, const MixerProfile& p, bool playback, uint8_t alternate, uint8_t subslotBytes,
                      uint8_t bitResolution)
{
    uint8_t number = playback ? MixerProfile::kPlaybackInterface : MixerProfile::kCaptureInterface;
    uint8_t channels = playback ? p.playbackChannels : p.captureChannels;
    // This one flag sets the endpoint count, the synch address and whether the feedback endpoint
    // is written at the end; they must agree or the host sees a malformed setting.
    bool feedback = playback && p.feedback == FeedbackScheme::Explicit;
    // One size serves every rate, since it is derived from the highest. It must fit 16 bits.
    uint16_t maxPacket = uint16_t(p.MaxSamplesPerPacket() * channels * subslotBytes);
    Interface(w, number, alternate, feedback ? 2 : 1, 1, 2, p.highSpeed ? 0x20 : 0);
    size_t d = w.Begin();
    if (p.highSpeed) {
        w.U8(0).U8(0x24).U8(1).U8(playback ? 1 : 4).U8(0).U8(1).U32(1).U8(channels).U32(0).U8(0);
        w.End(d);
        d = w.Begin();
        w.U8(0).U8(0x24).U8(2).U8(1).U8(subslotBytes).U8(bitResolution);
        w.End(d);
    } else {
        w.U8(0).U8(0x24).U8(1).U8(playback ? 1 : 4).U8(1).U16(1);
        w.End(d);
        d = w.Begin();
        // The length is 8 + 3 bytes per rate, 14 for two rates, and has to fit one byte, which
        // allows at most 82 rates. The high-speed branch lists no rates.
        w.U8(0).U8(0x24).U8(2).U8(1).U8(channels).U8(subslotBytes).U8(bitResolution).U8(uint8_t(p.rates.size()));
        for (uint32_t rate : p.rates)
            w.U24(rate);
        w.End(d);
    }
    uint8_t address = playback ? MixerProfile::kPlaybackEndpoint : MixerProfile::kCaptureEndpoint;
    // Asynchronous; the capture endpoint of a high-speed device is marked as the
    // implicit feedback source.
    uint8_t attributes = playback ? 0x05 : (p.highSpeed ? 0x25 : 0x05);
    // The synch address reaches the descriptor only at full speed, because Endpoint drops it for
    // Audio Class 2.
    Endpoint(w, address, attributes, maxPacket, 1, !p.highSpeed, 0, feedback ? MixerProfile::kFeedbackEndpoint : 0);
    d = w.Begin();
    // At full speed the sampling frequency control is announced only when there is more than one
    // rate to choose from.
    if (p.highSpeed)
        w.U8(0).U8(0x25).U8(1).U8(0).U8(0).U8(0).U16(0);
    else
        w.U8(0).U8(0x25).U8(1).U8(p.rates.size() > 1 ? 0x01 : 0x00).U8(0).U16(0);
    w.End(d);
    if (feedback) {
        // Feedback every frame: 3 bytes of 10.14 at full speed, 4 of 16.16 at high speed.
        if (p.highSpeed)
            Endpoint(w, MixerProfile::kFeedbackEndpoint, 0x19, 4, 4);
        else
            Endpoint(w, MixerProfile::kFeedbackEndpoint, 0x11, 3, 1, true, 1, 0);
    }
}

// One streaming interface: alternate 0 without endpoints, then the streaming settings.
void Streaming(DescriptorWriter& w, const MixerProfile& p, bool playback)
{
    uint8_t number = playback ? MixerProfile::kPlaybackInterface : MixerProfile::kCaptureInterface;
    Interface(w, number, 0, 0, 1, 2, p.highSpeed ? 0x20 : 0);
    StreamingSetting(w, p, playback, 1, p.subslotBytes, p.bitResolution);
    if (playback && p.secondAlternate)
        StreamingSetting(w, p, playback, 2, 3, 24);
}
} // namespace

uint32_t MixerProfile::MaxRate() const
{
    // The fallback also keeps max_element from being dereferenced on an empty list.
    return rates.empty() ? 48000 : *std::max_element(rates.begin(), rates.end());
}

uint32_t MixerProfile::MaxSamplesPerPacket() const
{
    // Samples per 1 ms frame with 5% headroom, rounded up: 96000 gives 100.8, so 101; 48000 gives
    // 50.4, so 51.
    uint32_t perFrame = (MaxRate() * 105 + 99'999) / 100'000;
    // Splits the frame over its packets, rounding up, and adds one spare sample. With 8 packets,
    // 101 becomes 13 + 1 = 14; with one, 51 becomes 52.
    return (perFrame + PacketsPerFrame() - 1) / PacketsPerFrame() + 1;
}

// Fields not set here keep the defaults of MixerProfile, so changing a default changes this device
// too.
MixerProfile MixerProduct()
{
    MixerProfile p;
    p.vendorId = kVendorId;
    p.productId = 0x0025;
    p.bcdDevice = 0x0123;
    p.highSpeed = true;
    p.manufacturer = "Vosk";
    p.product = "KOLDIVANT";
    p.audio = true;
    p.playbackChannels = 14;
    p.captureChannels = 12;
    p.rates = {44100, 48000, 96000};
    p.midiVendorClass = true;
    return p;
}

MixerProfile DisplayLeftProduct()
{
    MixerProfile p;
    p.vendorId = kVendorId;
    p.productId = 0x1025;
    p.bcdDevice = 0x0105;
    p.highSpeed = false;
    p.manufacturer = "Vosk";
    p.product = "KOLDIVANT LCD Left";
    return p;
}

MixerProfile DisplayRightProduct()
{
    // Starts from the left display, so edits there carry over; only the product id and name
    // differ.
    MixerProfile p = DisplayLeftProduct();
    p.productId = 0x2025;
    p.product = "KOLDIVANT LCD Right";
    return p;
}

MixerProfile FullSpeedFeedbackProfile()
{
    MixerProfile p;
    p.vendorId = kVendorId;
    p.productId = 0x7F01;
    p.bcdDevice = 0x0100;
    p.highSpeed = false;
    p.manufacturer = "Vosk";
    p.product = "Test Speaker";
    p.audio = true;
    p.playbackChannels = 2;
    // Zero channels leave the capture interface out of the configuration altogether.
    p.captureChannels = 0;
    p.subslotBytes = 2;
    p.bitResolution = 16;
    p.feedback = FeedbackScheme::Explicit;
    p.rates = {44100, 48000};
    p.initialRate = 44100;
    p.midi = false;
    return p;
}

std::vector<uint8_t> BuildDeviceDescriptor(const MixerProfile& p)
{
    DescriptorWriter w;
    size_t d = w.Begin();
    // The class triple EF/2/1 tells the host to look for the interface association in the
    // configuration.
    w.U8(0).U8(1).U16(p.highSpeed ? 0x0200 : 0x0110).U8(0xEF).U8(2).U8(1).U8(64);
    w.U16(p.vendorId).U16(p.productId).U16(p.bcdDevice).U8(1).U8(2).U8(0).U8(1);
    w.End(d);
    return w.Take();
}

std::vector<uint8_t> BuildConfigurationDescriptor(const MixerProfile& p)
{
    DescriptorWriter w;
    size_t config = w.Begin();
    w.U8(0).U8(2).U16(0).U8(0).U8(1).U8(0).U8(0x80).U8(250);
    // Sets bLength to 9 at once; the total length and interface count are still 0 and are filled
    // in at the end.
    w.End(config);
    uint8_t interfaces = 0;
    // An interface association first, as composite audio devices have.
    size_t d = w.Begin();
    w.U8(0).U8(0x0B).U8(0).U8(p.audio ? 5 : 2).U8(1).U8(0).U8(p.highSpeed ? 0x20 : 0).U8(0);
    w.End(d);
    if (p.highSpeed)
        AudioControl2(w, p);
    else
        AudioControl1(w, p);
    ++interfaces;
    // An audio device without MIDI still gets an interface under the MIDI number, vendor class and
    // without endpoints. Auxiliary does the same when there is no HID endpoint.
    if (p.midi || p.audio) {
        if (p.midi)
            Midi(w, p);
        else
            Interface(w, MixerProfile::kMidiInterface, 0, 0, 0xFF, 0, 0);
        ++interfaces;
    }
    if (p.audio || p.hidInterrupt) {
        Auxiliary(w, p);
        ++interfaces;
    }
    if (p.audio) {
        Streaming(w, p, true);
        ++interfaces;
        if (p.captureChannels > 0) {
            Streaming(w, p, false);
            ++interfaces;
        }
    }
    // From here the bytes belong to the vector, so the total at offsets 2 and 3 and the count at 4
    // are patched directly.
    std::vector<uint8_t> bytes = w.Take();
    bytes[2] = uint8_t(bytes.size());
    bytes[3] = uint8_t(bytes.size() >> 8);
    bytes[4] = interfaces;
    return bytes;
}

std::vector<uint8_t> BuildStringDescriptor(const MixerProfile& p, uint8_t index)
{
    std::vector<uint8_t> bytes;
    // Index 0 is the list of languages, here only US English (0x0409), not text.
    if (index == 0)
        return {4, 3, 0x09, 0x04};
    const std::string* text = index == 1 ? &p.manufacturer : index == 2 ? &p.product : nullptr;
    // Any index other than 0, 1 or 2 gives an empty vector, whereas an empty name still gives a
    // 2-byte descriptor.
    if (text == nullptr)
        return bytes;
    // Two header bytes plus two per character: 12 characters give 26. Text beyond 126 characters
    // would overflow this byte.
    bytes.push_back(uint8_t(2 + 2 * text->size()));
    bytes.push_back(3);
    // Widens each char to UTF-16 with a zero high byte, which is right for ASCII but not for
    // multi-byte UTF-8.
    for (char c : *text) {
        bytes.push_back(uint8_t(c));
        bytes.push_back(0);
    }
    return bytes;
}

} // namespace Hardware
