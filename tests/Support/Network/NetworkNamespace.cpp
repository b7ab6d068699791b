#include "tests/Support/Network/NetworkNamespace.h"

#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace TestSupport {
namespace {

struct PrivateNetwork {
    bool entered = false;
    std::string refusal;
};

#if defined(__linux__)
std::string Failure(const char* step)
{
    return std::string(step) + " failed: " + std::strerror(errno);
}

// A new namespace has `lo` down, and with it 127.0.0.1 unreachable.
bool BringLoopbackUp(std::string& refusal)
{
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) {
        refusal = Failure("socket for the interface flags");
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(control, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up)
        refusal = Failure("bringing lo up");
    ::close(control);
    return up;
}
#endif

PrivateNetwork Enter()
{
    PrivateNetwork network;
#if defined(__linux__)
    // Before main, so every thread the tests start lives in the namespace.
    if (::unshare(CLONE_NEWNET) != 0)
        network.refusal = Failure("unshare(CLONE_NEWNET)");
    else
        network.entered = BringLoopbackUp(network.refusal);
#else
    network.refusal = "this platform has no network namespaces";
#endif
    return network;
}

const PrivateNetwork& TheNetwork()
{
    static const PrivateNetwork network = Enter();
    return network;
}

// Enters at load time; the object library keeps this file linked into the executable.
[[maybe_unused]] const bool kEnteredAtStart = (TheNetwork(), true);

} // namespace

bool InPrivateNetwork() { return TheNetwork().entered; }

const std::string& PrivateNetworkRefusal() { return TheNetwork().refusal; }

} // namespace TestSupport
