#pragma once
// Named pipes: a server listens under a name, clients connect to it, and each
// connection is a two-way channel. A message-mode pipe keeps the bounds of every write
// (one write is one message to the reader, which may take it in parts); a byte-mode
// pipe is a plain stream.
//
// Names are the system's own ("\\.\pipe\" followed by one name component): a pipe of
// the machine, which every local user may connect to. Only the server's own user can
// create one in the folder the names live in, so no one else can take a name first; a
// client that wants to be sure asks IsPeerTrusted. A name of the form
// "\\.\pipe\Local\name" is a pipe of the session of the user the program runs as,
// which other users never reach (Paths.h).
//
//   Platform::PipeListener listener;
//   if (listener.Create("\\\\.\\pipe\\Sdevice", Platform::PipeMode::Message) != Platform::PipeStatus::Ok) ...
//   Platform::PipeConnection client;
//   if (listener.Accept(client, 50) == Platform::PipeStatus::Ok) ...
//
// Threading: a connection may be read on one thread and written on another at once;
// Disconnect may be called from any thread and wakes both. A listener is used by one
// thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class Event;

enum class PipeMode { Message, Byte };

// What a wait on several pipes waits for.
enum class PipeReadiness { Readable, Writable };

enum class PipeStatus {
    Ok,
    MoreData,        // a read took the first part of a message; the rest follows
    TimedOut,        // nothing within the time allowed
    Closed,          // the other end is gone, or the connection was disconnected
    NotFound,        // no server listens under the name
    InvalidName,     // not a pipe name, or not one name component
    UnsafeFolder,    // the pipe folder is not the server's own (someone may take names)
    NoSessionFolder, // a session's pipe name, and this session has no runtime folder
    Failed,
};

const char* PipeStatusText(PipeStatus status);

// The file-system path of a pipe name; false for a name that is not "\\.\pipe\" and
// one name component, or a session's pipe name when the session has no folder.
bool PipePath(std::string_view pipeName, std::string& path);

struct PeerCredentials {
    uint32_t processId = 0;
    uint32_t userId = 0;
    uint32_t groupId = 0;
};

class PipeConnection {
public:
    PipeConnection() = default;
    ~PipeConnection();
    PipeConnection(PipeConnection&& other) noexcept;
    PipeConnection& operator=(PipeConnection&& other) noexcept;
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    bool IsOpen() const { return mHandle >= 0; }
    PipeMode GetMode() const { return mMode; }

    // Blocks until bytes arrive. Message mode: at most the rest of one message, with
    // MoreData when it does not fit. Byte mode: whatever has arrived, up to the room.
    // Closed at the end of the stream (also for an empty message).
    PipeStatus Read(std::span<uint8_t> into, size_t& got);
    // As Read, but TimedOut when nothing arrives within timeoutMs.
    PipeStatus Read(std::span<uint8_t> into, size_t& got, uint32_t timeoutMs);
    // All of the bytes. Message mode: one message. Blocks while the reader is behind.
    PipeStatus Write(std::span<const uint8_t> bytes);
    // What the pipe takes now, without waiting: `written` says how many bytes went (0
    // while the reader is behind). Message mode: the whole message or nothing.
    PipeStatus WriteAvailable(std::span<const uint8_t> bytes, size_t& written);
    // Waits at most timeoutMs until one of `pipes` is ready (has bytes to read, or can
    // take bytes without waiting; one that has ended is both), or `wake`, when given, is
    // signalled (the wait takes the signal). ready[i] tells which pipes are; false on
    // failure.
    static bool WaitReady(std::span<const PipeConnection* const> pipes, PipeReadiness readiness, Event* wake,
                          uint32_t timeoutMs, std::vector<bool>& ready);

    // The other end's process and user, as the system vouches for them.
    bool GetPeerCredentials(PeerCredentials& out) const;
    // Whether the other end runs as the system's administrator or as this process's
    // own user: what a client checks before it trusts a server.
    bool IsPeerTrusted() const;
    // Whether the other end runs as the system's administrator or as the service's
    // user, the one user that writes the machine's state: the users the system itself
    // runs its programs as, which a server serves without a bound.
    bool IsPeerSystemUser() const;

    // Whether the other end has closed or shut its side; a connection that has data
    // waiting but whose writer is gone counts as closed too.
    bool HasPeerHungUp() const;

    // Ends the connection both ways; a read or write blocked on another thread
    // returns Closed. The handle stays until Close or destruction.
    void Disconnect();
    void Close();

private:
    friend class PipeListener;
    friend PipeStatus ConnectPipe(std::string_view, PipeMode, PipeConnection&);

    PipeConnection(intptr_t handle, PipeMode mode) : mHandle(handle), mMode(mode) {}

    intptr_t mHandle = -1;
    PipeMode mMode = PipeMode::Byte;
    // The part of a message-mode message that a read had no room for.
    std::vector<uint8_t> mPending;
    size_t mPendingRead = 0;
};

class PipeListener {
public:
    PipeListener() = default;
    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // Starts listening under the name, replacing what a server that ended left behind
    // there; the caller makes sure no other server of the name runs (a named mutex).
    PipeStatus Create(std::string_view pipeName, PipeMode mode);
    bool IsOpen() const { return mHandle >= 0; }

    // The next client, waiting at most timeoutMs; TimedOut when none came, or as soon
    // as `wake`, when given, is signalled (the wait takes the signal).
    PipeStatus Accept(PipeConnection& out, uint32_t timeoutMs, Event* wake = nullptr);
    // Stops listening and removes the name, so clients no longer find it.
    void Close();

    // Waits at most timeoutMs until one of the listeners has a client; its index, or
    // -1 when none has one in time (or on failure).
    static int WaitAny(std::span<PipeListener* const> listeners, uint32_t timeoutMs);

private:
    intptr_t mHandle = -1;
    PipeMode mMode = PipeMode::Byte;
    std::string mPath;
};

// Connects to the server listening under the name; NotFound when none does.
PipeStatus ConnectPipe(std::string_view pipeName, PipeMode mode, PipeConnection& out);

} // namespace Platform
