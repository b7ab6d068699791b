/*
 * Drives a stream pin over a socket on which replies to requests and frame completions arrive
 * mixed. Receive sorts them: completions are queued for WaitCompletion, and a reply goes to
 * Exchange, which serves Control and MapBuffer. Frame data stays in memory that MapBuffer shares
 * with the other end by descriptor, so Submit sends only its position and size. One lock lets a
 * single thread at a time use the socket; Interrupt goes past it through an eventfd.
 */
#include "Platform/StreamPin.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include "Platform/Posix/DeviceIoWire.h"
#include "Platform/Posix/PinWire.h"
#include "Platform/Posix/UnixSocket.h"

namespace Platform {

namespace {
constexpr size_t kLargestReply = Posix::kWireReplyHeader + 4 + kDeviceIoMaxBuffer;
} // namespace

struct StreamPin::Impl {
    // Held through a whole exchange or wait, so one thread cannot take the reply meant for
    // another. A Control called during a WaitCompletion therefore starts when that wait ends.
    std::mutex lock;
    int socket = -1;
    // Counts interrupts asked of WaitCompletion.
    int wake = -1;
    uint8_t* memory = nullptr;
    size_t size = 0;
    std::deque<StreamFrameCompletion> completions;

    ~Impl()
    {
        if (socket >= 0)
            ::close(socket);
        if (wake >= 0)
            ::close(wake);
        if (memory != nullptr)
            ::munmap(memory, size);
    }

    // Receives one message within `timeoutMs` (-1: no limit). Completions are kept;
    // a reply is returned. False when nothing came, the pin is gone or, when
    // `interruptible`, an interrupt was asked (which this takes).
    bool Receive(int timeoutMs, std::vector<uint8_t>& reply, bool interruptible = false)
    {
        pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
        const nfds_t count = interruptible && wake >= 0 ? 2 : 1;
        int ready;
        while ((ready = ::poll(fds, count, timeoutMs)) < 0 && errno == EINTR) {
        }
        if (ready <= 0)
            return false;
        // An interrupt goes before a waiting message, which stays in the socket for the next call.
        // The read sets the counter back to 0, so three Interrupt calls made before a wait end one
        // wait, not three.
        if (count == 2 && (fds[1].revents & POLLIN) != 0) {
            uint64_t asked = 0;
            [[maybe_unused]] const ssize_t taken = ::read(wake, &asked, sizeof(asked));
            return false;
        }
        std::vector<uint8_t> bytes;
        std::vector<int> descriptors;
        if (Posix::ReceivePacket(socket, kLargestReply, 0, bytes, descriptors) != Posix::ReceiveResult::Message)
            return false;
        Posix::WireCompletion wire;
        // An empty reply with true tells Exchange that a completion was queued and that it must go
        // on waiting.
        if (Posix::DecodeCompletion(bytes, wire)) {
            completions.push_back({wire.id, wire.status, wire.dataUsed, wire.optionsFlags, wire.presentationTime,
                                   wire.duration});
            reply.clear();
            return true;
        }
        if (Posix::MessageKind(bytes) != Posix::kPinReply)
            return false;
        reply.assign(bytes.begin() + 4, bytes.end());
        return true;
    }

    // Sends a request and waits for its reply, keeping the completions before it.
    DeviceIoResult Exchange(std::span<const uint8_t> request, std::span<const int> descriptors,
                            std::span<uint8_t> output)
    {
        DeviceIoResult result;
        if (!Posix::SendPacket(socket, request, descriptors)) {
            result.status = kDeviceIoNotConnected;
            return result;
        }
        std::vector<uint8_t> bytes;
        for (;;) {
            // Not interruptible: an Interrupt during a request stays counted and ends the next
            // WaitCompletion that has to poll.
            if (!Receive(-1, bytes)) {
                result.status = kDeviceIoNotConnected;
                return result;
            }
            if (!bytes.empty())
                break;
        }
        Posix::WireReply reply;
        if (!Posix::DecodeReply(bytes, output.size(), reply)) {
            result.status = kDeviceIoNotConnected;
            return result;
        }
        std::copy(reply.output.begin(), reply.output.end(), output.begin());
        result.status = reply.status;
        result.information = reply.information;
        return result;
    }
};

void StreamPinAccess::Adopt(StreamPin& pin, int socket)
{
    pin.mImpl = std::make_unique<StreamPin::Impl>();
    pin.mImpl->socket = socket;
    // Non-blocking, so neither the write in Interrupt nor the read in Receive can hang. If eventfd
    // fails, wake is -1 and the pin works without interrupts.
    pin.mImpl->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

StreamPin::StreamPin() = default;
StreamPin::~StreamPin() = default;
StreamPin::StreamPin(StreamPin&& other) noexcept = default;
StreamPin& StreamPin::operator=(StreamPin&& other) noexcept = default;

bool StreamPin::IsOpen() const { return mImpl != nullptr; }

void StreamPin::Close() { mImpl.reset(); }

DeviceIoResult StreamPin::Control(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output)
{
    DeviceIoResult result;
    if (mImpl == nullptr)
        return result;
    if (input.size() > kDeviceIoMaxBuffer || output.size() > kDeviceIoMaxBuffer) {
        result.status = kDeviceIoInvalidParameter;
        return result;
    }
    std::lock_guard guard(mImpl->lock);
    return mImpl->Exchange(Posix::EncodeRequest(Posix::WireKind::Control, code, {}, input, output), {}, output);
}

int32_t StreamPin::MapBuffer(size_t bytes)
{
    if (mImpl == nullptr)
        return kDeviceIoInvalidHandle;
    if (bytes == 0 || bytes > Posix::kPinMaxMemory)
        return kDeviceIoInvalidParameter;
    std::lock_guard guard(mImpl->lock);
    // Sealed against shrinking, so the memory stays whole under the driver.
    const int memory = ::memfd_create("koldivant-pin", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0)
        return kDeviceIoInvalidParameter;
    void* mapped = MAP_FAILED;
    // F_SEAL_SEAL fixes the set of seals, so no holder of the descriptor can add one later.
    if (::ftruncate(memory, off_t(bytes)) == 0 && ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) == 0)
        mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (mapped == MAP_FAILED) {
        ::close(memory);
        return kDeviceIoInvalidParameter;
    }
    const int descriptors[1] = {memory};
    // Once the exchange is over the descriptor can go, because the mapping keeps the memory alive
    // by itself.
    const DeviceIoResult result = mImpl->Exchange(Posix::EncodeMap(bytes), descriptors, {});
    ::close(memory);
    if (!result.Succeeded()) {
        ::munmap(mapped, bytes);
        return result.status;
    }
    // The old mapping goes only after the new one was accepted, so a failed call leaves the
    // earlier buffer in use. Spans from Buffer into the old memory end here.
    if (mImpl->memory != nullptr)
        ::munmap(mImpl->memory, mImpl->size);
    mImpl->memory = static_cast<uint8_t*>(mapped);
    mImpl->size = bytes;
    return result.status;
}

std::span<uint8_t> StreamPin::Buffer()
{
    if (mImpl == nullptr || mImpl->memory == nullptr)
        return {};
    return {mImpl->memory, mImpl->size};
}

int32_t StreamPin::Submit(uint32_t id, uint32_t offset, uint32_t extent, uint32_t dataUsed, int64_t presentationTime)
{
    if (mImpl == nullptr)
        return kDeviceIoInvalidHandle;
    std::lock_guard guard(mImpl->lock);
    // Added in 64 bits, offset 4294967295 and extent 2 give 4294967297 and are refused; in 32 bits
    // the sum would wrap to 1 and pass.
    if (uint64_t(offset) + extent > mImpl->size || dataUsed > extent)
        return kDeviceIoInvalidParameter;
    Posix::WireFrame frame;
    frame.id = id;
    frame.offset = offset;
    frame.extent = extent;
    frame.dataUsed = dataUsed;
    frame.presentationTime = presentationTime;
    // Success means only that the frame was sent; no reply is awaited.
    return Posix::SendPacket(mImpl->socket, Posix::EncodeSubmit(frame), {}) ? kDeviceIoSuccess : kDeviceIoNotConnected;
}

bool StreamPin::WaitCompletion(StreamFrameCompletion& completion, int timeoutMs)
{
    if (mImpl == nullptr)
        return false;
    std::lock_guard guard(mImpl->lock);
    std::vector<uint8_t> reply;
    // Completions queued during an earlier Control or MapBuffer are handed out first, without
    // polling.
    while (mImpl->completions.empty())
        if (!mImpl->Receive(timeoutMs, reply, true))
            return false;
    completion = mImpl->completions.front();
    mImpl->completions.pop_front();
    return true;
}

void StreamPin::Interrupt()
{
    // Takes no lock: WaitCompletion holds it while it polls, so locking here would block until the
    // very wait it should end was over.
    if (mImpl == nullptr || mImpl->wake < 0)
        return;
    const uint64_t one = 1;
    // A full counter still wakes the wait; nothing is lost when the write fails.
    [[maybe_unused]] const ssize_t written = ::write(mImpl->wake, &one, sizeof(one));
}

} // namespace Platform
