#pragma once
// Takes whole protocol messages off a pipe. A message may arrive in several pieces,
// and one read may bring the start of the next message along; those bytes are kept
// for the next call, never dropped. The header is judged as soon as it has arrived,
// so a peer that declares an impossible length is refused before more is read.
//
//   PipeMessageReader reader;
//   while (reader.ReadMessage(pipe) == PipeMessageReader::Status::Message)
//       Handle(reader.GetHeader(), reader.GetMessage());
//
// Threading: one reading thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Lissek/Common/PipeProtocol.h"
#include "Platform/NamedPipe.h"

namespace QS {

class PipeMessageReader {
public:
    enum class Status {
        Message, // GetHeader and GetMessage hold it until the next call
        Closed,  // the pipe ended (in the middle of a message or between two)
        Invalid, // a malformed header: the peer is not speaking the protocol
        Failed,  // the read failed
        TimedOut, // no whole message within the time allowed; the reader is then out
                  // of step with the pipe, which is only fit to be dropped
    };

    static constexpr uint32_t kNoTimeout = UINT32_MAX;

    // Waits at most timeoutMs for the whole message.
    Status ReadMessage(Platform::PipeConnection& pipe, uint32_t timeoutMs = kNoTimeout);

    const PipeMessageHeader& GetHeader() const { return mHeader; }
    std::span<const uint8_t> GetMessage() const { return std::span(mBuffer).subspan(mStart, mHeader.totalLength); }

private:
    std::vector<uint8_t> mBuffer;
    size_t mStart = 0;    // where the unread bytes begin
    size_t mEnd = 0;      // where they end
    size_t mConsumed = 0; // the length of the message handed out last
    PipeMessageHeader mHeader;
};

} // namespace QS
