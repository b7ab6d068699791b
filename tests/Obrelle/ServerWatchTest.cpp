// The watch over the servers the service started: each is collected the moment it
// ends, whoever else is busy, and how it ended is told once; those still running end at
// the stop's request.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Obrelle/Common/ProgramLaunches.h"
#include "Platform/Process.h"
#include "Platform/Time.h"
#include "tests/Support/Deadlines.h"

namespace ServerWatchTests {

// How one server ended, compared field by field. A server that exits by itself has endSignal 0,
// and one ended by a signal has the exit code 128 plus that signal.
struct End {
    uint32_t processId;
    int exitCode;
    int endSignal;
    bool operator==(const End&) const = default;
};

class ToldEnds {
public:
    // May be called from the watch's own thread while the test reads, hence the lock here and the
    // copy handed out by Ends.
    void Tell(uint32_t processId, int exitCode, int endSignal)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mEnds.push_back({processId, exitCode, endSignal});
    }
    std::vector<End> Ends()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mEnds;
    }
    // Waits for at least this many ends. Each turn calls Ends, which takes mLock itself, so this
    // method must not hold that lock.
    bool WaitForCount(size_t count)
    {
        const uint64_t deadline = Platform::MonotonicMilliseconds() + TestSupport::DeadlineMs(5000);
        while (Ends().size() < count) {
            if (Platform::MonotonicMilliseconds() >= deadline)
                return false;
            Platform::SleepMilliseconds(2);
        }
        return true;
    }

private:
    std::mutex mLock;
    std::vector<End> mEnds;
};

// Gives 0 when the program did not start, and then nothing is added to the watch.
uint32_t Start(Obrelle::ServerWatch& watch, const std::string& commandLine)
{
    auto process = std::make_unique<Platform::Process>();
    if (!process->Start(commandLine))
        return 0;
    // Read before the move, which leaves the local pointer empty.
    const uint32_t id = process->GetId();
    watch.Add(std::move(process));
    return id;
}

TEST(ServerWatch, EveryServerIsCollectedAsItEndsAndHowItEndedIsTold)
{
    // Declared before the watch, so it outlives the callback that refers to it.
    ToldEnds told;
    Obrelle::ServerWatch watch([&](uint32_t id, int exitCode, int endSignal) { told.Tell(id, exitCode, endSignal); });
    const uint32_t running = Start(watch, "/bin/sleep 30");
    const uint32_t returned = Start(watch, "/bin/sh -c \"exit 3\"");
    // The shell replaces $$ with its own process id and so kills itself with signal 9, giving the
    // exit code 128 + 9 = 137.
    const uint32_t killed = Start(watch, "/bin/sh -c \"kill -9 $$\"");
    ASSERT_NE(running, 0u);
    ASSERT_NE(returned, 0u);
    ASSERT_NE(killed, 0u);

    // Nobody but the watch looks at them, and neither lingers unreaped.
    ASSERT_TRUE(told.WaitForCount(2));
    for (uint32_t id : {returned, killed})
        EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(id))) << id;
    const std::vector<End> ends = told.Ends();
    EXPECT_EQ(ends.size(), 2u);
    // The two programs end in no fixed order, so each expected end is searched for rather than
    // compared by position.
    for (const End& expected : {End{returned, 3, 0}, End{killed, 128 + 9, 9}})
        EXPECT_NE(std::find(ends.begin(), ends.end(), expected), ends.end()) << "the end of " << expected.processId;
    EXPECT_EQ(watch.RunningIds(), std::vector<uint32_t>{running});

    // The stop's request ends the one still running.
    EXPECT_FALSE(watch.WaitUntilNoneRuns(0));
    watch.RequestEndAll();
    EXPECT_TRUE(watch.WaitUntilNoneRuns(TestSupport::DeadlineMs(5000)));
    ASSERT_TRUE(told.WaitForCount(3));
    // The sleep ends by signal 15, so its exit code is 128 + 15 = 143. It is the last entry
    // because the other two were told earlier.
    EXPECT_EQ(told.Ends().back(), (End{running, 128 + 15, 15}));
    EXPECT_TRUE(watch.RunningIds().empty());
}

TEST(ServerWatch, WithoutItsThreadAnEndIsFoundByTheNextStartOrWait)
{
    ToldEnds told;
    Obrelle::ServerWatch watch([&](uint32_t id, int exitCode, int endSignal) { told.Tell(id, exitCode, endSignal); });
    // Stopped before anything is started, so no background thread can collect the end first.
    watch.StopWatching();
    const uint32_t first = Start(watch, "/bin/sh -c \"exit 4\"");
    ASSERT_NE(first, 0u);
    // The wait looks for ends itself.
    EXPECT_TRUE(watch.WaitUntilNoneRuns(TestSupport::DeadlineMs(5000)));
    // Read without WaitForCount: the end must already have been told when the wait returns.
    EXPECT_EQ(told.Ends(), (std::vector<End>{{first, 4, 0}}));
}

} // namespace ServerWatchTests
