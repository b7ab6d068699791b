#include "Lissek/Common/PipeMessageReader.h"

#include <algorithm>
#include <cstring>

#include "Platform/Time.h"

namespace QS {

PipeMessageReader::Status PipeMessageReader::ReadMessage(Platform::PipeConnection& pipe, uint32_t timeoutMs)
{
    const bool messageMode = pipe.GetMode() == Platform::PipeMode::Message;
    const uint64_t started = timeoutMs == kNoTimeout ? 0 : Platform::MonotonicMilliseconds();
    if (mConsumed > 0) {
        mStart += std::exchange(mConsumed, 0);
        // What followed that message in its pipe message begins inside that one.
        mHeldStartsPipeMessage = false;
    }
    for (;;) {
        const std::span<const uint8_t> held = std::span(mBuffer).subspan(mStart, mEnd - mStart);
        switch (CheckPipeHeader(held, mHeader)) {
        case PipeHeaderCheck::Complete: mConsumed = mHeader.totalLength; return Status::Message;
        case PipeHeaderCheck::Invalid: return Status::Invalid;
        case PipeHeaderCheck::Incomplete: break;
        }
        // A pipe message has ended inside this message: only a long message's first
        // piece, whole header and all, waits for the next one.
        if (messageMode && !mInsidePipeMessage && !held.empty() &&
            (held.size() < kPipeHeaderSize || !mHeldStartsPipeMessage))
            return Status::Invalid;
        if (held.empty())
            mHeldStartsPipeMessage = !mInsidePipeMessage;
        // Keep what is held at the front, with room for the whole message when its
        // length is known and for at least one more piece.
        if (mStart > 0) {
            std::memmove(mBuffer.data(), mBuffer.data() + mStart, held.size());
            mEnd = held.size();
            mStart = 0;
        }
        const size_t wanted = std::max<size_t>(mHeader.totalLength, mEnd + kPipeChunkSize);
        if (mBuffer.size() < wanted)
            mBuffer.resize(wanted);
        uint32_t wait = kNoTimeout;
        if (timeoutMs != kNoTimeout) {
            const uint64_t spent = Platform::MonotonicMilliseconds() - started;
            if (spent >= timeoutMs)
                return Status::TimedOut;
            wait = static_cast<uint32_t>(timeoutMs - spent);
        }
        size_t got = 0;
        switch (pipe.Read(std::span(mBuffer).subspan(mEnd), got, wait)) {
        case Platform::PipeStatus::Ok: mInsidePipeMessage = false; break;
        case Platform::PipeStatus::MoreData: mInsidePipeMessage = true; break;
        case Platform::PipeStatus::Closed: return Status::Closed;
        case Platform::PipeStatus::TimedOut: return Status::TimedOut;
        default: return Status::Failed;
        }
        mEnd += got;
    }
}

} // namespace QS
