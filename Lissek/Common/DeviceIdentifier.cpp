/*
 * Packs two GUIDs, a location and an index into twelve int32 items and unpacks them again. Getters
 * go through ItemAt and compute their result from the items on each call, so nothing is cached.
 * Setters other than Clear copy all items out with ReadItems, change some and store the whole list
 * with WriteItems. An instance GUID can hold the location and index a second time, so the location
 * and index setters first test whether the two copies agree and, if so, update both.
 */
#include "Lissek/Common/DeviceIdentifier.h"

#include "Lissek/Common/DeviceIdString.h"

namespace QS {

namespace {

uint32_t LE32(const GuidBytes& guid, size_t offset)
{
    return static_cast<uint32_t>(guid[offset]) | static_cast<uint32_t>(guid[offset + 1]) << 8 |
           static_cast<uint32_t>(guid[offset + 2]) << 16 | static_cast<uint32_t>(guid[offset + 3]) << 24;
}

int32_t AsInt32(uint32_t bits)
{
    // The bit pattern is what counts: a word such as 0xADFBCADE is stored as a negative number,
    // and readers cast it back to unsigned before shifting or comparing.
    return static_cast<int32_t>(bits);
}

} // namespace

DeviceIdentifier::DeviceIdentifier()
{
    Clear();
}

DeviceIdentifier::DeviceIdentifier(const Variant& value) : Variant(value) {}

DeviceIdentifier::DeviceIdentifier(const DeviceIdentifier& other)
    : Variant(other), name(other.name), networkAddress(other.networkAddress), networkPort(other.networkPort)
{
}

// Assignment also carries the vendor and product texts over, which copy construction does not.
DeviceIdentifier& DeviceIdentifier::operator=(const DeviceIdentifier& other)
{
    if (this != &other) {
        Variant::operator=(other);
        name = other.name;
        networkAddress = other.networkAddress;
        networkPort = other.networkPort;
        mVendorText = other.mVendorText;
        mProductText = other.mProductText;
    }
    return *this;
}

// Checks the shape only: an array of exactly twelve items, each an Int32. The contents of the
// GUIDs, location and index are not judged.
bool DeviceIdentifier::IsValid() const
{
    if (GetType() != VariantType::Array || GetArrayCount() != kItemCount)
        return false;
    Variant item;
    for (uint32_t i = 0; i < kItemCount; ++i)
        if (GetArrayItem(i, item) != 0 || item.GetType() != VariantType::Int32)
            return false;
    return true;
}

int32_t DeviceIdentifier::ItemAt(uint32_t index) const
{
    Variant item;
    (void)GetArrayItem(index, item); // a missing item stays empty and reads as 0
    return item.ToInt32();
}

// Undoes PutGuid: the lowest byte of each word comes first, so 0x04030201 gives bytes 01 02 03 04.
GuidBytes DeviceIdentifier::GuidAt(uint32_t first) const
{
    GuidBytes guid{};
    for (uint32_t word = 0; word < 4; ++word) {
        const uint32_t bits = static_cast<uint32_t>(ItemAt(first + word));
        for (uint32_t i = 0; i < 4; ++i)
            guid[4 * word + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    return guid;
}

GuidBytes DeviceIdentifier::GetProductGuid() const
{
    return GuidAt(0);
}

GuidBytes DeviceIdentifier::GetInstanceGuid() const
{
    return GuidAt(6);
}

WString DeviceIdentifier::GetProductGuidText() const
{
    return BytesToHex32(GetProductGuid());
}

WString DeviceIdentifier::GetInstanceGuidText() const
{
    return BytesToHex32(GetInstanceGuid());
}

namespace {
// The first and last four bytes of a marked product GUID, 01 02 03 04 and DE CA FB AD, as LE32
// reads them. They must stay in step with MakeProductGuid.
constexpr uint32_t kFirstMarker = 0x04030201u;
constexpr uint32_t kLastMarker = 0xADFBCADEu;
} // namespace

bool DeviceIdentifier::HasMarkedProductGuid() const
{
    return static_cast<uint32_t>(ItemAt(0)) == kFirstMarker && static_cast<uint32_t>(ItemAt(3)) == kLastMarker;
}

// SetProductGuid zeroes items 4 and 5, so an unmarked GUID set that way reads as vendor 0.
int32_t DeviceIdentifier::GetVendorId() const
{
    return ItemAt(HasMarkedProductGuid() ? 1 : 4);
}

int32_t DeviceIdentifier::GetProductId() const
{
    return ItemAt(HasMarkedProductGuid() ? 2 : 5);
}

uint64_t DeviceIdentifier::GetInstanceLocation() const
{
    // The casts to unsigned come first so that a negative item does not spread its sign bit into
    // the upper bits. Items 0x33445566 and 0x11220007 give location 0x112233445566, with index 7
    // left in the low half of item 11.
    return static_cast<uint64_t>(static_cast<uint32_t>(ItemAt(10))) |
           static_cast<uint64_t>(static_cast<uint32_t>(ItemAt(11)) >> 16) << 32;
}

uint16_t DeviceIdentifier::GetInstanceIndex() const
{
    return static_cast<uint16_t>(static_cast<uint32_t>(ItemAt(11)) & 0xFFFFu);
}

WString DeviceIdentifier::GetInstanceLocationText() const
{
    // The separated form starts at the lowest byte, so location 0x112233445566 reads
    // "66:55:44:33:22:11", the reverse of its order inside the GUID.
    return FormatBytes(GetInstanceLocation(), 6, true);
}

WString DeviceIdentifier::GetInstanceIndexText() const
{
    return FormatBytes(GetInstanceIndex(), 2, false);
}

void DeviceIdentifier::ReadItems(Variant (&items)[kItemCount]) const
{
    for (uint32_t i = 0; i < kItemCount; ++i)
        (void)GetArrayItem(i, items[i]); // a missing item stays empty, not 0
}

void DeviceIdentifier::WriteItems(const Variant (&items)[kItemCount])
{
    SetArray(items, kItemCount);
}

void DeviceIdentifier::PutGuid(Variant (&items)[kItemCount], uint32_t first, const GuidBytes& guid)
{
    for (uint32_t word = 0; word < 4; ++word)
        items[first + word].SetInt32(AsInt32(LE32(guid, 4 * word)));
}

void DeviceIdentifier::Clear()
{
    Variant items[kItemCount];
    for (Variant& item : items)
        item.SetInt32(0);
    WriteItems(items);
}

void DeviceIdentifier::SetProductGuid(const GuidBytes& guid)
{
    Variant items[kItemCount];
    ReadItems(items);
    PutGuid(items, 0, guid);
    // These two belong to the previous product and would otherwise be reported for a new GUID
    // without markers.
    items[4].SetInt32(0);
    items[5].SetInt32(0);
    WriteItems(items);
}

void DeviceIdentifier::SetProductGuidText(const WString& text)
{
    SetProductGuid(ParseGuidText(text));
}

void DeviceIdentifier::SetInstanceGuid(const GuidBytes& guid)
{
    Variant items[kItemCount];
    ReadItems(items);
    PutGuid(items, 6, guid);
    bool leadingZero = true;
    for (size_t i = 0; i < 8; ++i)
        leadingZero = leadingZero && guid[i] == 0;
    // Location and index are taken from the GUID only while both items are still 0; values set
    // earlier are kept. Bytes 10-13 go to item 10, bytes 8-9 to the upper half of item 11 and
    // bytes 14-15 to its lower half, so MakeInstanceGuid(3) leaves 3 in item 11.
    if (leadingZero && items[10].ToInt32() == 0 && items[11].ToInt32() == 0) {
        items[10].SetInt32(AsInt32(static_cast<uint32_t>(guid[10]) << 24 | static_cast<uint32_t>(guid[11]) << 16 |
                                   static_cast<uint32_t>(guid[12]) << 8 | guid[13]));
        items[11].SetInt32(AsInt32(static_cast<uint32_t>(guid[8]) << 24 | static_cast<uint32_t>(guid[9]) << 16 |
                                   static_cast<uint32_t>(guid[14]) << 8 | guid[15]));
    }
    WriteItems(items);
}

void DeviceIdentifier::SetInstanceGuidText(const WString& text)
{
    SetInstanceGuid(ParseGuidText(text));
}

// A cleared identifier passes too, as its zero GUID matches location 0 and index 0. Setting an
// index or location on it therefore writes into the GUID as well.
bool DeviceIdentifier::InstanceGuidEmbedsLocation() const
{
    if (ItemAt(6) != 0 || ItemAt(7) != 0)
        return false;
    const GuidBytes guid = GetInstanceGuid();
    const uint64_t location = GetInstanceLocation();
    const uint16_t index = GetInstanceIndex();
    for (int i = 0; i < 6; ++i)
        if (guid[8 + i] != static_cast<uint8_t>(location >> (8 * (5 - i))))
            return false;
    return guid[14] == static_cast<uint8_t>(index >> 8) && guid[15] == static_cast<uint8_t>(index);
}

void DeviceIdentifier::SetInstanceIndex(uint16_t index)
{
    // Must be asked before anything is written, because the test compares the GUID with the old
    // location and index.
    const bool embedded = InstanceGuidEmbedsLocation();
    const uint64_t oldLocation = GetInstanceLocation();
    Variant items[kItemCount];
    ReadItems(items);
    if (embedded) {
        // GUID bytes 14 and 15 are the upper half of word 3.
        const uint32_t word = static_cast<uint32_t>(items[9].ToInt32());
        // The GUID holds the index high byte first, but the word is little-endian, so the bytes
        // are swapped: index 0x0102 becomes 0x0201, which is stored as bytes 01 02.
        const uint32_t swapped = static_cast<uint32_t>(index >> 8) | static_cast<uint32_t>(index & 0xFF) << 8;
        items[9].SetInt32(AsInt32((word & 0x0000FFFFu) | swapped << 16));
    }
    // Item 11 is shared, so the location's bits 32-47 are put back above the new index.
    items[11].SetInt32(AsInt32(static_cast<uint32_t>((oldLocation >> 32) & 0xFFFFu) << 16 | index));
    WriteItems(items);
}

void DeviceIdentifier::SetInstanceLocation(uint64_t location)
{
    const bool embedded = InstanceGuidEmbedsLocation();
    const uint16_t oldIndex = GetInstanceIndex();
    Variant items[kItemCount];
    ReadItems(items);
    if (embedded) {
        auto byteOf = [location](int n) { return static_cast<uint32_t>((location >> (8 * n)) & 0xFF); };
        // GUID bytes 8-11 are L5 L4 L3 L2 in memory order; bytes 12-13 are L1 L0.
        items[8].SetInt32(AsInt32(byteOf(5) | byteOf(4) << 8 | byteOf(3) << 16 | byteOf(2) << 24));
        // The upper half of this word holds the index bytes and is kept. Location 0x112233445566
        // makes item 8 0x44332211 and the lower half of item 9 0x6655.
        const uint32_t word = static_cast<uint32_t>(items[9].ToInt32());
        items[9].SetInt32(AsInt32((word & 0xFFFF0000u) | byteOf(1) | byteOf(0) << 8));
    }
    // Bits 48 and up of the location are dropped, as the two items have room for 48 bits.
    items[10].SetInt32(AsInt32(static_cast<uint32_t>(location)));
    items[11].SetInt32(AsInt32(static_cast<uint32_t>((location >> 32) & 0xFFFFu) << 16 | oldIndex));
    WriteItems(items);
}

NString DeviceIdentifier::FormatGuidText(const GuidBytes& guid)
{
    return NString(BytesToHex32(guid));
}

GuidBytes DeviceIdentifier::ParseGuidText(const WString& text)
{
    return ParseHex16(text);
}

DeviceIdentifier DeviceIdentifier::FromGuids(const GuidBytes& productGuid, const GuidBytes& instanceGuid)
{
    DeviceIdentifier identifier;
    // The order matters: SetInstanceGuid picks up the index only because the identifier is still
    // cleared. Setting location 0 afterwards also zeroes bytes 8-13 of an embedding GUID, while
    // its index stays.
    identifier.SetProductGuid(productGuid);
    identifier.SetInstanceGuid(instanceGuid);
    identifier.SetInstanceLocation(0);
    return identifier;
}

WString DeviceIdentifier::GetDeviceIdString() const
{
    // Built from the GUIDs alone, so a location or index that the instance GUID does not embed
    // leaves no trace in the string.
    return MakeDeviceIdString(GetProductGuid(), GetInstanceGuid());
}

WString DeviceIdentifier::FormatBytes(uint64_t value, uint32_t count, bool separated)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The value has eight bytes; a larger count would shift by 64 bits or more, which is
    // undefined.
    if (count > 8)
        count = 8;
    std::string text;
    for (uint32_t n = 0; n < count; ++n) {
        // Without separators the highest requested byte leads, so index 7 with count 2 reads
        // "0007".
        const uint32_t byteIndex = separated ? n : count - 1 - n;
        const uint8_t byte = static_cast<uint8_t>(value >> (8 * byteIndex));
        if (separated && n > 0)
            text += ':';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return WString(text.c_str());
}

} // namespace QS
