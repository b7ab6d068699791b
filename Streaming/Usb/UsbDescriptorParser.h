#pragma once
// Reading the device's configuration descriptors. The bytes come from the device,
// so nothing here trusts a length field: a set is only used once
// IsUsableConfiguration has checked every descriptor's length against the set's
// end, and every field read is checked against its descriptor's own length.
#include <cstddef>
#include <cstdint>

#include "Platform/Kernel/Status.h"
#include "Streaming/Usb/UsbTypes.h"

namespace Streaming {

struct DescriptorContext {
    bool fullSpeed;           // a device of USB 1.x (bcdUSB below 0x0200)
    bool midiOverridesValid;
    uint32_t midiOverrides[8]; // nonzero: that interface carries MIDI whatever its class
};

// A configuration set of `total` bytes that begins with a configuration descriptor
// giving that total, and whose descriptors each have a length of at least 2 and lie
// inside it.
bool IsUsableConfiguration(const uint8_t* configuration, size_t total);

// What endpoint `ordinal` of the interface setting at `interfaceDescriptor` carries.
// StatusUnsuccessful when the setting has fewer endpoints.
Kernel::NtStatus ParseEndpointFormat(const uint8_t* configuration, const uint8_t* interfaceDescriptor,
                                     uint32_t ordinal, const DescriptorContext& context, EndpointFormat& format);

struct ClockEntities {
    uint16_t clockSourceId;      // 0 = none
    bool clockSourceInternalFixed;
    uint16_t clockSelectorId;    // 0 = none
};

// The first clock source and clock selector of the first Audio Class 2 control
// interface.
ClockEntities ParseClockEntities(const uint8_t* configuration);

} // namespace Streaming
