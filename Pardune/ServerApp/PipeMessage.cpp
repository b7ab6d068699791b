#include "Pardune/ServerApp/PipeMessage.h"

#include <algorithm>
#include <new>
#include <utility>

#include "Lissek/Common/PipeProtocol.h"

namespace QS {
namespace {

// What a block of `bytes` takes from the heap: its bookkeeping word in front, rounded
// up to the two words every block is aligned to, and never less than the smallest
// block. Allocators differ by a few bytes; this is the common one's measure.
constexpr size_t HeapBlockBytes(size_t bytes)
{
    constexpr size_t kWord = sizeof(void*);
    const size_t block = (bytes + kWord + 2 * kWord - 1) & ~(2 * kWord - 1);
    return block < 4 * kWord ? 4 * kWord : block;
}

// A vector grown while it was written may hold up to twice its size; a queued message
// keeps only its own bytes.
std::vector<uint8_t> ExactlySized(std::vector<uint8_t> bytes)
{
    if (bytes.capacity() != bytes.size())
        bytes.shrink_to_fit();
    return bytes;
}

} // namespace

LPipeMessage::LPipeMessage(std::vector<uint8_t> bytes) : mBytes(ExactlySized(std::move(bytes))) {}

size_t LPipeMessage::GetHeapBytes() const
{
    return HeapBlockBytes(sizeof(*this)) + (mBytes.capacity() != 0 ? HeapBlockBytes(mBytes.capacity()) : 0);
}

SharedPipeMessage MakeValuesMessage(const ParamValues& values)
{
    try {
        std::vector<uint8_t> bytes;
        // The exact size up front: the message is written into one block of its own size,
        // with nothing grown or copied on the way. A value past the largest message goes
        // as an empty one, which needs no more.
        bytes.reserve(std::min<size_t>(kPipeHeaderSize + values.GetSerializedSize(), kMaxPipeMessageSize));
        BuildValuesMessage(values, bytes);
        return SharedPipeMessage(new LPipeMessage(std::move(bytes)));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace QS
