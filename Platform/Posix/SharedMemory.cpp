#include "Platform/SharedMemory.h"

#include <atomic>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "Platform/DeviceIo.h"

// The memory is a memory file sealed against shrinking, mapped here and by the driver
// host. Each object takes its own window of driver addresses, so the addresses of the
// memory passed with one request never collide.

namespace Platform {

namespace {

constexpr uint64_t kWindowAlignment = 64 * 1024;
constexpr uint64_t kFirstAddress = 0x10000000;
constexpr uint64_t kAddressEnd = uint64_t(1) << 32;

std::atomic<uint64_t> gNextAddress{kFirstAddress};

// A window of `bytes` with a gap behind it; 0 when the address space is used up.
uint32_t TakeWindow(size_t bytes)
{
    const uint64_t span = (uint64_t(bytes) + 2 * kWindowAlignment - 1) / kWindowAlignment * kWindowAlignment;
    uint64_t base = gNextAddress.load();
    do {
        if (base + span > kAddressEnd)
            return 0;
    } while (!gNextAddress.compare_exchange_weak(base, base + span));
    return uint32_t(base);
}

} // namespace

struct SharedMemory::Impl {
    int descriptor = -1;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    uint32_t address = 0;

    ~Impl()
    {
        if (bytes != nullptr)
            ::munmap(bytes, size);
        if (descriptor >= 0)
            ::close(descriptor);
    }
};

SharedMemory::SharedMemory() = default;
SharedMemory::~SharedMemory() = default;
SharedMemory::SharedMemory(SharedMemory&& other) noexcept = default;
SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept = default;

int32_t SharedMemory::Create(size_t bytes)
{
    mImpl.reset();
    if (bytes == 0 || bytes > kSharedMemoryMaxBytes)
        return kDeviceIoInvalidParameter;
    auto impl = std::make_unique<Impl>();
    impl->descriptor = ::memfd_create("koldivant-shared", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (impl->descriptor < 0 || ::ftruncate(impl->descriptor, off_t(bytes)) != 0 ||
        ::fcntl(impl->descriptor, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return kDeviceIoInvalidParameter;
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, impl->descriptor, 0);
    if (mapped == MAP_FAILED)
        return kDeviceIoInvalidParameter;
    impl->bytes = static_cast<uint8_t*>(mapped);
    impl->size = bytes;
    impl->address = TakeWindow(bytes);
    if (impl->address == 0)
        return kDeviceIoInvalidParameter;
    mImpl = std::move(impl);
    return kDeviceIoSuccess;
}

bool SharedMemory::IsValid() const { return mImpl != nullptr; }

std::span<uint8_t> SharedMemory::Bytes() const
{
    return mImpl != nullptr ? std::span<uint8_t>(mImpl->bytes, mImpl->size) : std::span<uint8_t>();
}

uint32_t SharedMemory::Address(size_t offset) const
{
    return mImpl != nullptr ? mImpl->address + uint32_t(offset) : 0;
}

int SharedMemory::Descriptor() const { return mImpl != nullptr ? mImpl->descriptor : -1; }

} // namespace Platform
