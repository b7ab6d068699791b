#pragma once
// The bytes a service's control socket takes and answers, the seat record the session
// manager keeps and the session ids it hands out: all come from outside the service,
// so all are read here with every length and field checked.
//
// A request is 12 bytes: control, event type and session id, each a little-endian
// uint32. The answer is one little-endian uint32: 0 when the handler ran, else the
// reason it did not.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace Platform {

inline constexpr size_t kServiceRequestSize = 12;
inline constexpr size_t kServiceReplySize = 4;

namespace ServiceReply {
inline constexpr uint32_t Done = 0;
inline constexpr uint32_t AccessDenied = 5;
inline constexpr uint32_t BadRequest = 87;
inline constexpr uint32_t NotAccepted = 1052;
} // namespace ServiceReply

struct ServiceWireRequest {
    uint32_t control = 0;
    uint32_t eventType = 0;
    uint32_t sessionId = 0;
};

std::array<uint8_t, kServiceRequestSize> EncodeServiceRequest(const ServiceWireRequest& request);
// False for anything but exactly one request.
bool DecodeServiceRequest(std::span<const uint8_t> bytes, ServiceWireRequest& request);

// A session id as a number: decimal digits only, fitting 32 bits ("c1" has none).
bool ParseSessionNumber(std::string_view id, uint32_t& number);

// The active session of a seat record ("KEY=value" lines; the session is ACTIVE=).
// False when no session is active or its id is not a number that fits 32 bits.
bool ParseActiveSession(std::string_view seatRecord, uint32_t& sessionId);

} // namespace Platform
