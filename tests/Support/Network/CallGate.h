#pragma once
// Holds the calls that pass it until it is opened, for a receiver or a host callback
// that must stay busy while a peer misbehaves. It opens at the latest when it goes, so
// that a failed assertion never leaves a delivery thread waiting.
//
//   TestSupport::CallGate gate;
//   receiverRCPtr->onMessage = [&gate](auto&, const auto&) { gate.Pass(); };
//   ASSERT_TRUE(gate.WaitEntered(kBoundMs));     // the receiver is stuck in its call
//   ...
//   gate.Open();
//
// Threading: any thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace TestSupport {

class CallGate {
public:
    ~CallGate() { Open(); }
    void Open()
    {
        std::lock_guard<std::mutex> guard(mLock);
        mOpen = true;
        mChanged.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> guard(mLock);
        mEntered = true;
        mChanged.notify_all();
        mChanged.wait(guard, [this] { return mOpen; });
    }
    // True once a call has come to the gate.
    bool WaitEntered(uint32_t timeoutMs)
    {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return mEntered; });
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mEntered = false;
    bool mOpen = false;
};

} // namespace TestSupport
