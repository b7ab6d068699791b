/*
 * Turns a client's messages into kernel-streaming requests on one file object and encodes each
 * result as a reply. An open request attaches a filter to that object; later requests are
 * dispatched to it or create pins on it. Each pin gets its own socket pair: one end runs its
 * session here, the other waits in the session until TakeReplyDescriptor collects it. Passed
 * descriptors become event objects that this code references only while a request runs.
 */
#include "Platform/DriverHost/InterfaceSession.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/DeviceIo.h"
#include "Platform/Kernel/KernelStreaming/KsFilter.h"
#include "Platform/Kernel/KernelStreaming/KsPin.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Kernel/KernelStreaming/ReferencedEvent.h"
#include "Platform/Posix/DeviceIoWire.h"

namespace DriverHost {

namespace Ks = Kernel::Ks;
using Platform::Posix::WireKind;

InterfaceSession::InterfaceSession(Ks::FilterFactory* factory) : mFactory(factory) { mFactory->Reference(); }

InterfaceSession::~InterfaceSession()
{
    // Pins go before the filter they were created on, and the factory reference is released last.
    mPins.clear();
    Ks::CloseFilter(&mFile);
    mFactory->Dereference();
    if (mReplyDescriptor >= 0)
        ::close(mReplyDescriptor);
}

int InterfaceSession::TakeReplyDescriptor()
{
    // Ownership moves to the caller: the field returns to -1, so the destructor will not close the
    // descriptor and a second call yields -1.
    const int descriptor = mReplyDescriptor;
    mReplyDescriptor = -1;
    return descriptor;
}

Kernel::NtStatus InterfaceSession::CreatePin(Ks::Request* request)
{
    if (!IsOpen())
        return Ks::StatusInvalidDeviceRequest;
    // Sessions of pins whose clients hung up go first.
    std::erase_if(mPins, [](const std::unique_ptr<PinSession>& pin) { return pin->Finished(); });
    // Made before the pin, so a failure here leaves no pin to undo. SOCK_SEQPACKET keeps message
    // boundaries.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return Kernel::StatusInsufficientResources;
    auto session = std::make_unique<PinSession>();
    const Kernel::NtStatus status = Ks::CreatePin(&mFile, session->File(), request);
    if (!Kernel::IsSuccess(status)) {
        ::close(pair[0]);
        ::close(pair[1]);
        return status;
    }
    // From here the session has pair[0]; only pair[1] is left to hand out.
    session->Start(pair[0]);
    mPins.push_back(std::move(session));
    mReplyDescriptor = pair[1];
    return status;
}

bool IsEventDescriptor(int descriptor)
{
    char target[64];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return false;
    // readlink adds no terminator; reading at most 63 bytes leaves room for it at index 63.
    target[length] = 0;
    return std::strcmp(target, "anon_inode:[eventfd]") == 0;
}

std::vector<uint8_t> InterfaceSession::Serve(std::span<const uint8_t> message, std::vector<int> descriptors)
{
    Platform::Posix::WireRequest wire;
    if (!Platform::Posix::DecodeRequest(message, descriptors.size(), Platform::kDeviceIoMaxBuffer,
                                        Platform::kDeviceIoMaxEvents, wire)) {
        for (int fd : descriptors)
            ::close(fd);
        return Platform::Posix::EncodeReply(Kernel::StatusInvalidParameter, 0, {});
    }

    // The requestor's handles: each passed event, known by the value the request uses.
    std::vector<Kernel::RequestorHandle> handles;
    for (size_t i = 0; i < descriptors.size(); ++i) {
        if (!IsEventDescriptor(descriptors[i])) {
            ::close(descriptors[i]);
            // The request still runs, just without an entry for this handle value.
            continue;
        }
        if (Kernel::DescriptorEvent* event = Kernel::DescriptorEvent::Create(descriptors[i]))
            handles.push_back({wire.handles[i], event});
    }

    // Copies the driver may write into and align as it likes.
    std::vector<uint8_t> input(wire.input.begin(), wire.input.end());
    // Starts with the client's own output bytes, so a request can read this buffer as well as fill
    // it.
    std::vector<uint8_t> output(wire.output.begin(), wire.output.end());
    Ks::Request request;
    request.ioControlCode = wire.code;
    request.input = input.data();
    request.inputLength = uint32_t(input.size());
    request.output = output.data();
    request.outputLength = uint32_t(output.size());
    request.handles = handles;

    Kernel::NtStatus status;
    if (wire.kind == WireKind::Open)
        status = IsOpen() ? Ks::StatusInvalidDeviceRequest : mFactory->CreateFilter(&mFile, &request);
    else if (wire.kind == WireKind::CreatePin)
        status = CreatePin(&request);
    else
        status = Ks::DispatchRequest(&mFile, &request);

    // Drops the references taken at creation, once the request has returned.
    for (const Kernel::RequestorHandle& handle : handles)
        handle.object->Dereference();
    return Platform::Posix::EncodeReply(status, uint32_t(request.ioStatus.information), output);
}

} // namespace DriverHost
