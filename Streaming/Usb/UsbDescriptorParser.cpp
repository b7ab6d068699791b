/*
 * Walks the descriptors of one USB configuration set to learn what an endpoint carries and which
 * clock entities an audio control interface declares. Neither parsing function takes a size: each
 * reads the total from the set's own header, so the set has to pass IsUsableConfiguration first or
 * the walk has no reliable end. Both step with NextDescriptor, pick fields by descriptor type and
 * subtype, and carry nothing over between calls.
 */
#include "Streaming/Usb/UsbDescriptorParser.h"

#include <cstring>

namespace Streaming {

using Kernel::Usb::NextDescriptor;
using Kernel::Usb::ReadLe16;
using Kernel::Usb::ReadLe24;

namespace {
constexpr uint8_t kAudioClass = 1;
constexpr uint8_t kHidClass = 3;
constexpr uint8_t kVendorClass = 0xFF;
constexpr uint8_t kAudioControl = 1;
constexpr uint8_t kAudioStreaming = 2;
constexpr uint8_t kMidiStreaming = 3;

size_t TotalOf(const uint8_t* configuration) { return ReadLe16(configuration + 2); }
} // namespace

bool IsUsableConfiguration(const uint8_t* configuration, size_t total)
{
    return Kernel::Usb::IsWellFormedConfiguration(configuration, total);
}

Kernel::NtStatus ParseEndpointFormat(const uint8_t* configuration, const uint8_t* interfaceDescriptor,
                                     uint32_t ordinal, const DescriptorContext& context, EndpointFormat& format)
{
    format = {};
    const size_t total = TotalOf(configuration);
    // Jack descriptors come before the endpoint whose direction decides which list applies, so
    // both lists are gathered and one is chosen after the walk.
    uint8_t inJacks[kMaxJacks], outJacks[kMaxJacks];
    uint32_t inJackCount = 0, outJackCount = 0;
    uint32_t endpoints = 0;
    uint32_t interfaceEndpoints = 0;
    uint8_t subclass = 0;
    bool found = false;
    bool lastWasTarget = false;

    for (const uint8_t* d = interfaceDescriptor; d != nullptr; d = NextDescriptor(configuration, total, d)) {
        const uint8_t length = d[0], type = d[1];
        if (type == Kernel::Usb::InterfaceDescriptorType) {
            if (found || length < Kernel::Usb::InterfaceDescriptorLength)
                break;
            interfaceEndpoints = d[4];
            const uint8_t number = d[2], cls = d[5];
            if (cls == kHidClass) {
                format.hid = 1;
            } else if (context.midiOverridesValid && number <= 7 && context.midiOverrides[number] != 0) {
                // Forcing the subclass sends the jack descriptors that follow into the MIDI branch
                // below, even on an interface of another class. The override table has eight
                // entries, hence the limit of 7; a HID interface is tested earlier and ignores the
                // table.
                subclass = kMidiStreaming;
                format.midi = 1;
            } else {
                if (cls != kAudioClass && cls != kVendorClass)
                    break;
                subclass = d[6];
                if (subclass == kMidiStreaming)
                    format.midi = 1;
            }
            lastWasTarget = false;
        } else if (type == Kernel::Usb::EndpointDescriptorType) {
            if (length < Kernel::Usb::EndpointDescriptorLength)
                break;
            lastWasTarget = endpoints == ordinal;
            // The walk goes on past the target so that its class-specific descriptor can still be
            // read, and stops at the endpoint after it. With ordinal 1, the first endpoint is
            // skipped, the second is taken, and the third finds the count at 2 and breaks.
            if (endpoints++ > ordinal)
                break;
            if (!lastWasTarget)
                continue;
            found = true;
            const bool in = (d[2] & 0x80) != 0;
            format.directionIn = in;
            format.directionOut = !in;
            if (subclass == kAudioStreaming) {
                bool feedback = in && (context.fullSpeed ? interfaceEndpoints >= 2 : (d[3] & 0x18) == 0x18);
                format.feedback = feedback;
                format.audioData = !feedback;
            }
        } else if (type == Kernel::Usb::CsInterfaceDescriptorType && length >= 3) {
            const uint8_t subtype = d[2];
            if (subclass == kAudioStreaming) {
                // Length separates the two Audio Class layouts: class 2 gives channels in a
                // 16-byte descriptor and sample size in a 6-byte one, while class 1 puts both,
                // plus a rate list, in a descriptor of 8 bytes or more.
                if (subtype == 1 && length == 16) {
                    format.channels = d[10];
                } else if (subtype == 2 && length == 6 && d[3] == 1) {
                    format.bytesPerSample = d[4];
                    format.bitResolution = d[5];
                } else if (subtype == 2 && length >= 8 && (d[3] == 1 || d[3] == 3 || d[3] == 0x0F)) {
                    format.channels = d[4];
                    format.bytesPerSample = d[5];
                    format.bitResolution = d[6];
                    format.rateCount = d[7];
                    // A count of 0 means a continuous range, stored as its lower and upper bound.
                    // The list is cut at the descriptor's end: a count of 3 in 14 bytes keeps two
                    // rates, because the third would need 17, yet rateCount stays 3.
                    uint32_t listed = format.rateCount == 0 ? 2 : format.rateCount;
                    uint32_t kept = 0;
                    for (uint32_t i = 0; i < listed && kept < kMaxEndpointRates && 8u + 3 * i + 3 <= length; ++i)
                        format.rates[kept++] = ReadLe24(d + 8 + 3 * i);
                }
            } else if (subclass == kMidiStreaming) {
                if (subtype == 2 && length >= 6 && inJackCount < kMaxJacks) {
                    inJacks[inJackCount++] = d[5];
                } else if (subtype == 3 && length >= 7) {
                    // Two bytes for each input pin precede the string index, so one pin puts it at
                    // byte 8. The pin count is the device's, which is why the offset is tested
                    // again.
                    size_t at = 6u + 2u * d[5];
                    if (at < length && outJackCount < kMaxJacks)
                        outJacks[outJackCount++] = d[at];
                }
            }
        } else if (type == Kernel::Usb::CsEndpointDescriptorType && lastWasTarget && length >= 4) {
            format.classAttributes = d[3];
        }
    }
    if (!found)
        return Kernel::StatusUnsuccessful;
    const uint8_t* jacks = format.directionIn ? inJacks : outJacks;
    format.jackCount = uint8_t(format.directionIn ? inJackCount : outJackCount);
    std::memcpy(format.jackStrings, jacks, format.jackCount);
    return Kernel::StatusSuccess;
}

ClockEntities ParseClockEntities(const uint8_t* configuration)
{
    ClockEntities entities{};
    const size_t total = TotalOf(configuration);
    const uint8_t* control = Kernel::Usb::ParseConfigurationDescriptor(configuration, configuration, -1, -1, kAudioClass,
                                                                        kAudioControl, 0x20);
    if (control == nullptr)
        return entities;
    const uint8_t* header = NextDescriptor(configuration, total, control);
    if (header == nullptr || header[1] != Kernel::Usb::CsInterfaceDescriptorType || header[0] < 8 || header[2] != 1)
        return entities;
    size_t headerOffset = size_t(header - configuration);
    // Counted from the header's own first byte. Checking it against the set keeps end inside the
    // buffer: a header at offset 20 of a 200-byte set may claim up to 180.
    size_t classTotal = ReadLe16(header + 6);
    if (headerOffset + classTotal > total)
        return entities;
    const uint8_t* end = header + classTotal;
    bool sourceFound = false, selectorFound = false;
    for (const uint8_t* d = NextDescriptor(configuration, total, header); d != nullptr && d + d[0] <= end;
         d = NextDescriptor(configuration, total, d)) {
        if (d[1] != Kernel::Usb::CsInterfaceDescriptorType)
            continue;
        if (d[2] == 0x0A && d[0] >= 8 && !sourceFound) {
            entities.clockSourceId = d[3];
            entities.clockSourceInternalFixed = (d[4] & 3) == 1;
            sourceFound = true;
        } else if (d[2] == 0x0B && d[0] >= 5 && !selectorFound) {
            entities.clockSelectorId = d[3];
            selectorFound = true;
        }
    }
    return entities;
}

} // namespace Streaming
