#include "Lissek/Common/NetworkMessageHeader.h"

#include <algorithm>
#include <cstring>

namespace QS {

namespace NetworkFraming {

std::array<uint8_t, kDatagramOfferLength> MakeDatagramOffer(uint16_t port)
{
    std::array<uint8_t, kDatagramOfferLength> offer{};
    std::copy(kDatagramOfferPrefix.begin(), kDatagramOfferPrefix.end(), offer.begin());
    offer[16] = static_cast<uint8_t>(port & 0xFF);
    offer[17] = static_cast<uint8_t>(port >> 8);
    return offer;
}

bool ReadDatagramOffer(std::span<const uint8_t> bytes, uint16_t& port)
{
    // A short offer would leave part of the port unread, and port 0 names no socket:
    // both are refused rather than connecting the datagram socket to nowhere.
    if (bytes.size() != kDatagramOfferLength)
        return false;
    if (!std::equal(kDatagramOfferPrefix.begin(), kDatagramOfferPrefix.end(), bytes.begin()))
        return false;
    const uint16_t value = static_cast<uint16_t>(bytes[16] | (bytes[17] << 8));
    if (value == 0)
        return false;
    port = value;
    return true;
}

} // namespace NetworkFraming

uint32_t NetworkMessageHeader::Get(Field field) const
{
    // Byte by byte, so the value is the same on any host and at any alignment.
    const uint8_t* at = bytes + field;
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

void NetworkMessageHeader::Set(Field field, uint32_t value)
{
    uint8_t* at = bytes + field;
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

bool NetworkMessageHeader::HasMagic() const
{
    return std::memcmp(bytes, NetworkFraming::kMagic.data(), NetworkFraming::kMagic.size()) == 0;
}

void NetworkMessageHeader::Reset(uint32_t channel, uint32_t payloadLength)
{
    std::memset(bytes, 0, sizeof(bytes));
    std::memcpy(bytes, NetworkFraming::kMagic.data(), NetworkFraming::kMagic.size());
    Set(kVersion, NetworkFraming::kVersion);
    Set(kHeaderLength, NetworkFraming::kHeaderLength);
    Set(kTotalLength, NetworkFraming::kHeaderLength + payloadLength);
    Set(kChannel, channel);
}

} // namespace QS
