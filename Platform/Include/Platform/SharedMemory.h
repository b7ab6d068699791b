#pragma once
// Memory a program shares with a driver through device-I/O requests (DeviceIo.h):
// buffers the driver reads and writes in place, as it would a user buffer, long after
// the request that handed them over. The records of a request name a byte of the
// memory by its driver address, a 32-bit value that stands where a user pointer would.
// The memory can never shrink under the driver; it stays with the driver for as long
// as the driver keeps the buffers, however the program ends.
//
//   Platform::SharedMemory buffers;
//   if (buffers.Create(64 * 1024) == Platform::kDeviceIoSuccess) {
//       WriteU32(record, buffers.Address(offset));     // in place of a pointer
//       SharedMemory* memory[] = {&buffers};
//       handle.Control(code, property, record, {}, memory);
//       ... buffers.Bytes()[offset] ...
//   }
//
// Threading: the bytes are the program's to share between its threads; the object is
// used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace Platform {

// The largest memory one object shares.
inline constexpr size_t kSharedMemoryMaxBytes = 64u << 20;

class SharedMemory {
public:
    SharedMemory();
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // kDeviceIoSuccess, or kDeviceIoInvalidParameter for an empty or too large size
    // or memory the system refused. Replaces what the object held.
    int32_t Create(size_t bytes);
    bool IsValid() const;
    std::span<uint8_t> Bytes() const;
    // The driver address of byte `offset` (which may be the end of the memory).
    uint32_t Address(size_t offset = 0) const;

    // For DeviceIo: what travels with a request.
    int Descriptor() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Platform
