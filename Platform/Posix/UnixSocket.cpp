/*
 * Connects, publishes, sends and receives over Unix-domain sequenced-packet sockets. Connecting
 * and listening both turn the path into a socket address first, by way of the folder's descriptor
 * when the path is too long. A Descriptor holds each socket while it is set up, and Release hands
 * the finished one to the caller. Sending and receiving take a plain descriptor, carry passed
 * descriptors as control data and start again when a signal interrupts them.
 */
#include "Platform/Posix/UnixSocket.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/Posix/Folders.h"
#include "Platform/Posix/Descriptor.h"

namespace Platform::Posix {

namespace {


// Splits `path` into its folder and name; the folder's descriptor lets the name be
// addressed as "/proc/self/fd/<n>/<name>", short whatever the folder's depth.
bool ShortAddress(const std::string& path, Descriptor& folder, sockaddr_un& address, socklen_t& length)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string target = path;
    // Equality is too long as well, since the terminating zero needs a byte: with Linux's 108-byte
    // sun_path, 107 characters still fit directly.
    if (path.size() >= sizeof(address.sun_path)) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            errno = ENAMETOOLONG;
            return false;
        }
        // For "/name" the part before the slash is empty, so the root is named outright.
        const std::string folderPath = slash == 0 ? "/" : path.substr(0, slash);
        folder.Reset(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.Get() < 0)
            return false;
        // The slash stays with the name: "/deep/folder/name" with descriptor 7 becomes
        // "/proc/self/fd/7/name".
        target = "/proc/self/fd/" + std::to_string(folder.Get()) + path.substr(slash);
        if (target.size() >= sizeof(address.sun_path)) {
            errno = ENAMETOOLONG;
            return false;
        }
    }
    std::memcpy(address.sun_path, target.c_str(), target.size());
    // The added byte is the terminating zero, which the memset left behind the copied text.
    length = socklen_t(offsetof(sockaddr_un, sun_path) + target.size() + 1);
    return true;
}

// Whether the other end has closed or shut its side (or this side was shut down).
bool HasPeerGone(int socket)
{
    // The zero timeout makes this a look without waiting. POLLHUP and POLLERR are reported without
    // being asked for.
    pollfd entry{socket, POLLRDHUP, 0};
    int ready;
    while ((ready = ::poll(&entry, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready < 0 || (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace

int ConnectPacketSocket(const std::string& path)
{
    // Has to stay open until connect is done, as the address may lead through this descriptor.
    Descriptor folder;
    sockaddr_un address;
    socklen_t length = 0;
    if (!ShortAddress(path, folder, address, length))
        return -1;
    Descriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0)
        return -1;
    while (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno != EINTR)
            return -1;
    }
    return socket.Release();
}

int ListenPacketSocket(const std::string& path, mode_t mode)
{
    const size_t slash = path.rfind('/');
    static std::atomic<uint32_t> sequence{0};
    // Process id and counter keep simultaneous calls apart. The name lies in the target's own
    // folder because rename cannot cross file systems.
    const std::string temporary = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                                  ".publish-" + std::to_string(::getpid()) + "-" + std::to_string(sequence++);
    ::unlink(temporary.c_str());
    Descriptor folder;
    sockaddr_un address;
    socklen_t length = 0;
    if (!ShortAddress(temporary, folder, address, length))
        return -1;
    Descriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0)
        return -1;
    if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return -1;
    // Listening also starts before the rename, so a client that finds the path can connect at
    // once. The rename replaces a socket file already at the path.
    if (::chmod(temporary.c_str(), mode) != 0 || ::listen(socket.Get(), 16) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        // The unlink may overwrite errno, and the caller needs the reason of the step that failed.
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return -1;
    }
    return socket.Release();
}

bool SendPacket(int socket, std::span<const uint8_t> bytes, std::span<const int> descriptors)
{
    iovec part{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    std::vector<uint8_t> control;
    if (!descriptors.empty()) {
        // CMSG_SPACE includes the padding after the data, CMSG_LEN does not: for one descriptor on
        // 64-bit Linux they give 24 and 20 bytes.
        control.resize(CMSG_SPACE(sizeof(int) * descriptors.size()));
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
    }
    for (;;) {
        // Without MSG_NOSIGNAL, a peer that has gone would raise SIGPIPE here instead of giving
        // EPIPE.
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent == ssize_t(bytes.size()))
            return true;
        if (sent >= 0) {
            // A short send is no error to the system and sets no errno, so one is chosen for the
            // caller.
            errno = EMSGSIZE;
            return false;
        }
        if (errno != EINTR)
            return false;
    }
}

ReceiveResult ReceivePacket(int socket, size_t capacity, size_t maxDescriptors, std::vector<uint8_t>& bytes,
                            std::vector<int>& descriptors)
{
    // The spare byte shows an overlong message by its length too: with capacity 100, one of 101
    // bytes is received whole and exceeds the capacity.
    bytes.resize(capacity + 1);
    descriptors.clear();
    std::vector<uint8_t> control(CMSG_SPACE(sizeof(int) * maxDescriptors));
    iovec part{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    ssize_t received;
    while ((received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0) {
        if (errno != EINTR) {
            bytes.clear();
            return ReceiveResult::Failed;
        }
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        // Taking off the header leaves the data: on 64-bit Linux a cmsg_len of 24 less 16 is 8
        // bytes, so two descriptors.
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            descriptors.push_back(fd);
        }
    }
    // Checked after the descriptors are collected, because the kernel has already opened them in
    // this process and they would leak if dropped unseen. When both limits were passed, the length
    // decides the result.
    const bool tooLong = (message.msg_flags & MSG_TRUNC) != 0 || size_t(received) > capacity;
    if (tooLong || (message.msg_flags & MSG_CTRUNC) != 0) {
        for (int fd : descriptors)
            ::close(fd);
        descriptors.clear();
        bytes.clear();
        return tooLong ? ReceiveResult::Truncated : ReceiveResult::TooManyDescriptors;
    }
    bytes.resize(size_t(received));
    // Nothing at all comes both from an empty message and at the end of the stream.
    if (bytes.empty() && descriptors.empty() && HasPeerGone(socket))
        return ReceiveResult::Closed;
    return ReceiveResult::Message;
}

bool MakeFolders(const std::string& path, mode_t mode)
{
    std::string failed;
    return MakeFolderPath(path, mode, failed);
}

} // namespace Platform::Posix
