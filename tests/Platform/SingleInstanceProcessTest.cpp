// Starts of a single-instance program as real processes (the probe program): who
// becomes the first, and what the later starts hand over to it.
#include "Platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Platform/Process.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/SpawnedProgram.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace SingleInstanceProcessTests {

using TestSupport::SpawnedProgram;

// Bounds each single wait on a probe, and is shorter than the probe's own lifetime of 30 seconds.
constexpr int kBoundMs = 15'000;
// Ends in the lock name that the probe passes to Start; the two must change together, or the
// intruder test would knock at a pipe nobody listens on.
constexpr const char* kPipeName = "\\\\.\\pipe\\Local\\SingleInstanceProbePrevent";

class SingleInstanceStarts : public ::testing::Test {
protected:
    // A probe with these arguments after its path; `settings` ("NAME=value") join the
    // environment the test roots made.
    std::unique_ptr<SpawnedProgram> Start(std::vector<std::string> arguments, std::vector<std::string> settings = {})
    {
        // The program path goes first, as argv[0] does, which is why the expected deliveries below
        // begin with it too.
        arguments.insert(arguments.begin(), SINGLE_INSTANCE_PROBE);
        std::vector<std::string> environment;
        // Read at each call and not once, so the copy holds what mRoots set when the fixture was
        // made.
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back(*entry);
        environment.insert(environment.end(), settings.begin(), settings.end());
        return std::make_unique<SpawnedProgram>(
            std::move(arguments), SpawnedProgram::Options{SpawnedProgram::Errors::Inherited, std::nullopt, environment});
    }

    static std::string Line(SpawnedProgram& program)
    {
        std::string line;
        const auto end = program.ReadLine(line, kBoundMs);
        // A timeout or an early end turns into a marker with the partial text, so a failed
        // comparison shows what the probe did print.
        return end == SpawnedProgram::LineEnd::Newline ? line : "<no line: " + line + ">";
    }

    // The arguments of a delivery line's command line.
    static std::vector<std::string> Delivered(const std::string& line)
    {
        if (line.rfind("got ", 0) != 0)
            return {"<not a delivery: " + line + ">"};
        // Skips the four characters of "got ", so "got probe early" gives {"probe", "early"}.
        return Platform::SplitCommandLine(line.substr(4));
    }

    TestSupport::TempRoots mRoots;
};

TEST_F(SingleInstanceStarts, ASecondStartHandsOverItsWholeCommandLine)
{
    auto first = Start({});
    ASSERT_EQ(Line(*first), "first");
    // Each argument strains the quoting in its own way: a space, an inner quote, bytes beyond
    // ASCII, an empty argument that must not vanish, and a final backslash that could swallow a
    // closing quote.
    const std::vector<std::string> arguments{"plain", "with space", "quote\"inside", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac",
                                             "", "trailing\\"};
    auto second = Start(arguments);
    EXPECT_EQ(Line(*second), "second");
    EXPECT_EQ(Line(*second), "delivered");
    EXPECT_EQ(second->WaitExit(kBoundMs), 0);

    std::vector<std::string> expected = arguments;
    expected.insert(expected.begin(), SINGLE_INSTANCE_PROBE);
    EXPECT_EQ(Delivered(Line(*first)), expected) << "the program path, then every argument as given";
    // With no delivery count set, the first ends after one delivery.
    EXPECT_EQ(first->WaitExit(kBoundMs), 0);
}

TEST_F(SingleInstanceStarts, EightAtOnceMakeOneFirstThatHearsTheOthers)
{
    std::vector<std::unique_ptr<SpawnedProgram>> starts;
    // Any of the eight may become the first, so each is told to expect the other seven.
    for (int i = 0; i < 8; ++i)
        starts.push_back(Start({"start=" + std::to_string(i)}, {"SINGLE_INSTANCE_PROBE_DELIVERIES=7"}));
    SpawnedProgram* first = nullptr;
    std::set<std::string> seconds;
    for (size_t i = 0; i < starts.size(); ++i) {
        const std::string role = Line(*starts[i]);
        if (role == "first") {
            EXPECT_EQ(first, nullptr) << "only one first";
            first = starts[i].get();
        } else {
            EXPECT_EQ(role, "second");
            seconds.insert("start=" + std::to_string(i));
        }
    }
    ASSERT_NE(first, nullptr);
    std::set<std::string> heard;
    for (size_t i = 0; i < seconds.size(); ++i) {
        const std::vector<std::string> delivered = Delivered(Line(*first));
        // The program path and the "start=N" argument; the index below relies on there being two.
        ASSERT_EQ(delivered.size(), 2u) << delivered.front();
        heard.insert(delivered[1]);
    }
    // Compared as sets because the order of arrival is not fixed. If start 3 is the first, both
    // sets hold the other seven names.
    EXPECT_EQ(heard, seconds);
    for (auto& start : starts)
        EXPECT_EQ(start->WaitExit(kBoundMs), 0);
}

TEST_F(SingleInstanceStarts, AStartBeforeTheReceiverIsHeldAndThenDelivered)
{
    // The file does not exist yet, so the first prints its role but sets no receiver.
    const std::string gate = (mRoots.Folder() / "main-window-made").string();
    auto first = Start({}, {"SINGLE_INSTANCE_PROBE_GATE=" + gate});
    ASSERT_EQ(Line(*first), "first");
    auto second = Start({"early"});
    EXPECT_EQ(Line(*second), "second") << "not a second full instance";
    // A wait of zero only asks: -1 means the process is still running.
    EXPECT_EQ(second->WaitExit(0), -1) << "waits for the running one";

    // The probe checks only that the file exists, every 10 ms; what is in it does not matter.
    std::ofstream(gate).put('\n');
    EXPECT_EQ(Delivered(Line(*first)), (std::vector<std::string>{SINGLE_INSTANCE_PROBE, "early"}));
    EXPECT_EQ(Line(*second), "delivered");
    EXPECT_EQ(second->WaitExit(kBoundMs), 0);
    EXPECT_EQ(first->WaitExit(kBoundMs), 0);
}

TEST_F(SingleInstanceStarts, AKilledFirstLetsGoOfTheLockAtOnce)
{
    // This file is never made, so a probe with this gate takes no delivery and the waiting start
    // stays undelivered until the kill.
    const std::string gate = (mRoots.Folder() / "never").string();
    auto first = Start({}, {"SINGLE_INSTANCE_PROBE_GATE=" + gate});
    ASSERT_EQ(Line(*first), "first");
    auto waiting = Start({"waiting"});
    ASSERT_EQ(Line(*waiting), "second");
    // SIGKILL cannot be caught, so the probe gets no chance to clean up and the lock has to go
    // with the process.
    first->Signal(SIGKILL);
    EXPECT_EQ(first->WaitExit(kBoundMs), 128 + SIGKILL);
    EXPECT_EQ(Line(*waiting), "became-first") << "the waiting start takes over";

    auto third = Start({"third"});
    EXPECT_EQ(Line(*third), "second");
    EXPECT_EQ(Line(*third), "delivered");
    // The waiting start was given no gate, so once it is the first it sets its receiver, takes
    // this one delivery and ends.
    EXPECT_EQ(Delivered(Line(*waiting)), (std::vector<std::string>{SINGLE_INSTANCE_PROBE, "third"}));
    EXPECT_EQ(waiting->WaitExit(kBoundMs), 0);

    auto later = Start({}, {"SINGLE_INSTANCE_PROBE_GATE=" + gate});
    ASSERT_EQ(Line(*later), "first");
    later->Signal(SIGKILL);
    // The killed process must be gone before the next start, which this time finds nobody waiting
    // to take over.
    EXPECT_EQ(later->WaitExit(kBoundMs), 128 + SIGKILL);
    auto next = Start({}, {"SINGLE_INSTANCE_PROBE_GATE=" + gate});
    EXPECT_EQ(Line(*next), "first");
}

TEST_F(SingleInstanceStarts, AnotherUsersHandOverIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the intruder runs as another user, which only root can become";
    auto first = Start({});
    ASSERT_EQ(Line(*first), "first");
    // Open the way to the pipe for everyone, so that only the listener's own check
    // stands between another user and the running instance.
    const std::filesystem::path session = mRoots.SessionFolder();
    // Mode 0711 lets other users pass through a folder without listing it, and every folder on the
    // way to the pipe needs it.
    for (const auto& folder : {session, session / "koldivant", session / "koldivant" / "pipe"})
        ASSERT_EQ(::chmod(folder.c_str(), 0711), 0) << folder;

    // The forked probe can hand back only a number. A failed connection has its own value, so that
    // folders still closed to the other user do not pass for a refusal by the listener.
    enum { kRefused, kReplied, kNotConnected, kOther };
    const int outcome = TestSupport::RunForked(
        [] {
            Platform::PipeConnection connection;
            if (Platform::ConnectPipe(kPipeName, Platform::PipeMode::Message, connection) != Platform::PipeStatus::Ok)
                return static_cast<int>(kNotConnected);
            if (connection.Write(Platform::EncodeHandOverFrame("intruder --do-something")) != Platform::PipeStatus::Ok)
                return static_cast<int>(kOther);
            uint8_t reply[4];
            size_t got = 0;
            const Platform::PipeStatus read = connection.Read(reply, got, kBoundMs);
            // Sending may succeed even for a refused user; the refusal shows when the listener
            // closes the connection without a reply.
            return static_cast<int>(read == Platform::PipeStatus::Closed ? kRefused
                                    : read == Platform::PipeStatus::Ok   ? kReplied
                                                                         : kOther);
        },
        TestSupport::kNobody);
    EXPECT_EQ(outcome, kRefused);

    // The first ends after one delivery, so this start also shows that the refused connection
    // neither used it up nor stopped the listener.
    auto second = Start({"own user"});
    EXPECT_EQ(Line(*second), "second");
    EXPECT_EQ(Line(*second), "delivered");
    EXPECT_EQ(Delivered(Line(*first)), (std::vector<std::string>{SINGLE_INSTANCE_PROBE, "own user"}))
        << "the other user's text never reached the running instance";
    EXPECT_EQ(first->WaitExit(kBoundMs), 0);
}

} // namespace SingleInstanceProcessTests
