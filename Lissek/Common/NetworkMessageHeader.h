#pragma once
// The 52-byte header in front of every message a network connection exchanges, on
// the stream and in datagrams alike, with the framing's fixed numbers and the two
// greetings that open a connection. Every field is a little-endian 32-bit value.
//
//   QS::NetworkMessageHeader header;
//   header.Reset(2, 10);                       // channel 2, a 10-byte payload
//   header.Set(QS::NetworkMessageHeader::kSequenceNumber, 7);
//
// Threading: a plain value.
#include <array>
#include <cstdint>
#include <span>

namespace QS {

namespace NetworkFraming {

inline constexpr uint32_t kHeaderLength = 52;
inline constexpr uint32_t kVersion = 2;
// One datagram, and one receive buffer: a header and this much payload.
inline constexpr uint32_t kMaxDatagramPayload = 8140;
inline constexpr uint32_t kMaxDatagramSize = kHeaderLength + kMaxDatagramPayload;
// A header longer than this cannot be held by a receive buffer: it fails the checks.
inline constexpr uint32_t kMaxHeaderLength = 8192;
// The most payload one message, or one reassembly, may announce. A device's messages
// are pipe messages of at most 1 MiB; a peer announcing more ends the reading.
inline constexpr uint32_t kMaxMessagePayload = 4u << 20;

inline constexpr uint32_t kChannelCount = 7;
inline constexpr uint32_t kAcknowledgementChannel = 5;
inline constexpr uint32_t kResendRequestChannel = 6;
// The payload of an acknowledgement or a resend request: channel, sequence number.
inline constexpr uint32_t kControlPayloadLength = 8;

inline constexpr std::array<uint8_t, 16> kMagic = {0x13, 0xE1, 0x5C, 0x78, 0x28, 0x1E, 0xB6, 0x42,
                                                   0xB3, 0x3D, 0x69, 0x0F, 0x16, 0xE3, 0x5C, 0x7E};
// Sent once after the stream connects; also the datagram hello that the peer echoes.
inline constexpr std::array<uint8_t, 16> kStreamHello = {0x22, 0x84, 0xDA, 0x7F, 0xD9, 0x52, 0x48, 0xAF,
                                                         0x84, 0xD7, 0x6D, 0x5C, 0x5E, 0x4C, 0x4E, 0x33};
// The datagram offer: these 16 bytes and a little-endian 16-bit UDP port.
inline constexpr std::array<uint8_t, 16> kDatagramOfferPrefix = {0x22, 0x84, 0xDA, 0x7F, 0xD9, 0x52, 0x48, 0xAF,
                                                                 0x84, 0xD7, 0x6D, 0x5C, 0x5E, 0x4C, 0x4E, 0x34};
inline constexpr uint32_t kDatagramOfferLength = 18;

// The offer carrying `port`.
std::array<uint8_t, kDatagramOfferLength> MakeDatagramOffer(uint16_t port);
// The port of a whole offer; false for any other bytes, a short offer or port 0.
bool ReadDatagramOffer(std::span<const uint8_t> bytes, uint16_t& port);

} // namespace NetworkFraming

struct NetworkMessageHeader {
    enum Field : uint32_t {
        kTotalLength = 16,
        kHeaderLength = 20,
        kVersion = 24,
        kFlags = 28,
        kChannel = 32,
        kSequenceNumber = 36,
        kHistoryCount = 40,
        kFragmentCount = 44,
        kFragmentIndex = 48,
    };

    uint32_t Get(Field field) const;
    void Set(Field field, uint32_t value);
    bool HasMagic() const;
    // 52 zero bytes, then the magic, version 2, header length 52, the channel and a
    // total of 52 + payloadLength.
    void Reset(uint32_t channel, uint32_t payloadLength);

    uint8_t bytes[NetworkFraming::kHeaderLength];
};
static_assert(sizeof(NetworkMessageHeader) == NetworkFraming::kHeaderLength);

} // namespace QS
