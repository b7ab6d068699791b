// The frame queue under a pin: the leading edge walks the frames, clones hold them,
// and a frame leaves (its completion runs) only once the edge has passed it and no
// clone holds it any more.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/KernelStreaming/KsStreamPointer.h"

namespace Kernel::Ks {
namespace StreamQueueTests {

// What the completions reported, in the order they ran. OnDone pushes to both vectors together, so
// one index in either means the same completion.
struct Log {
    std::vector<std::pair<uint32_t, NtStatus>> done;
    std::vector<uint32_t> dataUsed;
};

// The context given to the queue with a frame. OnDone follows the raw pointers, so both the tag
// and its log must outlive the frame's completion.
struct Tagged {
    Log* log;
    uint32_t id;
};

void OnDone(void* context, const StreamHeader& header, NtStatus status)
{
    auto* tagged = static_cast<Tagged*>(context);
    tagged->log->done.push_back({tagged->id, status});
    tagged->log->dataUsed.push_back(header.dataUsed);
}

class StreamQueueTest : public ::testing::Test {
protected:
    void Add(uint32_t id, uint32_t used = 16)
    {
        // The tag is allocated on its own because the queue keeps its address, and the vector may
        // move its elements as it grows.
        tags.push_back(std::make_unique<Tagged>(Tagged{&log, id}));
        StreamHeader header;
        // Tests recognise a frame by its data address, so ids 0 to 3 are distinct, while id 4
        // would share memory with id 0.
        header.data = memory[id % 4];
        header.frameExtent = 16;
        header.dataUsed = used;
        ASSERT_EQ(queue.Add(header, &OnDone, tags.back().get()), StatusSuccess);
    }

    std::vector<uint32_t> Done() const
    {
        std::vector<uint32_t> ids;
        for (const auto& entry : log.done)
            ids.push_back(entry.first);
        return ids;
    }

    Log log;
    std::vector<std::unique_ptr<Tagged>> tags;
    uint8_t memory[4][16] = {};
    // Declared last so that it is destroyed first: a completion run during its destruction would
    // still find the log, the tags and the memory.
    StreamQueue queue{nullptr, false};
};

TEST_F(StreamQueueTest, AFrameLeavesOnceTheEdgeHasPassedItAndNoCloneHoldsIt)
{
    EXPECT_EQ(queue.LeadingEdge(true), nullptr) << "nothing queued";
    Add(0);
    Add(1);
    StreamPointer* edge = queue.LeadingEdge(true);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->offsetIn.remaining, 16u);

    StreamPointer* clone = nullptr;
    // The 8 asks for context space on the clone, which is why Context() is expected to be non-null
    // below. Clones made with 0 never have their context read here.
    ASSERT_EQ(edge->Clone(8, &clone), StatusSuccess);
    EXPECT_NE(clone->Context(), nullptr);
    // Eating part of the frame keeps the edge on it; eating the rest moves it on.
    EXPECT_EQ(edge->AdvanceOffsets(10, 0, false), StatusSuccess);
    EXPECT_EQ(edge->Header()->data, memory[0]);
    EXPECT_EQ(edge->offsetIn.remaining, 6u);
    // 10 + 6 uses up the 16 bytes exactly, so the edge steps to frame 1 by itself, with no call to
    // Advance.
    EXPECT_EQ(edge->AdvanceOffsets(6, 0, false), StatusSuccess);
    EXPECT_EQ(edge->Header()->data, memory[1]);
    EXPECT_TRUE(Done().empty()) << "the clone still holds frame 0";
    // The edge has already left frame 0, so dropping its last holder runs the completion inside
    // this call.
    clone->Delete();
    EXPECT_EQ(Done(), (std::vector<uint32_t>{0}));

    // Past the last frame the edge waits at the end; a new frame puts it back on one.
    EXPECT_EQ(edge->Advance(), StatusDeviceNotReady);
    // The edge did leave frame 1 although Advance reported no next frame, so that status does not
    // mean that nothing moved.
    EXPECT_EQ(Done(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(queue.LeadingEdge(true), nullptr);
    Add(2);
    ASSERT_NE(queue.LeadingEdge(true), nullptr);
    EXPECT_EQ(queue.LeadingEdge(true)->Header()->data, memory[2]);
    EXPECT_EQ(log.done[0].second, StatusSuccess);
}

TEST_F(StreamQueueTest, AFlushCompletesWhatNothingHoldsAndLeavesHeldFramesToTheirClones)
{
    Add(0);
    Add(1);
    Add(2);
    StreamPointer* clone = nullptr;
    ASSERT_EQ(queue.LeadingEdge(true)->Clone(0, &clone), StatusSuccess);
    // The status is set before the flush, to show that the flush's own StatusCancelled does not
    // replace it on a held frame.
    clone->SetStatusCode(StatusDeviceNotConnected);
    queue.Flush(StatusCancelled);
    // The edge is still on frame 0 when the flush comes. Frames 1 and 2 complete at once in queue
    // order, while frame 0 waits for its clone.
    EXPECT_EQ(Done(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(log.done[0].second, StatusCancelled);
    EXPECT_EQ(queue.LeadingEdge(true), nullptr);
    clone->Delete();
    ASSERT_EQ(Done(), (std::vector<uint32_t>{1, 2, 0}));
    EXPECT_EQ(log.done[2].second, StatusDeviceNotConnected) << "the status its holder gave it";
    EXPECT_EQ(queue.QueuedFrames(), 0u);
}

TEST_F(StreamQueueTest, ClonesAreKeptInTheOrderMade)
{
    Add(0);
    Add(1);
    StreamPointer* edge = queue.LeadingEdge(true);
    StreamPointer* first = nullptr;
    StreamPointer* second = nullptr;
    ASSERT_EQ(edge->Clone(0, &first), StatusSuccess);
    ASSERT_EQ(edge->Advance(), StatusSuccess);
    // The clones sit on different frames, so the list has to link across frames and not just
    // within one.
    ASSERT_EQ(edge->Clone(0, &second), StatusSuccess);
    EXPECT_EQ(queue.FirstClone(), first);
    EXPECT_EQ(first->NextClone(), second);
    EXPECT_EQ(second->NextClone(), nullptr);
    // Frame 0 completes here because the edge has passed it and its one clone is gone.
    queue.DeleteAllClones();
    EXPECT_EQ(queue.FirstClone(), nullptr);
    EXPECT_EQ(Done(), (std::vector<uint32_t>{0})) << "frame 1 is still under the edge";
}

TEST(StreamQueueOutput, WhatTheOutputSideEatsCountsAsData)
{
    Log log;
    Tagged tag{&log, 7};
    uint8_t memory[32] = {};
    StreamQueue queue(nullptr, true);
    StreamHeader header;
    header.data = memory;
    header.frameExtent = 32;
    // dataUsed is left unset: on an output queue the room to fill comes from frameExtent, hence
    // the 32 remaining below.
    ASSERT_EQ(queue.Add(header, &OnDone, &tag), StatusSuccess);
    StreamPointer* edge = queue.LeadingEdge(true);
    EXPECT_EQ(edge->offsetOut.remaining, 32u);
    EXPECT_EQ(edge->AdvanceOffsets(0, 12, false), StatusSuccess);
    EXPECT_EQ(edge->Header()->dataUsed, 12u);
    // An eject moves on whatever is left.
    edge->Unlock(true);
    // The eject completes the frame with 20 of its 32 bytes unused, and those must not be added to
    // the 12 reported as data.
    ASSERT_EQ(log.dataUsed.size(), 1u);
    EXPECT_EQ(log.dataUsed[0], 12u);
}

// A frame given back on another thread (the device's) is still in its completion when
// the pin closes: the close must not return before it, or the completion runs on what
// the close took down.
TEST(StreamQueueCompletions, WaitingReturnsOnlyOnceACompletionOnAnotherThreadHasRun)
{
    struct Gate {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
    } gate;
    // Captures nothing and takes the gate through the context pointer, as OnDone takes its tag. It
    // spins until released, which keeps the completion running for as long as the test needs.
    auto held = [](void* context, const StreamHeader&, NtStatus) {
        auto* g = static_cast<Gate*>(context);
        g->entered.store(true);
        while (!g->release.load())
            std::this_thread::yield();
        g->finished.store(true);
    };
    uint8_t memory[16] = {};
    StreamQueue queue(nullptr, false);
    StreamHeader header;
    header.data = memory;
    header.frameExtent = 16;
    header.dataUsed = 16;
    ASSERT_EQ(queue.Add(header, held, &gate), StatusSuccess);
    StreamPointer* clone = nullptr;
    StreamPointer* edge = queue.LeadingEdge(true);
    ASSERT_EQ(edge->Clone(0, &clone), StatusSuccess);
    // Takes the edge off the sole frame, leaving the clone as its last holder. The completion then
    // has to run on the thread that deletes the clone.
    edge->Advance();

    std::thread device([clone] { clone->Delete(); });
    // The closer may start only once the completion is known to be running; otherwise it could
    // find nothing to wait for, or flush first.
    while (!gate.entered.load())
        std::this_thread::yield();
    std::atomic<bool> waited{false};
    std::thread closer([&] {
        queue.Flush(StatusCancelled);
        queue.WaitForCompletions();
        waited.store(true);
    });
    // Gives the closer time to get through if it does not wait. A queue that does wait passes
    // however the threads are scheduled, since release is still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(waited.load()) << "returned while the completion was still running";
    // Must come before the joins: the device thread spins on this flag and the closer waits for
    // the device's completion.
    gate.release.store(true);
    closer.join();
    device.join();
    EXPECT_TRUE(gate.finished.load());
    EXPECT_EQ(queue.QueuedFrames(), 0u);
}

} // namespace StreamQueueTests
} // namespace Kernel::Ks
