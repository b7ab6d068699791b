#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "Platform/CloseRequests.h"
#include "tests/Support/CallCounter.h"

namespace {

TEST(CloseRequestWatch, HandsEachSignalToTheCallbackWhileItRuns)
{
    TestSupport::CallCounter counter;
    Platform::CloseRequestWatch watch;
    ASSERT_TRUE(watch.Start([&] { counter.Add(); }));
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const int before = counter.Count();
        ::kill(::getpid(), signal);
        EXPECT_TRUE(counter.WaitFor(before + 1));
    }
    watch.Stop();
    EXPECT_FALSE(watch.IsRunning());
}

TEST(CloseRequestWatch, OneWatchAtATimeAndANewOneAfterStop)
{
    TestSupport::CallCounter first;
    TestSupport::CallCounter second;
    Platform::CloseRequestWatch watch;
    Platform::CloseRequestWatch other;
    ASSERT_TRUE(watch.Start([&] { first.Add(); }));
    EXPECT_FALSE(other.Start([&] { second.Add(); })) << "a second watch while one runs";
    EXPECT_FALSE(watch.Start([&] { second.Add(); })) << "the same watch twice";
    watch.Stop();
    watch.Stop(); // stopping twice is harmless

    ASSERT_TRUE(other.Start([&] { second.Add(); }));
    ::kill(::getpid(), SIGTERM);
    EXPECT_TRUE(second.WaitFor(1));
    EXPECT_EQ(first.Count(), 0) << "the stopped watch heard nothing";
    other.Stop();
}

} // namespace
