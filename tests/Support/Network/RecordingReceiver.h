#pragma once
// A receiver of a network connection that records what reaches it, for the tests to
// wait on: each message's channel, sequence number, count, bytes and buffer, each error,
// and whether two calls ever overlapped.
//
//   QS::RCPtr<TestSupport::RecordingReceiver> receiverRCPtr(new TestSupport::RecordingReceiver);
//   connectionRCPtr->RegisterCallback(receiverRCPtr, 2);
//   ASSERT_TRUE(receiverRCPtr->WaitForMessages(1, 2000));
//
// Threading: the connection calls it on the receiver's delivery thread; the test reads
// it through the locked accessors.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "Lissek/Network/NetworkConnection.h"

namespace TestSupport {

struct ReceivedMessage {
    uint32_t channel = 0;
    uint32_t sequenceNumber = 0;
    int32_t count = 0;
    std::vector<uint8_t> bytes;
    QS::RCPtr<QS::LIBuffer> bufferRCPtr;
};

class RecordingReceiver : public QS::LNetworkConnectionCallbackInterface {
public:
    // Runs inside each message's call, on the delivery thread, before it is recorded.
    std::function<void(QS::RCPtr<QS::LNetworkConnection>&, const ReceivedMessage&)> onMessage;

    void OnMessageReceived(QS::RCPtr<QS::LNetworkConnection>& connectionRCPtr, QS::RCPtr<QS::LIBuffer>& messageRCPtr,
                           uint32_t channel, uint32_t sequenceNumber, int32_t count) override
    {
        Enter();
        ReceivedMessage message;
        message.channel = channel;
        message.sequenceNumber = sequenceNumber;
        message.count = count;
        if (messageRCPtr) {
            const auto* data = static_cast<const uint8_t*>(messageRCPtr->GetData());
            message.bytes.assign(data, data + messageRCPtr->GetSize());
        }
        if (keepBuffers)
            message.bufferRCPtr = messageRCPtr;
        if (onMessage)
            onMessage(connectionRCPtr, message);
        {
            std::lock_guard<std::mutex> guard(mLock);
            mMessages.push_back(std::move(message));
        }
        Leave();
    }

    void OnConnectionError(QS::RCPtr<QS::LNetworkConnection>&, int32_t error) override
    {
        Enter();
        {
            std::lock_guard<std::mutex> guard(mLock);
            mErrors.push_back(error);
        }
        Leave();
    }

    bool WaitFor(const std::function<bool()>& condition, uint32_t timeoutMs)
    {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), condition);
    }
    bool WaitForMessages(size_t count, uint32_t timeoutMs)
    {
        return WaitFor([&] { return mMessages.size() >= count; }, timeoutMs);
    }
    bool WaitForErrors(size_t count, uint32_t timeoutMs)
    {
        return WaitFor([&] { return mErrors.size() >= count; }, timeoutMs);
    }

    std::vector<ReceivedMessage> Messages()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mMessages;
    }
    std::vector<int32_t> Errors()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mErrors;
    }
    bool CallsOverlapped() const { return mOverlapped; }

    bool keepBuffers = false;

private:
    void Enter()
    {
        if (mInCall.exchange(true))
            mOverlapped = true;
    }
    void Leave()
    {
        mInCall.store(false);
        std::lock_guard<std::mutex> guard(mLock);
        mChanged.notify_all();
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<ReceivedMessage> mMessages;
    std::vector<int32_t> mErrors;
    std::atomic<bool> mInCall{false};
    std::atomic<bool> mOverlapped{false};
};

} // namespace TestSupport
