// The send buffer as its users see it, an ordinary buffer of payload bytes, and as the
// connection sees it, 52 header bytes in front of that payload.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Lissek/Common/NetworkConnectionSendBuffer.h"
#include "QSFramework/ObjectBase/Result.h"

namespace NetworkSendBufferTests {

using QS::LNetworkConnectionSendBuffer;
using QS::RCPtr;

// Exercises the send buffer through its sizes, fills, copies and conversions, checking each time
// that callers deal in payload bytes while the 52 bytes in front stay untouched. Most tests start
// from Numbered, whose header and payload are both non-zero, take snapshots with HeaderBytes and
// Payload, perform one operation and compare. The header length and block granule are plain
// numbers here, so the expectations do not move along with the implementation. Offsets and sizes
// near the 32-bit limit are included because adding the header to them wraps around.
constexpr uint32_t kHeader = 52;
// Storage grows in multiples of this, header included, so the smallest payload capacity is 4096 -
// 52 = 4044.
constexpr uint32_t kGranule = 4096;

// Reads through the IBuffer interface, so the same helper serves send buffers and the plain
// buffers copied from them.
std::vector<uint8_t> Payload(const QS::IBuffer& buffer)
{
    const auto* data = static_cast<const uint8_t*>(buffer.GetData());
    return {data, data + buffer.GetSize()};
}

std::vector<uint8_t> HeaderBytes(const LNetworkConnectionSendBuffer& buffer)
{
    return {buffer.GetStorage(), buffer.GetStorage() + kHeader};
}

// A buffer with a recognisable header and payload bytes 1, 2, 3, ...
RCPtr<LNetworkConnectionSendBuffer> Numbered(uint32_t size)
{
    RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr(new LNetworkConnectionSendBuffer(size));
    // Gives the header non-zero content, so an operation that clears or overwrites it is noticed.
    bufferRCPtr->GetHeader()->Reset(3, size);
    auto* data = static_cast<uint8_t*>(bufferRCPtr->GetData());
    for (uint32_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    return bufferRCPtr;
}

TEST(NetworkSendBuffer, ANewBufferIsZeroedPayloadBehindTheHeader)
{
    // 8140 is the exact fit: with the header it fills two granules, 8192 bytes, and must not take
    // a third.
    for (uint32_t size : {0u, 1u, 8140u, 10000u}) {
        SCOPED_TRACE(size);
        LNetworkConnectionSendBuffer buffer(size);
        EXPECT_EQ(buffer.GetSize(), size);
        EXPECT_EQ(buffer.GetData(), buffer.GetStorage() + kHeader);
        EXPECT_EQ(static_cast<void*>(buffer.GetHeader()), static_cast<void*>(buffer.GetStorage()));
        // Rounds payload plus header up to whole granules, then takes the header off again. For
        // 10000: 10052 rounds up to 12288, leaving 12236.
        const uint32_t capacity = (size + kHeader + kGranule - 1) / kGranule * kGranule - kHeader;
        EXPECT_EQ(buffer.GetCapacity(), capacity);
        EXPECT_TRUE(std::all_of(buffer.GetStorage(), buffer.GetStorage() + kHeader + size,
                                [](uint8_t byte) { return byte == 0; }));
    }
}

TEST(NetworkSendBuffer, SizesAnswerForThePayload)
{
    // Capacities after each step: SetSize takes a block fitting the new size, Resize
    // never gives memory back.
    struct Step {
        std::string_view name;
        bool keep; // Resize rather than SetSize
        uint32_t size;
        uint32_t answer;
        uint32_t capacity;
    };
    // The last two rows overflow at different points. UINT32_MAX - 51 plus the header is already
    // 2^32, while UINT32_MAX - 52 plus the header still fits and passes 32 bits only when rounded
    // up to a granule. Both answer 0 and leave an empty buffer of one granule. Setting the size to
    // nothing also keeps one granule, since the header still needs its place.
    const Step kSteps[] = {
        {"set within the first granule", false, 100, 100, kGranule - kHeader},
        {"set to the granule's end", false, kGranule - kHeader, kGranule - kHeader, kGranule - kHeader},
        {"set one past it", false, kGranule - kHeader + 1, kGranule - kHeader + 1, 2 * kGranule - kHeader},
        {"set back down", false, 10, 10, kGranule - kHeader},
        {"resize up", true, 10000, 10000, 3 * kGranule - kHeader},
        {"resize down keeps the block", true, 10, 10, 3 * kGranule - kHeader},
        {"resize to nothing", true, 0, 0, 3 * kGranule - kHeader},
        {"set to nothing", false, 0, 0, kGranule - kHeader},
        {"stored size past 32 bits", false, UINT32_MAX - kHeader + 1, 0, kGranule - kHeader},
        {"rounded size past 32 bits", true, UINT32_MAX - kHeader, 0, kGranule - kHeader},
    };
    // One buffer goes through all the steps, so each row starts from the block the previous one
    // left and the rows cannot be reordered freely.
    LNetworkConnectionSendBuffer buffer;
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.keep ? buffer.Resize(step.size) : buffer.SetSize(step.size), step.answer);
        EXPECT_EQ(buffer.GetSize(), step.answer);
        EXPECT_EQ(buffer.GetCapacity(), step.capacity);
        EXPECT_EQ(buffer.GetData(), buffer.GetStorage() + kHeader);
    }
}

TEST(NetworkSendBuffer, ResizeKeepsHeaderAndPayload)
{
    RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr = Numbered(200);
    // Snapshots are copies, because growing may replace the block and leave pointers into the old
    // one dangling.
    const std::vector<uint8_t> header = HeaderBytes(*bufferRCPtr);
    const std::vector<uint8_t> payload = Payload(*bufferRCPtr);

    // Across a new block, and back down.
    ASSERT_EQ(bufferRCPtr->Resize(9000), 9000u);
    // Resize does not rewrite the header: its totalLength is still 252, from the 200 given to
    // Reset, although the payload is now 9000 bytes.
    EXPECT_EQ(HeaderBytes(*bufferRCPtr), header);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), static_cast<uint8_t*>(bufferRCPtr->GetData())));
    ASSERT_EQ(bufferRCPtr->Resize(50), 50u);
    EXPECT_EQ(HeaderBytes(*bufferRCPtr), header);
    EXPECT_EQ(Payload(*bufferRCPtr), std::vector<uint8_t>(payload.begin(), payload.begin() + 50));
}

TEST(NetworkSendBuffer, FillsReachThePayloadOnly)
{
    struct Case {
        std::string_view name;
        bool wide;
        uint32_t offset;
        // Counted in units of the fill, so 16-bit units for Fill16, while the offset is in bytes
        // for both. -1 means as far as the payload goes.
        int32_t count;
        QS::Result result;
        std::vector<uint8_t> payload; // of the 6-byte payload 1..6; empty: unchanged
    };
    // An offset equal to the size is valid with a count of 0, but one past it is refused even with
    // -1. UINT32_MAX - 10 plus the header wraps to 41, which would land inside the header, so the
    // range has to be checked before the header is added. With 16-bit units from offset 1, five
    // bytes remain: two units fit and the last byte keeps its 6.
    const Case kCases[] = {
        {"bytes in the middle", false, 1, 2, QS::QS_S_OK, {1, 0xEE, 0xEE, 4, 5, 6}},
        {"bytes to the end", false, 4, -1, QS::QS_S_OK, {1, 2, 3, 4, 0xEE, 0xEE}},
        {"all bytes", false, 0, 6, QS::QS_S_OK, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"nothing at the end", false, 6, 0, QS::QS_S_OK, {}},
        {"one byte past", false, 5, 2, QS::QS_E_INVALIDARG, {}},
        {"offset past the end", false, 7, -1, QS::QS_E_INVALIDARG, {}},
        {"offset past 32 bits with the header", false, UINT32_MAX - 10, 1, QS::QS_E_INVALIDARG, {}},
        {"16-bit units at an odd offset", true, 1, 2, QS::QS_S_OK, {1, 0x34, 0x12, 0x34, 0x12, 6}},
        {"16-bit units to the end", true, 1, -1, QS::QS_S_OK, {1, 0x34, 0x12, 0x34, 0x12, 6}},
        {"16-bit unit past", true, 5, 1, QS::QS_E_INVALIDARG, {}},
        {"16-bit offset past 32 bits", true, UINT32_MAX, 1, QS::QS_E_INVALIDARG, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new buffer for each case, so one fill cannot hide the outcome of the next.
        RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr = Numbered(6);
        const std::vector<uint8_t> header = HeaderBytes(*bufferRCPtr);
        const QS::Result result = c.wide ? bufferRCPtr->Fill16(0x1234, c.offset, c.count)
                                         : bufferRCPtr->Fill(0xEE, c.offset, c.count);
        EXPECT_EQ(result, c.result);
        const std::vector<uint8_t> unchanged = {1, 2, 3, 4, 5, 6};
        // A refused fill must write nothing at all, not the part that would have fitted: two bytes
        // at offset 5 leave the last byte at 6.
        EXPECT_EQ(Payload(*bufferRCPtr), c.payload.empty() ? unchanged : c.payload);
        EXPECT_EQ(HeaderBytes(*bufferRCPtr), header);
    }
}

TEST(NetworkSendBuffer, CopiesArePlainBuffersOfThePayload)
{
    RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr = Numbered(5);

    QS::ConstRCPtr<QS::LRefCountedObject> copyRCPtr = bufferRCPtr->CreateCopy();
    // This pointer borrows from copyRCPtr, which has to stay alive as long as it is used.
    const auto* copy = dynamic_cast<const QS::LIBuffer*>(copyRCPtr.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dynamic_cast<const LNetworkConnectionSendBuffer*>(copy), nullptr);
    EXPECT_EQ(Payload(*copy), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    // A copy, not a view: later writes to the original do not reach it.
    static_cast<uint8_t*>(bufferRCPtr->GetData())[0] = 0x55;
    // The original now begins with 0x55, and the first range case below relies on that.
    EXPECT_EQ(Payload(*copy)[0], 1);

    RCPtr<LNetworkConnectionSendBuffer> emptyRCPtr(new LNetworkConnectionSendBuffer);
    EXPECT_EQ(dynamic_cast<const QS::LIBuffer&>(*emptyRCPtr->CreateCopy()).GetSize(), 0u);

    struct Case {
        std::string_view name;
        uint32_t bytes;
        uint32_t offset;
        std::vector<uint8_t> expected;
    };
    // A range has the length asked for, with zeros where the source has run out: 4 bytes from
    // offset 3 of 5 give 4, 5, 0, 0. Unlike a fill, an offset past the end is accepted.
    const Case kCases[] = {
        {"from the start", 3, 0, {0x55, 2, 3}},
        {"running past the end", 4, 3, {4, 5, 0, 0}},
        {"from the end", 2, 5, {0, 0}},
        {"from past the end", 2, 9, {0, 0}},
        {"nothing", 0, 1, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QS::ConstRCPtr<QS::LIBuffer> rangeRCPtr = bufferRCPtr->CreateCopyRange(c.bytes, c.offset);
        ASSERT_TRUE(rangeRCPtr);
        EXPECT_EQ(Payload(*rangeRCPtr), c.expected);
    }
}

TEST(NetworkSendBuffer, FromBufferCopiesTheBytes)
{
    QS::ConstRCPtr<QS::LIBuffer> plainRCPtr = QS::NewByteBuffer(4, false);
    // The count of 4 leaves out the literal's terminating zero.
    std::memcpy(plainRCPtr->GetData(), "\x09\x08\x07\x06", 4);

    struct Case {
        std::string_view name;
        QS::ConstRCPtr<QS::LIBuffer> sourceRCPtr;
        std::vector<uint8_t> expected;
    };
    // A null source is valid input and gives an empty send buffer, not a null result.
    const Case kCases[] = {
        {"a plain buffer", plainRCPtr, {9, 8, 7, 6}},
        {"another send buffer's payload", Numbered(3), {1, 2, 3}},
        {"no buffer", {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr = LNetworkConnectionSendBuffer::FromBuffer(c.sourceRCPtr);
        ASSERT_TRUE(bufferRCPtr);
        EXPECT_EQ(Payload(*bufferRCPtr), c.expected);
        // The send buffer used as a source has a filled header, so zeros here show that its
        // payload alone was taken over.
        EXPECT_TRUE(std::all_of(bufferRCPtr->GetStorage(), bufferRCPtr->GetStorage() + kHeader,
                                [](uint8_t byte) { return byte == 0; }));
        if (c.sourceRCPtr) {
            // Different addresses prove that the new buffer has its own bytes and does not share
            // the source's.
            EXPECT_NE(bufferRCPtr->GetData(), c.sourceRCPtr->GetData());
        }
    }
}

TEST(NetworkSendBuffer, HeldAsAPlainBufferItShowsOnlyThePayload)
{
    RCPtr<LNetworkConnectionSendBuffer> bufferRCPtr = Numbered(3);
    // Same object, seen through its base: size and capacity must still leave the header out, so 3
    // and 4044 rather than 55 and 4096.
    QS::ConstRCPtr<QS::LIBuffer> plainRCPtr = bufferRCPtr;
    EXPECT_EQ(plainRCPtr->GetSize(), 3u);
    EXPECT_EQ(Payload(*plainRCPtr), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(plainRCPtr->GetCapacity(), kGranule - kHeader);
}

} // namespace NetworkSendBufferTests
