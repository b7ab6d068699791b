/*
 * Checks how command lines are split and quoted, and how child processes are started, waited for,
 * asked to end and collected. The splitting tests are pure text, and quoting is tested as the
 * inverse of splitting. The process tests run small shell commands whose exit code or signal
 * carries the result back. An ended child stays collectable until a Wait takes it, and several
 * tests depend on that order. The handle limit is changed only in a forked child, whose exit code
 * tells which step failed.
 */
#include "Platform/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/Platform/ForkedProbe.h"

namespace ProcessTests {

using namespace Platform;
using Args = std::vector<std::string>;

TEST(CommandLines, SplitByTheWindowsRules)
{
    struct Case {
        const char* line;
        Args arguments;
    };
    // Backslashes are special only in front of a quote. There each pair gives one backslash, and
    // an odd one left over makes the quote an ordinary character: two before a quote give one
    // backslash and open the quoted part, three give a backslash and a literal quote. Inside
    // quotes a doubled quote gives one. An empty pair of quotes is an empty argument, and a
    // missing closing quote is taken to be at the end of the line.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
        {"prog\\ a", {"prog\\", "a"}},
        {"p DeviceID=\"DeviceID0102\"", {"p", "DeviceID=DeviceID0102"}},
        {"p  a\tb  ", {"p", "a", "b"}},
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"\"", {"p", ""}},
        {"p a\\b", {"p", "a\\b"}},
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},
        {"p \"unterminated", {"p", "unterminated"}},
        {"\"unterminated program", {"unterminated program"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments);
    }
}

TEST(CommandLines, QuotedArgumentsSplitBackToThemselves)
{
    const std::string arguments[] = {"plain", "", "a b", "tab\there", "q\"uote", "trailing\\", "both \\\"",
                                     "x\\\\", "DeviceID=DeviceID0102", "k=v w", "=lead", "a b=c"};
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument);
        const std::string quoted = QuoteCommandLineArgument(argument);
        // The "p" takes the place of the program name, so the quoted text is read as an argument.
        // An argument that fell apart or vanished, such as the empty one, changes the number of
        // results.
        EXPECT_EQ(SplitCommandLine("p " + quoted), (Args{"p", argument})) << quoted;
    }
    // A name=value argument is written as launchers write it.
    EXPECT_EQ(QuoteCommandLineArgument("DeviceID=DeviceID0102"), "DeviceID=\"DeviceID0102\"");
}

TEST(CommandLines, OwnCommandLineSplitsToOwnArguments)
{
    const Args own = ::testing::internal::GetArgvs();
    const Args split = SplitCommandLine(CurrentCommandLine());
    // Stepping past the first element below needs one to be there.
    ASSERT_FALSE(split.empty());
    EXPECT_EQ(Args(split.begin() + 1, split.end()), Args(own.begin() + 1, own.end()));
}

TEST(Processes, StartRunsTheProgramWithItsArguments)
{
    Process process;
    // The shell exits with the number of arguments it was given after its own name.
    ASSERT_TRUE(process.Start("/bin/sh -c \"exit $#\" sh one \"two words\" \"\" four"));
    EXPECT_GT(process.GetId(), 0u);
    int exitCode = -1;
    ASSERT_TRUE(process.Wait(5000, exitCode));
    // "sh" becomes the shell's own name, leaving one, "two words", the empty one and four. Losing
    // the empty argument would give 3, splitting the quoted one 5.
    EXPECT_EQ(exitCode, 4);
}

TEST(Processes, WaitReportsCodesAndTimesOut)
{
    Process negative;
    ASSERT_TRUE(negative.Start("/bin/sh -c \"exit 254\""));
    int exitCode = 0;
    ASSERT_TRUE(negative.Wait(5000, exitCode));
    // Only the low eight bits of an exit code survive: -2 ends in the byte 0xFE, which is 254.
    EXPECT_EQ(exitCode, 254) << "what a program returning -2 leaves";

    Process sleeper;
    // The shell kills itself, so the sleep is never reached. A death by signal is reported as 128
    // plus its number, here 137.
    ASSERT_TRUE(sleeper.Start("/bin/sh -c \"kill -9 $$; sleep 5\""));
    ASSERT_TRUE(sleeper.Wait(5000, exitCode));
    EXPECT_EQ(exitCode, 128 + 9);

    Process slow;
    ASSERT_TRUE(slow.Start("/bin/sleep 5"));
    // A time-out does not use the process up: after the kill it can still be waited for.
    EXPECT_FALSE(slow.Wait(20, exitCode));
    ::kill(static_cast<pid_t>(slow.GetId()), SIGKILL);
    EXPECT_TRUE(slow.Wait(5000, exitCode));
}

TEST(Processes, AnEndRequestReachesTheProcessUntilItIsCollected)
{
    // The process id keeps test runs going on at the same time from seeing each other's file.
    const std::string ready = (std::filesystem::temp_directory_path() / ("koldivant-trap-" + std::to_string(::getpid()))).string();
    // A file left over from earlier would make the shell look ready too soon.
    std::filesystem::remove(ready);
    Process process;
    // The shell says when its own handling of the request is in place.
    ASSERT_TRUE(process.Start("/bin/sh -c \"trap 'exit 7' TERM; : > " + ready + "; while :; do sleep 0.01; done\""));
    int exitCode = 0;
    // Waits up to 1000 times 5 ms, five seconds. A request sent before the trap is set would end
    // the shell by the signal, giving 143 instead of 7.
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i)
        ::usleep(5000);
    std::filesystem::remove(ready);
    EXPECT_TRUE(process.RequestEnd());
    ASSERT_TRUE(process.Wait(5000, exitCode));
    EXPECT_EQ(exitCode, 7) << "the program ends in its own order";
    EXPECT_FALSE(process.RequestEnd()) << "collected: its id may belong to another process by now";
    EXPECT_FALSE(Process().RequestEnd());
}

TEST(Processes, AWaitForAnyAnswersOneThatEndedAndLeavesItToCollect)
{
    Process running, killed;
    ASSERT_TRUE(running.Start("/bin/sleep 30"));
    ASSERT_TRUE(killed.Start("/bin/sh -c \"kill -9 $$\""));
    Process* const both[] = {&running, nullptr, &killed};
    // The answer is the position in the array, and the null entry is skipped but still counted, so
    // the killed process is 2 and not 1.
    EXPECT_EQ(Process::WaitForAnyEnd(both, nullptr, 5000), 2);
    EXPECT_EQ(Process::WaitForAnyEnd(both, nullptr, 0), 2) << "still there to collect";
    int exitCode = 0, endSignal = 0;
    // Waits no time at all, which works only because the calls above left the ended process
    // uncollected.
    ASSERT_TRUE(killed.Wait(0, exitCode, &endSignal));
    EXPECT_EQ(endSignal, 9);

    // With nothing ended: the time-out, or the wake event, which the wait takes.
    Event wake(EventReset::Auto);
    // The killed process is still in the array, but once collected it no longer counts as ended.
    EXPECT_EQ(Process::WaitForAnyEnd(both, &wake, 20), -1);
    wake.Set();
    // A time-out and a wake both answer -1. With no time limit, only the wake can have ended this
    // wait.
    EXPECT_EQ(Process::WaitForAnyEnd(both, &wake, kWaitForever), -1);
    EXPECT_EQ(wake.Wait(0), kWaitTimedOut);

    ::kill(static_cast<pid_t>(running.GetId()), SIGTERM);
    ASSERT_TRUE(running.Wait(5000, exitCode, &endSignal));
    EXPECT_EQ(exitCode, 128 + 15);
    EXPECT_EQ(endSignal, 15);
}

TEST(Processes, RefusesWhatCannotStart)
{
    Process process;
    EXPECT_FALSE(process.Start(""));
    EXPECT_FALSE(process.Start("\"\" arg"));
    // The failure shows in Start itself and not later as an exit code.
    EXPECT_FALSE(process.Start("/nonexistent/program"));
    EXPECT_FALSE(process.IsStarted());
}

TEST(Processes, RaisingTheHandleLimitTakesAllTheSystemAllows)
{
    // In a child, so that this process keeps its own limit.
    const int probe = TestSupport::RunForked([] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 64)
            return 1;
        // Lowers only the soft limit, so there is something to raise. With a hard limit under 64
        // this could not be set, hence the check before it.
        limit.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || !Platform::RaiseOpenHandleLimit())
            return 2;
        rlimit raised{};
        if (::getrlimit(RLIMIT_NOFILE, &raised) != 0 || raised.rlim_cur != limit.rlim_max || raised.rlim_max != limit.rlim_max)
            return 3;
        // Already at the most, it stays there.
        return Platform::RaiseOpenHandleLimit() ? 0 : 4;
    });
    EXPECT_EQ(probe, 0);
}

} // namespace ProcessTests
