#pragma once
// Unix-domain sequenced-packet sockets for the device interfaces and the driver
// host's control socket: one message per request or reply, descriptors passed with
// a message. Paths of any length are reached through the folder's descriptor, so the
// address limit of the socket layer does not bind the runtime root's depth.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform::Posix {

// A connected socket, or -1 with errno set.
int ConnectPacketSocket(const std::string& path);

// A listening socket published at `path` with `mode`: it is bound under a temporary
// name and renamed into place once its permissions are set, so the path never names a
// socket that others may open against `mode`, and watchers see it appear whole.
// -1 with errno set.
int ListenPacketSocket(const std::string& path, mode_t mode);

// Sends one message with the descriptors; false with errno set.
bool SendPacket(int socket, std::span<const uint8_t> bytes, std::span<const int> descriptors);

// The outcome of one receive.
enum class ReceiveResult {
    Message,            // a message, which may be empty
    Closed,             // the other end has gone
    Failed,
    Truncated,          // longer than the capacity
    TooManyDescriptors, // more descriptors came with it than were asked for
};

// Receives one message of at most `capacity` bytes and up to `maxDescriptors`
// descriptors (close-on-exec). A message that did not fit comes back as Truncated or
// TooManyDescriptors, with whatever descriptors did arrive already closed. An empty
// message is told from the end of the connection by whether the other end has gone,
// so one sent just before the sender closed counts as the end.
ReceiveResult ReceivePacket(int socket, size_t capacity, size_t maxDescriptors, std::vector<uint8_t>& bytes,
                            std::vector<int>& descriptors);

// Creates every missing folder of `path` with exactly `mode`; true when it exists
// afterwards (Folders.h).
bool MakeFolders(const std::string& path, mode_t mode);

} // namespace Platform::Posix
