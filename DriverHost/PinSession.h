#pragma once
// One open pin as the driver host serves it: a socket of its own (the other end went
// to the client with the reply that opened it), the memory the client shares for its
// frames, and a thread that passes the client's requests and frames to the pin and
// its completions back. When the client hangs up the pin is closed.
//
// Frames the client queues become kernel-streaming frames over the shared memory;
// their completions arrive at any level up to DISPATCH_LEVEL and are only queued
// there, for the session's thread to send.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "Platform/Kernel/KernelStreaming/KsFilterFactory.h"
#include "Platform/Kernel/KernelStreaming/KsStreamPointer.h"
#include "Platform/Posix/PinWire.h"

namespace DriverHost {

class PinSession {
public:
    PinSession();
    ~PinSession();
    PinSession(const PinSession&) = delete;
    PinSession& operator=(const PinSession&) = delete;

    // Where the pin is opened; it must not move while the pin is open.
    Kernel::Ks::FileObject* File() { return &mFile; }
    // Serves the pin opened on File() over `socket` (taken) on a thread of its own.
    void Start(int socket);
    // The client hung up and the pin is closed.
    bool Finished() const { return mFinished.load(); }

    // One message from the client; what to send back, if anything. Takes the
    // descriptors. Used by the session's thread, and by tests directly.
    std::vector<uint8_t> Serve(std::span<const uint8_t> message, std::vector<int> descriptors);
    // The completions that arrived since the last call, encoded.
    std::vector<std::vector<uint8_t>> TakeCompletions();
    // Closes the pin: frames still queued complete.
    void ClosePin();

private:
    struct FrameRecord {
        PinSession* session;
        uint32_t id;
    };

    void Run();
    std::vector<uint8_t> Map(std::span<const uint8_t> message, std::vector<int>& descriptors);
    void Submit(std::span<const uint8_t> message);
    void Complete(uint32_t id, Kernel::NtStatus status, const Kernel::Ks::StreamHeader* header);
    static void OnFrameComplete(void* context, const Kernel::Ks::StreamHeader& header, Kernel::NtStatus status);
    void Unmap();

    Kernel::Ks::FileObject mFile;
    int mSocket = -1;
    int mWake = -1; // an eventfd: completions wait to be sent
    uint8_t* mMemory = nullptr;
    size_t mMemorySize = 0;
    std::mutex mLock;
    std::deque<Platform::Posix::WireCompletion> mDone;
    std::atomic<uint32_t> mOutstanding{0};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mFinished{false};
    std::thread mThread;
};

} // namespace DriverHost
