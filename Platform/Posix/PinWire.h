#pragma once
// The messages on a pin's socket between StreamPin and the driver host. The pin's
// samples never cross it: they lie in memory the client maps and hands over once,
// and a frame is named by its place in that memory. All words are little-endian.
//
// Client to host:
//   a device-control request, exactly as on a device interface (kind Control);
//   Map:    kind 10, the memory's size (u64) — with the memory's descriptor;
//   Submit: kind 11, frame id, offset, extent, data used, presentation time (i64),
//           option flags.
// Host to client, each message starting with its kind:
//   Reply:      kind 1, then the device-interface reply;
//   Completion: kind 2, frame id, status, data used, option flags, presentation time
//               (i64), duration (i64).
// Every submitted frame comes back as exactly one completion.
#include <cstdint>
#include <span>
#include <vector>

namespace Platform {

class StreamPin;

// Gives a pin the socket of the pin the host opened (the device-I/O side calls it).
struct StreamPinAccess {
    static void Adopt(StreamPin& pin, int socket);
};

} // namespace Platform

namespace Platform::Posix {

inline constexpr uint32_t kPinMap = 10;
inline constexpr uint32_t kPinSubmit = 11;
inline constexpr uint32_t kPinReply = 1;
inline constexpr uint32_t kPinCompletion = 2;

inline constexpr size_t kPinMapSize = 12;
inline constexpr size_t kPinSubmitSize = 36;
inline constexpr size_t kPinCompletionSize = 36;
// The largest memory a pin takes.
inline constexpr uint64_t kPinMaxMemory = 64ull << 20;

struct WireFrame {
    uint32_t id = 0;
    uint32_t offset = 0;
    uint32_t extent = 0;
    uint32_t dataUsed = 0;
    int64_t presentationTime = 0;
    uint32_t optionsFlags = 0;
};

struct WireCompletion {
    uint32_t id = 0;
    int32_t status = 0;
    uint32_t dataUsed = 0;
    uint32_t optionsFlags = 0;
    int64_t presentationTime = 0;
    int64_t duration = 0;
};

// The kind a message starts with; 0 for one too short to have one.
uint32_t MessageKind(std::span<const uint8_t> message);

std::vector<uint8_t> EncodeMap(uint64_t size);
bool DecodeMap(std::span<const uint8_t> message, uint64_t& size);
std::vector<uint8_t> EncodeSubmit(const WireFrame& frame);
bool DecodeSubmit(std::span<const uint8_t> message, WireFrame& frame);
std::vector<uint8_t> EncodeCompletion(const WireCompletion& completion);
bool DecodeCompletion(std::span<const uint8_t> message, WireCompletion& completion);
// A device-interface reply behind the reply kind.
std::vector<uint8_t> EncodePinReply(int32_t status, uint32_t information, std::span<const uint8_t> output);

} // namespace Platform::Posix
