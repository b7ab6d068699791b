// The demonstration's script run on the built tree as a person without a display runs
// it: it starts everything, plays its tour on an X server of its own, and must end by
// itself with exit code 0, name screenshots that are there, and leave nothing running.
// Every process of a run is known by the temporary folder the test gives it (TMPDIR),
// which each of them inherits.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/SpawnedProgram.h"

extern char** environ;

namespace DemoTourTests {

namespace fs = std::filesystem;
using TestSupport::DeadlineMs;
using TestSupport::SpawnedProgram;

// The processes whose environment holds the entry, this one aside.
std::vector<pid_t> ProcessesWithEnvironment(const std::string& entry)
{
    std::vector<pid_t> ids;
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid())
            continue;
        std::ifstream in(process.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(in, variable, '\0');) {
            if (variable == entry) {
                ids.push_back(static_cast<pid_t>(std::stoi(name)));
                break;
            }
        }
    }
    return ids;
}

bool IsPng(const fs::path& path)
{
    static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    return in.read(head, sizeof head) && std::equal(head, head + 8, kSignature);
}

class DemoTour : public ::testing::Test {
protected:
    ~DemoTour() override
    {
        // What a failed run left behind is this run's alone.
        for (pid_t pid : ProcessesWithEnvironment(TmpEntry()))
            ::kill(pid, SIGKILL);
    }

    std::string TmpEntry() const { return "TMPDIR=" + (mRoots.Folder() / "tmp").string(); }

    // This process's environment without a display, with the run's temporary folder.
    std::vector<std::string> Environment() const
    {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("TMPDIR=", 0) != 0)
                variables.push_back(text);
        }
        variables.push_back(TmpEntry());
        return variables;
    }

    static fs::path ScreenshotFolder()
    {
        const char* artifacts = std::getenv("TEST_ARTIFACT_DIR");
        return artifacts != nullptr && *artifacts != 0 ? fs::path(artifacts) / "demo-tour" : fs::path(DEMO_SCREENSHOT_DIR);
    }

    TestSupport::TempRoots mRoots;
};

TEST_F(DemoTour, PlaysItsTourWithoutADisplayEndsByItselfAndLeavesNothingRunning)
{
    fs::create_directories(mRoots.Folder() / "tmp");
    const fs::path shots = ScreenshotFolder();
    std::error_code ignored;
    fs::remove_all(shots, ignored);
    SpawnedProgram demo({"/bin/bash", DEMO_SCRIPT, DEMO_BIN_DIR, shots.string()},
                        SpawnedProgram::Options{SpawnedProgram::Errors::WithOutput, std::nullopt, Environment()});
    ASSERT_TRUE(demo.Started());

    std::string output;
    std::vector<fs::path> screenshots;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeadlineMs(240'000));
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || demo.ReadLine(line, static_cast<int>(left.count())) != SpawnedProgram::LineEnd::Newline)
            break;
        output += line + "\n";
        const std::string prefix = "screenshot: ";
        if (line.rfind(prefix, 0) == 0)
            screenshots.emplace_back(line.substr(prefix.size(), line.find("  (") - prefix.size()));
    }
    ASSERT_EQ(demo.WaitExit(DeadlineMs(30'000)), 0) << output;

    EXPECT_EQ(screenshots.size(), 5u) << output;
    for (const fs::path& path : screenshots) {
        EXPECT_TRUE(fs::equivalent(path.parent_path(), shots, ignored)) << path << " is not in " << shots;
        EXPECT_TRUE(IsPng(path)) << path << " is not a PNG picture";
    }
    EXPECT_NE(output.find("picked buffer size"), std::string::npos) << output;
    EXPECT_NE(output.find("the calibration: success"), std::string::npos) << output;
    // The script waited for each of its programs; a zombie is no longer running and
    // shows no environment.
    EXPECT_TRUE(ProcessesWithEnvironment(TmpEntry()).empty()) << output;
    EXPECT_FALSE(fs::exists(mRoots.Folder() / "tmp") && !fs::is_empty(mRoots.Folder() / "tmp"))
        << "the run's private roots are removed";
}

} // namespace DemoTourTests
