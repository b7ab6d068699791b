#pragma once
// One open handle on a published device interface, as the driver host serves it:
// each message from the client is decoded, its passed descriptors become the
// requestor's kernel events and memory (PendingRequests.h), and the request goes to
// the kernel-streaming object (an open request to the factory, every later one to the
// filter it opened; one the driver keeps is answered later). A pin opened
// on the filter gets a session of its own (PinSession), whose socket goes back with
// the reply. The session closes its pins, then the filter, when it ends.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "DriverHost/PendingRequests.h"
#include "DriverHost/PinSession.h"
#include "Platform/Kernel/KernelStreaming/KsFilterFactory.h"

namespace DriverHost {

class InterfaceSession {
public:
    // Takes a reference on the factory for the session's life.
    explicit InterfaceSession(Kernel::Ks::FilterFactory* factory);
    ~InterfaceSession();
    InterfaceSession(const InterfaceSession&) = delete;
    InterfaceSession& operator=(const InterfaceSession&) = delete;

    // Answers one message; takes ownership of `descriptors`.
    std::vector<uint8_t> Serve(std::span<const uint8_t> message, std::vector<int> descriptors);
    bool IsOpen() const { return mFile.filter != nullptr; }
    // The descriptor to send with the last reply (a new pin's socket), or -1; the
    // caller closes it once sent.
    int TakeReplyDescriptor();

private:
    Kernel::NtStatus CreatePin(Kernel::Ks::Request* request);

    Kernel::Ks::FilterFactory* const mFactory;
    Kernel::Ks::FileObject mFile;
    std::vector<std::unique_ptr<PinSession>> mPins;
    PendingRequests mPending;
    int mReplyDescriptor = -1;
};

// Whether a passed descriptor is an event (an eventfd): only those become kernel events.
bool IsEventDescriptor(int descriptor);

} // namespace DriverHost
