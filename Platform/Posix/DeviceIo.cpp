#include "Platform/DeviceIo.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Platform/Posix/DeviceIoWire.h"
#include "Platform/Posix/PinWire.h"
#include "Platform/Posix/UnixSocket.h"
#include "Platform/SharedMemory.h"
#include "Platform/StreamPin.h"

namespace Platform {

namespace {

constexpr uint32_t kEnableEventCode = 0x2F0007;
// Notification types whose event data names a kernel object by handle (at offset 4).
constexpr uint32_t kNotifyEventHandle = 1;
constexpr uint32_t kNotifySemaphoreHandle = 2;
// The driver keeps the request: its answer comes later.
constexpr int32_t kDeviceIoPending = 0x103;

uint32_t ReadWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

int32_t StatusOfConnectError(int error)
{
    return error == EACCES || error == EPERM ? kDeviceIoAccessDenied : kDeviceIoNoSuchDevice;
}

} // namespace

struct DeviceHandle::Impl {
    std::mutex lock;
    int socket = -1;

    ~Impl()
    {
        if (socket >= 0)
            ::close(socket);
    }

    // One request and its reply; the reply's output is copied into `output`. A
    // descriptor that came with the reply goes to `passed` when asked for.
    DeviceIoResult Exchange(Posix::WireKind kind, uint32_t code, std::span<const uint32_t> handles,
                            std::span<const int> descriptors, std::span<const uint8_t> input, std::span<uint8_t> output,
                            int* passed = nullptr)
    {
        DeviceIoResult result;
        const std::vector<uint8_t> request = Posix::EncodeRequest(kind, code, handles, input, output);
        if (!Posix::SendPacket(socket, request, descriptors)) {
            result.status = errno == EBADF ? kDeviceIoInvalidHandle : kDeviceIoNotConnected;
            return result;
        }
        std::vector<uint8_t> bytes;
        std::vector<int> received;
        const Posix::ReceiveResult outcome = Posix::ReceivePacket(socket, Posix::kWireReplyHeader + output.size(),
                                                                  passed != nullptr ? 1 : 0, bytes, received);
        Posix::WireReply reply;
        if (outcome != Posix::ReceiveResult::Message || !Posix::DecodeReply(bytes, output.size(), reply)) {
            for (int fd : received)
                ::close(fd);
            result.status = kDeviceIoNotConnected;
            return result;
        }
        if (passed != nullptr && received.size() == 1)
            *passed = received.front();
        else
            for (int fd : received)
                ::close(fd);
        std::copy(reply.output.begin(), reply.output.end(), output.begin());
        result.status = reply.status;
        result.information = reply.information;
        return result;
    }
};

DeviceHandle::DeviceHandle() = default;
DeviceHandle::~DeviceHandle() = default;
DeviceHandle::DeviceHandle(DeviceHandle&& other) noexcept = default;
DeviceHandle& DeviceHandle::operator=(DeviceHandle&& other) noexcept = default;

int32_t DeviceHandle::Open(std::string_view interfacePath)
{
    Close();
    auto impl = std::make_unique<Impl>();
    impl->socket = Posix::ConnectPacketSocket(std::string(interfacePath));
    if (impl->socket < 0)
        return StatusOfConnectError(errno);
    const DeviceIoResult opened = impl->Exchange(Posix::WireKind::Open, 0, {}, {}, {}, {});
    if (!opened.Succeeded())
        return opened.status;
    mImpl = std::move(impl);
    return opened.status;
}

bool DeviceHandle::IsOpen() const { return mImpl != nullptr; }

void DeviceHandle::Close() { mImpl.reset(); }

namespace {

// What travels with a request: each event and each memory object, named by the value
// the request knows it by: kDeviceIoSuccess, kDeviceIoInvalidHandle for an event or
// memory object that is not valid, kDeviceIoInvalidParameter for more than a request
// may carry.
int32_t Attach(uint32_t code, std::span<const uint8_t> output, std::span<Event* const> events,
               std::span<SharedMemory* const> memory, std::vector<uint32_t>& handles, std::vector<int>& descriptors)
{
    // The driver finds each event by the value the request names it by; the event
    // itself (its descriptor) goes along.
    for (Event* event : events) {
        if (event == nullptr || !event->IsValid())
            return kDeviceIoInvalidHandle;
        handles.push_back(event->KernelHandle());
        descriptors.push_back(int(event->KernelHandle()));
    }
    if (code == kEnableEventCode && output.size() >= 8) {
        const uint32_t type = ReadWord(output.data());
        const uint32_t handle = ReadWord(output.data() + 4);
        if ((type == kNotifyEventHandle || type == kNotifySemaphoreHandle) &&
            std::find(handles.begin(), handles.end(), handle) == handles.end()) {
            handles.push_back(handle);
            descriptors.push_back(int(handle));
        }
    }
    // Memory is known by the driver address of its first byte.
    for (SharedMemory* shared : memory) {
        if (shared == nullptr || !shared->IsValid())
            return kDeviceIoInvalidHandle;
        handles.push_back(shared->Address());
        descriptors.push_back(shared->Descriptor());
    }
    return descriptors.size() <= kDeviceIoMaxEvents ? kDeviceIoSuccess : kDeviceIoInvalidParameter;
}

} // namespace

DeviceIoResult DeviceHandle::Control(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
                                     std::span<Event* const> events, std::span<SharedMemory* const> memory)
{
    DeviceIoResult result;
    if (mImpl == nullptr)
        return result;
    if (input.size() > kDeviceIoMaxBuffer || output.size() > kDeviceIoMaxBuffer) {
        result.status = kDeviceIoInvalidParameter;
        return result;
    }
    std::vector<uint32_t> handles;
    std::vector<int> descriptors;
    result.status = Attach(code, output, events, memory, handles, descriptors);
    if (result.status != kDeviceIoSuccess)
        return result;
    std::lock_guard guard(mImpl->lock);
    return mImpl->Exchange(Posix::WireKind::Control, code, handles, descriptors, input, output);
}

DeviceIoResult DeviceHandle::ControlPending(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
                                            std::span<Event* const> events, std::span<SharedMemory* const> memory)
{
    DeviceIoResult result;
    if (mImpl == nullptr)
        return result;
    if (input.size() > kDeviceIoMaxBuffer || output.size() > kDeviceIoMaxBuffer) {
        result.status = kDeviceIoInvalidParameter;
        return result;
    }
    std::vector<uint32_t> handles;
    std::vector<int> descriptors;
    result.status = Attach(code, output, events, memory, handles, descriptors);
    if (result.status == kDeviceIoSuccess && descriptors.size() == kDeviceIoMaxEvents)
        result.status = kDeviceIoInvalidParameter; // no room for the answer's channel
    if (result.status != kDeviceIoSuccess)
        return result;
    // The answer the driver gives later comes back on a channel of the request's own,
    // so the handle's socket stays free for other requests meanwhile.
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
        result.status = kDeviceIoInvalidParameter;
        return result;
    }
    handles.push_back(0);
    descriptors.push_back(channel[1]);
    {
        std::lock_guard guard(mImpl->lock);
        result = mImpl->Exchange(Posix::WireKind::Control, code, handles, descriptors, input, output);
    }
    ::close(channel[1]);
    if (result.status == kDeviceIoPending) {
        std::vector<uint8_t> bytes;
        std::vector<int> received;
        Posix::WireReply reply;
        // The host answers every kept request, cancelled when the handle closes; a
        // channel closed without an answer means the host went away.
        if (Posix::ReceivePacket(channel[0], Posix::kWireReplyHeader + output.size(), 0, bytes, received) ==
                Posix::ReceiveResult::Message &&
            Posix::DecodeReply(bytes, output.size(), reply)) {
            std::copy(reply.output.begin(), reply.output.end(), output.begin());
            result.status = reply.status;
            result.information = reply.information;
        } else {
            result.status = kDeviceIoNotConnected;
            result.information = 0;
        }
        for (int fd : received)
            ::close(fd);
    }
    ::close(channel[0]);
    return result;
}

bool DeviceHandle::WaitUntilGone(Event& stop)
{
    if (mImpl == nullptr)
        return true;
    if (!stop.IsValid())
        return false;
    // Hang-up and errors are reported whatever is asked for: nothing on the socket is
    // read, so requests on other threads go on meanwhile.
    pollfd fds[2] = {{mImpl->socket, 0, 0}, {int(stop.KernelHandle()), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return true;
        if (fds[1].revents != 0)
            return false;
    }
}

int32_t DeviceHandle::CreatePin(std::span<const uint8_t> connect, StreamPin& pin)
{
    pin.Close();
    if (mImpl == nullptr)
        return kDeviceIoInvalidHandle;
    if (connect.size() > kDeviceIoMaxBuffer)
        return kDeviceIoInvalidParameter;
    int socket = -1;
    std::lock_guard guard(mImpl->lock);
    const DeviceIoResult result = mImpl->Exchange(Posix::WireKind::CreatePin, 0, {}, {}, connect, {}, &socket);
    if (result.Succeeded() && socket >= 0) {
        StreamPinAccess::Adopt(pin, socket);
        return result.status;
    }
    if (socket >= 0)
        ::close(socket);
    return result.Succeeded() ? kDeviceIoNotConnected : result.status;
}

} // namespace Platform
