// Any bytes as the TXT record of a discovered device service. The identifier the parse
// fills must equal the one a plain decoder below builds from the same entries through
// the identifier's binary setters; address and port stay as they were. The record is
// the fuzzer's own exactly-sized buffer, so a read past it shows under the sanitizer.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzBytes.h"
#include "Lissek/Network/NetworkDiscoveryClient.h"

namespace {

using FuzzSupport::Check;
using QS::DeviceIdentifier;
using QS::WString;

constexpr int32_t kAddress = 0x7F000001;
constexpr int32_t kPort = 51000;

int Nibble(uint32_t c)
{
    const char* const digits = "0123456789abcdef";
    const uint32_t lower = (c >= 'A' && c <= 'F') ? c + ('a' - 'A') : c;
    for (int i = 0; i < 16; ++i)
        if (static_cast<uint32_t>(digits[i]) == lower)
            return i;
    return 0;
}

// Entries with an equals sign, as key and value, the value cut at its first NUL.
std::vector<std::pair<std::string, std::string>> Entries(const uint8_t* data, size_t size)
{
    std::vector<std::pair<std::string, std::string>> entries;
    size_t at = 0;
    while (at < size && data[at] != 0 && at + 1 + data[at] <= size) {
        const std::string entry(reinterpret_cast<const char*>(data) + at + 1, data[at]);
        at += 1 + data[at];
        const size_t equals = entry.find('=');
        if (equals != std::string::npos)
            entries.emplace_back(entry.substr(0, equals), std::string(entry.c_str() + equals + 1));
    }
    return entries;
}

// The GUID setters see the value as wide text: its units two by two, missing ones 0.
QS::GuidBytes Guid(const std::string& value)
{
    const WString wide(value.c_str());
    const int32_t length = wide.GetLength();
    QS::GuidBytes guid{};
    for (int32_t i = 0; i < 16; ++i) {
        const int high = 2 * i < length ? Nibble(wide.GetString()[2 * i]) : 0;
        const int low = 2 * i + 1 < length ? Nibble(wide.GetString()[2 * i + 1]) : 0;
        guid[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return guid;
}

// The last two pairs of digits, an odd leading digit dropped.
uint16_t Index(std::string value)
{
    if (value.size() % 2 != 0)
        value.erase(0, 1);
    if (value.size() > 4)
        value.erase(0, value.size() - 4);
    uint16_t index = 0;
    for (size_t i = 0; i < value.size(); ++i)
        index = static_cast<uint16_t>(index << 4 | Nibble(static_cast<uint8_t>(value[i])));
    return index;
}

// "b0:b1:b2:b3:b4:b5", byte i at characters 3i and 3i + 1.
uint64_t Location(const std::string& value)
{
    uint64_t location = 0;
    for (size_t i = 0; i < 6; ++i) {
        const auto pair = static_cast<uint64_t>(Nibble(static_cast<uint8_t>(value[3 * i])) << 4 |
                                                Nibble(static_cast<uint8_t>(value[3 * i + 1])));
        location |= pair << (8 * i);
    }
    return location;
}

DeviceIdentifier Reference(const uint8_t* data, size_t size)
{
    DeviceIdentifier identifier;
    identifier.networkAddress = kAddress;
    identifier.networkPort = kPort;
    std::string vendor;
    std::string product;
    for (const auto& [key, value] : Entries(data, size)) {
        if (key == "device-name")
            identifier.name = WString(value.c_str());
        else if (key == "device-vendor-id")
            vendor = value;
        else if (key == "device-product-id")
            product = value;
        else if (key == "device-product-guid" && value.size() == 32)
            identifier.SetProductGuid(Guid(value));
        else if (key == "device-instance-guid" && value.size() == 32)
            identifier.SetInstanceGuid(Guid(value));
        else if (key == "device-instance-index")
            identifier.SetInstanceIndex(Index(value));
        else if (key == "device-instance-location" && value.size() == 17)
            identifier.SetInstanceLocation(Location(value));
    }
    if (!WString(vendor.c_str()).IsEmpty())
        identifier.SetVendorText(WString(vendor.c_str()));
    if (!WString(product.c_str()).IsEmpty())
        identifier.SetProductText(WString(product.c_str()));
    return identifier;
}

bool Same(const WString& a, const WString& b)
{
    return a.GetLength() == b.GetLength() &&
           std::equal(a.GetString(), a.GetString() + a.GetLength(), b.GetString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DeviceIdentifier parsed;
    parsed.networkAddress = kAddress;
    parsed.networkPort = kPort;
    QS::LNetworkDiscoveryClient::ParseTxtRecord(parsed, std::span<const uint8_t>(data, size));

    const DeviceIdentifier expected = Reference(data, size);
    Check(parsed.Equals(expected));
    Check(Same(parsed.name, expected.name));
    Check(Same(parsed.GetVendorText(), expected.GetVendorText()));
    Check(Same(parsed.GetProductText(), expected.GetProductText()));
    Check(parsed.networkAddress == kAddress && parsed.networkPort == kPort);
    return 0;
}
