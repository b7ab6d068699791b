#pragma once
// One open handle on a published device interface, as the driver host serves it:
// each message from the client is decoded, its passed descriptors become the
// requestor's kernel events, and the request goes to the kernel-streaming object (an
// open request to the factory, every later one to the filter it opened). The
// session closes the filter when it ends.
#include <cstdint>
#include <span>
#include <vector>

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

private:
    Kernel::Ks::FilterFactory* const mFactory;
    Kernel::Ks::FileObject mFile;
};

// Whether a passed descriptor is an event (an eventfd): only those become kernel events.
bool IsEventDescriptor(int descriptor);

} // namespace DriverHost
