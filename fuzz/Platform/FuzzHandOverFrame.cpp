// A hand-over frame as any process of the session may send it to the running
// instance. Whatever decodes must encode back to the very same bytes, carry no NUL in
// its text, and be refused when it comes from another user.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "Platform/SingleInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> frame(data, size);
    std::string text;
    const Platform::HandOverFrameStatus status = Platform::DecodeHandOverFrame(frame, text);

    Platform::PeerCredentials peer;
    peer.userId = 1000;
    std::string accepted;
    if (Platform::AcceptHandOverFrame(peer, 1000, frame, accepted) != status || accepted != text)
        std::abort(); // the same user is served exactly as the decoder says
    if (Platform::AcceptHandOverFrame(peer, 1001, frame, accepted) != Platform::HandOverFrameStatus::ForeignUser ||
        !accepted.empty())
        std::abort();

    if (status != Platform::HandOverFrameStatus::Ok) {
        if (!text.empty())
            std::abort();
        return 0;
    }
    if (text.find('\0') != std::string::npos || text.size() + 1 > Platform::kHandOverMaxCount)
        std::abort();
    const std::vector<uint8_t> encoded = Platform::EncodeHandOverFrame(text);
    if (encoded.size() != size || !std::equal(encoded.begin(), encoded.end(), data))
        std::abort();
    return 0;
}
