/*
 * Starts the spine program as separate processes and judges it by the lines it prints and by its
 * exit code. The fixture sets environment variables which the program reads at its start, so a
 * test has to change them before it spawns one. Where a running start is needed first, the test
 * waits for its "ready" line, acts on it, then drains the remaining lines and collects the exit
 * code. The tests cover hand-over between starts, a termination signal and a failing startup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Process.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/SpawnedProgram.h"

namespace SpineProcessTests {

using TestSupport::DeadlineMs;
using TestSupport::SpawnedProgram;

// The command line a start with these arguments sees as its own.
std::string CommandLineOf(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty())
            line += ' ';
        line += Platform::QuoteCommandLineArgument(argument);
    }
    return line;
}

// Every line the program writes until it ends (bounded).
std::vector<std::string> AllLines(SpawnedProgram& program)
{
    std::vector<std::string> lines;
    std::string line;
    // A new deadline is made for each line, so the 20 seconds bound one wait and not the whole
    // output. Any result but Newline ends the loop, and an unfinished last line is not kept.
    while (program.ReadLine(line, DeadlineMs(20'000)) == SpawnedProgram::LineEnd::Newline)
        lines.push_back(line);
    return lines;
}

class SpineProcess : public ::testing::Test {
protected:
    // Every start reads the spine's own application document.
    SpineProcess()
    {
        ::unsetenv("KOLDIVANT_SPINE_OUTPUT");
        ::setenv("KOLDIVANT_SPINE_SKINS", SPINE_SKINS_DIR, 1);
    }
    // Also clears the hand-over count that one test sets, so the next test in this process is back
    // at the default of 1.
    ~SpineProcess() override
    {
        ::unsetenv("KOLDIVANT_SPINE_HANDOVERS");
        ::unsetenv("KOLDIVANT_SPINE_SKINS");
    }

    TestSupport::TempRoots mRoots;
};

TEST_F(SpineProcess, ALaterStartHandsOverItsWholeCommandLineAndBothEndWithExitCode0)
{
    const std::vector<std::string> firstArguments{SPINE_PROGRAM, "first"};
    // Spaces, backslashes, a UTF-8 letter and inner quotes must all survive quoting and transfer
    // as one unchanged text.
    const std::vector<std::string> secondArguments{SPINE_PROGRAM, "renderer_gdi", "C:\\My Files\\a b.xml",
                                                   "-\xC3\xBC\"quoted\""};
    SpawnedProgram first(firstArguments);
    std::string line;
    ASSERT_EQ(first.ReadLine(line, DeadlineMs(20'000)), SpawnedProgram::LineEnd::Newline);
    // Only after "ready" is it settled which of the two starts is the running one.
    ASSERT_EQ(line, "ready");

    SpawnedProgram second(secondArguments);
    EXPECT_EQ(second.WaitExit(DeadlineMs(20'000)), 0);
    EXPECT_EQ(AllLines(second), (std::vector<std::string>{"exit"})) << "no window, no box";

    EXPECT_EQ(AllLines(first), (std::vector<std::string>{"handover " + CommandLineOf(secondArguments), "exit"}));
    EXPECT_EQ(first.WaitExit(DeadlineMs(20'000)), 0) << "the hand-over asked the running one to exit";
}

TEST_F(SpineProcess, EightStartsAtOnceGiveOneRunningStartThatReceivesTheOthers)
{
    // The running start exits at hand-over 8 - 1 = 7, so it stays until every other start has
    // reached it.
    constexpr int kStarts = 8;
    ::setenv("KOLDIVANT_SPINE_HANDOVERS", std::to_string(kStarts - 1).c_str(), 1);
    std::vector<std::string> commandLines;
    std::vector<std::unique_ptr<SpawnedProgram>> starts;
    for (int i = 0; i < kStarts; ++i) {
        // A different argument for each start makes its command line identify it later.
        const std::vector<std::string> arguments{SPINE_PROGRAM, "start-" + std::to_string(i)};
        commandLines.push_back(CommandLineOf(arguments));
        starts.push_back(std::make_unique<SpawnedProgram>(arguments));
    }

    int running = 0;
    std::vector<std::string> handedOver;
    std::string runningLine;
    for (int i = 0; i < kStarts; ++i) {
        SCOPED_TRACE("start " + std::to_string(i));
        const std::vector<std::string> lines = AllLines(*starts[i]);
        EXPECT_EQ(starts[i]->WaitExit(DeadlineMs(20'000)), 0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "exit");
        if (lines.front() != "ready")
            continue;
        ++running;
        runningLine = commandLines[i];
        for (const std::string& line : lines) {
            // The prefix "handover " has 9 characters, so substr(9) leaves the bare command line.
            if (line.rfind("handover ", 0) == 0)
                handedOver.push_back(line.substr(9));
        }
    }
    EXPECT_EQ(running, 1);
    std::vector<std::string> others = commandLines;
    // The command lines differ, so this removes just the running start's. The rest are already
    // sorted thanks to their single digits; the hand-overs arrive in any order and need the sort.
    others.erase(std::remove(others.begin(), others.end(), runningLine), others.end());
    std::sort(handedOver.begin(), handedOver.end());
    EXPECT_EQ(handedOver, others);
}

TEST_F(SpineProcess, ATerminationSignalEndsTheRunningStartThroughItsExitWithCode0)
{
    SpawnedProgram start({SPINE_PROGRAM});
    std::string line;
    ASSERT_EQ(start.ReadLine(line, DeadlineMs(20'000)), SpawnedProgram::LineEnd::Newline);
    ASSERT_EQ(line, "ready");
    start.Signal(SIGTERM);
    // "exit" is printed after the process entry returns, which a process killed by the signal
    // would not reach.
    EXPECT_EQ(AllLines(start), (std::vector<std::string>{"exit"}));
    EXPECT_EQ(start.WaitExit(DeadlineMs(20'000)), 0) << "not ended by the signal itself";
}

TEST_F(SpineProcess, ADescriptorThatFailsToLoadShowsTheStartupBoxAndEndsWithTheFailureStatus)
{
    // A skin folder without an application document.
    const std::filesystem::path noSkins = mRoots.Folder() / "no-skins";
    std::filesystem::create_directory(noSkins);
    ::setenv("KOLDIVANT_SPINE_SKINS", noSkins.c_str(), 1);
    SpawnedProgram start({SPINE_PROGRAM});
    // Boxes are written once the process entry has returned, hence before "exit"; no "ready" may
    // appear.
    EXPECT_EQ(AllLines(start),
              (std::vector<std::string>{
                  "box 16 Error|The application encountered problems during startup and will now close.", "exit"}));
    EXPECT_EQ(start.WaitExit(DeadlineMs(20'000)), 1) << "the failure status";
}

} // namespace SpineProcessTests
