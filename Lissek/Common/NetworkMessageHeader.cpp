/*
 * Builds and reads the datagram offer and the fixed header of a network message. Numbers go
 * through the little-endian helpers, so the bytes do not depend on the machine's own order. Reset
 * lays down a complete basic header, and Set then fills in further fields.
 */
#include "Lissek/Common/NetworkMessageHeader.h"

#include <algorithm>
#include <cstring>

#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace QS {

namespace NetworkFraming {

std::array<uint8_t, kDatagramOfferLength> MakeDatagramOffer(uint16_t port)
{
    std::array<uint8_t, kDatagramOfferLength> offer{};
    std::copy(kDatagramOfferPrefix.begin(), kDatagramOfferPrefix.end(), offer.begin());
    StoreLE(offer.data() + kDatagramOfferPrefix.size(), port, sizeof port);
    return offer;
}

// Leaves port unchanged unless the whole offer is accepted.
bool ReadDatagramOffer(std::span<const uint8_t> bytes, uint16_t& port)
{
    // A short offer would leave part of the port unread, and port 0 names no socket:
    // both are refused rather than connecting the datagram socket to nowhere.
    if (bytes.size() != kDatagramOfferLength)
        return false;
    if (!std::equal(kDatagramOfferPrefix.begin(), kDatagramOfferPrefix.end(), bytes.begin()))
        return false;
    const auto value = static_cast<uint16_t>(LoadLE(bytes.data() + kDatagramOfferPrefix.size(), sizeof(uint16_t)));
    if (value == 0)
        return false;
    port = value;
    return true;
}

} // namespace NetworkFraming

uint32_t NetworkMessageHeader::Get(Field field) const
{
    return LoadLE32(bytes + field);
}

void NetworkMessageHeader::Set(Field field, uint32_t value)
{
    StoreLE32(bytes + field, value);
}

bool NetworkMessageHeader::HasMagic() const
{
    return std::memcmp(bytes, NetworkFraming::kMagic.data(), NetworkFraming::kMagic.size()) == 0;
}

void NetworkMessageHeader::Reset(uint32_t channel, uint32_t payloadLength)
{
    // Clears first, so fields not set below, such as the sequence number, read as 0.
    std::memset(bytes, 0, sizeof(bytes));
    std::memcpy(bytes, NetworkFraming::kMagic.data(), NetworkFraming::kMagic.size());
    // The unqualified names are Field byte offsets, the qualified ones the values stored there:
    // this puts 2 at byte 24.
    Set(kVersion, NetworkFraming::kVersion);
    Set(kHeaderLength, NetworkFraming::kHeaderLength);
    // A 10-byte payload gives 62. The sum is 32-bit, so payloadLength must leave room for the
    // header.
    Set(kTotalLength, NetworkFraming::kHeaderLength + payloadLength);
    Set(kChannel, channel);
}

} // namespace QS
