// Captured short messages from a producer thread (standing for the MIDI backend's
// callback) through the record pool, OnDataCaptured, the intake, the MIDI object's pool
// thread and one registered client, against handing the same kind of records from one
// thread to another through a std::mutex + std::condition_variable queue, in the same
// run. x_baseline is the median of the batches' ratios (ours / baseline, in alternating
// order); allocs_per_message counts every heap allocation of the program while our
// batches run, once the pools are warm (the capture path is meant to take none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "QSFramework/Midi/MidiCommBase.h"
#include "QSFramework/Notification/NotificationClient.h"

namespace {

// Constant-initialised, so allocations made before main find it false. Relaxed loads are enough
// for the producer: the switch is set before Start's release store, which the producer acquires
// before its batch.
std::atomic<bool> gCounting{false};
std::atomic<int64_t> gAllocations{0};

void* Allocate(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for size 0, which would be mistaken for exhaustion here, so at least
    // one byte is requested.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 40 bytes at alignment 32
    // become 64.
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}

} // namespace

// Replacing the global operators brings in allocations from any thread that go through new; direct
// calls to malloc bypass the counter.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
// Memory from malloc and aligned_alloc alike is returned with free, so every form of delete can
// share it. These must stay paired with the replacements above.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

namespace {

using QS::LMidiCaptureNotificationData;
using QS::MidiCaptureDataRCPtr;
using QS::RCPtr;
using QS::Result;
using QS::WString;

constexpr int kBatch = 1000;

// The port operations exist only to make the class concrete. Records enter through the inherited
// OnDataCaptured, so no port has to be opened.
class BenchMidiComm : public QS::LMidiCommBase {
public:
    Result RescanInputPorts(const QS::RefCountedObjectRCPtr&) override { return QS::QS_E_NOTIMPL; }
    Result RescanOutputPorts(const QS::RefCountedObjectRCPtr&) override { return QS::QS_E_NOTIMPL; }
    Result RescanAllPorts() override { return QS::QS_E_NOTIMPL; }
    Result OpenCapturePort(const WString&, QS::RefCountedObjectRCPtr&, bool) override { return QS::QS_E_NOTIMPL; }
    Result OpenRenderPort(const WString&, QS::RefCountedObjectRCPtr&, bool) override { return QS::QS_E_NOTIMPL; }
    Result SendBuffer(const QS::RefCountedObjectRCPtr&, const QS::ConstRCPtr<QS::LIBuffer>&) override
    {
        return QS::QS_E_NOTIMPL;
    }
    Result SendBytes(const QS::RefCountedObjectRCPtr&, const QS::Array<signed char>&) override
    {
        return QS::QS_E_NOTIMPL;
    }
};

// Sums what it receives, so the work of reading the record is on both sides.
class CountingClient : public QS::LNotificationClient {
public:
    void ReceiveNotification(const QS::NotificationDistributorRCPtr&,
                             const QS::ConstNotificationRCPtr& notificationRCPtr) override
    {
        // A payload of another type gives null; it adds nothing to the sum but still counts as
        // received.
        auto* record = static_cast<const LMidiCaptureNotificationData*>(
            dynamic_cast<const LMidiCaptureNotificationData*>(notificationRCPtr->GetPayload().Get()));
        if (record != nullptr)
            sum += record->GetData()[2];
        // Incremented after the sum, with release, so a thread that acquires the new count also
        // sees the plain sum behind it.
        received.fetch_add(1, std::memory_order_release);
    }
    int64_t sum = 0;
    std::atomic<int64_t> received{0};
};

// The baseline's hand-over: a locked deque and a condition variable.
class HandOff {
public:
    HandOff()
        : mConsumer([this] { Consume(); })
    {
    }
    ~HandOff()
    {
        {
            // The flag changes under the lock, or the consumer could test it, miss the
            // notification and then sleep for good.
            std::lock_guard<std::mutex> guard(mLock);
            mStop = true;
        }
        mChanged.notify_one();
        mConsumer.join();
    }

    void Push(MidiCaptureDataRCPtr recordRCPtr)
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mQueue.push_back(std::move(recordRCPtr));
        }
        // Notified after unlocking, so the woken consumer needn't wait for this thread to let go
        // of the mutex.
        mChanged.notify_one();
    }

    std::atomic<int64_t> received{0};
    int64_t sum = 0;

private:
    void Consume()
    {
        std::unique_lock<std::mutex> lock(mLock);
        for (;;) {
            mChanged.wait(lock, [this] { return mStop || !mQueue.empty(); });
            // An empty queue after the wait means stop was requested; records still queued at that
            // point are consumed first.
            if (mQueue.empty())
                return;
            MidiCaptureDataRCPtr recordRCPtr = std::move(mQueue.front());
            mQueue.pop_front();
            // Reading and releasing the record happen outside the lock, so the producer can push
            // meanwhile.
            lock.unlock();
            sum += recordRCPtr->GetData()[2];
            // Dropped before counting, so this reference is gone by the time the batch is seen as
            // complete.
            recordRCPtr = nullptr;
            received.fetch_add(1, std::memory_order_release);
            lock.lock();
        }
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<MidiCaptureDataRCPtr> mQueue;
    bool mStop = false;
    // Declared last: the thread starts during construction and needs the lock, condition, queue
    // and flag already initialised.
    std::thread mConsumer;
};

// The capturing side: one thread that runs a batch whenever asked, without making a
// thread (or anything else on the heap) per batch.
class Producer {
public:
    Producer(BenchMidiComm& comm, HandOff& handOff)
        : mComm(comm), mHandOff(handOff), mThread([this] { Run(); })
    {
    }
    ~Producer()
    {
        // Seen only between batches, so a batch under way is finished first.
        mRequest.store(kStop);
        mThread.join();
    }

    // 1 ours, 2 baseline; returns at once.
    void Start(int which) { mRequest.store(which, std::memory_order_release); }

private:
    static constexpr int kStop = -1;

    void Run()
    {
        // Made once per thread, before any batch, so its construction isn't charged to the
        // messages.
        const WString device("Bench Port");
        for (;;) {
            int which = mRequest.load(std::memory_order_acquire);
            if (which == kStop)
                return;
            if (which == 0) {
                // Polling spares the start of a batch the wake-up of a sleeping thread.
                std::this_thread::yield();
                continue;
            }
            // Cleared before the batch, not after: once the last record arrives, the benchmark may
            // call Start at once, and a later reset would erase that request.
            mRequest.store(0);
            for (int i = 0; i < kBatch; ++i) {
                // The last byte runs through 0 to 127 and starts over (i = 200 gives 72); it is
                // the byte both receivers sum.
                const uint8_t bytes[] = {0xBF, 0x08, static_cast<uint8_t>(i & 0x7F)};
                MidiCaptureDataRCPtr recordRCPtr = LMidiCaptureNotificationData::Create(nullptr, device);
                recordRCPtr->SetBytes(bytes, 3);
                recordRCPtr->SetTime(static_cast<uint32_t>(i));
                if (which == 1)
                    mComm.OnDataCaptured(recordRCPtr);
                else
                    mHandOff.Push(std::move(recordRCPtr));
            }
        }
    }

    BenchMidiComm& mComm;
    HandOff& mHandOff;
    // A single slot, 0 when idle: a second request would replace an unread one, so a new batch is
    // started only after the previous one has been received in full.
    std::atomic<int> mRequest{0};
    std::thread mThread;
};

// Reorders the caller's vector. An even count yields the upper of the two middle values: 1, 2, 3,
// 4 gives 3. No values give 0.
double Median(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void CapturedShortMessagesToOneClient(benchmark::State& state)
{
    // As the panel runs: notifications recycled once the application has started.
    QS::LNotification::SetPoolingEnabled(true);
    RCPtr<BenchMidiComm> commRCPtr(new BenchMidiComm);
    RCPtr<CountingClient> clientRCPtr(new CountingClient);
    // Must precede the first batch, since runBatch waits on this client's count without a time
    // limit.
    clientRCPtr->RegisterForNotification(commRCPtr, QSW("NID_MIDI_DATA_CAPTURED"), 0);
    HandOff handOff;
    // Declared after the objects it refers to, so it is destroyed first and its thread joined
    // while they still exist.
    Producer producer(*commRCPtr, handOff);

    using Clock = std::chrono::steady_clock;
    // Returns nanoseconds per message, from the request until the last message is received. The
    // target is relative to the current count: after four warm-up batches it starts at 4000, so
    // the first measured batch waits for 5000.
    auto runBatch = [&](int which, std::atomic<int64_t>& received, bool count) {
        const int64_t target = received.load() + kBatch;
        if (count)
            gCounting.store(true);
        const auto start = Clock::now();
        producer.Start(which);
        while (received.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
        const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
        if (count)
            gCounting.store(false);
        return elapsed.count() / kBatch;
    };
    // Warm both sides: the record pool, the notification pool, the deque's blocks.
    for (int i = 0; i < 4; ++i) {
        runBatch(1, clientRCPtr->received, false);
        runBatch(2, handOff.received, false);
    }

    std::vector<double> ratios, oursNs, baselineNs;
    int64_t countedMessages = 0;
    // The library may call this function several times while choosing an iteration count, so each
    // call starts from zero.
    gAllocations.store(0);
    bool oursFirst = true;
    // The library's own time spans both batches of an iteration; the separate costs appear only in
    // the counters.
    for (auto _ : state) {
        double mine = 0, plain = 0;
        // Swapping the order each time keeps either side from gaining by always running first or
        // second.
        if (oursFirst) {
            mine = runBatch(1, clientRCPtr->received, true);
            plain = runBatch(2, handOff.received, false);
        } else {
            plain = runBatch(2, handOff.received, false);
            mine = runBatch(1, clientRCPtr->received, true);
        }
        countedMessages += kBatch;
        oursFirst = !oursFirst;
        oursNs.push_back(mine);
        baselineNs.push_back(plain);
        ratios.push_back(plain > 0 ? mine / plain : 0);
    }
    // The median of paired ratios, not the ratio of the medians: pairs 2/1, 3/3 and 8/2 give 2,
    // whereas the medians 3 and 2 would give 1.5.
    state.counters["x_baseline"] = Median(ratios);
    state.counters["ns_per_message"] = Median(oursNs);
    state.counters["baseline_ns_per_message"] = Median(baselineNs);
    // Only our batches are counted on both sides of the division: 6 allocations over 3 iterations
    // give 0.002.
    state.counters["allocs_per_message"] =
        countedMessages > 0 ? static_cast<double>(gAllocations.load()) / static_cast<double>(countedMessages) : 0;
    benchmark::DoNotOptimize(clientRCPtr->sum);
    benchmark::DoNotOptimize(handOff.sum);
    // Done while the MIDI object and the client are both still held.
    clientRCPtr->UnregisterAll();
}
BENCHMARK(CapturedShortMessagesToOneClient)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
