/*
 * Pins down the text form of a device id: the prefix "DeviceID", 32 hex digits of product GUID and
 * 32 of instance GUID, 72 characters in all. The first test builds the text; the second parses it
 * back strictly and passes the GUIDs through a DeviceIdentifier to get the same text again. The
 * last covers the lenient readers, which yield a number even from broken input.
 */
#include <gtest/gtest.h>

#include <string>

#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Common/DeviceIdentifier.h"
#include "tests/Support/TestText.h"

namespace DeviceIdStringTests {

using QS::GuidBytes;
using QS::WString;

// Vendor and product ids lie low byte first: 0x2F6B is stored as 6B 2F from byte 4, and 0x0025 as
// 25 00 from byte 8.
const GuidBytes kMixerProduct = {0x01, 0x02, 0x03, 0x04, 0x6B, 0x2F, 0x00, 0x00,
                                 0x25, 0x00, 0x00, 0x00, 0xDE, 0xCA, 0xFB, 0xAD};
const char kMixerInstance1[] = "DeviceID010203046B2F000025000000DECAFBAD00000000000000000000000000000001";

using TestSupport::Utf8;

TEST(DeviceIdString, BuildsTheMixersString)
{
    const WString id = QS::MakeDeviceIdString(QS::MakeProductGuid(0x2F6B, 0x0025), QS::MakeInstanceGuid(1));
    EXPECT_EQ(Utf8(id), kMixerInstance1);
    EXPECT_EQ(QS::MakeProductGuid(0x2F6B, 0x0025), kMixerProduct);

    GuidBytes leading{};
    leading[1] = 0x0A;
    leading[2] = 0xFF;
    EXPECT_EQ(Utf8(QS::BytesToHex32(leading)).substr(0, 6), "000AFF");
}

// Whatever the command line holds, either the whole id is read or nothing is.
TEST(DeviceIdString, ParsesOnlyTheWholeForm)
{
    struct Case {
        const char* name;
        std::string text;
        bool parses;
        uint8_t lastInstanceByte;
    };
    const std::string valid = kMixerInstance1;
    // The prefix keeps its case here, because the parser is expected to refuse "deviceid";
    // lower-casing starts at index 8, the first digit.
    std::string lower = valid;
    for (size_t i = 8; i < lower.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    // Several bad texts keep the length of 72, so length alone cannot reject them. Index 40 is the
    // first digit of the instance GUID, reached after a product GUID that reads well, and index 71
    // is the last digit.
    const Case cases[] = {
        {"valid", valid, true, 1},
        {"lower-case digits", lower, true, 1},
        {"instance 255", valid.substr(0, 70) + "FF", true, 0xFF},
        {"one digit short", valid.substr(0, 71), false, 0},
        {"one digit more", valid + "0", false, 0},
        {"only the digits", valid.substr(8), false, 0},
        {"empty", "", false, 0},
        {"prefix in other case", "deviceid" + valid.substr(8), false, 0},
        {"other prefix", "DeviceXX" + valid.substr(8), false, 0},
        {"stray letter", valid.substr(0, 40) + "G" + valid.substr(41), false, 0},
        {"stray separator", valid.substr(0, 40) + "-" + valid.substr(41), false, 0},
        {"space inside", valid.substr(0, 71) + " ", false, 0},
        {"quote at the end", valid.substr(0, 71) + "\"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuidBytes product;
        GuidBytes instance;
        // The 0x55 filling shows that a refused text has both outputs zeroed by the parser, rather
        // than left as the caller had them.
        product.fill(0x55);
        instance.fill(0x55);
        ASSERT_EQ(QS::ParseDeviceIdString(WString(c.text.c_str()), product, instance), c.parses);
        if (c.parses) {
            EXPECT_EQ(product, kMixerProduct);
            EXPECT_EQ(instance[15], c.lastInstanceByte);
            const QS::DeviceIdentifier identifier = QS::DeviceIdentifier::FromGuids(product, instance);
            EXPECT_TRUE(identifier.IsValid());
            EXPECT_EQ(identifier.GetVendorId(), 0x2F6B);
            EXPECT_EQ(identifier.GetProductId(), 0x0025);
            EXPECT_EQ(identifier.GetInstanceIndex(), c.lastInstanceByte);
            EXPECT_EQ(identifier.GetInstanceLocation(), 0u);
            // The canonical form comes back, whatever case the digits had.
            EXPECT_EQ(Utf8(identifier.GetDeviceIdString()), valid.substr(0, 70) + Utf8(QS::DeviceIdentifier::FormatBytes(c.lastInstanceByte, 1, false)));
        } else {
            EXPECT_EQ(product, GuidBytes{});
            EXPECT_EQ(instance, GuidBytes{});
        }
    }
}

TEST(DeviceIdString, LenientReadersCountStrayCharactersAsZero)
{
    EXPECT_EQ(QS::ParseHex16(WString("010203046b2f000025000000decafbad")), kMixerProduct);
    EXPECT_EQ(QS::ParseHex16(WString("010203046B2F000025000000DECAFBAD")), kMixerProduct);
    GuidBytes expected{};
    expected[0] = 0x0A;
    expected[1] = 0x0B;
    EXPECT_EQ(QS::ParseHex16(WString("0a0B")), expected);
    expected = {};
    expected[0] = 0x01; // 'x' counts zero
    EXPECT_EQ(QS::ParseHex16(WString("x1")), expected);

    struct Case {
        const char* path;
        uint32_t vendor;
        uint32_t product;
    };
    // Four digits after a tag count, and missing or stray ones read as zero in their place: "2f"
    // gives 0x2F00 and "zz6b" gives 0x006B. A tag that is not found gives 0.
    const Case cases[] = {
        {"usb#vid_2f6b&pid_2025#5&1", 0x2F6B, 0x2025},
        {"USB#VID_2F6B&PID_0025", 0x2F6B, 0x0025},
        {"usb#vid_2f6b#no-product-tag", 0x2F6B, 0},
        {"no tags at all", 0, 0},
        {"ends early vid_2f", 0x2F00, 0},
        {"vid_zz6b", 0x006B, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both start at 1, so an expected 0 must have been written by the call.
        uint32_t vendor = 1;
        uint32_t product = 1;
        QS::ParseVidPid(WString(c.path), vendor, product);
        EXPECT_EQ(vendor, c.vendor);
        EXPECT_EQ(product, c.product);
    }
}

} // namespace DeviceIdStringTests
