/*
 * Holds the constant tables that tell the products apart and the functions that answer from them.
 * A USB product id is turned into a row index of kProducts; that index selects the USB settings,
 * while the row's format set decides whether FillFormatInfo describes audio channels or leaves
 * them out. The tables are tied together by position and by hand-kept counts, so a change to one
 * usually needs a matching change in others. Nothing here is modified at run time.
 */
#include "Streaming/Product/ProductTables.h"

#include "Streaming/Kernels/SampleFormat.h"

namespace Streaming {

// Row order is part of the contract: ProductIndexForId answers with these positions, and
// UsbSettingsForProduct treats row 0, the only one with the audio format set, as the special case.
const ProductEntry kProducts[kProductCount] = {
    {kProductIdMixer, u"KOLDIVANT", "KOLDIVANT", 512, kFormatSetAudio, 1, 1, u"Vosk KOLDIVANT"},
    {kProductIdLcdLeft, u"KOLDIVANT LCD Left", "KOLDIVANT LCD Left", 512, kFormatSetNoAudio, 1, 1,
     u"Vosk KOLDIVANT LCD Left"},
    {kProductIdLcdRight, u"KOLDIVANT LCD Right", "KOLDIVANT LCD Right", 0, kFormatSetNoAudio, 1, 1,
     u"Vosk KOLDIVANT LCD Right"},
};

// Always yields a valid row of kProducts. Rows 2 and 1 are compared; an id that matches neither
// falls through to 0, so an unknown device is handled as the mixer, audio format set included.
uint32_t ProductIndexForId(uint32_t productId)
{
    if (productId == kProducts[2].productId)
        return 2;
    if (productId == kProducts[1].productId)
        return 1;
    return 0;
}

// The pin GUID tables below refer to these entries by index, so inserting or reordering one would
// silently rename pins. Entries 0 to 6 serve playback; capture uses 2, 3 and 7 to 10.
const PinCategory kPinCategories[kPinCategoryCount] = {
    {{0x07c5c750, 0x5687, 0x4b5d, {0xb5, 0x43, 0x77, 0xd1, 0x3a, 0x37, 0x39, 0xcc}}, u"Deck 1 L/R"},
    {{0x6fa49eff, 0x59c9, 0x4c18, {0x96, 0x80, 0x3a, 0x97, 0x26, 0xf3, 0x68, 0x2d}}, u"Deck 2 L/R"},
    {{0x29069e5a, 0x1995, 0x4786, {0xa4, 0xc9, 0x9c, 0x27, 0x72, 0x83, 0x32, 0xe9}}, u"Deck 3 L/R"},
    {{0x56d27a4d, 0x34dc, 0x4a24, {0x90, 0xeb, 0x8e, 0x86, 0xef, 0x28, 0x65, 0x5b}}, u"Deck 4 L/R"},
    {{0x89f0a402, 0x9cf7, 0x4195, {0x8a, 0xd0, 0xb3, 0x56, 0x77, 0xb1, 0x15, 0x10}}, u"Sampler L/R"},
    {{0xaa02e102, 0xcef1, 0x40bf, {0xa4, 0xc9, 0x82, 0x64, 0x4c, 0x0f, 0xe9, 0x34}}, u"Return 1 L/R"},
    {{0xaf0a5f7e, 0x1a0a, 0x4a8f, {0xa9, 0x74, 0xb2, 0xba, 0xd6, 0xe4, 0xbe, 0x79}}, u"Return 2 L/R"},
    {{0x59a62187, 0x3964, 0x4f8b, {0x9d, 0x42, 0x0e, 0x63, 0x4b, 0xfe, 0xad, 0x5f}}, u"Main L/R"},
    {{0x1c828efc, 0x5dbc, 0x40b9, {0xa1, 0xa0, 0xe7, 0x4d, 0x39, 0xe7, 0x1b, 0x1e}}, u"Mic 1/2"},
    {{0x49d67e88, 0x892d, 0x4c4e, {0xa0, 0x84, 0x50, 0xfc, 0x61, 0x75, 0x09, 0xf1}}, u"Send 1 L/R"},
    {{0x20e9b52a, 0x221e, 0x4ab0, {0xbc, 0xa5, 0xf0, 0x79, 0x81, 0xea, 0xbe, 0x6f}}, u"Send 2 L/R"},
};

namespace {

// The pin channel counts must add up to these totals: 7 pins * 2 = 14 playback channels and 6 pins
// * 2 = 12 capture channels.
constexpr uint32_t kPlaybackChannels = 14;
constexpr uint32_t kCaptureChannels = 12;
constexpr uint32_t kPlaybackPins = 7;
constexpr uint32_t kCapturePins = 6;

// Listed in pin order, two names per pin: pin 4 covers entries 8 and 9, the sampler pair.
const char16_t* const kPlaybackChannelNames[kPlaybackChannels] = {
    u"Deck 1 L", u"Deck 1 R", u"Deck 2 L",  u"Deck 2 R",   u"Deck 3 L",   u"Deck 3 R",   u"Deck 4 L",
    u"Deck 4 R", u"Sampler L", u"Sampler R", u"Return 1 L", u"Return 1 R", u"Return 2 L", u"Return 2 R",
};
const char16_t* const kCaptureChannelNames[kCaptureChannels] = {
    u"Deck 3 L", u"Deck 3 R", u"Deck 4 L", u"Deck 4R",  u"Main L",   u"Main R",
    u"Mic 1",    u"Mic 2",    u"Send 1 L", u"Send 1 R", u"Send 2 L", u"Send 2 R",
};
const uint32_t kPlaybackKinds[kPlaybackChannels] = {
    kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine,
    kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine,
    kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine,
};
const uint32_t kCaptureKinds[kCaptureChannels] = {
    kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine,
    kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine,
};

const uint32_t kPlaybackPinChannels[kPlaybackPins] = {2, 2, 2, 2, 2, 2, 2};
const uint32_t kCapturePinChannels[kCapturePins] = {2, 2, 2, 2, 2, 2};
const char16_t* const kPlaybackPinNames[kPlaybackPins] = {
    u"Deck 1 L/R", u"Deck 2 L/R", u"Deck 3 L/R", u"Deck 4 L/R", u"Sampler L/R", u"Return 1 L/R", u"Return 2 L/R",
};
const char16_t* const kCapturePinNames[kCapturePins] = {
    u"Deck 3 L/R", u"Deck 4 L/R", u"Main L/R", u"Mic 1 1/2", u"Send 1 L/R", u"Send 2 L/R",
};
// The deck 3 and deck 4 pins of both directions share their names.
const Guid* const kPlaybackPinGuids[kPlaybackPins] = {
    &kPinCategories[0].guid, &kPinCategories[1].guid, &kPinCategories[2].guid, &kPinCategories[3].guid,
    &kPinCategories[4].guid, &kPinCategories[5].guid, &kPinCategories[6].guid,
};
const Guid* const kCapturePinGuids[kCapturePins] = {
    &kPinCategories[2].guid, &kPinCategories[3].guid, &kPinCategories[7].guid,
    &kPinCategories[8].guid, &kPinCategories[9].guid, &kPinCategories[10].guid,
};

// A single block per direction spans all its channels, which is why FillFormatInfo sets both block
// counts to 1.
const ChannelBlock kPlaybackBlocks[1] = {{kFormatInt32, kPlaybackChannels, 0, 0}};
const ChannelBlock kCaptureBlocks[1] = {{kFormatInt32, kCaptureChannels, 0, 0}};

// The three arrays run in parallel, one entry per rate. A further rate needs an entry in each, a
// row in kLatencies and a higher rateCount in FillFormatInfo.
const uint32_t kRates[1] = {48000};
const uint32_t kRateSafetyOffsets[1] = {50};
const uint32_t kMinBufferSizes[1] = {16};
constexpr uint32_t kMaxBufferSize = 1024;
constexpr uint32_t kEngineReserve = 256;

struct LatencyRow {
    uint32_t rate;
    uint32_t frames;
};
const LatencyRow kLatencies[1] = {{48000, 40}};

} // namespace

// The record receives pointers into this file's static tables, not copies, so they stay valid
// after the call and the receiver must not free them.
void FillFormatInfo(int32_t formatSet, FormatInfo& format)
{
    format = EmptyFormatInfo();
    format.formatSet = formatSet;
    format.leadingOutputBlocks = 2;
    format.reserved = 0;
    format.rateCount = 1;
    format.rates = kRates;
    format.rateSafetyOffsets = kRateSafetyOffsets;
    format.minBufferSizes = kMinBufferSizes;
    format.maxBufferSize = kMaxBufferSize;
    format.engineReserve = kEngineReserve;
    format.outputChannelTypes = kPlaybackKinds;
    format.outputChannelNames = kPlaybackChannelNames;
    format.outputPinChannelCounts = kPlaybackPinChannels;
    format.outputPinNames = kPlaybackPinNames;
    format.outputPinNameGuids = kPlaybackPinGuids;
    format.inputChannelTypes = kCaptureKinds;
    format.inputChannelNames = kCaptureChannelNames;
    format.inputPinChannelCounts = kCapturePinChannels;
    format.inputPinNames = kCapturePinNames;
    format.inputPinNameGuids = kCapturePinGuids;
    // Other sets stop here with rates, names and kinds filled in, but with channel, pin and block
    // counts as EmptyFormatInfo left them. Readers must therefore go by the counts, not by whether
    // a pointer is set.
    if (formatSet != kFormatSetAudio)
        return;
    format.outputChannelCount = format.outputClientChannelCount = kPlaybackChannels;
    format.outputPinCount = kPlaybackPins;
    format.outputBlockCount = 1;
    format.outputBlocks = kPlaybackBlocks;
    format.inputChannelCount = format.inputClientChannelCount = kCaptureChannels;
    format.inputPinCount = kCapturePins;
    format.inputBlockCount = 1;
    format.inputBlocks = kCaptureBlocks;
}

// Needs an exact match: 48000 gives 40 frames, while 44100 gives 0, which here means that the rate
// is not listed.
uint32_t ProductLatencyFrames(uint32_t rate)
{
    for (const LatencyRow& row : kLatencies)
        if (row.rate == rate)
            return row.frames;
    return 0;
}

UsbProductSettings UsbSettingsForProduct(uint32_t productIndex)
{
    // Value initialisation clears the whole record, so products 1 and 2 return it zeroed and
    // product 0 sets only the fields that differ.
    UsbProductSettings settings{};
    if (productIndex != 0)
        return settings;
    // {0, 32, 0x01000000, 1, 0, 0, 0}: alternate 1 on interfaces 3 and 4, implicit
    // feedback, the last configuration.
    settings.reserved[1] = 32;
    settings.alternateSetting[3] = 1;
    settings.alternateSetting[4] = 1;
    return settings;
}

} // namespace Streaming
