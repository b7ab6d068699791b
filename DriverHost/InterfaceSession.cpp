/*
 * Serves one client handle: it decodes each message, wraps it in a RequestRecord and sends it to
 * the factory, the filter or pin creation. Open must succeed first, since it fills mFile, which
 * pin creation checks. Control requests go through mPending because the driver may answer them
 * later; open and pin requests are answered on return. A new pin's client socket waits in
 * mReplyDescriptor until the caller takes it.
 */
#include "DriverHost/InterfaceSession.h"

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
    // Pins go first, while the filter they were created on is still open.
    mPins.clear();
    // What the driver still keeps of the handle's requests is cancelled, as a closing
    // handle's requests are; the close answers the rest.
    mPending.CancelAll();
    Ks::CloseFilter(&mFile);
    // OnAnswer uses mPending's lock and list, so no kept request may remain when the members are
    // destroyed.
    mPending.WaitIdle();
    mFactory->Dereference();
    if (mReplyDescriptor >= 0)
        ::close(mReplyDescriptor);
}

// Hands over ownership and resets to -1, so the same descriptor is neither sent twice nor closed
// again by the destructor.
int InterfaceSession::TakeReplyDescriptor()
{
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
    // pair[0] is the host's end, served by the pin session; pair[1] goes to the client.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return Kernel::StatusInsufficientResources;
    auto session = std::make_unique<PinSession>();
    // The pin is created into the session's file object, so the session exists beforehand but
    // starts serving only on success.
    const Kernel::NtStatus status = Ks::CreatePin(&mFile, session->File(), request);
    if (!Kernel::IsSuccess(status)) {
        ::close(pair[0]);
        ::close(pair[1]);
        return status;
    }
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
    // readlink writes no terminator; reading at most 63 of the 64 bytes leaves room for this one.
    target[length] = 0;
    return std::strcmp(target, "anon_inode:[eventfd]") == 0;
}

std::vector<uint8_t> InterfaceSession::Serve(std::span<const uint8_t> message, std::vector<int> descriptors)
{
    Platform::Posix::WireRequest wire;
    // This call owns the descriptors, so a message that fails to decode must close them here;
    // otherwise the record takes them over.
    if (!Platform::Posix::DecodeRequest(message, descriptors.size(), Platform::kDeviceIoMaxBuffer,
                                        Platform::kDeviceIoMaxEvents, wire)) {
        for (int fd : descriptors)
            ::close(fd);
        return Platform::Posix::EncodeReply(Kernel::StatusInvalidParameter, 0, {});
    }

    // What came with the request (events, memory, a channel for a later answer)
    // becomes the requestor's, known by the values the request names them by.
    auto record = std::make_unique<RequestRecord>(wire.code, wire.input, wire.output, wire.handles,
                                                  std::move(descriptors));
    // Run takes the record over because it may have to outlive this call until the driver answers.
    if (wire.kind == WireKind::Control)
        return mPending.Run(std::move(record), [this](Ks::Request* request) {
            return Ks::DispatchRequest(&mFile, request);
        });
    Ks::Request& request = record->Request();
    Kernel::NtStatus status;
    // A handle opens one filter; a second open is refused and leaves mFile as it is.
    if (wire.kind == WireKind::Open)
        status = IsOpen() ? Ks::StatusInvalidDeviceRequest : mFactory->CreateFilter(&mFile, &request);
    else
        status = CreatePin(&request);
    return Platform::Posix::EncodeReply(status, uint32_t(request.ioStatus.information), record->Output());
}

} // namespace DriverHost
