#pragma once
// A client's device-control requests as the driver host hands them to the driver, and
// the requests the driver keeps pending (a wait, a read waiting for data).
//
// A request brings its buffers and, as passed descriptors named by values, what the
// driver reaches besides them: kernel events (eventfds, named by their handle
// values), memory (sealed memory files, named by the address at which the requestor's
// records place them) and, for a request the driver may keep, a channel (a socket)
// on which its answer goes back later. The client's main socket gets the answer
// "pending" at once and goes on serving the handle's other requests meanwhile.
//
// Threading: Run on the session's thread; answers come from whichever thread the
// driver completes a request on, at up to DISPATCH_LEVEL. Before the handle closes,
// CancelAll cancels what the driver still keeps, as a closing handle's requests are;
// WaitIdle returns once every kept request has been answered.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "Platform/Kernel/KernelStreaming/KsAutomation.h"

namespace DriverHost {

class PendingRequests;

class RequestRecord {
public:
    // Takes ownership of `descriptors`, each named by the value at its place in
    // `values`. Descriptors of any other kind, and every channel but the first, are
    // closed.
    RequestRecord(uint32_t code, std::span<const uint8_t> input, std::span<const uint8_t> output,
                  std::span<const uint32_t> values, std::vector<int> descriptors);
    ~RequestRecord();
    RequestRecord(const RequestRecord&) = delete;
    RequestRecord& operator=(const RequestRecord&) = delete;

    Kernel::Ks::Request& Request() { return mRequest; }
    const std::vector<uint8_t>& Output() const { return mOutput; }
    bool HasChannel() const { return mChannel >= 0; }

private:
    friend class PendingRequests;

    Kernel::Ks::Request mRequest;
    // Copies the driver may write into and align as it likes.
    std::vector<uint8_t> mInput;
    std::vector<uint8_t> mOutput;
    std::vector<Kernel::RequestorHandle> mHandles;
    std::vector<Kernel::RequestorMemory*> mMemory;
    int mChannel = -1;
    PendingRequests* mKeeper = nullptr;
    std::atomic<int32_t> mReferences{1};
    bool mAnswered = false; // under the keeper's lock
};

class PendingRequests {
public:
    using Dispatch = std::function<Kernel::NtStatus(Kernel::Ks::Request*)>;

    PendingRequests() = default;
    ~PendingRequests();
    PendingRequests(const PendingRequests&) = delete;
    PendingRequests& operator=(const PendingRequests&) = delete;

    // Dispatches the record's request and returns the reply for the main socket. A
    // request with a channel may be kept by the driver: it then stays here, and its
    // answer goes over its channel.
    std::vector<uint8_t> Run(std::unique_ptr<RequestRecord> record, const Dispatch& dispatch);
    void CancelAll();
    void WaitIdle();
    size_t Count();

private:
    static void OnAnswer(Kernel::Ks::Request* request, Kernel::NtStatus status, uint32_t information);
    static void Release(RequestRecord* record);

    std::mutex mLock;
    std::condition_variable mIdle;
    // Each holds a reference.
    std::vector<RequestRecord*> mKept;
};

} // namespace DriverHost
