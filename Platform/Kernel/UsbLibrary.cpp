// The USB library's configuration helpers. Descriptor sets come from the device, so
// every walk checks each descriptor's length against the end of the set.
#include <cstring>

#include "Platform/Kernel/Memory.h"
#include "Platform/Kernel/Usb.h"

namespace Kernel::Usb {

namespace {
constexpr uint32_t kUsbdTag = MakeTag('U', 'S', 'B', 'D');

// Tests that two bytes remain before at[0] is read, so `at` may be the end of the set: with total
// 32 and offset 32, 34 <= 32 fails and nothing is read.
bool DescriptorFits(const uint8_t* configuration, size_t total, const uint8_t* at)
{
    size_t offset = size_t(at - configuration);
    return offset + 2 <= total && at[0] >= 2 && offset + at[0] <= total;
}
} // namespace

const uint8_t* NextDescriptor(const uint8_t* configuration, size_t total, const uint8_t* at)
{
    if (!DescriptorFits(configuration, total, at))
        return nullptr;
    // The current length was checked to be at least 2, so each step moves forward and a walk over
    // any set ends.
    const uint8_t* next = at + at[0];
    return DescriptorFits(configuration, total, next) ? next : nullptr;
}

bool IsWellFormedConfiguration(const uint8_t* configuration, size_t total)
{
    // The size test comes first because the later ones read bytes 0 to 3. A total above 65535 can
    // never match the 16-bit length field.
    if (configuration == nullptr || total < ConfigurationDescriptorLength ||
        configuration[1] != ConfigurationDescriptorType || configuration[0] < ConfigurationDescriptorLength ||
        ReadLe16(configuration + 2) != total)
        return false;
    size_t offset = 0;
    while (offset < total) {
        // Compares with what remains, which cannot wrap since offset < total here; a single byte
        // left over makes the set malformed.
        if (total - offset < 2 || configuration[offset] < 2 || configuration[offset] > total - offset)
            return false;
        offset += configuration[offset];
    }
    return true;
}

const uint8_t* ParseConfigurationDescriptor(const uint8_t* configuration, const uint8_t* start, int interfaceNumber,
                                            int alternateSetting, int interfaceClass, int interfaceSubClass,
                                            int interfaceProtocol)
{
    size_t total = ReadLe16(configuration + 2);
    for (const uint8_t* at = start; at != nullptr; at = NextDescriptor(configuration, total, at)) {
        // NextDescriptor vouches only for what it returns; this check covers `start`, which may
        // lie at the end of the set.
        if (!DescriptorFits(configuration, total, at))
            return nullptr;
        // Nine bytes guarantee that the fields up to at[7] can be read below.
        if (at[1] != InterfaceDescriptorType || at[0] < InterfaceDescriptorLength)
            continue;
        if ((interfaceNumber == -1 || at[2] == interfaceNumber) && (alternateSetting == -1 || at[3] == alternateSetting) &&
            (interfaceClass == -1 || at[5] == interfaceClass) && (interfaceSubClass == -1 || at[6] == interfaceSubClass) &&
            (interfaceProtocol == -1 || at[7] == interfaceProtocol))
            return at;
    }
    return nullptr;
}

UrbSelectConfiguration* CreateConfigurationRequest(const uint8_t* configuration, InterfaceListEntry* list)
{
    size_t size = sizeof(UrbSelectConfiguration);
    uint32_t count = 0;
    // Byte 4 is the endpoint count. With 8-byte pointers, interfaces of 1 and 2 endpoints add 48
    // and 72 bytes.
    for (InterfaceListEntry* entry = list; entry->interfaceDescriptor != nullptr; ++entry, ++count)
        size += InterfaceInformation::SizeFor(entry->interfaceDescriptor[4]);
    auto* urb = static_cast<UrbSelectConfiguration*>(AllocateZeroed(size, kUsbdTag));
    if (urb == nullptr)
        return nullptr;
    // Capped, since a plain cast would turn 65536 into 0.
    urb->hdr.length = uint16_t(size > 0xFFFF ? 0xFFFF : size);
    urb->hdr.function = UrbSelectConfigurationFunction;
    // Only the pointer is kept, so the descriptor set must outlive the URB's use.
    urb->configurationDescriptor = configuration;
    urb->interfaceCount = count;
    auto* info = urb->FirstInterface();
    for (InterfaceListEntry* entry = list; entry->interfaceDescriptor != nullptr; ++entry) {
        const uint8_t* d = entry->interfaceDescriptor;
        uint32_t pipes = d[4];
        info->length = uint16_t(InterfaceInformation::SizeFor(pipes));
        info->interfaceNumber = d[2];
        info->alternateSetting = d[3];
        info->numberOfPipes = pipes;
        for (uint32_t i = 0; i < pipes; ++i)
            info->Pipes()[i].maximumTransferSize = 0xFFFFFFFF;
        entry->interface = info;
        // Advances by the same SizeFor amount the first loop added, which keeps every block inside
        // the allocation.
        info = reinterpret_cast<InterfaceInformation*>(reinterpret_cast<uint8_t*>(info) + info->length);
    }
    return urb;
}

// The list entries' `interface` pointers lead into this block and dangle afterwards.
void FreeConfigurationRequest(UrbSelectConfiguration* urb) { FreePool(urb, kUsbdTag); }

} // namespace Kernel::Usb
