// The TXT record of a device service turned into the fields of a device identifier.
// The record comes from anyone on the local network: every read stays inside it, and
// values whose length does not fit their fixed layout are ignored rather than read at
// positions they do not have.
#include <algorithm>
#include <string_view>

#include "Lissek/Network/NetworkDiscoveryClient.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

namespace {

constexpr std::string_view kNameKey = "device-name";
constexpr std::string_view kVendorIdKey = "device-vendor-id";
constexpr std::string_view kProductIdKey = "device-product-id";
constexpr std::string_view kProductGuidKey = "device-product-guid";
constexpr std::string_view kInstanceGuidKey = "device-instance-guid";
constexpr std::string_view kInstanceIndexKey = "device-instance-index";
constexpr std::string_view kInstanceLocationKey = "device-instance-location";

constexpr size_t kGuidLength = 32;
constexpr size_t kLocationLength = 17;

// The two digits at `at` and `at + 1`; the caller keeps both inside the value.
uint8_t HexPair(std::string_view value, size_t at)
{
    // A character that is no digit counts as 0.
    const auto digit = [](char c) { return std::max(Text::HexDigitValue(c), 0); };
    return static_cast<uint8_t>(digit(value[at]) << 4 | digit(value[at + 1]));
}

WString WideFromUtf8(std::string_view value)
{
    WString text;
    // Ill-formed UTF-8 keeps what came before it: a name from the network is shown as
    // far as it can be read.
    (void)text.AssignUtf8N(value.data(), static_cast<uint32_t>(value.size()));
    return text;
}

// Pairs from the end: the last is the low byte, the one before it the high byte.
uint16_t ParseInstanceIndex(std::string_view value)
{
    const size_t d = value.size();
    if (d < 2)
        return 0;
    uint16_t index = HexPair(value, d - 2);
    if (d >= 4)
        index = static_cast<uint16_t>(index | HexPair(value, d - 4) << 8);
    return index;
}

// Six pairs from the end at steps of three; the last pair is the most significant.
uint64_t ParseInstanceLocation(std::string_view value)
{
    uint64_t location = 0;
    for (size_t group = 0; group < 6; ++group)
        location |= static_cast<uint64_t>(HexPair(value, value.size() - 2 - 3 * group)) << (40 - 8 * group);
    return location;
}

} // namespace

void LNetworkDiscoveryClient::ParseTxtRecord(DeviceIdentifier& identifier, std::span<const uint8_t> txt)
{
    const auto* bytes = reinterpret_cast<const char*>(txt.data());
    const size_t n = txt.size();
    std::string_view vendorText;
    std::string_view productText;
    size_t p = 0;
    while (p < n) {
        const size_t length = static_cast<uint8_t>(bytes[p]);
        if (length == 0)
            break;
        // An entry that claims more bytes than the record holds ends the record.
        if (length > n - p - 1)
            break;
        const std::string_view entry(bytes + p + 1, length);
        p += length + 1;

        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = entry.substr(0, equals);
        std::string_view value = entry.substr(equals + 1);
        // A value ends at an embedded NUL as it would as C text; lengths below count
        // only what is before it.
        value = value.substr(0, value.find('\0'));

        if (key == kNameKey) {
            identifier.name = WideFromUtf8(value);
        } else if (key == kVendorIdKey) {
            vendorText = value;
        } else if (key == kProductIdKey) {
            productText = value;
        } else if (key == kProductGuidKey) {
            if (value.size() == kGuidLength)
                identifier.SetProductGuidText(WideFromUtf8(value));
        } else if (key == kInstanceGuidKey) {
            if (value.size() == kGuidLength)
                identifier.SetInstanceGuidText(WideFromUtf8(value));
        } else if (key == kInstanceIndexKey) {
            identifier.SetInstanceIndex(ParseInstanceIndex(value));
        } else if (key == kInstanceLocationKey) {
            if (value.size() == kLocationLength)
                identifier.SetInstanceLocation(ParseInstanceLocation(value));
        }
    }
    // Texts that read as nothing leave what the identifier holds.
    if (const WString vendor = WideFromUtf8(vendorText); !vendor.IsEmpty())
        identifier.SetVendorText(vendor);
    if (const WString product = WideFromUtf8(productText); !product.IsEmpty())
        identifier.SetProductText(product);
}

} // namespace QS
