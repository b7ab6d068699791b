#pragma once
// The identity of one unit of one product. The value proper is a list of twelve int32
// items, so an identifier serialises, compares and crosses the library boundary like
// any other variant:
//
//   item 0-3   product GUID as four little-endian words
//   item 4, 5  vendor and product id, for a product GUID without the system's markers
//   item 6-9   instance GUID
//   item 10    instance location bits 0-31
//   item 11    instance location bits 32-47 in the upper half, instance index below
//
// A marked product GUID (01 02 03 04 ... DE CA FB AD) carries vendor and product id in
// its own words 1 and 2. An instance GUID whose first eight bytes are zero embeds the
// location (bytes 8-13, most significant first) and the index (bytes 14-15); the writers
// keep such a GUID in step with the location and index.
//
//   DeviceIdentifier id;                 // cleared: twelve zeros
//   id.SetProductGuid(MakeProductGuid(0x2F6B, 0x0025));
//   id.SetInstanceGuid(MakeInstanceGuid(3));   // index 3, location 0
//
// The name, network address and port and the vendor and product texts travel with the
// object but not with the value: they take no part in equality or serialisation.
//
// Threading: none inside; readers may share an identifier, a writer must be alone.
#include <cstdint>

#include "Lissek/Common/GuidBytes.h"
#include "QSFramework/Utilities/Storage/StringT.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

class DeviceIdentifier : public Variant {
public:
    static constexpr uint32_t kItemCount = 12;

    DeviceIdentifier(); // the cleared identifier
    // Takes the value as it is, valid or not; the members start empty.
    explicit DeviceIdentifier(const Variant& value);
    // Copies the value, name, address and port; the two texts start empty.
    DeviceIdentifier(const DeviceIdentifier& other);
    DeviceIdentifier& operator=(const DeviceIdentifier& other);
    ~DeviceIdentifier() override = default;

    bool IsValid() const;

    GuidBytes GetProductGuid() const;
    WString GetProductGuidText() const;
    int32_t GetVendorId() const;
    int32_t GetProductId() const;
    GuidBytes GetInstanceGuid() const;
    WString GetInstanceGuidText() const;
    uint64_t GetInstanceLocation() const;
    WString GetInstanceLocationText() const;
    uint16_t GetInstanceIndex() const;
    WString GetInstanceIndexText() const;
    WString GetVendorText() const { return mVendorText; }
    WString GetProductText() const { return mProductText; }

    void Clear();
    void SetProductGuid(const GuidBytes& guid);
    void SetProductGuidText(const WString& text);
    void SetInstanceGuid(const GuidBytes& guid);
    void SetInstanceGuidText(const WString& text);
    void SetInstanceIndex(uint16_t index);
    void SetInstanceLocation(uint64_t location);
    void SetVendorText(const WString& text) { mVendorText = text; }
    void SetProductText(const WString& text) { mProductText = text; }

    // 32 upper-case hexadecimal digits, byte 0 first.
    static NString FormatGuidText(const GuidBytes& guid);
    // Pairs of digits; anything that is not a digit, and anything past the end, is 0.
    static GuidBytes ParseGuidText(const WString& text);
    // The n lowest bytes (at most 8) as two upper-case digits each: separated, byte 0
    // first with ':' between; not separated, byte n-1 first with nothing between.
    static WString FormatBytes(uint64_t value, uint32_t count, bool separated);

    // The identifier a device id string names: cleared, then product GUID, instance
    // GUID and location 0, so an embedding instance GUID gives its index.
    static DeviceIdentifier FromGuids(const GuidBytes& productGuid, const GuidBytes& instanceGuid);
    // "DeviceID" and the two GUIDs' digits.
    WString GetDeviceIdString() const;

    WString name;
    int32_t networkAddress = 0;
    int32_t networkPort = 0;

private:
    int32_t ItemAt(uint32_t index) const;
    // The twelve items as they stand (missing ones empty), for a writer to change.
    void ReadItems(Variant (&items)[kItemCount]) const;
    void WriteItems(const Variant (&items)[kItemCount]);
    static void PutGuid(Variant (&items)[kItemCount], uint32_t first, const GuidBytes& guid);
    GuidBytes GuidAt(uint32_t first) const;
    // The system's own products: vendor and product id inside the GUID.
    bool HasMarkedProductGuid() const;
    // Whether the instance GUID is of the embedding form and agrees with the current
    // location and index.
    bool InstanceGuidEmbedsLocation() const;

    WString mVendorText;
    WString mProductText;
};

} // namespace QS
