/*
 * Exercises DeviceIdentifier, whose value is an array of twelve int32 items with plain members
 * beside it. The tests set a GUID, an index or a location and read the related values back, since
 * vendor, product, index and location can come from GUID bytes. For the instance the order of
 * calls matters: what a setter changes depends on the form of the GUID and on the index already
 * held. The rest covers validity, the text helpers and what copying carries along.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lissek/Common/DeviceIdentifier.h"
#include "tests/Support/TestText.h"

namespace DeviceIdentifierTests {

using QS::DeviceIdentifier;
using QS::GuidBytes;
using QS::Variant;
using QS::WString;

using TestSupport::Utf8;

Variant Int32List(size_t count)
{
    std::vector<Variant> items(count);
    for (Variant& item : items)
        item.SetInt32(0);
    Variant list;
    list.SetArray(items.data(), items.size());
    return list;
}

TEST(DeviceIdentifier, ClearedIdentifierIsValidAndZero)
{
    const DeviceIdentifier identifier;
    EXPECT_TRUE(identifier.IsValid());
    // Twelve items of 16 bytes make 192, which leaves 12 bytes for the header.
    EXPECT_EQ(identifier.GetSerializedSize(), 204u); // twelve 16-byte items and a header
    EXPECT_EQ(identifier.GetProductGuid(), GuidBytes{});
    EXPECT_EQ(identifier.GetInstanceGuid(), GuidBytes{});
    EXPECT_EQ(identifier.GetVendorId(), 0);
    EXPECT_EQ(identifier.GetInstanceLocation(), 0u);
    EXPECT_EQ(identifier.GetInstanceIndex(), 0);
    EXPECT_EQ(Utf8(identifier.GetProductGuidText()), std::string(32, '0'));
}

TEST(DeviceIdentifier, ValidOnlyWithTwelveInt32Items)
{
    // The count of twelve is right here and item 5 alone has another type, so this value tests the
    // type rule apart from the length rule.
    Variant wrongItem = Int32List(12);
    {
        std::vector<Variant> items(12);
        for (Variant& item : items)
            item.SetInt32(0);
        items[5].SetInt16(0);
        wrongItem.SetArray(items.data(), items.size());
    }
    struct Case {
        const char* name;
        Variant value;
        bool valid;
    };
    const Case cases[] = {
        {"twelve int32", Int32List(12), true},
        {"eleven int32", Int32List(11), false},
        {"thirteen int32", Int32List(13), false},
        {"one int16", wrongItem, false},
        {"empty value", Variant(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor takes the value as it is, even a malformed one; Clear then restores the
        // valid zero state.
        DeviceIdentifier identifier(c.value);
        EXPECT_EQ(identifier.IsValid(), c.valid);
        identifier.Clear();
        EXPECT_TRUE(identifier.IsValid());
    }
}

TEST(DeviceIdentifier, VendorAndProductFromMarkedGuidOnly)
{
    const GuidBytes marked = {0x01, 0x02, 0x03, 0x04, 0x6B, 0x2F, 0x00, 0x00,
                              0x25, 0x00, 0x00, 0x00, 0xDE, 0xCA, 0xFB, 0xAD};
    GuidBytes unmarked = marked;
    // One changed byte is enough to lose the mark: 0xAE in place of 0xAD at the end, with the
    // vendor and product bytes untouched.
    unmarked[15] = 0xAE;

    // Items 4 and 5 hold other numbers; a marked GUID ignores them.
    Variant items[12];
    for (int i = 0; i < 12; ++i)
        items[i].SetInt32(0);
    items[4].SetInt32(0x1111);
    items[5].SetInt32(0x2222);
    Variant value;
    value.SetArray(items, 12);

    DeviceIdentifier identifier(value);
    identifier.SetProductGuid(marked);
    EXPECT_EQ(identifier.GetVendorId(), 0x2F6B);
    EXPECT_EQ(identifier.GetProductId(), 0x0025);

    // SetProductGuid zeroes items 4 and 5, so the unmarked one reads 0 from them.
    DeviceIdentifier other(value);
    other.SetProductGuid(unmarked);
    EXPECT_EQ(other.GetVendorId(), 0);
    EXPECT_EQ(other.GetProductId(), 0);
    // No product GUID is set on this one, so vendor and product come from items 4 and 5 as given.
    DeviceIdentifier untouched(value);
    EXPECT_EQ(untouched.GetVendorId(), 0x1111);
    EXPECT_EQ(untouched.GetProductId(), 0x2222);
}

TEST(DeviceIdentifier, EmbeddingInstanceGuidStaysInStep)
{
    DeviceIdentifier identifier;
    GuidBytes guid{};
    guid[15] = 3;
    identifier.SetInstanceGuid(guid);
    EXPECT_EQ(identifier.GetInstanceIndex(), 3);
    EXPECT_EQ(identifier.GetInstanceLocation(), 0u);
    EXPECT_EQ(Utf8(identifier.GetInstanceIndexText()), "0003");
    EXPECT_EQ(Utf8(identifier.GetInstanceLocationText()), "00:00:00:00:00:00");

    identifier.SetInstanceIndex(7);
    EXPECT_EQ(identifier.GetInstanceGuid()[15], 7);
    EXPECT_EQ(identifier.GetInstanceIndex(), 7);

    // The embedding form used here has eight zero bytes, then the location in bytes 8 to 13, high
    // byte first, then the index. Setting the location therefore writes 0x11 to 0x66 into the GUID
    // and leaves the 7 at its end. The text form runs the other way, low byte first.
    identifier.SetInstanceLocation(0x112233445566ull);
    const GuidBytes after = identifier.GetInstanceGuid();
    const GuidBytes expected = {0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00, 0x07};
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Utf8(identifier.GetInstanceLocationText()), "66:55:44:33:22:11");
    EXPECT_EQ(identifier.GetInstanceIndex(), 7);
    EXPECT_EQ(identifier.GetInstanceLocation(), 0x112233445566ull);
}

TEST(DeviceIdentifier, OtherInstanceGuidsLeaveLocationAndIndex)
{
    DeviceIdentifier identifier;
    GuidBytes notEmbedding{};
    notEmbedding[0] = 1;
    notEmbedding[15] = 9;
    identifier.SetInstanceGuid(notEmbedding);
    EXPECT_EQ(identifier.GetInstanceIndex(), 0);

    identifier.SetInstanceIndex(4);
    EXPECT_EQ(identifier.GetInstanceGuid(), notEmbedding); // not of the embedding form: left alone
    // The GUID now ends in 9 while the index stays 4: an index is taken from an embedding GUID
    // while it is still zero, as in the test above, and not afterwards.
    GuidBytes embedding{};
    embedding[15] = 9;
    identifier.SetInstanceGuid(embedding); // index already non-zero: kept
    EXPECT_EQ(identifier.GetInstanceIndex(), 4);
}

TEST(DeviceIdentifier, TextHelpers)
{
    GuidBytes expected{};
    expected[0] = 0x0A;
    expected[1] = 0x0B;
    EXPECT_EQ(DeviceIdentifier::ParseGuidText(WString("0a0B")), expected);
    EXPECT_EQ(Utf8(DeviceIdentifier::FormatBytes(0x0102, 2, false)), "0102");
    EXPECT_EQ(Utf8(DeviceIdentifier::FormatBytes(0x0102, 2, true)), "02:01");
    // Twelve bytes are asked for, but a 64-bit number has eight, so the text stops at sixteen
    // digits.
    EXPECT_EQ(Utf8(DeviceIdentifier::FormatBytes(0x0102030405060708ull, 12, false)), "0102030405060708");
}

TEST(DeviceIdentifier, CopyKeepsMembersAssignmentKeepsAll)
{
    DeviceIdentifier source;
    source.SetInstanceIndex(2);
    source.name = WString("Booth");
    source.networkAddress = 0x7F000001;
    source.networkPort = 4000;
    source.SetVendorText(WString("Vosk"));
    source.SetProductText(WString("KOLDIVANT"));

    const DeviceIdentifier copy(source);
    EXPECT_TRUE(copy.Equals(source));
    EXPECT_EQ(Utf8(copy.name), "Booth");
    EXPECT_EQ(copy.networkAddress, 0x7F000001);
    EXPECT_EQ(copy.networkPort, 4000);
    EXPECT_TRUE(copy.GetVendorText().IsEmpty());
    EXPECT_TRUE(copy.GetProductText().IsEmpty());

    // Declared first and assigned afterwards, because "DeviceIdentifier assigned = source;" would
    // call the copy constructor, which leaves out the vendor and product texts.
    DeviceIdentifier assigned;
    assigned = source;
    EXPECT_EQ(Utf8(assigned.GetVendorText()), "Vosk");
    EXPECT_EQ(Utf8(assigned.GetProductText()), "KOLDIVANT");

    // The members take no part in equality.
    DeviceIdentifier renamed(source);
    renamed.name = WString("Other");
    EXPECT_TRUE(renamed.Equals(source));
}

} // namespace DeviceIdentifierTests
