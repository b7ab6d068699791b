/*
 * Checks the byte buffers: how capacity follows size by granule and slack, how fills validate
 * their range, what survives a failed allocation, and how the reference-counted buffers are built
 * and copied. Most tests walk a table of cases and compare the bytes as a string made by Content.
 * Failed allocations come from an allocator with one shared flag, which RefusalGuard raises for
 * the length of a scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QSFramework/Utilities/Storage/Buffer.h"

namespace QS {
namespace BufferTests {

// The heap, unless told to refuse.
class RefusingAllocator final : public IAllocator {
public:
    void* Alloc(uint32_t bytes) override { return mRefuse ? nullptr : GetSystemAllocator().Alloc(bytes); }
    void* AllocZeroed(uint32_t count, uint32_t size) override
    {
        return mRefuse ? nullptr : GetSystemAllocator().AllocZeroed(count, size);
    }
    // Null means failure and, as with the C function, the old block stays valid and still belongs
    // to the caller.
    void* Realloc(void* block, uint32_t bytes) override
    {
        return mRefuse ? nullptr : GetSystemAllocator().Realloc(block, bytes);
    }
    // Works during a refusal too, so buffers can still release what they hold.
    void Free(void* block) override { GetSystemAllocator().Free(block); }

    bool mRefuse = false;
};

// The buffer templates take their allocator as a function argument, so the refusing one needs a
// function of the same signature and a single static instance behind it.
IAllocator& GetRefusingAllocator()
{
    static RefusingAllocator allocator;
    return allocator;
}

RefusingAllocator& Refusing()
{
    // The cast holds because that function returns nothing but a RefusingAllocator.
    return static_cast<RefusingAllocator&>(GetRefusingAllocator());
}

// The destructor lowers the flag even when a test leaves early. It does not restore an earlier
// state, so an inner guard would end the refusal of an outer one.
class RefusalGuard {
public:
    RefusalGuard() { Refusing().mRefuse = true; }
    ~RefusalGuard() { Refusing().mRefuse = false; }
};

// Fixes the other arguments so that the tests vary only granule and slack.
template <uint32_t G, uint32_t S>
using Bytes = BufferT<G, S, 8, char*, GetSystemAllocator>;

std::string Content(const IBuffer& buffer)
{
    // An empty buffer may have no block at all, so its data pointer is not used.
    return buffer.GetSize() == 0 ? std::string() : std::string(static_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

void WritePattern(IBuffer& buffer)
{
    auto* data = static_cast<char*>(buffer.GetData());
    for (uint32_t i = 0; i < buffer.GetSize(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
}

// Resizes a fresh buffer through `sizes`, checking after each step that the bytes
// survived, and answers the capacities reached.
template <uint32_t G, uint32_t S>
std::vector<uint32_t> CapacitiesAfterResizes(const std::vector<uint32_t>& sizes)
{
    Bytes<G, S> buffer;
    std::vector<uint32_t> capacities;
    for (uint32_t size : sizes) {
        std::string before = Content(buffer);
        EXPECT_EQ(buffer.Resize(size), size);
        // Growing must keep all old bytes, shrinking only those that still fit.
        size_t kept = std::min<size_t>(before.size(), size);
        EXPECT_EQ(Content(buffer).substr(0, kept), before.substr(0, kept));
        // Bytes gained by growing have no known content, so the whole buffer is rewritten before
        // the next step compares it.
        WritePattern(buffer);
        capacities.push_back(buffer.GetCapacity());
    }
    return capacities;
}

TEST(Buffer, ResizeGrowsByGranulesAndGivesBackBeyondTheSlack)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> (*run)(const std::vector<uint32_t>&);
        std::vector<uint32_t> sizes;
        std::vector<uint32_t> capacities;
    };
    // Growth rounds up to the granule: with 16, a size of 20 takes 32 and 33 takes 48. Shrinking
    // keeps the block while little is spare: with (64,64), going from 192 to 128 leaves 64 spare
    // and keeps it, going on to 64 would leave 128 and gives the excess back.
    const Case cases[] = {
        {"(4,0) keeps 3 spare bytes", &CapacitiesAfterResizes<4, 0>, {4, 1}, {4, 4}},
        {"(4,0) gives back a whole granule", &CapacitiesAfterResizes<4, 0>, {8, 4}, {8, 4}},
        {"(1,0) follows every change", &CapacitiesAfterResizes<1, 0>, {10, 9, 11}, {10, 9, 11}},
        {"(1,128) keeps 100 spare", &CapacitiesAfterResizes<1, 128>, {300, 200}, {300, 300}},
        {"(1,128) gives back 200 spare", &CapacitiesAfterResizes<1, 128>, {300, 100}, {300, 100}},
        {"(16,6400) rounds and keeps", &CapacitiesAfterResizes<16, 6400>, {20, 33, 8}, {32, 48, 48}},
        {"(64,64) at the threshold", &CapacitiesAfterResizes<64, 64>, {192, 128, 64}, {192, 192, 64}},
        {"(1,0) to nothing frees", &CapacitiesAfterResizes<1, 0>, {10, 0}, {10, 0}},
        {"(1,128) to nothing keeps", &CapacitiesAfterResizes<1, 128>, {100, 0}, {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(c.sizes), c.capacities);
    }
}

TEST(Buffer, SetSizeKeepsTheBlockOnlyWhenTheRoundedSizeMatches)
{
    Bytes<16, 0> buffer;
    EXPECT_EQ(buffer.SetSize(20), 20u);
    EXPECT_EQ(buffer.GetCapacity(), 32u);
    WritePattern(buffer);
    void* block = buffer.GetData();

    // 30 rounds up to 32 just as 20 did, so the block and its bytes stay.
    EXPECT_EQ(buffer.SetSize(30), 30u);
    EXPECT_EQ(buffer.GetData(), block);
    EXPECT_EQ(Content(buffer).substr(0, 20), std::string("abcdefghijklmnopqrst"));

    // 40 rounds up to 48 and needs another block; the content is not compared, since only Resize
    // is held to keeping it here.
    EXPECT_EQ(buffer.SetSize(40), 40u);
    EXPECT_EQ(buffer.GetCapacity(), 48u);

    EXPECT_EQ(buffer.SetSize(0), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    EXPECT_EQ(buffer.GetSize(), 0u);
}

TEST(Buffer, FillChecksItsRange)
{
    struct Case {
        const char* name;
        bool wide;
        uint32_t offset;
        // Signed, because a negative count means up to the end. In the 16-bit fills it counts
        // units of two bytes, while the offset stays in bytes.
        int32_t count;
        Result result;
        std::string content; // of a 10-byte buffer of '.'
    };
    // The wrapping rows defeat a check on a plain sum: 0xFFFFFFFF + 2 is 1 in 32 bits. With 16-bit
    // units, offset 1 leaves 9 bytes, so four units fit and the last byte stays. A refused fill
    // writes nothing.
    const Case cases[] = {
        {"all, negative count", false, 0, -1, QS_S_OK, "xxxxxxxxxx"},
        {"tail", false, 4, 6, QS_S_OK, "....xxxxxx"},
        {"one past the end", false, 4, 7, QS_E_INVALIDARG, ".........."},
        {"empty at the end", false, 10, 0, QS_S_OK, ".........."},
        {"to the end from the end", false, 10, -1, QS_S_OK, ".........."},
        {"to the end from beyond", false, 11, -1, QS_E_INVALIDARG, ".........."},
        {"offset that wraps", false, 0xFFFFFFFF, 2, QS_E_INVALIDARG, ".........."},
        {"count that wraps", false, 2, 0x7FFFFFFF, QS_E_INVALIDARG, ".........."},
        {"16-bit, odd count", true, 1, 3, QS_S_OK, ".yzyzyz..."},
        {"16-bit, to the end leaves the odd byte", true, 1, -1, QS_S_OK, ".yzyzyzyz."},
        {"16-bit, exactly the buffer", true, 0, 5, QS_S_OK, "yzyzyzyzyz"},
        {"16-bit, one unit too many", true, 0, 6, QS_E_INVALIDARG, ".........."},
        {"16-bit, from beyond", true, 11, -1, QS_E_INVALIDARG, ".........."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes<1, 0> buffer;
        buffer.SetSize(10);
        // The dots make untouched bytes visible in the comparison.
        std::memset(buffer.GetData(), '.', 10);
        // 'y' then 'z' in memory: the 16-bit value is little-endian.
        Result result = c.wide ? buffer.Fill16(static_cast<uint16_t>('y' | ('z' << 8)), c.offset, c.count)
                               : buffer.Fill('x', c.offset, c.count);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Content(buffer), c.content);
    }
}

TEST(Buffer, RefusedOrOversizedRequestsLeaveTheBufferWhole)
{
    using Refusable = BufferT<16, 0, 8, char*, GetRefusingAllocator>;
    Refusable buffer;
    buffer.SetSize(20);
    WritePattern(buffer);
    void* block = buffer.GetData();

    // Rounding 0xFFFFFFFF up to 16 passes 32 bits.
    EXPECT_EQ(buffer.SetSize(0xFFFFFFFF), 20u);
    // This size is not a multiple of 16 either and rounds up past 32 bits. Failure is told by the
    // answer, which is the unchanged size of 20.
    EXPECT_EQ(buffer.Resize(0xFFFFFFF8), 20u);
    {
        // Raised only after the buffer has its block, so the requests below fail on a buffer with
        // content.
        RefusalGuard refuse;
        EXPECT_EQ(buffer.SetSize(100), 20u);
        EXPECT_EQ(buffer.Resize(100), 20u);
        EXPECT_EQ(buffer.GetData(), block);
        EXPECT_EQ(buffer.GetCapacity(), 32u);
        EXPECT_EQ(Content(buffer), "abcdefghijklmnopqrst");
        // A refused shrink keeps the larger block.
        EXPECT_EQ(buffer.Resize(4), 4u);
        // The size still drops to 4, because the smaller size fits the block already held.
        EXPECT_EQ(buffer.GetCapacity(), 32u);
        EXPECT_EQ(Content(buffer), "abcd");
    }
    // The product is 2^32, which would be 0 in 32 bits; the request must fail and not yield a tiny
    // block.
    EXPECT_EQ(GetSystemAllocator().AllocZeroed(0x10000, 0x10000), nullptr);
}

TEST(LBuffer, ConstructionSettlesAtTheSizeByTheResizeRule)
{
    struct Case {
        const char* name;
        // Wraps both Create functions in one signature, so that buffers of different slack share
        // the table.
        ConstRCPtr<LIBuffer> (*make)(uint32_t, uint32_t, bool);
        uint32_t size;
        uint32_t capacity;
        uint32_t expectedCapacity;
    };
    auto strings = [](uint32_t size, uint32_t capacity, bool zero) -> ConstRCPtr<LIBuffer> {
        return LCharBufferT::Create(size, capacity, zero);
    };
    auto blocks = [](uint32_t size, uint32_t capacity, bool zero) -> ConstRCPtr<LIBuffer> {
        return LByteBlockT::Create(size, capacity, zero);
    };
    // With a slack of 128, 90 spare bytes are kept and 190 are given back. Without slack the
    // capacity ends at the size, and a capacity below the size is raised to it.
    const Case cases[] = {
        {"(1,128) keeps capacity within the slack", strings, 10, 100, 100},
        {"(1,128) gives back capacity beyond the slack", strings, 10, 200, 10},
        {"(1,0) ends at the size", blocks, 10, 100, 10},
        {"capacity below the size", blocks, 10, 4, 10},
        {"empty", strings, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConstRCPtr<LIBuffer> buffer = c.make(c.size, c.capacity, true);
        EXPECT_EQ(buffer->GetSize(), c.size);
        EXPECT_EQ(buffer->GetCapacity(), c.expectedCapacity);
        EXPECT_EQ(Content(*buffer), std::string(c.size, '\0'));
        EXPECT_TRUE(buffer->IsShareable());
    }
}

TEST(LBuffer, CreateCopyRangeCopiesWhatBothHold)
{
    struct Case {
        const char* name;
        uint32_t bytes;
        uint32_t offset;
        std::string content;
    };
    // The copy has the requested size, whatever the source holds. Four bytes from offset 4 of six
    // give "ef" and two zeros, and an offset past the end gives zeros alone.
    const Case cases[] = {
        {"inside", 4, 2, "cdef"},
        {"past the source's end", 4, 4, std::string("ef\0\0", 4)},
        {"shorter than the source", 2, 1, "bc"},
        {"offset at the end", 3, 6, std::string(3, '\0')},
        {"offset far beyond", 3, 0xFFFFFFFF, std::string(3, '\0')},
        {"nothing", 0, 0, ""},
    };
    // Created without zeroing, so the bytes are written before they are read.
    RCPtr<LByteBlockT> source = LByteBlockT::Create(6, 6, false);
    std::memcpy(source->GetData(), "abcdef", 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConstRCPtr<LIBuffer> copy = source->CreateCopyRange(c.bytes, c.offset);
        EXPECT_EQ(Content(*copy), c.content);
    }
}

TEST(LBuffer, CopyOnWriteMakesAPrivateCopy)
{
    ConstRCPtr<LIBuffer> buffer = NewByteBuffer(5, false);
    std::memcpy(buffer->GetData(), "hello", 5);
    // The flag is set through a cast because the pointer gives only const access. It must come
    // before the second pointer attaches, or both would share one buffer.
    const_cast<LIBuffer*>(buffer.Get())->SetUnshareable(true);

    ConstRCPtr<LIBuffer> second = buffer; // attaching an unshareable buffer copies it
    ASSERT_NE(second.Get(), buffer.Get());
    EXPECT_EQ(Content(*second), "hello");
    // Each pointer owns its own buffer, so neither count reaches 2.
    EXPECT_EQ(buffer->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST(LBuffer, NewByteBufferZeroesOnlyWhenAsked)
{
    ConstRCPtr<LIBuffer> buffer = NewByteBuffer(5, true);
    EXPECT_EQ(Content(*buffer), std::string(5, '\0'));
    EXPECT_EQ(buffer->GetCapacity(), 5u);
    // A size of zero allocates nothing, so there is no data pointer.
    EXPECT_EQ(NewByteBuffer(0, true)->GetData(), nullptr);
}

TEST(LBuffer, AnUnobtainableSizeRaisesInsteadOfClaimingBytes)
{
    using Refusable = LBufferT<1, 0, 8, char*, GetRefusingAllocator>;
    RefusalGuard refuse;
    // Create has no earlier size to fall back on as Resize does, so a refused allocation is
    // reported by an exception.
    EXPECT_THROW(Refusable::Create(10, 10, true), std::bad_alloc);
}

} // namespace BufferTests
} // namespace QS
