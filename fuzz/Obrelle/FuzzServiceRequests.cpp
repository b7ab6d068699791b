// A request decodes only from exactly its own size and encodes back to the same bytes;
// a seat record gives a session only from an "ACTIVE=" line of digits that fits, and a
// session id is a number only when it is nothing but such digits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Posix/ServiceWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::ServiceWireRequest request;
    const bool decoded = Platform::DecodeServiceRequest(std::span<const uint8_t>(data, size), request);
    if (decoded != (size == Platform::kServiceRequestSize))
        std::abort();
    if (decoded) {
        const auto bytes = Platform::EncodeServiceRequest(request);
        if (!std::equal(bytes.begin(), bytes.end(), data))
            std::abort();
    }

    const std::string_view record(reinterpret_cast<const char*>(data), size);
    uint32_t sessionId = 0;
    if (Platform::ParseActiveSession(record, sessionId)) {
        const std::string line = "ACTIVE=" + std::to_string(sessionId);
        if (record.find(line) == std::string_view::npos && record.find("ACTIVE=0") == std::string_view::npos)
            std::abort();
    }

    uint32_t number = 0;
    if (Platform::ParseSessionNumber(record, number)) {
        const std::string_view digits = record.substr(std::min(record.find_first_not_of('0'), record.size() - 1));
        if (digits != std::to_string(number))
            std::abort();
    }
    return 0;
}
