#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "QSFramework/Utilities/Storage/RCPtrQueue.h"

namespace QS {
namespace RCPtrQueueTests {

class LEntry : public virtual LRefCountedObject {
public:
    LEntry(int producer, int sequence) : mProducer(producer), mSequence(sequence) {}
    int mProducer;
    int mSequence;
};

RCPtr<LEntry> Entry(int sequence, int producer = 0)
{
    return RCPtr<LEntry>(new LEntry(producer, sequence));
}

TEST(RCPtrQueue, AFullRingGrowsBySlotWithoutLosingOrder)
{
    // Where the read index stands when the ring fills: at the start, just past it, in
    // the middle and at the last slot, so both the plain and the wrapped layouts grow.
    for (int consumedFirst : {0, 1, 100, 255}) {
        SCOPED_TRACE(consumedFirst);
        RCPtrQueue<LEntry> queue;
        int next = 0;
        int expected = 0;
        for (int i = 0; i < consumedFirst; ++i)
            queue.Enqueue(Entry(next++));
        for (int i = 0; i < consumedFirst; ++i)
            ASSERT_EQ(queue.Dequeue()->mSequence, expected++);

        for (int i = 1; i <= 255; ++i)
            ASSERT_EQ(queue.Enqueue(Entry(next++)), i);
        EXPECT_EQ(queue.Enqueue(Entry(next++)), 256); // the ring grows to 257 slots
        EXPECT_EQ(queue.Enqueue(Entry(next++)), 257);
        EXPECT_EQ(queue.GetCount(), 257);

        // Take some, add some, so the grown ring wraps as well.
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(queue.Dequeue()->mSequence, expected++);
        for (int i = 0; i < 60; ++i)
            queue.Enqueue(Entry(next++));
        while (queue.GetCount() != 0)
            ASSERT_EQ(queue.Dequeue()->mSequence, expected++);
        EXPECT_EQ(expected, next);
    }
}

TEST(RCPtrQueue, DequeueOnEmptyRaisesRuntimeError)
{
    RCPtrQueue<LEntry> queue;
    queue.Enqueue(Entry(1));
    queue.Dequeue();
    try {
        queue.Dequeue();
        FAIL();
    } catch (const RuntimeErrorException& e) {
        std::string text = e.what();
        EXPECT_EQ(text.rfind("Runtime Error : QS::RCPtrQueue<", 0), 0u) << text;
        EXPECT_NE(text.find(">::Dequeue : QSFramework/Utilities/Storage/RCPtrQueue : Line "), std::string::npos) << text;
    }
}

TEST(RCPtrQueue, HoldsAReferenceUntilDequeued)
{
    RCPtr<LEntry> entry = Entry(1);
    {
        RCPtrQueue<LEntry> queue;
        queue.Enqueue(entry);
        EXPECT_EQ(entry->GetRefCount(), 2);
        RCPtr<LEntry> out = queue.Dequeue();
        EXPECT_EQ(entry->GetRefCount(), 2);
        out.Reset();
        EXPECT_EQ(entry->GetRefCount(), 1);
        queue.Enqueue(entry);
        queue.Enqueue(entry);
        EXPECT_EQ(entry->GetRefCount(), 3);
    }
    EXPECT_EQ(entry->GetRefCount(), 1);
}

// Several producers and one consumer on a locked queue: every entry arrives once, and
// each producer's entries arrive in the order it queued them.
TEST(RCPtrQueue, ProducersOnSeveralThreadsOneConsumer)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 20000;
    Mutex mutex;
    RCPtrQueue<LEntry> queue(&mutex);
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
                queue.Enqueue(Entry(i, p));
            running.fetch_sub(1);
        });
    }

    std::vector<int> nextOf(kProducers, 0);
    int received = 0;
    bool ordered = true;
    while (running.load() != 0 || queue.GetCount() != 0) {
        if (queue.GetCount() == 0) {
            std::this_thread::yield();
            continue;
        }
        RCPtr<LEntry> entry = queue.Dequeue();
        ordered = ordered && entry->mSequence == nextOf[entry->mProducer];
        ++nextOf[entry->mProducer];
        ++received;
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(received, kProducers * kPerProducer);
    EXPECT_EQ(queue.GetCount(), 0);
}

} // namespace RCPtrQueueTests
} // namespace QS
