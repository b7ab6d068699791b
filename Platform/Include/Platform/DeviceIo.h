#pragma once
// Device I/O: a handle on a driver's device interface, opened by the interface's
// path, and the device-control requests sent through it (kernel-streaming property
// requests and event enabling and disabling). A request carries two buffers as the
// driver sees them: `input` holds the request block, `output` the data, which goes to
// the driver and comes back with what the driver wrote. Statuses are the driver's
// own 32-bit status words (0 and positive values succeed); the handle adds a few of
// its own for paths and transport.
//
//   Platform::DeviceHandle filter;
//   if (filter.Open(path) == Platform::kDeviceIoSuccess) {
//       Platform::DeviceIoResult result = filter.Control(code, request, data);
//       ...
//   }
//
// A kernel event that a request names by its handle (Event::KernelHandle) travels
// with the request: an event-enable request's own handle always, any other request's
// when the event is listed. Threading: one request at a time per handle; calls from
// several threads are serialised.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Event.h"

namespace Platform {

class SharedMemory;
class StreamPin;

inline constexpr int32_t kDeviceIoSuccess = 0;
inline constexpr int32_t kDeviceIoInvalidHandle = static_cast<int32_t>(0xC0000008);   // not open, or a bad event
inline constexpr int32_t kDeviceIoInvalidParameter = static_cast<int32_t>(0xC000000D); // a buffer too large to send
inline constexpr int32_t kDeviceIoNoSuchDevice = static_cast<int32_t>(0xC000000E);    // nothing at that path
inline constexpr int32_t kDeviceIoAccessDenied = static_cast<int32_t>(0xC0000022);
inline constexpr int32_t kDeviceIoNotConnected = static_cast<int32_t>(0xC000009D);    // the device's host went away
inline constexpr int32_t kDeviceIoCancelled = static_cast<int32_t>(0xC0000120);       // a pending request given up

// The largest request block and data buffer one request may carry.
inline constexpr size_t kDeviceIoMaxBuffer = 64 * 1024;
// The most events and memory objects one request may carry.
inline constexpr size_t kDeviceIoMaxEvents = 8;

struct DeviceIoResult {
    int32_t status = kDeviceIoInvalidHandle;
    // What the driver reported: the bytes it returned, or the size it needs.
    uint32_t information = 0;

    bool Succeeded() const { return status >= 0; }
};

class DeviceHandle {
public:
    DeviceHandle();
    ~DeviceHandle();
    DeviceHandle(DeviceHandle&& other) noexcept;
    DeviceHandle& operator=(DeviceHandle&& other) noexcept;
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;

    // The driver's answer to the open, or kDeviceIoNoSuchDevice, kDeviceIoAccessDenied.
    int32_t Open(std::string_view interfacePath);
    bool IsOpen() const;
    void Close();

    // Memory listed goes along too (SharedMemory.h): the driver reaches the buffers a
    // request names in it, for as long as it keeps them.
    DeviceIoResult Control(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
                           std::span<Event* const> events = {}, std::span<SharedMemory* const> memory = {});
    // A request the driver may keep pending (a wait, a read that waits for data): the
    // call returns when the driver answers it, however long that takes, while other
    // requests on the handle go on from other threads. kDeviceIoCancelled when the
    // handle closed first.
    DeviceIoResult ControlPending(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
                                  std::span<Event* const> events = {}, std::span<SharedMemory* const> memory = {});

    // Waits until the device behind the handle is gone for good (its host ended or
    // dropped the connection, so every later request fails) or `stop` is set; true
    // when it is gone, at once for a handle that is not open. Not while the handle is
    // being closed or moved on another thread.
    bool WaitUntilGone(Event& stop);

    // Opens a pin of the filter open on this handle: `connect` is the pin-connect
    // block followed by the data format. The driver's status; on success `pin` is open
    // (Platform/StreamPin.h).
    int32_t CreatePin(std::span<const uint8_t> connect, StreamPin& pin);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Platform
