/*
 * Turns control requests into bytes and back, and reads the active session out of a seat record.
 * Numbers are put together byte by byte, so the layout does not depend on the machine's byte
 * order.
 */
#include "ServiceWire.h"

namespace Platform {

namespace {

void PutLe32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

} // namespace

std::array<uint8_t, kServiceRequestSize> EncodeServiceRequest(const ServiceWireRequest& request)
{
    std::array<uint8_t, kServiceRequestSize> bytes{};
    PutLe32(bytes.data(), request.control);
    PutLe32(bytes.data() + 4, request.eventType);
    PutLe32(bytes.data() + 8, request.sessionId);
    return bytes;
}

// The size is checked first, so the fixed offsets stay in bounds and a refused message leaves the
// request untouched.
bool DecodeServiceRequest(std::span<const uint8_t> bytes, ServiceWireRequest& request)
{
    if (bytes.size() != kServiceRequestSize)
        return false;
    request.control = GetLe32(bytes.data());
    request.eventType = GetLe32(bytes.data() + 4);
    request.sessionId = GetLe32(bytes.data() + 8);
    return true;
}

bool ParseSessionNumber(std::string_view id, uint32_t& number)
{
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; 4294967296 is then
    // refused by the range check.
    if (id.empty() || id.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : id) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX)
        return false;
    number = static_cast<uint32_t>(value);
    return true;
}

bool ParseActiveSession(std::string_view record, uint32_t& sessionId)
{
    constexpr std::string_view kKey = "ACTIVE=";
    while (!record.empty()) {
        const size_t end = record.find('\n');
        // A last line without a line break gives npos, and substr then takes the rest.
        const std::string_view line = record.substr(0, end);
        record = end == std::string_view::npos ? std::string_view{} : record.substr(end + 1);
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        // The first ACTIVE= line decides, even when its value is empty or no number.
        // ACTIVE_UID=1000 does not match, as the key includes the equals sign.
        return ParseSessionNumber(line.substr(kKey.size()), sessionId);
    }
    return false;
}

} // namespace Platform
