#include "Platform/SingleInstance.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>

#include "Platform/Event.h"

// The lock is a named mutex (an flock, let go by the kernel when the process dies), the
// hand-over a message pipe: one connection carries one frame and one reply word. The
// listener thread sleeps in its accept until a client comes, a hand-over it gave out
// is due to expire, or Stop or a new receiver wakes it, and does the delivery and
// expiry work between accepts: a running program with no one handing over costs no
// wake-ups.

namespace Platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kAcceptSliceMs = 50;
// An honest sender writes its frame right after connecting.
constexpr uint32_t kFrameReadMs = 1000;
// Hand-overs held while no receiver is set; more are refused rather than kept.
constexpr size_t kMaxHeld = 32;
constexpr uint32_t kConnectRetryMs = 10;
// How long a sender whose connection ended keeps trying the lock.
constexpr uint32_t kLockGraceMs = 500;
constexpr std::string_view kLocalPrefix = "Local\\";

uint32_t ReadLe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void AppendLe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// One sender's connection, from its frame until the reply or until it is given up.
struct PendingHandOver {
    std::mutex lock;
    PipeConnection connection;

    // Writes the reply once; later calls, and calls after the connection was given up,
    // do nothing.
    void Reply()
    {
        std::lock_guard guard(lock);
        if (!connection.IsOpen())
            return;
        std::vector<uint8_t> word;
        AppendLe32(word, kHandOverHandled);
        size_t written = 0;
        // The sender waits for exactly this word, so the pipe has room for it; a sender
        // that stopped reading just loses it.
        (void)connection.WriteAvailable(word, written);
        connection.Close();
    }
    void GiveUp()
    {
        std::lock_guard guard(lock);
        connection.Close();
    }
    bool IsOpen()
    {
        std::lock_guard guard(lock);
        return connection.IsOpen();
    }
};

} // namespace

std::vector<uint8_t> EncodeHandOverFrame(std::string_view commandLineUtf8)
{
    // The text ends at its first NUL, as the receiver reads it.
    const std::string_view text = commandLineUtf8.substr(0, commandLineUtf8.find('\0'));
    if (text.size() + 1 > kHandOverMaxCount)
        return {};
    std::vector<uint8_t> frame;
    frame.reserve(kHandOverHeaderSize + text.size() + 1);
    AppendLe32(frame, kHandOverCode);
    AppendLe32(frame, static_cast<uint32_t>(text.size() + 1));
    frame.insert(frame.end(), text.begin(), text.end());
    frame.push_back(0);
    return frame;
}

HandOverFrameStatus DecodeHandOverFrame(std::span<const uint8_t> frame, std::string& text)
{
    text.clear();
    if (frame.size() < kHandOverHeaderSize)
        return HandOverFrameStatus::ShortHeader;
    if (ReadLe32(frame.data()) != kHandOverCode)
        return HandOverFrameStatus::WrongCode;
    const uint32_t count = ReadLe32(frame.data() + 4);
    if (count == 0 || count > kHandOverMaxCount)
        return HandOverFrameStatus::BadCount;
    const std::span<const uint8_t> body = frame.subspan(kHandOverHeaderSize);
    if (body.size() < count)
        return HandOverFrameStatus::Truncated;
    if (body.size() > count)
        return HandOverFrameStatus::ExtraBytes;
    if (std::memchr(body.data(), 0, count) != body.data() + count - 1)
        return HandOverFrameStatus::Unterminated;
    text.assign(reinterpret_cast<const char*>(body.data()), count - 1);
    return HandOverFrameStatus::Ok;
}

HandOverFrameStatus AcceptHandOverFrame(const PeerCredentials& peer, uint32_t ownUserId,
                                        std::span<const uint8_t> frame, std::string& text)
{
    text.clear();
    if (peer.userId != ownUserId)
        return HandOverFrameStatus::ForeignUser;
    return DecodeHandOverFrame(frame, text);
}

struct SingleInstance::Shared {
    explicit Shared(uint32_t handledTimeoutMs) : handledTimeout(handledTimeoutMs) {}

    void Listen()
    {
        while (!stopping.load()) {
            DeliverHeld();
            ExpireDelivered();
            PipeConnection connection;
            const PipeStatus accepted = listener.Accept(connection, MillisecondsToWait(), wake.IsValid() ? &wake : nullptr);
            if (accepted == PipeStatus::Ok)
                Serve(std::move(connection));
            else if (accepted != PipeStatus::TimedOut)
                std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptSliceMs)); // no spinning on a failing accept
        }
    }

    // Reads the frame and holds a good one; anything else only closes the connection.
    void Serve(PipeConnection connection)
    {
        PeerCredentials peer;
        if (!connection.GetPeerCredentials(peer))
            return;
        // One byte of room beyond the largest frame, so that a longer message shows.
        std::vector<uint8_t> frame(kHandOverHeaderSize + kHandOverMaxCount + 1);
        size_t got = 0;
        if (connection.Read(frame, got, kFrameReadMs) != PipeStatus::Ok)
            return;
        frame.resize(got);
        std::string text;
        if (AcceptHandOverFrame(peer, static_cast<uint32_t>(::geteuid()), frame, text) != HandOverFrameStatus::Ok)
            return;
        auto pending = std::make_shared<PendingHandOver>();
        pending->connection = std::move(connection);
        std::lock_guard guard(lock);
        if (held.size() < kMaxHeld)
            held.emplace_back(std::move(pending), std::move(text));
    }

    void DeliverHeld()
    {
        std::deque<std::pair<std::shared_ptr<PendingHandOver>, std::string>> ready;
        Receiver deliver;
        {
            std::lock_guard guard(lock);
            if (!receiver || held.empty())
                return;
            ready.swap(held);
            deliver = receiver;
        }
        for (auto& [pending, text] : ready) {
            {
                std::lock_guard guard(lock);
                delivered.emplace_back(pending, Clock::now() + std::chrono::milliseconds(handledTimeout));
            }
            try {
                deliver(std::move(text), [pending = pending] { pending->Reply(); });
            } catch (...) {
                // The receiver is the application's; what it throws ends this hand-over only.
                pending->GiveUp();
            }
        }
    }

    // Until the first hand-over given out expires; without any, until woken.
    uint32_t MillisecondsToWait()
    {
        std::lock_guard guard(lock);
        if (!wake.IsValid())
            return kAcceptSliceMs; // no event to wake the wait: the short slices it is
        if (receiver && !held.empty())
            return 0;
        uint32_t wait = kWaitForever;
        for (const auto& entry : delivered)
            wait = std::min(wait, MillisecondsLeft(entry.second) + 1);
        return wait;
    }

    void ExpireDelivered()
    {
        const auto now = Clock::now();
        std::lock_guard guard(lock);
        std::erase_if(delivered, [now](auto& entry) {
            if (entry.second <= now)
                entry.first->GiveUp();
            return !entry.first->IsOpen();
        });
    }

    void CloseAll()
    {
        std::lock_guard guard(lock);
        for (auto& entry : held)
            entry.first->GiveUp();
        for (auto& entry : delivered)
            entry.first->GiveUp();
        held.clear();
        delivered.clear();
    }

    const uint32_t handledTimeout;
    std::atomic<bool> stopping{false};
    // Set by Stop and by a new receiver, so the waiting listener looks again.
    Event wake{EventReset::Auto};
    // Used by the listener thread only while it runs.
    PipeListener listener;
    std::thread thread;

    std::mutex lock;
    Receiver receiver;
    std::deque<std::pair<std::shared_ptr<PendingHandOver>, std::string>> held;
    std::vector<std::pair<std::shared_ptr<PendingHandOver>, Clock::time_point>> delivered;
};

SingleInstance::SingleInstance(uint32_t handledTimeoutMs)
    : mShared(std::make_shared<Shared>(handledTimeoutMs))
{
}

SingleInstance::~SingleInstance() { Stop(); }

InstanceRole SingleInstance::Start(std::string_view name)
{
    if (!mLockName.empty())
        return mRole; // decided once per object
    if (name.substr(0, kLocalPrefix.size()) == kLocalPrefix)
        name.remove_prefix(kLocalPrefix.size());
    if (name.empty() || name.find('\\') != std::string_view::npos)
        return mRole = InstanceRole::Failed;
    mLockName = std::string(kLocalPrefix) + std::string(name);
    mPipeName = "\\\\.\\pipe\\" + mLockName;
    switch (TakeLockAndListen()) {
    case NamedMutexStatus::Created: return mRole;
    case NamedMutexStatus::AlreadyExists: return mRole = InstanceRole::Second;
    default: return mRole = InstanceRole::Failed;
    }
}

NamedMutexStatus SingleInstance::TakeLockAndListen()
{
    const NamedMutexStatus taken = mLock.Create(mLockName);
    if (taken != NamedMutexStatus::Created)
        return taken;
    mRole = InstanceRole::First;
    // Without a pipe this is still the one instance; later starts then find no one to
    // hand over to and give up when their time runs out.
    if (!mShared->thread.joinable() && mShared->listener.Create(mPipeName, PipeMode::Message) == PipeStatus::Ok)
        mShared->thread = std::thread([shared = mShared] { shared->Listen(); });
    return taken;
}

void SingleInstance::SetReceiver(Receiver receiver)
{
    {
        std::lock_guard guard(mShared->lock);
        mShared->receiver = std::move(receiver);
    }
    mShared->wake.Set();
}

SingleInstance::HandOverResult SingleInstance::HandOver(std::string_view commandLineUtf8, uint32_t timeoutMs)
{
    if (mRole != InstanceRole::Second)
        return HandOverResult::Failed;
    const std::vector<uint8_t> frame = EncodeHandOverFrame(commandLineUtf8);
    if (frame.empty())
        return HandOverResult::Failed;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    PipeConnection connection;
    for (;;) {
        const PipeStatus connected = ConnectPipe(mPipeName, PipeMode::Message, connection);
        if (connected == PipeStatus::Ok)
            break;
        // No one listens: either the running one is between its lock and its pipe, or
        // it has gone and the lock is free.
        if (connected != PipeStatus::NotFound)
            return HandOverResult::Failed;
        if (TakeLockAndListen() == NamedMutexStatus::Created)
            return HandOverResult::BecameFirst;
        if (Clock::now() >= deadline)
            return HandOverResult::Failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectRetryMs));
    }

    bool sent = false;
    while (!sent) {
        const PipeConnection* pipes[] = {&connection};
        std::vector<bool> ready;
        size_t written = 0;
        if (!PipeConnection::WaitReady(pipes, PipeReadiness::Writable, nullptr, MillisecondsLeft(deadline), ready) ||
            !ready[0] || connection.WriteAvailable(frame, written) != PipeStatus::Ok)
            break;
        sent = written == frame.size();
    }
    if (sent) {
        uint8_t reply[4] = {};
        size_t got = 0;
        const PipeStatus read = connection.Read(reply, got, MillisecondsLeft(deadline));
        if (read == PipeStatus::Ok && got == sizeof reply && ReadLe32(reply) == kHandOverHandled)
            return HandOverResult::Delivered;
    }
    connection.Close();
    // Refused, timed out, or the running one ended while we waited; only the last
    // frees the lock, and a dying process may close its connections a moment before
    // the system lets go of its lock.
    const auto grace = std::min(deadline, Clock::now() + std::chrono::milliseconds(kLockGraceMs));
    for (;;) {
        if (TakeLockAndListen() == NamedMutexStatus::Created)
            return HandOverResult::BecameFirst;
        if (Clock::now() >= grace)
            return HandOverResult::Failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(kConnectRetryMs));
    }
}

void SingleInstance::Stop()
{
    mShared->stopping.store(true);
    mShared->wake.Set();
    if (mShared->thread.joinable())
        mShared->thread.join();
    mShared->listener.Close();
    mShared->CloseAll();
}

} // namespace Platform
