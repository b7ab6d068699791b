/*
 * Plays a DNS service discovery engine from a script, keeping a queue of answers and two maps of
 * running requests in one State behind one mutex. Announce, Withdraw and AnswerResolve append to
 * the queue; Poll takes entries off the front and calls the matching requests' callbacks with the
 * lock dropped. One condition variable carries all wake-ups, so each wait tests its own predicate.
 * Because receivers are looked up entry by entry, a resolve started inside a browse callback still
 * gets an AnswerResolve queued right behind the Announce.
 */
#include "tests/Support/Network/FakeDnsSdEngine.h"

#include <chrono>
#include <thread>

namespace TestSupport {

namespace {

struct Browse {
    Platform::DnsSdBrowseCallback* callback = nullptr;
};

struct Resolve {
    std::string instanceName;
    uint32_t interfaceIndex = 0;
    Platform::DnsSdResolveCallback* callback = nullptr;
};

// One scripted answer, waiting for the loop's next poll. Its receivers are chosen when
// it is delivered, as the real engine answers only what runs at that moment.
struct Scripted {
    bool isBrowse = true;
    Platform::DnsSdBrowseAnswer browse;
    std::string resolveName;
    Platform::DnsSdResolveAnswer resolve;
};

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The size test comes first because sizes are unsigned: for a text shorter than the suffix the
    // subtraction would wrap and compare would throw.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A label that already ends in the suffix counts as a finished name and is left alone, so its
// escapes are not escaped again.
std::string FullName(const std::string& label)
{
    return EndsWith(label, FakeDnsSdEngine::kServiceSuffix) ? label : FakeDnsSdEngine::InstanceName(label);
}

} // namespace

struct FakeDnsSdEngine::State {
    std::mutex mutex;
    // Wakes a waiting Poll (something queued, the exit begun) and WaitIdle (delivered).
    std::condition_variable changed;

    int32_t initResult = 0;
    int32_t browseResult = 0;
    int32_t pollResult = 0;
    std::optional<int32_t> nextEventIn; // empty: one second ahead
    int32_t now = 0;
    int32_t ticksPerSecond = 1000;
    uint32_t goodbyePending = 0;
    bool exiting = false;
    bool holdPolls = false;
    bool pollHeld = false;

    // Browses and resolves draw from one counter, so an id names one request across both maps;
    // starting at 1 keeps 0 free to mean none in inCallback.
    uint64_t nextId = 1;
    std::map<uint64_t, Browse> browses;
    std::map<uint64_t, Resolve> resolves;
    std::deque<Scripted> queue;
    // True from taking an entry off the queue until its last callback has returned; without it
    // WaitIdle would see an empty queue while the final answer is still being handed out.
    bool delivering = false;
    // The request whose callback runs now (0: none), on the polling thread; a stop
    // from another thread waits for it, as the engine promises.
    uint64_t inCallback = 0;
    std::thread::id pollingThread;

    // The caller holds the lock; the wait releases it so that Poll can take it back and clear
    // inCallback. On the polling thread there is no wait, since a callback that stops its own
    // request would wait for itself. Before the first delivery pollingThread matches no thread,
    // but inCallback is 0 and the wait ends at once.
    void WaitCallbackEnded(std::unique_lock<std::mutex>& lock, uint64_t id)
    {
        if (std::this_thread::get_id() != pollingThread)
            changed.wait(lock, [this, id] { return inCallback != id; });
    }

    uint32_t initCount = 0;
    uint32_t setupInterfacesCount = 0;
    uint32_t startExitCount = 0;
    uint32_t finalExitCount = 0;
    uint32_t reportBusyCount = 0;
    uint32_t resolvesStarted = 0;
    std::vector<uint32_t> pollTimeouts;
};

// Puts a backslash before each dot and backslash of the label, then appends the suffix as it is,
// so a dot in the label is not read as a separator: "Rack 1.5" becomes "Rack 1\.5" followed by the
// suffix.
std::string FakeDnsSdEngine::InstanceName(const std::string& label)
{
    std::string name;
    for (char c : label) {
        if (c == '.' || c == '\\')
            name.push_back('\\');
        name.push_back(c);
    }
    return name + kServiceSuffix;
}

FakeDnsSdEngine::FakeDnsSdEngine() : mState(std::make_unique<State>()) {}

// Defined here, where State is complete; unique_ptr cannot delete the incomplete type that the
// header declares.
FakeDnsSdEngine::~FakeDnsSdEngine() = default;

void FakeDnsSdEngine::FailInit(int32_t result)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->initResult = result;
}

void FakeDnsSdEngine::FailBrowse(int32_t result)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->browseResult = result;
}

void FakeDnsSdEngine::FailPolls(int32_t result)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->pollResult = result;
    // Wakes a Poll that is waiting; that one still delivers and returns 0, and the result is
    // answered from the next Poll on.
    mState->changed.notify_all();
}

void FakeDnsSdEngine::SetNextEventIn(int32_t ticks)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->nextEventIn = ticks;
}

void FakeDnsSdEngine::SetTime(int32_t now)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->now = now;
}

void FakeDnsSdEngine::SetTicksPerSecond(int32_t ticks)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->ticksPerSecond = ticks;
}

void FakeDnsSdEngine::SetGoodbyePending(uint32_t checks)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->goodbyePending = checks;
}

// Leaves isBrowse at its default of true. If no browse is running when Poll reaches the entry, it
// is used up without a receiver, so the browse has to be started before that.
void FakeDnsSdEngine::Announce(const std::string& label, uint32_t interfaceIndex, uint16_t recordType)
{
    Scripted scripted;
    scripted.browse.recordType = recordType;
    scripted.browse.add = true;
    scripted.browse.instanceName = FullName(label);
    scripted.browse.interfaceIndex = interfaceIndex;
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->queue.push_back(std::move(scripted));
    mState->changed.notify_all();
}

void FakeDnsSdEngine::Withdraw(const std::string& label, uint32_t interfaceIndex)
{
    Scripted scripted;
    scripted.browse.add = false;
    scripted.browse.instanceName = FullName(label);
    scripted.browse.interfaceIndex = interfaceIndex;
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->queue.push_back(std::move(scripted));
    mState->changed.notify_all();
}

void FakeDnsSdEngine::AnswerResolve(const std::string& label, const Platform::DnsSdResolveAnswer& answer)
{
    Scripted scripted;
    scripted.isBrowse = false;
    scripted.resolveName = FullName(label);
    scripted.resolve = answer;
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->queue.push_back(std::move(scripted));
    mState->changed.notify_all();
}

bool FakeDnsSdEngine::WaitIdle(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mState->mutex);
    // Gives false when the time-out ends first. Only Poll takes entries off the queue, so without
    // a polling thread a queued answer uses up the whole time-out.
    return mState->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [this] { return mState->queue.empty() && !mState->delivering; });
}

uint32_t FakeDnsSdEngine::InitCount()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->initCount;
}

uint32_t FakeDnsSdEngine::SetupInterfacesCount()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->setupInterfacesCount;
}

uint32_t FakeDnsSdEngine::StartExitCount()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->startExitCount;
}

uint32_t FakeDnsSdEngine::FinalExitCount()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->finalExitCount;
}

uint32_t FakeDnsSdEngine::ReportBusyCount()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->reportBusyCount;
}

uint32_t FakeDnsSdEngine::PollCount()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    // Includes a Poll still waiting and those that returned a scripted failure, since Poll logs
    // its time-out before anything else.
    return static_cast<uint32_t>(mState->pollTimeouts.size());
}

std::vector<uint32_t> FakeDnsSdEngine::PollTimeouts()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->pollTimeouts;
}

uint32_t FakeDnsSdEngine::RunningBrowses()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return static_cast<uint32_t>(mState->browses.size());
}

std::vector<std::string> FakeDnsSdEngine::RunningResolves()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    std::vector<std::string> names;
    for (const auto& [id, resolve] : mState->resolves)
        names.push_back(resolve.instanceName);
    return names;
}

uint32_t FakeDnsSdEngine::ResolvesStarted()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->resolvesStarted;
}

int32_t FakeDnsSdEngine::Init(uint32_t /*cacheEntries*/)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    ++mState->initCount;
    return mState->initResult;
}

void FakeDnsSdEngine::SetupInterfaces()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    ++mState->setupInterfacesCount;
}

int32_t FakeDnsSdEngine::Execute()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    // With now at 2147483647 and 1000 ticks ahead, the unsigned sum 2147484647 comes back as
    // -2147482649; a signed addition would overflow, which is undefined.
    const int32_t ahead = mState->nextEventIn.value_or(mState->ticksPerSecond);
    // Tick times wrap as the engine's do.
    return static_cast<int32_t>(static_cast<uint32_t>(mState->now) + static_cast<uint32_t>(ahead));
}

int32_t FakeDnsSdEngine::TimeNow()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->now;
}

int32_t FakeDnsSdEngine::TicksPerSecond()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->ticksPerSecond;
}

// Goes through a scripted failure, which returns at once, then the bounded wait, the optional hold
// and the draining of the queue. A wait that times out also returns 0.
int32_t FakeDnsSdEngine::Poll(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mState->mutex);
    State& state = *mState;
    state.pollTimeouts.push_back(timeoutMs);
    if (state.pollResult != 0)
        return state.pollResult;
    state.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&state] { return !state.queue.empty() || state.exiting || state.pollResult != 0; });
    // Recorded before a callback can run, so that a stop made inside one recognises its own
    // thread.
    state.pollingThread = std::this_thread::get_id();
    if (state.holdPolls) {
        state.pollHeld = true;
        state.changed.notify_all();
        // This wait has no time-out: until ReleasePolls is called the polling thread stays here,
        // and joining it would block.
        state.changed.wait(lock, [&state] { return !state.holdPolls; });
        state.pollHeld = false;
    }
    // Callbacks run without the lock: they start and stop requests on this engine.
    while (!state.queue.empty()) {
        Scripted scripted = std::move(state.queue.front());
        state.queue.pop_front();
        state.delivering = true;
        if (scripted.isBrowse) {
            // The ids are copied because a callback may start or stop browses while the lock is
            // off, and erasing the current entry would invalidate a map iterator. A browse started
            // by a callback is not in the copy and gets only later entries.
            std::vector<uint64_t> ids;
            for (const auto& [id, browse] : state.browses)
                ids.push_back(id);
            for (uint64_t id : ids) {
                // An earlier callback may have stopped it.
                const auto found = state.browses.find(id);
                if (found == state.browses.end())
                    continue;
                Platform::DnsSdBrowseCallback* callback = found->second.callback;
                // Set before unlocking, so a stop that arrives during the callback finds its id
                // here and waits instead of returning while the callback still runs.
                state.inCallback = id;
                lock.unlock();
                callback->OnBrowseAnswer(scripted.browse);
                lock.lock();
                state.inCallback = 0;
                state.changed.notify_all();
            }
        } else {
            std::vector<uint64_t> ids;
            for (const auto& [id, resolve] : state.resolves) {
                // Several resolves of one instance each get the answer; an answer for a name that
                // nobody is resolving is dropped.
                if (Platform::DnsSdSameName(resolve.instanceName, scripted.resolveName))
                    ids.push_back(id);
            }
            for (uint64_t id : ids) {
                const auto found = state.resolves.find(id);
                if (found == state.resolves.end())
                    continue;
                Platform::DnsSdResolveCallback* callback = found->second.callback;
                state.inCallback = id;
                lock.unlock();
                callback->OnResolveAnswer(id, scripted.resolve);
                lock.lock();
                state.inCallback = 0;
                state.changed.notify_all();
            }
        }
        state.delivering = false;
    }
    state.changed.notify_all();
    return 0;
}

void FakeDnsSdEngine::ReportBusy()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    ++mState->reportBusyCount;
}

int32_t FakeDnsSdEngine::StartBrowse(const std::string& /*serviceType*/, const std::string& /*domain*/,
                                     Platform::DnsSdBrowseCallback* callback, uint64_t& browse)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    // On a scripted failure the output id is left as it was and nothing is registered.
    if (mState->browseResult != 0)
        return mState->browseResult;
    browse = mState->nextId++;
    mState->browses[browse] = Browse{callback};
    return 0;
}

void FakeDnsSdEngine::StopBrowse(uint64_t browse)
{
    std::unique_lock<std::mutex> lock(mState->mutex);
    // Erased before the wait: Poll looks each id up again before calling, so once the entry is
    // gone only a callback already under way is left to wait for.
    mState->browses.erase(browse);
    mState->WaitCallbackEnded(lock, browse);
}

int32_t FakeDnsSdEngine::StartResolve(const std::string& instanceName, uint32_t interfaceIndex,
                                      Platform::DnsSdResolveCallback* callback, uint64_t& resolve)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    resolve = mState->nextId++;
    mState->resolves[resolve] = Resolve{instanceName, interfaceIndex, callback};
    // Not lowered by a stop, so a test can tell a resolve that was started again from one that
    // kept running.
    ++mState->resolvesStarted;
    return 0;
}

void FakeDnsSdEngine::StopResolve(uint64_t resolve)
{
    std::unique_lock<std::mutex> lock(mState->mutex);
    mState->resolves.erase(resolve);
    mState->WaitCallbackEnded(lock, resolve);
}

void FakeDnsSdEngine::StartExit()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    ++mState->startExitCount;
    mState->exiting = true;
    // A loop waiting in Poll sees the exit at once rather than at its time-out.
    mState->changed.notify_all();
}

bool FakeDnsSdEngine::IsExiting()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->exiting;
}

// Each false answer uses up one pending check: after SetGoodbyePending(2) the calls give false,
// false, then true.
bool FakeDnsSdEngine::MayExitNow()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (mState->goodbyePending == 0)
        return true;
    --mState->goodbyePending;
    return false;
}

void FakeDnsSdEngine::FinalExit()
{
    std::unique_lock<std::mutex> lock(mState->mutex);
    State& state = *mState;
    ++state.finalExitCount;
    state.exiting = true;
    // Both maps are emptied before the wait, so a Poll still walking its copied ids finds no
    // further receiver after the current callback.
    state.browses.clear();
    state.resolves.clear();
    // As a stop does, for whichever request's callback is under way.
    if (std::this_thread::get_id() != state.pollingThread)
        state.changed.wait(lock, [&state] { return state.inCallback == 0; });
}

// Wakes nothing: a Poll already waiting is held when its own wait ends, and one already delivering
// finishes first. WaitPollHeld tells the test that the loop has arrived at the hold.
void FakeDnsSdEngine::HoldPolls()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->holdPolls = true;
}

void FakeDnsSdEngine::ReleasePolls()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->holdPolls = false;
    mState->changed.notify_all();
}

bool FakeDnsSdEngine::WaitPollHeld(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mState->mutex);
    return mState->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mState->pollHeld; });
}

} // namespace TestSupport
