#pragma once
// One running instance of a program per user session, and the hand-over of a later
// start's command line to it. The first start takes a session-local lock and at once
// listens on a session-local message pipe of the same name; a later start finds the
// lock taken and sends its command line over the pipe, then waits until the running
// instance says it has handled it. Hand-overs that arrive before the running
// instance can act on them (its main window does not exist yet) are held, not
// refused, so a quick second start never runs as a second full instance.
//
//   Platform::SingleInstance single;
//   switch (single.Start("VoskKoldivantMainWindowClassPrevent")) {
//   case Platform::InstanceRole::Second:
//       if (single.HandOver(Platform::CurrentCommandLine(), 10'000) != Platform::SingleInstance::HandOverResult::BecameFirst)
//           return 0;
//       break; // the running one went away meanwhile: this start is the first now
//   ...
//   }
//   // once the main window exists:
//   single.SetReceiver([](std::string text, std::function<void()> handled) { post(text, handled); });
//
// The hand-over frame, little-endian: u32 code 1125, u32 byte count, then exactly that
// many bytes: the UTF-8 command line and its NUL as the last byte. The reply is one
// u32 word, 1, written once the receiver calls `handled`. Only a peer of this
// process's own user is served, and a malformed frame is refused (the connection
// closed) without reaching the receiver.
//
// Threading: Start, HandOver and Stop on one owner thread; SetReceiver from any
// thread. The receiver runs on the listener thread; `handled` may be called from
// any thread, at most once, also after Stop (it then does nothing).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/NamedMutex.h"
#include "Platform/NamedPipe.h"

namespace Platform {

enum class InstanceRole {
    First,  // this process holds the lock and listens for hand-overs
    Second, // another process of this session holds it: hand over, then leave
    Failed, // no lock could be made (no session folder, an unsafe folder, a bad name)
};

inline constexpr uint32_t kHandOverCode = 1125;
// The most bytes a frame's count may give, NUL included.
inline constexpr uint32_t kHandOverMaxCount = 64 * 1024;
inline constexpr size_t kHandOverHeaderSize = 8;
// The reply word of a handled hand-over.
inline constexpr uint32_t kHandOverHandled = 1;

enum class HandOverFrameStatus {
    Ok,
    ForeignUser,  // the peer runs as another user
    ShortHeader,  // fewer than the eight header bytes
    WrongCode,    // the code is not 1125
    BadCount,     // the count is 0 or above kHandOverMaxCount
    Truncated,    // fewer bytes than the count gives
    Unterminated, // the count's last byte is not the first NUL
    ExtraBytes,   // bytes beyond the count
};

// The frame of a command line: the text up to its first NUL, then a NUL. Empty when
// the text with its NUL would exceed kHandOverMaxCount.
std::vector<uint8_t> EncodeHandOverFrame(std::string_view commandLineUtf8);

// Reads one whole frame (one pipe message) without reading past `frame`; on Ok `text`
// is the command line without its NUL.
HandOverFrameStatus DecodeHandOverFrame(std::span<const uint8_t> frame, std::string& text);

// What the listener does with a frame from a peer: refuses another user's before
// looking at the bytes, then decodes.
HandOverFrameStatus AcceptHandOverFrame(const PeerCredentials& peer, uint32_t ownUserId,
                                        std::span<const uint8_t> frame, std::string& text);

class SingleInstance {
public:
    using Receiver = std::function<void(std::string commandLineUtf8, std::function<void()> handled)>;
    enum class HandOverResult {
        Delivered,   // the running instance handled the command line
        BecameFirst, // it went away and the lock was free: this one is the first now, listening
        Failed,      // not handed over within the time (or this is not a second start)
    };

    // handledTimeoutMs bounds the wait for `handled` after a delivery; the sender's
    // connection is closed when it passes.
    explicit SingleInstance(uint32_t handledTimeoutMs = 10'000);
    // Stops; the lock goes with the object.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the session-local lock `name` (a bare name or "Local\" and one component);
    // the pipe is "\\.\pipe\Local\" and the same component. First listens from here on.
    // The role is decided once: a later call answers it again.
    InstanceRole Start(std::string_view name);
    InstanceRole GetRole() const { return mRole; }

    // Hand-overs are held until a receiver is set, then delivered in their order of
    // arrival on the listener thread.
    void SetReceiver(Receiver receiver);

    // Second only. Sends the command line and waits for the reply, all within
    // timeoutMs. While the lock is held but no one listens yet (the first start is
    // between its lock and its pipe), connecting is retried. When the lock turns out
    // free (the running one ended), this object takes it and starts listening.
    HandOverResult HandOver(std::string_view commandLineUtf8, uint32_t timeoutMs);

    // Stops listening and closes every connection still held or waiting for
    // `handled`; the lock stays held until the object goes, as the process is still
    // the running instance while it shuts down.
    void Stop();

private:
    struct Shared;
    NamedMutexStatus TakeLockAndListen();

    InstanceRole mRole = InstanceRole::Failed;
    std::string mLockName;
    std::string mPipeName;
    NamedMutex mLock;
    // What the listener thread and SetReceiver share; the thread owns a reference.
    std::shared_ptr<Shared> mShared;
};

} // namespace Platform
