#pragma once
// The fixed tables of the product family: the three USB products, the mixer's
// channel layout and stereo pins with the media-category GUIDs that name them, the
// rates, buffer limits and latencies of its formats, and the USB settings each
// product starts with. Everything here is constant and lives as long as the driver.
#include <cstdint>

#include "Streaming/Engine/FormatInfo.h"
#include "Streaming/Usb/UsbTypes.h"

namespace Streaming {

inline constexpr uint32_t kProductIdMixer = 0x0025;
inline constexpr uint32_t kProductIdLcdLeft = 0x1025;
inline constexpr uint32_t kProductIdLcdRight = 0x2025;
inline constexpr uint32_t kProductCount = 3;

inline constexpr int32_t kFormatSetAudio = 0;
inline constexpr int32_t kFormatSetNoAudio = 1;

// Four-character channel kind codes, as the capability block reports them.
inline constexpr uint32_t kChannelKindLine = 0x6C696E65;

struct ProductEntry {
    uint32_t productId;
    const char16_t* name;
    const char* narrowName;
    uint32_t productValue;
    int32_t formatSet;
    uint32_t midiInputPorts;
    uint32_t midiOutputPorts;
    const char16_t* midiPortName; // both directions
};

extern const ProductEntry kProducts[kProductCount];

// The product index for a USB product id: the display units by their ids, the
// mixer for any other id.
uint32_t ProductIndexForId(uint32_t productId);

// A pin's media-category GUID and the name registered for it.
struct PinCategory {
    Guid guid;
    const char16_t* name;
};
inline constexpr uint32_t kPinCategoryCount = 11;
extern const PinCategory kPinCategories[kPinCategoryCount];

// Fills a format record from the static tables of a set (0 audio, 1 no audio).
void FillFormatInfo(int32_t formatSet, FormatInfo& format);

// Extra frames per rate that the product adds to both latencies; 0 for a rate it
// does not list.
uint32_t ProductLatencyFrames(uint32_t rate);

// The USB configuration a product asks for at start.
UsbProductSettings UsbSettingsForProduct(uint32_t productIndex);

} // namespace Streaming
