// The TXT record of a discovered device service, parsed into an identifier. Records
// are written out by hand: each entry is its length byte, then the key, "=" and value.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Lissek/Network/NetworkDiscoveryClient.h"
#include "tests/Support/TestText.h"

namespace NetworkDiscoveryTxtRecordTests {

using namespace std::string_view_literals;
using QS::DeviceIdentifier;
using QS::LNetworkDiscoveryClient;

// Feeds hand-written TXT records to the client's parser and checks what they leave in a device
// identifier. A table pairs record bytes with the expected fields, which start at the values of a
// cleared identifier, so a row names only what its record changes. One loop parses each row into a
// fresh identifier and compares it field by field. The expected instance GUID is computed from the
// row's location and index unless the row spells it out, because the identifier keeps those two
// inside that GUID.
const std::string kZeroGuid(32, '0');

using TestSupport::Utf8;

// Sixteen zeros, then the location as twelve hex digits and the index as four, all upper case.
// Location 0x5E4D3C2B1A00 with index 0x0102 gives 00000000000000005E4D3C2B1A000102; zero for both
// gives the all-zero GUID. The location must fit in 48 bits: a wider one would print more than
// twelve digits and push the index out of the buffer.
std::string EmbeddingGuid(uint64_t location, uint16_t index)
{
    // 16 + 12 + 4 digits and the terminating NUL.
    char text[33];
    std::snprintf(text, sizeof text, "0000000000000000%012llX%04X", static_cast<unsigned long long>(location),
                  static_cast<unsigned>(index));
    return text;
}

// What a record leaves in a cleared identifier.
struct Fields {
    std::string name;
    // Read while kCases is being built, so kZeroGuid has to stay defined above the table: globals
    // of one source file are initialized in the order they are written.
    std::string productGuid = kZeroGuid;
    // Unless given: the cleared identifier's instance GUID, which carries the location
    // and index in its last eight bytes.
    std::optional<std::string> instanceGuid;
    // The rows expect hex pairs taken from the end of the text, two at most: "abcdef" gives 0xCDEF
    // and "123" gives 0x23. A character that is no hex digit counts as 0, so "zz1G" gives 0x0010.
    uint16_t index = 0;
    // The first pair of the text is the lowest byte: 00:1a:2b:3c:4d:5e becomes 0x5E4D3C2B1A00.
    uint64_t location = 0;
    std::string vendor;
    std::string product;

    // The setters change the object and return a copy of it, so a chain started from a temporary
    // Fields() ends in a complete value for the row.
    Fields Name(std::string v) { name = v; return *this; }
    Fields ProductGuid(std::string v) { productGuid = v; return *this; }
    Fields InstanceGuid(std::string v) { instanceGuid = v; return *this; }
    Fields Index(uint16_t v) { index = v; return *this; }
    Fields Location(uint64_t v) { location = v; return *this; }
    Fields Vendor(std::string v) { vendor = v; return *this; }
    Fields Product(std::string v) { product = v; return *this; }
};

struct TxtRecordCase {
    const char* name;
    // A view rather than a C string, since records may hold NUL bytes; it points into a literal,
    // which lives as long as the program.
    std::string_view record;
    Fields fields;
};

// The sv suffix keeps the full length of records with zero bytes inside. The length byte stands in
// a literal of its own because a hex escape takes in every hex digit that follows: joined to
// "device", \x13 would swallow the d and e as well. A new row needs its length byte counted by
// hand, as in 0x13 = 19 for "device-name=Mixer A".
const TxtRecordCase kCases[] = {
    {"every key",
     "\x13" "device-name=Mixer A"
     "\x15" "device-vendor-id=2F6B"
     "\x16" "device-product-id=0025"
     "\x34" "device-product-guid=00112233445566778899aabbccddeeff"
     "\x35" "device-instance-guid=ffeeddccbbaa99887766554433221100"
     "\x1a" "device-instance-index=0102"
     "\x2a" "device-instance-location=00:1a:2b:3c:4d:5e"sv,
     Fields()
         .Name("Mixer A")
         .ProductGuid("00112233445566778899AABBCCDDEEFF")
         .InstanceGuid("FFEEDDCCBBAA99887766554433221100")
         .Index(0x0102)
         .Location(0x5E4D3C2B1A00)
         .Vendor("2F6B")
         .Product("0025")},
    {"empty record", ""sv, Fields()},
    {"name in UTF-8", "\x13" "device-name=Pult \xC3\x84"sv, Fields().Name("Pult \xC3\x84")},
    {"name cut at ill-formed UTF-8", "\x11" "device-name=Ab\xFF" "cd"sv, Fields().Name("Ab")},

    {"index 0102", "\x1a" "device-instance-index=0102"sv, Fields().Index(0x0102)},
    {"index 12", "\x18" "device-instance-index=12"sv, Fields().Index(0x12)},
    {"index 123: the odd leading digit unused", "\x19" "device-instance-index=123"sv, Fields().Index(0x23)},
    {"index 1: too short", "\x17" "device-instance-index=1"sv, Fields().Index(0)},
    {"index abcdef: two pairs at most", "\x1c" "device-instance-index=abcdef"sv, Fields().Index(0xCDEF)},
    {"index with a non-digit", "\x1a" "device-instance-index=zz1G"sv, Fields().Index(0x0010)},
    {"index empty after one set", "\x1a" "device-instance-index=0102" "\x16" "device-instance-index="sv,
     Fields().Index(0)},

    {"location of 17 with other separators", "\x2a" "device-instance-location=00-1A-2B-3C-4D-XY"sv,
     Fields().Location(0x004D3C2B1A00)},
    {"location of 16 ignored", "\x29" "device-instance-location=0:1a:2b:3c:4d:5e"sv, Fields()},
    {"location of 18 ignored", "\x2b" "device-instance-location=000:1a:2b:3c:4d:5e"sv, Fields()},

    {"product GUID of 31 ignored", "\x33" "device-product-guid=00112233445566778899AABBCCDDEEF"sv, Fields()},
    {"product GUID of 33 ignored", "\x35" "device-product-guid=00112233445566778899AABBCCDDEEFF0"sv, Fields()},
    {"instance GUID of 31 ignored", "\x34" "device-instance-guid=00112233445566778899AABBCCDDEEF"sv, Fields()},
    {"instance GUID of 33 ignored", "\x36" "device-instance-guid=00112233445566778899AABBCCDDEEFF0"sv, Fields()},
    {"GUID with a non-digit", "\x34" "device-product-guid=00112233445566778899AABBCCDDEEFG"sv,
     Fields().ProductGuid("00112233445566778899AABBCCDDEEF0")},
    {"a later GUID of the wrong length keeps the earlier",
     "\x34" "device-product-guid=00112233445566778899AABBCCDDEEFF"
     "\x1e" "device-product-guid=0011223344"sv,
     Fields().ProductGuid("00112233445566778899AABBCCDDEEFF")},

    {"entry without an equals sign", "\x0b" "device-name" "\x15" "device-vendor-id=2F6B"sv,
     Fields().Vendor("2F6B")},
    {"keys compared as bytes", "\x0e" "Device-Name=Ab" "\x0f" "device-names=Ab" "\x10" "device-product=x"sv,
     Fields()},
    {"length 0 ends the parse with bytes after it",
     "\x13" "device-name=Mixer A" "\x00" "\x15" "device-vendor-id=2F6B"sv, Fields().Name("Mixer A")},
    {"an entry past the end ends the parse; texts before it still apply",
     "\x15" "device-vendor-id=2F6B" "\x20" "device-name=Mixer A"sv, Fields().Vendor("2F6B")},
    {"a lone length byte at the end", "\x13" "device-name=Mixer A" "\x05"sv, Fields().Name("Mixer A")},

    {"repeated vendor-id: the later", "\x12" "device-vendor-id=A" "\x12" "device-vendor-id=B"sv,
     Fields().Vendor("B")},
    {"repeated vendor-id, the later empty: none", "\x12" "device-vendor-id=A" "\x11" "device-vendor-id="sv, Fields()},
    {"repeated name: the later", "\x0e" "device-name=Ab" "\x0e" "device-name=Cd"sv, Fields().Name("Cd")},
    {"product-id without vendor-id", "\x16" "device-product-id=0025"sv, Fields().Product("0025")},

    {"embedded NUL ends a name", "\x12" "device-name=Mi\0xer"sv, Fields().Name("Mi")},
    {"embedded NUL leaves a text empty", "\x15" "device-vendor-id=\0" "2F6"sv, Fields()},
    {"embedded NUL shortens a GUID", "\x34" "device-product-guid=0011223344\0" "5566778899AABBCCDDEEF"sv, Fields()},
    {"embedded NUL shortens a location", "\x2a" "device-instance-location=00:1a:2b\0" "3c:4d:5e"sv, Fields()},

    // An instance GUID with eight leading zero bytes carries location and index while
    // neither is set; later index and location writes keep it in step.
    {"embedding GUID then index",
     "\x35" "device-instance-guid=00000000000000000A0B0C0D0E0F0001"
     "\x1a" "device-instance-index=0203"sv,
     Fields().InstanceGuid("00000000000000000A0B0C0D0E0F0203").Index(0x0203).Location(0x0A0B0C0D0E0F)},
    {"index then embedding GUID",
     "\x1a" "device-instance-index=0203"
     "\x35" "device-instance-guid=00000000000000000A0B0C0D0E0F0001"sv,
     Fields().InstanceGuid("00000000000000000A0B0C0D0E0F0001").Index(0x0203)},
};

TEST(NetworkDiscoveryTxtRecord, FillsTheIdentifierFromItsEntries)
{
    for (const TxtRecordCase& c : kCases) {
        // The checks below don't stop the loop, so the row's name is what tells one failure from
        // another.
        SCOPED_TRACE(c.name);
        // Sized to the record exactly, so that a read past its end is caught.
        const std::vector<uint8_t> record(c.record.begin(), c.record.end());
        // Made anew for each row, since the parser leaves fields without a valid entry as they
        // were.
        DeviceIdentifier identifier;
        // Set to non-zero values before the parse, so that the checks at the end would notice a
        // parser that clears them.
        identifier.networkAddress = 0x7F000001;
        identifier.networkPort = 51000;
        LNetworkDiscoveryClient::ParseTxtRecord(identifier, record);

        const Fields& f = c.fields;
        EXPECT_EQ(Utf8(identifier.name), f.name);
        // GUID text comes back in upper case even when the record had it in lower case, so
        // expected values are written in upper case.
        EXPECT_EQ(Utf8(identifier.GetProductGuidText()), f.productGuid);
        // A row must give the GUID itself when it doesn't follow from the other two fields. In the
        // last row the index is already set when the GUID arrives, so the GUID keeps its own
        // ending 0001 while the index stays 0x0203 and the location 0.
        EXPECT_EQ(Utf8(identifier.GetInstanceGuidText()),
                  f.instanceGuid.value_or(EmbeddingGuid(f.location, f.index)));
        EXPECT_EQ(identifier.GetInstanceIndex(), f.index);
        EXPECT_EQ(identifier.GetInstanceLocation(), f.location);
        EXPECT_EQ(Utf8(identifier.GetVendorText()), f.vendor);
        EXPECT_EQ(Utf8(identifier.GetProductText()), f.product);
        // The resolve sets address and port; the record never touches them.
        EXPECT_EQ(identifier.networkAddress, 0x7F000001);
        EXPECT_EQ(identifier.networkPort, 51000);
    }
}

} // namespace NetworkDiscoveryTxtRecordTests
