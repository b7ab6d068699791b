/*
 * Tests the DNS-SD engine's start, stop, poll and exit calls, mostly against a scripted library
 * whose replies each test chooses. A test starts a request, looks up the reference the engine made
 * for it, queues a reply there and calls Poll, which runs the reply and hands the answer to a
 * callback object. The script is one object for the whole process, so the fixture resets it before
 * it makes an engine and, once that engine is destroyed, checks that no reference is still alive
 * and no misuse was recorded. The last tests use real libraries: loading by file name, an engine
 * without a daemon, and the comparison of names.
 */
#include "Platform/DnsSd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Posix/DnsSd/DnsSdLibrary.h"
#include "tests/Platform/ScopedVariables.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/ProcessEntries.h"

namespace DnsSdEngineTests {

using namespace Platform;
using Platform::Posix::DnsSdHandle;
using Platform::Posix::DnsSdLibrary;
using Platform::Posix::kDnsSdReplyFlagAdd;
using TestSupport::DeadlineMs;

// Ten minutes, far beyond the waits built on DeadlineMs(10'000), so a poll that merely timed out
// can't pass for one that was woken.
constexpr uint32_t kLongPollMs = 600'000;
// The final dot counts: tests compare the type handed to the library with exactly this text, also
// after the engine has split a full name into its parts.
constexpr const char* kType = "_trevoxa-device._tcp.";

// A scripted stand-in of the library: every reference has an eventfd as its descriptor;
// a test queues replies on a reference, which makes the descriptor readable, and
// processing the reference runs them. It records what it was asked and checks that no
// reference is processed or let go twice or let go while it is being processed.
class ScriptedLibrary {
public:
    enum class Kind { kBrowse, kResolve, kAddress };
    // What the engine holds as its opaque handle. Only the reply pointer that fits `kind` is set.
    // Deallocating sets a flag and keeps the memory until Reset, so a later misuse can be recorded
    // and a test can still ask about the reference.
    struct Reference {
        Kind kind = Kind::kBrowse;
        int fd = -1;
        uint32_t interfaceIndex = 0;
        std::string instance, serviceType, domain, hostName;
        DnsSdLibrary::BrowseReply browseReply = nullptr;
        DnsSdLibrary::ResolveReply resolveReply = nullptr;
        DnsSdLibrary::AddressReply addressReply = nullptr;
        void* context = nullptr;
        std::vector<std::function<void()>> queued;
        // True from the read of the descriptor in Process until the last reply has returned; a
        // Deallocate in that span is recorded as a fault.
        bool processing = false;
        bool deallocated = false;
    };

    // The table's functions are static and are handed no pointer to the script, so they all reach
    // its state through this one instance.
    static ScriptedLibrary& Get()
    {
        static ScriptedLibrary library;
        return library;
    }

    // Lives until the process ends, so an engine may keep referring to it. The functions must
    // stand in the order of DnsSdLibrary's members.
    static const DnsSdLibrary& Table()
    {
        static const DnsSdLibrary table{Browse, Resolve, QueryAddress, Descriptor, Process, Deallocate};
        return table;
    }

    // Frees the references and closes their descriptors, so pointers got from Nth are dead
    // afterwards and no engine may still hold a handle. Tests that reset for each case therefore
    // stop the request of one case before the next begins.
    void Reset()
    {
        std::lock_guard lock(mLock);
        for (auto& reference : mReferences)
            ::close(reference->fd);
        mReferences.clear();
        mStartResult = 0;
        mProcessResult = 0;
        mHoldProcessing = false;
        mProcessingHeld = false;
        mDescriptorCalls = 0;
        mFaults.clear();
    }

    // A non-zero result makes every later start return it without creating a reference, until it
    // is set to 0 or Reset is called.
    void RefuseStarts(int32_t result)
    {
        std::lock_guard lock(mLock);
        mStartResult = result;
    }
    // With a non-zero result Process returns before it reads the descriptor: the queued replies
    // stay unrun and the descriptor stays readable.
    void FailProcessing(int32_t result)
    {
        std::lock_guard lock(mLock);
        mProcessResult = result;
    }
    // Holds the processing of every reference, before its replies run, until released,
    // as a daemon that stalls holds the library's processing up.
    void HoldProcessing()
    {
        std::lock_guard lock(mLock);
        mHoldProcessing = true;
    }
    void ReleaseProcessing()
    {
        std::lock_guard lock(mLock);
        mHoldProcessing = false;
        mChanged.notify_all();
    }
    // True once a thread is parked inside Process, so the test knows that the poll is within the
    // library; false if the deadline passes first.
    bool WaitProcessingHeld()
    {
        std::unique_lock lock(mLock);
        return mChanged.wait_for(lock, std::chrono::milliseconds(DeadlineMs(10'000)), [&] { return mProcessingHeld; });
    }

    // The n-th reference of `kind` made so far (0 first), or null.
    Reference* Nth(Kind kind, size_t n = 0)
    {
        std::lock_guard lock(mLock);
        // `n` counts down only on references of the wanted kind, since the kind is tested first.
        // References let go are counted too, so numbers never shift: the probe of the fixture's
        // Init keeps browse number 0.
        for (auto& reference : mReferences)
            if (reference->kind == kind && n-- == 0)
                return reference.get();
        return nullptr;
    }
    // Includes references let go. The count taken before a start is thus the index of the
    // reference that start will make.
    size_t Count(Kind kind)
    {
        std::lock_guard lock(mLock);
        size_t count = 0;
        for (auto& reference : mReferences)
            count += reference->kind == kind ? 1 : 0;
        return count;
    }
    size_t Live()
    {
        std::lock_guard lock(mLock);
        size_t count = 0;
        for (auto& reference : mReferences)
            count += reference->deallocated ? 0 : 1;
        return count;
    }
    bool Deallocated(const Reference* reference)
    {
        std::lock_guard lock(mLock);
        return reference->deallocated;
    }
    std::vector<std::string> Faults()
    {
        std::lock_guard lock(mLock);
        return mFaults;
    }

    // The queued reply holds its own copies of the strings, and the pointers it passes on are
    // valid only during the call, so the engine has to copy what it wants to keep.
    void QueueBrowse(Reference* reference, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                     std::string instance, std::string serviceType, std::string domain)
    {
        Queue(reference, [=] {
            reference->browseReply(reference->context, flags, interfaceIndex, error, instance.c_str(),
                                   serviceType.c_str(), domain.c_str());
        });
    }
    // Tests give the port in host byte order; htons turns it into the network order in which the
    // DNS-SD API hands it over. On a little-endian machine 51000, or 0xC738, arrives as 0x38C7.
    void QueueResolve(Reference* reference, uint32_t interfaceIndex, int32_t error, std::string hostName,
                      uint16_t port, std::vector<uint8_t> txt)
    {
        Queue(reference, [=] {
            reference->resolveReply(reference->context, 0, interfaceIndex, error, hostName.c_str(), htons(port),
                                    static_cast<uint16_t>(txt.size()), txt.data());
        });
    }
    // The length sent is the real size of `data`, so a test can deliver an address of two bytes.
    // The interface is the one the query was started with.
    void QueueAddress(Reference* reference, uint32_t flags, int32_t error, std::vector<uint8_t> data)
    {
        Queue(reference, [=] {
            reference->addressReply(reference->context, flags, reference->interfaceIndex, error,
                                    static_cast<uint16_t>(data.size()), data.data());
        });
    }

    // Waits until a poll has gathered descriptors `calls` times in all.
    bool WaitForDescriptorCalls(size_t calls)
    {
        std::unique_lock lock(mLock);
        return mChanged.wait_for(lock, std::chrono::milliseconds(DeadlineMs(10'000)),
                                 [&] { return mDescriptorCalls >= calls; });
    }
    // Read before a poll starts, as the base for WaitForDescriptorCalls: with 5 calls so far,
    // waiting for 6 shows that the new poll has begun to gather.
    size_t DescriptorCalls()
    {
        std::lock_guard lock(mLock);
        return mDescriptorCalls;
    }

private:
    // The reply is stored and the descriptor made readable under one lock, so Process can't see
    // one without the other. An eventfd adds up its writes: after two queued replies a single read
    // takes the 2 and clears it, and one Process runs both.
    void Queue(Reference* reference, std::function<void()> reply)
    {
        std::lock_guard lock(mLock);
        reference->queued.push_back(std::move(reply));
        const uint64_t one = 1;
        ASSERT_EQ(::write(reference->fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }

    // The reference moves to the heap because its address is the handle and must stay put while
    // the vector grows. A refused start leaves `handle` untouched and creates nothing.
    int32_t Make(DnsSdHandle* handle, Reference reference)
    {
        std::lock_guard lock(mLock);
        if (mStartResult != 0)
            return mStartResult;
        // Non-blocking, so that processing a reference on which nothing was queued reads nothing
        // instead of hanging.
        reference.fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        mReferences.push_back(std::make_unique<Reference>(std::move(reference)));
        *handle = mReferences.back().get();
        return 0;
    }

    // Only records the request; the reply function runs later, out of Process. The strings are
    // copied and must not be null.
    static int32_t Browse(DnsSdHandle* handle, uint32_t interfaceIndex, const char* serviceType, const char* domain,
                          DnsSdLibrary::BrowseReply reply, void* context)
    {
        Reference reference;
        reference.kind = Kind::kBrowse;
        reference.interfaceIndex = interfaceIndex;
        reference.serviceType = serviceType;
        reference.domain = domain;
        reference.browseReply = reply;
        reference.context = context;
        return Get().Make(handle, std::move(reference));
    }
    static int32_t Resolve(DnsSdHandle* handle, uint32_t interfaceIndex, const char* instance,
                           const char* serviceType, const char* domain, DnsSdLibrary::ResolveReply reply,
                           void* context)
    {
        Reference reference;
        reference.kind = Kind::kResolve;
        reference.interfaceIndex = interfaceIndex;
        reference.instance = instance;
        reference.serviceType = serviceType;
        reference.domain = domain;
        reference.resolveReply = reply;
        reference.context = context;
        return Get().Make(handle, std::move(reference));
    }
    static int32_t QueryAddress(DnsSdHandle* handle, uint32_t interfaceIndex, const char* hostName,
                                DnsSdLibrary::AddressReply reply, void* context)
    {
        Reference reference;
        reference.kind = Kind::kAddress;
        reference.interfaceIndex = interfaceIndex;
        reference.hostName = hostName;
        reference.addressReply = reply;
        reference.context = context;
        return Get().Make(handle, std::move(reference));
    }
    // Counts and notifies under the lock, which is how a test on another thread learns that a poll
    // is gathering.
    static int Descriptor(DnsSdHandle handle)
    {
        ScriptedLibrary& library = Get();
        std::lock_guard lock(library.mLock);
        auto* reference = static_cast<Reference*>(handle);
        if (reference->deallocated)
            library.mFaults.push_back("descriptor of a reference let go");
        ++library.mDescriptorCalls;
        library.mChanged.notify_all();
        return reference->fd;
    }
    // Works in three stages: take the wake-up, wait while held, run the replies. The replies run
    // without mLock, because they lead back into the engine, whose calls to Deallocate or to a
    // start function take that same lock.
    static int32_t Process(DnsSdHandle handle)
    {
        ScriptedLibrary& library = Get();
        auto* reference = static_cast<Reference*>(handle);
        std::vector<std::function<void()>> replies;
        {
            std::lock_guard lock(library.mLock);
            if (reference->deallocated || reference->processing)
                library.mFaults.push_back("processing a reference let go or already in process");
            if (library.mProcessResult != 0)
                return library.mProcessResult;
            // Reading sets the eventfd's counter back to zero, so the descriptor is no longer
            // readable until another reply is queued.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(reference->fd, &count, sizeof count);
            reference->processing = true;
        }
        {
            // Announces the hold before waiting on it, so WaitProcessingHeld can return. With no
            // hold set, the wait passes at once.
            std::unique_lock lock(library.mLock);
            library.mProcessingHeld = library.mHoldProcessing;
            library.mChanged.notify_all();
            library.mChanged.wait(lock, [&] { return !library.mHoldProcessing; });
            library.mProcessingHeld = false;
            // Taken only after the hold, so replies queued meanwhile run too. Their write leaves
            // the descriptor readable, and the next Process then finds an empty queue and runs
            // nothing.
            replies.swap(reference->queued);
        }
        for (auto& reply : replies)
            reply();
        // Cleared only after the last reply has returned, so letting the reference go from within
        // any of them counts as a fault.
        std::lock_guard lock(library.mLock);
        reference->processing = false;
        return 0;
    }
    static void Deallocate(DnsSdHandle handle)
    {
        ScriptedLibrary& library = Get();
        std::lock_guard lock(library.mLock);
        auto* reference = static_cast<Reference*>(handle);
        if (reference->deallocated || reference->processing)
            library.mFaults.push_back("let go twice or inside its own reply");
        reference->deallocated = true;
    }

    // Guards the members below and the changing fields of every reference. It isn't recursive, so
    // it must not be held while a reply runs.
    std::mutex mLock;
    // Shared by the waits for the hold, for its release and for descriptor calls; hence
    // notify_all, with each waiter testing its own condition.
    std::condition_variable mChanged;
    std::vector<std::unique_ptr<Reference>> mReferences;
    int32_t mStartResult = 0;
    int32_t mProcessResult = 0;
    bool mHoldProcessing = false;
    bool mProcessingHeld = false;
    size_t mDescriptorCalls = 0;
    std::vector<std::string> mFaults;
};

using Kind = ScriptedLibrary::Kind;

// Keeps what the engine answers, and on which thread.
class Answers : public DnsSdBrowseCallback, public DnsSdResolveCallback {
public:
    void OnBrowseAnswer(const DnsSdBrowseAnswer& answer) override
    {
        std::lock_guard lock(mLock);
        mBrowse.push_back(answer);
        mThreads.push_back(std::this_thread::get_id());
        // Runs with mLock held, so the hook must not call Browse, Resolve, Threads or
        // WaitForBrowse on this object: it would lock up.
        if (mOnBrowse)
            mOnBrowse();
        mChanged.notify_all();
    }
    void OnResolveAnswer(uint64_t resolve, const DnsSdResolveAnswer& answer) override
    {
        std::lock_guard lock(mLock);
        mResolve.emplace_back(resolve, answer);
        mThreads.push_back(std::this_thread::get_id());
        mChanged.notify_all();
    }
    std::vector<DnsSdBrowseAnswer> Browse()
    {
        std::lock_guard lock(mLock);
        return mBrowse;
    }
    std::vector<std::pair<uint64_t, DnsSdResolveAnswer>> Resolve()
    {
        std::lock_guard lock(mLock);
        return mResolve;
    }
    // Holds one entry for each answer of either sort, in order of arrival, so a thread that
    // answered twice appears twice.
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(mLock);
        return mThreads;
    }
    bool WaitForBrowse(size_t count)
    {
        std::unique_lock lock(mLock);
        return mChanged.wait_for(lock, std::chrono::milliseconds(DeadlineMs(10'000)),
                                 [&] { return mBrowse.size() >= count; });
    }
    // Read under the lock but set without it, so change it only while no poll can be delivering
    // answers.
    std::function<void()> mOnBrowse;

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<DnsSdBrowseAnswer> mBrowse;
    std::vector<std::pair<uint64_t, DnsSdResolveAnswer>> mResolve;
    std::vector<std::thread::id> mThreads;
};

// Gives each test an initialised engine on the scripted library. TearDown destroys that engine
// while mAnswers, the receiver of its answers, still exists.
class DnsSdEngineScripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the engine is made: the references and settings of the previous test
        // are still in the shared script.
        mLibrary.Reset();
        mEngine = Posix::MakeDnsSdEngine(ScriptedLibrary::Table());
        ASSERT_EQ(mEngine->Init(64), 0);
    }
    void TearDown() override
    {
        // Destroyed before the checks, because some tests leave requests running and rely on the
        // engine to let them go.
        mEngine.reset();
        EXPECT_EQ(mLibrary.Live(), 0u) << "every reference is let go with the engine";
        EXPECT_EQ(mLibrary.Faults(), std::vector<std::string>{});
    }

    // Returns the reference made for the new browse, or null if the start was refused. After
    // Init's probe the count is 1, so the first browse of a test is Nth(kBrowse, 1). This holds
    // only while a single thread starts browses.
    ScriptedLibrary::Reference* StartBrowse(uint64_t& browse)
    {
        const size_t before = mLibrary.Count(Kind::kBrowse);
        if (mEngine->StartBrowse(kType, "local.", &mAnswers, browse) != 0)
            return nullptr;
        return mLibrary.Nth(Kind::kBrowse, before);
    }

    ScriptedLibrary& mLibrary = ScriptedLibrary::Get();
    Answers mAnswers;
    std::unique_ptr<DnsSdEngine> mEngine;
};

TEST_F(DnsSdEngineScripted, InitProbesTheDaemonAndLetsTheProbeGo)
{
    EXPECT_EQ(mLibrary.Live(), 0u) << "the probe of SetUp's Init was let go";
    // Without this the count of zero above would also hold for an Init that never asked the
    // library for anything.
    ASSERT_NE(mLibrary.Nth(Kind::kBrowse), nullptr);

    // Affects only starts made from here on; the fixture's own engine has already passed its Init.
    // The code must come back from Init unchanged.
    mLibrary.RefuseStarts(-65537);
    auto refused = Posix::MakeDnsSdEngine(ScriptedLibrary::Table());
    EXPECT_EQ(refused->Init(64), -65537) << "no daemon to reach: the engine does not run";
    uint64_t browse = 0;
    EXPECT_NE(refused->StartBrowse(kType, "local.", &mAnswers, browse), 0);
}

TEST_F(DnsSdEngineScripted, BrowseRepliesGiveAnswers)
{
    // An empty `answer` marks a reply that must not reach the callback.
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t error;
        std::string instance, serviceType, domain;
        std::optional<DnsSdBrowseAnswer> answer;
    };
    // Makes the full name too long: "Mixer A." has 8 characters, the type 21 and this domain 241,
    // together 270 against the limit of 255.
    const std::string longDomain = std::string(240, 'd') + ".";
    // In the escaping case the raw instance Mix.er\1 has to come out as Mix\.er\\1, while the dots
    // of type and domain stay bare because they separate labels. Without final dots, "M",
    // "_trevoxa-device._tcp" and "local" must still join to a name that ends in one.
    const Case kCases[] = {
        {"add", kDnsSdReplyFlagAdd, 0, "Mixer A", kType, "local.",
         DnsSdBrowseAnswer{kDnsSdRecordTypePtr, true, "Mixer A._trevoxa-device._tcp.local.", 2}},
        {"removal", 0, 0, "Mixer A", kType, "local.",
         DnsSdBrowseAnswer{kDnsSdRecordTypePtr, false, "Mixer A._trevoxa-device._tcp.local.", 2}},
        {"dot and backslash escaped in the instance only", kDnsSdReplyFlagAdd, 0, "Mix.er\\1", kType, "local.",
         DnsSdBrowseAnswer{kDnsSdRecordTypePtr, true, "Mix\\.er\\\\1._trevoxa-device._tcp.local.", 2}},
        {"type and domain without final dots", kDnsSdReplyFlagAdd, 0, "M", "_trevoxa-device._tcp", "local",
         DnsSdBrowseAnswer{kDnsSdRecordTypePtr, true, "M._trevoxa-device._tcp.local.", 2}},
        {"error reply", kDnsSdReplyFlagAdd, -65537, "Mixer A", kType, "local.", std::nullopt},
        {"name longer than 255", kDnsSdReplyFlagAdd, 0, "Mixer A", kType, longDomain, std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Answers answers;
        uint64_t browse = 0;
        ASSERT_EQ(mEngine->StartBrowse(kType, "local.", &answers, browse), 0);
        // The newest browse is the one just started; earlier cases and the probe still count
        // although they were let go.
        ScriptedLibrary::Reference* reference = mLibrary.Nth(Kind::kBrowse, mLibrary.Count(Kind::kBrowse) - 1);
        EXPECT_EQ(reference->serviceType, kType);
        EXPECT_EQ(reference->domain, "local.");
        mLibrary.QueueBrowse(reference, c.flags, 2, c.error, c.instance, c.serviceType, c.domain);
        EXPECT_EQ(answers.Browse().size(), 0u) << "nothing is answered outside Poll";
        // Expected to be 0 for the error reply as well: an error inside a reply drops that answer
        // but doesn't fail the poll.
        ASSERT_EQ(mEngine->Poll(DeadlineMs(10'000)), 0);
        const auto got = answers.Browse();
        if (!c.answer) {
            EXPECT_EQ(got.size(), 0u);
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].recordType, kDnsSdRecordTypePtr);
            EXPECT_EQ(got[0].add, c.answer->add);
            EXPECT_EQ(got[0].instanceName, c.answer->instanceName);
            EXPECT_EQ(got[0].interfaceIndex, c.answer->interfaceIndex);
        }
        // Stopped before `answers` goes out of scope, as the browse was started with a pointer to
        // it.
        mEngine->StopBrowse(browse);
    }
}

TEST_F(DnsSdEngineScripted, ResolveRepliesGiveAnAnswerOnceTheAddressIsIn)
{
    // The defaults describe a good reply, so a case spells out only what differs. The initialisers
    // go by position: the sixth is `flags`, where 0 means removal, and the seventh is the address.
    struct Step {
        enum { kService, kAddress } what;
        int32_t error = 0;
        std::string hostName = "mixer-a.local.";
        uint16_t port = 51000;
        std::vector<uint8_t> txt = {3, 'a', '=', 'b'};
        uint32_t flags = kDnsSdReplyFlagAdd;
        std::vector<uint8_t> address = {127, 0, 0, 1};
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        size_t answers;       // resolve answers after the last step
        size_t addressQueries; // address queries started
    };
    // A service reply on a known host is answered at once from the address already held, so
    // service, address, service gives 2 answers from 1 query. A new host has no address yet: its
    // query is the second, and the only answer stays that of the first host.
    const Case kCases[] = {
        {"service then address", {{Step::kService}, {Step::kAddress}}, 1, 1},
        {"service alone", {{Step::kService}}, 0, 1},
        {"service error", {{Step::kService, -65540}}, 0, 0},
        {"address error", {{Step::kService}, {Step::kAddress, -65540}}, 0, 1},
        {"address removed", {{Step::kService}, {Step::kAddress, 0, "", 0, {}, 0}}, 0, 1},
        {"address not four bytes", {{Step::kService}, {Step::kAddress, 0, "", 0, {}, kDnsSdReplyFlagAdd, {1, 2}}},
         0, 1},
        {"service again on the same host: no new query, a fresh answer",
         {{Step::kService}, {Step::kAddress}, {Step::kService, 0, "mixer-a.local.", 51001}}, 2, 1},
        {"service moved to another host: its address asked afresh",
         {{Step::kService}, {Step::kAddress}, {Step::kService, 0, "mixer-b.local."}}, 1, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts the counts from zero, so that Nth(kResolve) and the number of address queries
        // belong to this case alone.
        mLibrary.Reset();
        Answers answers;
        uint64_t resolve = 0;
        ASSERT_EQ(mEngine->StartResolve("Mixer\\.A._trevoxa-device._tcp.local.", 3, &answers, resolve), 0);
        ScriptedLibrary::Reference* service = mLibrary.Nth(Kind::kResolve);
        ASSERT_NE(service, nullptr);
        // The engine must hand the library the unescaped instance: Mixer\.A in the full name is
        // the single label Mixer.A.
        EXPECT_EQ(service->instance, "Mixer.A");
        EXPECT_EQ(service->serviceType, kType);
        EXPECT_EQ(service->domain, "local.");
        EXPECT_EQ(service->interfaceIndex, 3u);
        std::string host;
        for (const Step& step : c.steps) {
            if (step.what == Step::kService) {
                mLibrary.QueueResolve(service, 3, step.error, step.hostName, step.port, step.txt);
                host = step.hostName;
            } else {
                // Picks the latest query. If none was started, the count of 0 less 1 wraps to the
                // largest size_t, for which Nth returns null and the assertion below stops the
                // test.
                ScriptedLibrary::Reference* query =
                    mLibrary.Nth(Kind::kAddress, mLibrary.Count(Kind::kAddress) - 1);
                ASSERT_NE(query, nullptr);
                EXPECT_EQ(query->hostName, host);
                EXPECT_EQ(query->interfaceIndex, 3u);
                mLibrary.QueueAddress(query, step.flags, step.error, step.address);
            }
            // One poll for each step: it is the processing of the service reply that starts the
            // address query the next step looks for.
            ASSERT_EQ(mEngine->Poll(DeadlineMs(10'000)), 0);
        }
        EXPECT_EQ(mLibrary.Count(Kind::kAddress), c.addressQueries);
        const auto got = answers.Resolve();
        ASSERT_EQ(got.size(), c.answers);
        if (!got.empty()) {
            // Comparing with the last step also works when that is an address step, because it
            // carries the same default port and TXT data as the service step before it.
            const Step& last = c.steps.back();
            EXPECT_EQ(got.back().first, resolve);
            EXPECT_EQ(got.back().second.family, DnsSdResolveAnswer::Family::kIPv4);
            EXPECT_EQ(got.back().second.ipv4Address, 0x7F000001u) << "host byte order";
            EXPECT_EQ(got.back().second.port, last.port) << "host byte order";
            EXPECT_EQ(got.back().second.txt, last.txt);
        }
        // Checked before the resolve is stopped, since the stop would let go of both queries and
        // hide one kept too long.
        if (c.addressQueries == 2) {
            EXPECT_TRUE(mLibrary.Deallocated(mLibrary.Nth(Kind::kAddress, 0))) << "the old host's query let go";
        }
        mEngine->StopResolve(resolve);
        EXPECT_EQ(mLibrary.Live(), 0u) << "the resolve and its address query let go";
    }
}

TEST_F(DnsSdEngineScripted, ResolveSplitsTheInstanceNameOrRefusesIt)
{
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> parts; // instance, type, domain
    };
    // Escapes of three digits are decimal, so \032 is a space and \999 is out of range and
    // refused. Everything after the two service labels is the domain, as in "sub.example.", and a
    // final dot is added where it lacks. Names with no domain, an empty instance or a lone
    // backslash at the end are refused.
    const Case kCases[] = {
        {"Mixer\\.A._trevoxa-device._tcp.local.", {{"Mixer.A", kType, "local."}}},
        {"A\\\\B\\032C._x._udp.local", {{"A\\B C", "_x._udp.", "local."}}},
        {"M._x._tcp.sub.example.", {{"M", "_x._tcp.", "sub.example."}}},
        {"", std::nullopt},
        {"Mixer", std::nullopt},
        {"Mixer._x._tcp", std::nullopt},
        {"._x._tcp.local.", std::nullopt},
        {"Mixer\\", std::nullopt},
        {"M\\999._x._tcp.local.", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        mLibrary.Reset();
        uint64_t resolve = 0;
        const int32_t result = mEngine->StartResolve(c.name, 0, &mAnswers, resolve);
        if (!c.parts) {
            EXPECT_NE(result, 0);
            // A bad name has to be refused before the library is called, not by the library.
            EXPECT_EQ(mLibrary.Count(Kind::kResolve), 0u);
            continue;
        }
        ASSERT_EQ(result, 0);
        const ScriptedLibrary::Reference* reference = mLibrary.Nth(Kind::kResolve);
        EXPECT_EQ(reference->instance, (*c.parts)[0]);
        EXPECT_EQ(reference->serviceType, (*c.parts)[1]);
        EXPECT_EQ(reference->domain, (*c.parts)[2]);
        // The Reset of the next case frees this reference, so the engine must have let it go by
        // then.
        mEngine->StopResolve(resolve);
    }
}

// The poll runs on a thread of its own, as the discovery's loop does, with a time-out
// far beyond the test's bounds: only an event can end it in time.
TEST_F(DnsSdEngineScripted, PollWakesForAReplyAndForANewRequest)
{
    uint64_t first = 0;
    ScriptedLibrary::Reference* firstReference = StartBrowse(first);
    ASSERT_NE(firstReference, nullptr);

    auto poll = [&] { return std::async(std::launch::async, [&] { return mEngine->Poll(kLongPollMs); }); };

    // A reference's descriptor turns readable while the poll waits.
    size_t gathered = mLibrary.DescriptorCalls();
    auto waiting = poll();
    // Without this wait the reply could be queued before the poll began, and the test would show
    // nothing about waking it.
    ASSERT_TRUE(mLibrary.WaitForDescriptorCalls(gathered + 1));
    mLibrary.QueueBrowse(firstReference, kDnsSdReplyFlagAdd, 1, 0, "Mixer A", kType, "local.");
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(DeadlineMs(10'000))), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
    ASSERT_EQ(mAnswers.Browse().size(), 1u);

    // A browse started from this thread while the poll waits is waited on too: its
    // reply alone cannot end a poll that never gathered its descriptor.
    gathered = mLibrary.DescriptorCalls();
    // Loops because the new browse may end a poll before any answer has come; the loop ends at the
    // second answer or at a failed poll.
    auto loop = std::async(std::launch::async, [&] {
        while (mAnswers.Browse().size() < 2)
            if (mEngine->Poll(kLongPollMs) != 0)
                return;
    });
    ASSERT_TRUE(mLibrary.WaitForDescriptorCalls(gathered + 1));
    uint64_t second = 0;
    ScriptedLibrary::Reference* secondReference = StartBrowse(second);
    ASSERT_NE(secondReference, nullptr);
    mLibrary.QueueBrowse(secondReference, kDnsSdReplyFlagAdd, 1, 0, "Mixer B", kType, "local.");
    EXPECT_TRUE(mAnswers.WaitForBrowse(2));
    // Only reached with a loop still running when the wake-up for the new browse failed. A reply
    // on the first reference, which the poll does wait on, supplies the second answer, so
    // loop.get() needn't sit out the ten minutes.
    if (loop.wait_for(std::chrono::milliseconds(DeadlineMs(10'000))) != std::future_status::ready)
        mLibrary.QueueBrowse(firstReference, kDnsSdReplyFlagAdd, 1, 0, "Mixer B", kType, "local.");
    loop.get();
    for (const std::thread::id thread : mAnswers.Threads())
        EXPECT_NE(thread, std::this_thread::get_id()) << "answers only on the polling thread";
}

TEST_F(DnsSdEngineScripted, StoppedRequestsAnswerNothingAndAreLetGoOutsideTheirReplies)
{
    // Stopped before its reply is processed: nothing reaches the callback.
    uint64_t browse = 0;
    ScriptedLibrary::Reference* reference = StartBrowse(browse);
    mLibrary.QueueBrowse(reference, kDnsSdReplyFlagAdd, 1, 0, "Mixer A", kType, "local.");
    mEngine->StopBrowse(browse);
    EXPECT_TRUE(mLibrary.Deallocated(reference)) << "no poll under way: let go at once";
    // Stopping a request a second time must do nothing; a second release would be recorded as a
    // fault and fail TearDown.
    mEngine->StopBrowse(browse);
    EXPECT_EQ(mEngine->Poll(0), 0);
    EXPECT_EQ(mAnswers.Browse().size(), 0u);

    // Stopped from inside its own answer, with a second reply already processed with it.
    reference = StartBrowse(browse);
    // Runs inside the library's processing of this very reference. Letting it go right there would
    // be recorded as a fault, so the engine has to put that off until the poll ends.
    mAnswers.mOnBrowse = [&] { mEngine->StopBrowse(browse); };
    mLibrary.QueueBrowse(reference, kDnsSdReplyFlagAdd, 1, 0, "Mixer A", kType, "local.");
    // Both replies are queued before the poll, so one Process runs them back to back and the
    // second arrives after the stop.
    mLibrary.QueueBrowse(reference, kDnsSdReplyFlagAdd, 1, 0, "Mixer B", kType, "local.");
    EXPECT_EQ(mEngine->Poll(DeadlineMs(10'000)), 0);
    EXPECT_EQ(mAnswers.Browse().size(), 1u) << "no answer after the stop";
    EXPECT_TRUE(mLibrary.Deallocated(reference)) << "let go when the poll ended";
    // The hook refers to the local `browse`, which mAnswers outlives, and the rest of the test
    // needs no stop from inside an answer.
    mAnswers.mOnBrowse = nullptr;

    // Stopped from another thread while a poll waits on it: the poll wakes and lets it go.
    reference = StartBrowse(browse);
    const size_t gathered = mLibrary.DescriptorCalls();
    auto waiting = std::async(std::launch::async, [&] { return mEngine->Poll(kLongPollMs); });
    ASSERT_TRUE(mLibrary.WaitForDescriptorCalls(gathered + 1));
    // Nothing is queued on the reference, so within the deadline only the stop itself can wake the
    // poll.
    mEngine->StopBrowse(browse);
    ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(DeadlineMs(10'000))), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
    EXPECT_TRUE(mLibrary.Deallocated(reference));
}

// A stop from another thread returns only once the request's answer under way has
// left its receiver, so the receiver may go with the stop: rounds of a browse answered
// and stopped, the stop made both while the answer sleeps in its receiver and at
// whatever moment it falls, against a loop that keeps polling.
TEST_F(DnsSdEngineScripted, NoAnswerRunsOnceItsStopHasReturned)
{
    // Tests `stopped` on entry and again after the sleep, which catches both an answer that begins
    // after its stop has returned and one that is still running then. The sleep widens the span in
    // which a stop can meet the answer.
    struct Receiver : DnsSdBrowseCallback {
        void OnBrowseAnswer(const DnsSdBrowseAnswer&) override
        {
            entered = true;
            if (stopped)
                late = true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (stopped)
                late = true;
            left = true;
        }
        std::atomic<bool> entered{false};
        std::atomic<bool> left{false};
        std::atomic<bool> stopped{false};
        std::atomic<bool> late{false};
    };
    std::atomic<bool> done{false};
    // The short time-out lets the loop notice `done` soon, even when nothing wakes the poll.
    auto loop = std::async(std::launch::async, [&] {
        while (!done)
            mEngine->Poll(20);
    });
    const int rounds = TestSupport::kSanitizerBuild ? 100 : 300;
    // Every receiver outlives the test's loop, so a late answer shows as a failure here
    // rather than as a use of a receiver gone.
    std::deque<Receiver> receivers;
    int late = 0;
    int stillRunning = 0;
    for (int round = 0; round < rounds; ++round) {
        Receiver& receiver = receivers.emplace_back();
        uint64_t browse = 0;
        const size_t before = mLibrary.Count(Kind::kBrowse);
        ASSERT_EQ(mEngine->StartBrowse(kType, "local.", &receiver, browse), 0);
        ScriptedLibrary::Reference* reference = mLibrary.Nth(Kind::kBrowse, before);
        ASSERT_NE(reference, nullptr);
        mLibrary.QueueBrowse(reference, kDnsSdReplyFlagAdd, 1, 0, "Mixer A", kType, "local.");
        // Even rounds stop only after the answer has entered its receiver; odd rounds stop right
        // away, before, during or after the answer, as it happens.
        if (round % 2 == 0) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeadlineMs(10'000));
            while (!receiver.entered && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            ASSERT_TRUE(receiver.entered) << "round " << round;
        }
        mEngine->StopBrowse(browse);
        // Set only once StopBrowse has returned, so any answer that sees it has outlasted the
        // stop.
        receiver.stopped = true;
        if (receiver.entered && !receiver.left)
            ++stillRunning;
    }
    // Must come before loop.get(), which would otherwise wait for ever. The receivers are counted
    // afterwards, when no poll can change them any more.
    done = true;
    loop.get();
    for (const Receiver& receiver : receivers)
        late += receiver.late ? 1 : 0;
    EXPECT_EQ(stillRunning, 0) << "stops that returned while their answer was in its receiver";
    EXPECT_EQ(late, 0) << "answers that ran on after their stop had returned";
}

TEST_F(DnsSdEngineScripted, AFailedProcessingFailsThePollAndDropsTheReference)
{
    uint64_t browse = 0;
    ScriptedLibrary::Reference* reference = StartBrowse(browse);
    mLibrary.QueueBrowse(reference, kDnsSdReplyFlagAdd, 1, 0, "Mixer A", kType, "local.");
    // The failing Process leaves the descriptor readable, so an engine that kept the reference
    // would come upon it again in the next poll.
    mLibrary.FailProcessing(-65563);
    EXPECT_EQ(mEngine->Poll(DeadlineMs(10'000)), -65563);
    EXPECT_TRUE(mLibrary.Deallocated(reference)) << "a broken reference is not waited on again";
    mLibrary.FailProcessing(0);
    EXPECT_EQ(mEngine->Poll(0), 0);
    // The request's reference is already gone; stopping it must not let it go a second time.
    mEngine->StopBrowse(browse);
}

TEST_F(DnsSdEngineScripted, ExitLetsEveryReferenceGoAndRefusesNewRequests)
{
    uint64_t browse = 0;
    uint64_t resolve = 0;
    ASSERT_NE(StartBrowse(browse), nullptr);
    ASSERT_EQ(mEngine->StartResolve("Mixer._trevoxa-device._tcp.local.", 1, &mAnswers, resolve), 0);
    // The service reply makes the engine start an address query, which is the third live reference
    // counted below.
    mLibrary.QueueResolve(mLibrary.Nth(Kind::kResolve), 1, 0, "mixer.local.", 51000, {});
    ASSERT_EQ(mEngine->Poll(DeadlineMs(10'000)), 0);
    ASSERT_EQ(mLibrary.Live(), 3u) << "browse, resolve and its address query";

    EXPECT_FALSE(mEngine->IsExiting());
    mEngine->StartExit();
    EXPECT_TRUE(mEngine->IsExiting());
    EXPECT_TRUE(mEngine->MayExitNow()) << "no goodbyes of ours to wait for";
    uint64_t refused = 0;
    EXPECT_NE(mEngine->StartBrowse(kType, "local.", &mAnswers, refused), 0);
    // With no poll under way the references go at once, not at some later poll.
    mEngine->FinalExit();
    EXPECT_EQ(mLibrary.Live(), 0u);
    // Calls after the final exit must be harmless; a reference let go twice would show among the
    // faults in TearDown.
    mEngine->StopBrowse(browse);
    mEngine->FinalExit();
}

// The final exit made while the loop's poll is held up inside the library, with a
// reply waiting in it: it returns at once, no answer runs when the reply comes out,
// and the references are let go only after their processing, when the poll ends.
TEST_F(DnsSdEngineScripted, NoAnswerRunsAfterTheFinalExitWhateverThePollIsDoing)
{
    uint64_t browse = 0;
    ScriptedLibrary::Reference* reference = StartBrowse(browse);
    ASSERT_NE(reference, nullptr);
    mLibrary.QueueBrowse(reference, kDnsSdReplyFlagAdd, 1, 0, "Mixer A", kType, "local.");
    // Set before the poll starts, so that its processing is certain to stop at the hold with the
    // reply still queued.
    mLibrary.HoldProcessing();
    auto loop = std::async(std::launch::async, [&] { return mEngine->Poll(DeadlineMs(10'000)); });
    ASSERT_TRUE(mLibrary.WaitProcessingHeld());

    mEngine->StartExit();
    // Made on this thread while the poll is parked in Process. Were it to wait for that processing
    // it would never return, since the release comes only afterwards.
    mEngine->FinalExit();
    EXPECT_FALSE(mLibrary.Deallocated(reference)) << "let go under the processing that uses it";
    mLibrary.ReleaseProcessing();
    EXPECT_EQ(loop.get(), 0);
    EXPECT_TRUE(mAnswers.Browse().empty()) << "an answer ran after the final exit had returned";
    EXPECT_EQ(mLibrary.Live(), 0u) << "the poll let its references go as it ended";
    EXPECT_NE(mEngine->Poll(0), 0) << "a finished engine polls no more";
}

// Without the system's library (not installed, or not a DNS-SD library) the discovery
// cannot start, and says why; nothing else of the program needs the library.
TEST(DnsSdEngineLibrary, IsLoadedOnlyForAnEngineAndAMissingOneIsReported)
{
    std::string reason;
    EXPECT_FALSE(Posix::CanLoadDnsSdLibrary("libkoldivant-no-such-dns-sd.so.1", reason));
    EXPECT_NE(reason.find("libkoldivant-no-such-dns-sd.so.1"), std::string::npos) << reason;
    reason.clear();
    // This file loads but lacks the DNS-SD functions, so the reason has to name the function not
    // found instead of the file.
    EXPECT_FALSE(Posix::CanLoadDnsSdLibrary("libc.so.6", reason)) << "a library without the functions";
    EXPECT_NE(reason.find("DNSServiceBrowse"), std::string::npos) << reason;
    reason.clear();
    // Needs the system's DNS-SD library to be installed on the machine that runs the test.
    EXPECT_TRUE(Posix::CanLoadDnsSdLibrary(Posix::kSystemDnsSdLibraryFile, reason)) << reason;

    // Making the engine succeeds; the missing library shows only as Init's result, and the exit
    // calls must still work on an engine that never ran.
    std::unique_ptr<DnsSdEngine> engine = Posix::MakeDnsSdEngineWithoutLibrary("the library is not installed");
    EXPECT_EQ(engine->Init(64), kDnsSdLibraryMissing);
    Answers answers;
    uint64_t request = 0;
    EXPECT_NE(engine->StartBrowse(kType, "local.", &answers, request), 0);
    EXPECT_NE(engine->StartResolve("Mixer._trevoxa-device._tcp.local.", 1, &answers, request), 0);
    engine->StartExit();
    engine->FinalExit();
}

// The real library with the system bus pointed at a socket that nothing serves: no
// daemon can answer on any machine.
TEST(DnsSdEngineSystem, WithoutADaemonInitRefusesAndLeavesNothingRunning)
{
    TestSupport::ScopedVariables variables;
    variables.Set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/dns-sd-engine-test/bus");
    // Counted before the engine exists, so a thread started by the library and left running raises
    // the count at the end.
    const size_t before = TestSupport::CountThreads();
    std::unique_ptr<DnsSdEngine> engine = CreateDnsSdEngine();
    // An engine is returned even without a daemon; the failure belongs to Init.
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine->Init(64), 0);
    uint64_t browse = 0;
    Answers answers;
    EXPECT_NE(engine->StartBrowse(kType, "local.", &answers, browse), 0);
    engine->FinalExit();
    // Destroyed before the threads are counted again, so that anything the engine itself still
    // holds is gone.
    engine.reset();
    EXPECT_EQ(TestSupport::CountThreads(), before) << "no thread of the library left behind";
}

TEST(DnsSdSameName, ComparesLabelByLabelWithoutAsciiCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // An escaped dot belongs to its label, so Mix\.er is one label and Mix.er two. \046 is decimal
    // for a dot and equals \. in a name. Only ASCII letters match across case, so the two UTF-8
    // umlauts differ. A name that ends in a lone backslash is malformed and doesn't even equal
    // itself.
    const Case kCases[] = {
        {"Mixer._trevoxa-device._tcp.local.", "mixer._TREVOXA-device._tcp.LOCAL.", true},
        {"Mixer.local.", "Mixer.local", true},
        {"Mix\\.er.local.", "Mix\\.er.local.", true},
        {"Mix\\.er.local.", "Mix.er.local.", false},
        {"Mix\\046er.local.", "Mix\\.er.local.", true},
        {"A\\\\B.local.", "a\\\\b.local.", true},
        {"Mixer.local.", "Mixer.sub.local.", false},
        {"Mixer.local.", "Mixe.local.", false},
        {"M\xC3\x9C.local.", "m\xC3\xBC.local.", false},
        {"Mixer\\", "Mixer\\", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(DnsSdSameName(c.a, c.b), c.same);
        // Compared the other way round as well, since the result must not depend on the order, for
        // instance when one name has fewer labels.
        EXPECT_EQ(DnsSdSameName(c.b, c.a), c.same);
    }
}

} // namespace DnsSdEngineTests
