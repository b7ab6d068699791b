#pragma once
// Takes whole protocol messages off a pipe. A message may arrive in several pieces,
// and one read may bring further messages along; those are kept for the next call.
// The header is judged as soon as it has arrived, so a peer that declares an
// impossible length is refused before more is read.
//
// A message-mode pipe keeps the bounds of every write, and a message never reaches
// past the pipe message it lies in into the next one: pipe messages are joined only
// to complete a long message that began at the start of the first of them (a sender
// writes at most kPipeChunkSize bytes at a time), so a pipe message too short for a
// header, or one that ends inside a message that began after its start, is a
// malformed header. A byte-mode pipe has no bounds to keep.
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
    // Message mode: the last read left part of its pipe message unread.
    bool mInsidePipeMessage = false;
    // Message mode: the held bytes begin where a pipe message began.
    bool mHeldStartsPipeMessage = false;
};

} // namespace QS
