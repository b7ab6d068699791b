/*
 * Reads program locations from the registry, vets launch texts, starts checked programs and
 * follows the started servers until they end. A start passes the text check first, then the file
 * check, then the start itself; the caller makes the text check, as StartTrustedProgram does not.
 * ServerWatch keeps its processes in one list under one lock, where ended ones are removed and
 * their details copied out. Reports are made after the lock is released. One thread normally does
 * the collecting; if it is absent, Add and WaitUntilNoneRuns do it.
 */
#include "Obrelle/Common/ProgramLaunches.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "Platform/DebugOutput.h"
#include "Platform/Directory.h"
#include "Platform/FileTrust.h"
#include "Platform/Process.h"
#include "Platform/ServiceHost.h"
#include "Platform/Thread.h"
#include "QSFramework/Utilities/Storage/VariantEx.h"

namespace Obrelle {

// Success depends on the read alone, so an empty string value still returns true. On failure
// `text` keeps its old content.
bool ReadRegistryText(QS::LRegistryKey& key, const QS::WString& name, QS::WString& text)
{
    QS::VariantEx value;
    if (QS::Failed(key.GetValue(name, value)))
        return false;
    text = value.GetType() == QS::VariantType::String ? QS::WString(value.GetString()) : value.ToString();
    return true;
}

// Trims backslashes on every system besides the system's own separator: where that is '/',
// "/opt/app//" and "x" give "/opt/app/x". A folder of only separators shrinks to nothing and gives
// "/x".
QS::WString JoinInstallPath(QS::WString folder, const QS::WString& file)
{
    const QS::WChar separator = QS::WChar(Platform::kPathSeparator);
    while (!folder.IsEmpty()) {
        const QS::WChar last = folder.GetString()[folder.GetLength() - 1];
        if (last != u'\\' && last != separator)
            break;
        folder = folder.Mid(0, folder.GetLength() - 1);
    }
    return folder + QS::WString(separator) + file;
}

// Spaces pass, since each argument stays an entry of its own in the list; an empty text passes
// too.
bool IsSafeLaunchText(const QS::WString& text)
{
    const QS::WChar* units = text.GetString();
    for (int32_t i = 0; i < text.GetLength(); ++i)
        if (units[i] == u'"' || units[i] < 0x20 || units[i] == 0x7F)
            return false;
    return true;
}

bool AreSafeLaunchTexts(const QS::WString& application, const std::vector<QS::WString>& arguments)
{
    bool safe = IsSafeLaunchText(application);
    for (const QS::WString& argument : arguments)
        safe = safe && IsSafeLaunchText(argument);
    return safe;
}

// `program` holds the opened file from the check through the start, so a file swapped under the
// same path in between is not what runs. `errorNumber` is written only for Failed.
LaunchResult StartTrustedProgram(const QS::WString& application, const std::vector<QS::WString>& arguments,
                                 std::string& reason, int& errorNumber, Platform::Process* process)
{
    Platform::TrustedProgram program;
    if (Platform::OpenTrustedProgram(QS::NString(application).GetString(), program, reason) !=
        Platform::FileTrustStatus::Trusted)
        return LaunchResult::Untrusted;
    std::vector<std::string> list;
    for (const QS::WString& argument : arguments)
        list.emplace_back(QS::NString(argument).GetString());
    Platform::Process untracked;
    // Cleared so that an older error is not reported as the cause; 0 afterwards means the start
    // failed without setting one.
    errno = 0;
    if (!(process != nullptr ? *process : untracked).Start(program, list)) {
        errorNumber = errno;
        return LaunchResult::Failed;
    }
    return LaunchResult::Started;
}

// `sessionId` is written in each case. Session 0 with `servicesHaveOwnSession` returns false but
// leaves 0 there, not 0xFFFFFFFF.
bool GetActiveConsoleSessionId(bool servicesHaveOwnSession, uint32_t& sessionId)
{
    if (!Platform::GetActiveConsoleSession(sessionId))
        sessionId = 0xFFFFFFFFu;
    return sessionId != 0xFFFFFFFFu && !(servicesHaveOwnSession && sessionId == 0);
}

ServerWatch::ServerWatch(EndReport report) : mReport(std::move(report)) {}

ServerWatch::~ServerWatch() { StopWatching(); }

// The thread is taken out under the lock but joined outside it: Watch needs the lock to see mQuit,
// so joining while holding it would deadlock. A second call finds no thread to join. mQuit stays
// set, so a later Add makes no new thread.
void ServerWatch::StopWatching()
{
    std::unique_ptr<Platform::Thread> thread;
    {
        std::lock_guard<std::mutex> guard(mLock);
        mQuit = true;
        thread = std::move(mThread);
    }
    mWake.Set();
    if (thread)
        thread->Join();
}

void ServerWatch::Add(std::unique_ptr<Platform::Process> process)
{
    std::vector<Ended> ended;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Without a watching thread, the servers that ended meanwhile go at each start.
        if (!mThread)
            ended = CollectEnded();
        // Listed before the thread is made, so its first pass, which waits for this lock, already
        // finds the server.
        mServers.push_back(std::move(process));
        if (!mThread && !mQuit) {
            // Without its event the thread could not wait, only spin.
            auto thread = mWake.IsValid() ? std::make_unique<Platform::Thread>([this] { Watch(); }) : nullptr;
            if (thread && thread->IsValid()) {
                thread->Resume();
                mThread = std::move(thread);
            } else {
                Platform::WriteDebugOutput("Obrelle: no thread to watch the servers; one that ends is collected at the "
                                           "next start or the stop\n");
            }
        }
    }
    // A thread already waiting knows only its earlier list; this makes it take a new one that
    // includes the added server.
    mWake.Set();
    Tell(ended);
}

void ServerWatch::RequestEndAll()
{
    std::lock_guard<std::mutex> guard(mLock);
    // Under the lock, where nothing collects: the request reaches the server or its
    // uncollected end, never a process given the same id since.
    for (const std::unique_ptr<Platform::Process>& server : mServers)
        (void)server->RequestEnd();
}

// Looks at least once, even with a timeout of 0. True can come shortly before the last end is
// reported, because the watching thread empties the list first and tells afterwards.
bool ServerWatch::WaitUntilNoneRuns(uint32_t timeoutMs)
{
    // Without a watching thread, the wait looks for ends itself this often.
    constexpr auto kLookAgain = std::chrono::milliseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<Ended> ended;
    bool noneRuns = false;
    {
        std::unique_lock<std::mutex> lock(mLock);
        for (;;) {
            if (!mThread) {
                const std::vector<Ended> more = CollectEnded();
                ended.insert(ended.end(), more.begin(), more.end());
            }
            noneRuns = mServers.empty();
            const auto now = std::chrono::steady_clock::now();
            if (noneRuns || now >= deadline)
                break;
            // The wait releases the lock so the watching thread can collect, and CollectEnded then
            // wakes it. Without that thread it sleeps 50 ms at a time, less near the end: with 20
            // ms left it waits 20.
            mChanged.wait_until(lock, mThread ? deadline : std::min(deadline, now + kLookAgain));
        }
    }
    Tell(ended);
    return noneRuns;
}

// May include a server that has ended but is not collected yet.
std::vector<uint32_t> ServerWatch::RunningIds()
{
    std::lock_guard<std::mutex> guard(mLock);
    std::vector<uint32_t> ids;
    for (const std::unique_ptr<Platform::Process>& server : mServers)
        ids.push_back(server->GetId());
    return ids;
}

// Each round collects, copies the list, reports and waits. The event keeps a signal set before the
// wait begins, so a server added between the unlock and the wait is not missed.
void ServerWatch::Watch()
{
    std::vector<Platform::Process*> watched;
    for (;;) {
        std::vector<Ended> ended;
        {
            std::lock_guard<std::mutex> guard(mLock);
            if (mQuit)
                return;
            ended = CollectEnded();
            watched.clear();
            for (const std::unique_ptr<Platform::Process>& server : mServers)
                watched.push_back(server.get());
        }
        Tell(ended);
        // Only this thread takes servers off the list, so the pointers hold while it
        // waits. A server's end wakes it, and so does a new server or the end of the
        // watch.
        (void)Platform::Process::WaitForAnyEnd(watched, &mWake, Platform::kWaitForever);
    }
}

std::vector<ServerWatch::Ended> ServerWatch::CollectEnded()
{
    std::vector<Ended> ended;
    std::erase_if(mServers, [&](const std::unique_ptr<Platform::Process>& server) {
        // A process that never started is dropped without a report, as it has no end to tell of.
        if (!server->IsStarted())
            return true;
        Ended end{server->GetId(), 0, 0};
        // A zero timeout only polls, so a running server stays listed and the lock is not held for
        // long. The id is copied beforehand because removal destroys the process object.
        if (!server->Wait(0, end.exitCode, &end.endSignal))
            return false;
        ended.push_back(end);
        return true;
    });
    if (!ended.empty())
        mChanged.notify_all();
    return ended;
}

// Must be called without the lock, so that a slow report holds up no other caller. Reports can
// come from the watching thread or from a caller of Add or the wait, so the function has to cope
// with either.
void ServerWatch::Tell(const std::vector<Ended>& ended) const
{
    for (const Ended& end : ended)
        mReport(end.processId, end.exitCode, end.endSignal);
}

} // namespace Obrelle
