#include "Platform/DeviceIo.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "Platform/Posix/DeviceIoWire.h"
#include "Platform/Posix/PinWire.h"
#include "Platform/Posix/UnixSocket.h"
#include "Platform/StreamPin.h"

namespace Platform {

namespace {

constexpr uint32_t kEnableEventCode = 0x2F0007;
// Notification types whose event data names a kernel object by handle (at offset 4).
constexpr uint32_t kNotifyEventHandle = 1;
constexpr uint32_t kNotifySemaphoreHandle = 2;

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

DeviceIoResult DeviceHandle::Control(uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
                                     std::span<Event* const> events)
{
    DeviceIoResult result;
    if (mImpl == nullptr)
        return result;
    if (input.size() > kDeviceIoMaxBuffer || output.size() > kDeviceIoMaxBuffer || events.size() > kDeviceIoMaxEvents) {
        result.status = kDeviceIoInvalidParameter;
        return result;
    }
    // The driver finds each event by the value the request names it by; the event
    // itself (its descriptor) goes along.
    std::vector<uint32_t> handles;
    for (Event* event : events) {
        if (event == nullptr || !event->IsValid())
            return result;
        handles.push_back(event->KernelHandle());
    }
    if (code == kEnableEventCode && output.size() >= 8) {
        const uint32_t type = ReadWord(output.data());
        const uint32_t handle = ReadWord(output.data() + 4);
        if ((type == kNotifyEventHandle || type == kNotifySemaphoreHandle) &&
            std::find(handles.begin(), handles.end(), handle) == handles.end())
            handles.push_back(handle);
    }
    std::vector<int> descriptors(handles.begin(), handles.end());
    std::lock_guard guard(mImpl->lock);
    return mImpl->Exchange(Posix::WireKind::Control, code, handles, descriptors, input, output);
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
