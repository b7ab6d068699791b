// Arbitrary messages on a pin's socket, as the driver host decodes them: a frame to
// queue, memory to map, a device-control request. No pin is open behind the session,
// so every message is answered from the decoding alone.
//
// Oracle: whatever decodes as a frame, a mapping or a completion encodes back to the
// same bytes; a control message or a mapping gets exactly one reply of the reply kind,
// a frame none (its completion says what became of it).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "DriverHost/PinSession.h"
#include "Platform/Posix/PinWire.h"

using namespace Platform::Posix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> message(data, size);
    WireFrame frame;
    if (DecodeSubmit(message, frame)) {
        std::vector<uint8_t> again = EncodeSubmit(frame);
        // The word behind the option flags is reserved: written as 0.
        std::vector<uint8_t> expected(message.begin(), message.end());
        std::fill(expected.end() - 4, expected.end(), 0);
        if (again != expected)
            std::abort();
    }
    uint64_t mapSize = 0;
    if (DecodeMap(message, mapSize) && EncodeMap(mapSize) != std::vector<uint8_t>(message.begin(), message.end()))
        std::abort();
    WireCompletion completion;
    if (DecodeCompletion(message, completion) &&
        EncodeCompletion(completion) != std::vector<uint8_t>(message.begin(), message.end()))
        std::abort();

    DriverHost::PinSession session;
    const std::vector<uint8_t> reply = session.Serve(message, {});
    const bool submit = MessageKind(message) == kPinSubmit;
    if (submit != reply.empty())
        std::abort();
    if (!reply.empty() && MessageKind(reply) != kPinReply)
        std::abort();
    // A frame that decoded is answered by a completion, at once since nothing is open.
    const std::vector<std::vector<uint8_t>> completions = session.TakeCompletions();
    if (completions.size() != (submit && DecodeSubmit(message, frame) ? 1u : 0u))
        std::abort();
    for (const std::vector<uint8_t>& each : completions)
        if (!DecodeCompletion(each, completion) || completion.id != frame.id || completion.status >= 0)
            std::abort();
    return 0;
}
