#pragma once
// The messages on a device-interface socket between DeviceHandle and the driver
// host. All words are little-endian u32.
//
// Request:  kind, code, input length, output length, handle count, the handle values
//           (each one matched by a descriptor passed with the message, in order), then
//           the input bytes and the output bytes.
// Reply:    status, information, output length, then the output bytes.
//
// The first request on a connection opens the interface (kind Open, no buffers);
// every later one is a device-control request, or (kind CreatePin, the connect block as
// input) opens a pin of the filter, whose socket comes back with the reply.
#include <cstdint>
#include <span>
#include <vector>

namespace Platform::Posix {

enum class WireKind : uint32_t { Open = 1, Control = 2, CreatePin = 3 };

inline constexpr size_t kWireRequestHeader = 20;
inline constexpr size_t kWireReplyHeader = 12;

struct WireRequest {
    WireKind kind = WireKind::Control;
    uint32_t code = 0;
    std::vector<uint32_t> handles;
    std::span<const uint8_t> input;
    std::span<const uint8_t> output;
};

struct WireReply {
    int32_t status = 0;
    uint32_t information = 0;
    std::span<const uint8_t> output;
};

std::vector<uint8_t> EncodeRequest(WireKind kind, uint32_t code, std::span<const uint32_t> handles,
                                   std::span<const uint8_t> input, std::span<const uint8_t> output);
// False for anything but a whole request within the limits (buffers of at most
// `maxBuffer` bytes, at most `maxHandles` handles) whose handle count is
// `descriptorCount`. The spans point into `message`.
bool DecodeRequest(std::span<const uint8_t> message, size_t descriptorCount, size_t maxBuffer, size_t maxHandles,
                   WireRequest& request);

std::vector<uint8_t> EncodeReply(int32_t status, uint32_t information, std::span<const uint8_t> output);
// False unless the reply is whole and its output is at most `maxOutput` bytes.
bool DecodeReply(std::span<const uint8_t> message, size_t maxOutput, WireReply& reply);

} // namespace Platform::Posix
