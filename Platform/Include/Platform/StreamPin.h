#pragma once
// A pin opened on a driver's filter (DeviceHandle::CreatePin): its own handle, with
// device-control requests as on the filter (the pin's state, format, position) and a
// stream of frames. The frames live in memory the pin shares with the driver: map it
// once, write or read the samples there, and queue frames as parts of it; each queued
// frame comes back as one completion, in the order the driver finishes them.
//
//   Platform::StreamPin pin;
//   filter.CreatePin(connect, pin);
//   pin.MapBuffer(64 * 1024);
//   std::memcpy(pin.Buffer().data(), samples, bytes);
//   pin.Submit(1, 0, bytes, bytes);
//   Platform::StreamFrameCompletion done;
//   pin.WaitCompletion(done, 1000);
//
// A request's reply waits behind the completions that came before it; those are kept
// for WaitCompletion. Requests on the pin are processed in the order sent, so a
// request made after frames were queued returns once they were handed to the driver.
// Threading: calls from several threads are serialised.
#include <cstdint>
#include <memory>
#include <span>

#include "Platform/DeviceIo.h"

namespace Platform {

// How the platform's backend gives a pin the handle it opened.
struct StreamPinAccess;

struct StreamFrameCompletion {
    uint32_t id = 0;
    int32_t status = 0;
    uint32_t dataUsed = 0;
    uint32_t optionsFlags = 0;
    int64_t presentationTime = 0;
    int64_t duration = 0;
};

class StreamPin {
public:
    StreamPin();
    ~StreamPin();
    StreamPin(StreamPin&& other) noexcept;
    StreamPin& operator=(StreamPin&& other) noexcept;
    StreamPin(const StreamPin&) = delete;
    StreamPin& operator=(const StreamPin&) = delete;

    bool IsOpen() const;
    // The driver stops and closes the pin; frames still queued come back cancelled to
    // nobody.
    void Close();

    DeviceIoResult Control(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output);

    // Shares `bytes` of new memory with the driver; the driver's status. Only while no
    // frame is queued.
    int32_t MapBuffer(size_t bytes);
    std::span<uint8_t> Buffer();

    // Queues the frame of `extent` bytes at `offset` of the buffer, `dataUsed` of them
    // holding data. kDeviceIoInvalidParameter for a frame outside the buffer.
    int32_t Submit(uint32_t id, uint32_t offset, uint32_t extent, uint32_t dataUsed, int64_t presentationTime = 0);
    // The next completion, waiting at most `timeoutMs`; false when none came or the
    // pin is gone.
    bool WaitCompletion(StreamFrameCompletion& completion, int timeoutMs);
    // Ends the WaitCompletion waiting now, or else the next one, at once with false, so
    // a thread waiting for frames can be called to its other work without waking
    // itself now and then. Any thread, while the pin is open and not being closed.
    void Interrupt();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    friend struct StreamPinAccess;
};

} // namespace Platform
