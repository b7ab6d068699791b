// Opening an address with the desktop's handler: the real start, with a stub handler
// found on the PATH, and what reaches a launcher that a test puts in its place.
#include "Platform/AddressOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "tests/Platform/ScopedVariables.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/StubAddressOpener.h"

namespace AddressOpenerTests {

using TestSupport::DeadlineMs;

// Whether the process is gone from the system's table (ended and collected) in time. An
// ended child that nobody collects stays there as a zombie.
bool ProcessGone(int processId, int timeoutMs)
{
    const std::filesystem::path entry = "/proc/" + std::to_string(processId);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::filesystem::exists(entry)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// PATH is the process's own: these tests change it only while nothing else in the
// process starts programs, and give it back.
class AddressOpenerStart : public ::testing::Test {
protected:
    TestSupport::TempRoots mRoots;
    TestSupport::ScopedVariables mVariables;
};

TEST_F(AddressOpenerStart, TheAddressReachesTheHandlerAsOneUnchangedArgumentAndTheHandlerIsCollected)
{
    TestSupport::StubAddressOpener stub(mRoots.Folder());
    mVariables.Set("PATH", stub.Folder());
    const std::filesystem::path ran = mRoots.Folder() / "ran";
    const std::string address = "https://example.org/a b?q=\"x\" 'y'; echo >" + ran.string() + "; $(echo >" +
                                ran.string() + ") `echo >" + ran.string() + "` \\ & | * ~ end";

    ASSERT_TRUE(Platform::OpenAddressWithDesktop(address));

    TestSupport::StubAddressOpener::Record record;
    ASSERT_TRUE(stub.WaitForRecord(DeadlineMs(10'000), record));
    EXPECT_EQ(record.arguments, std::vector<std::string>{address});
    EXPECT_FALSE(std::filesystem::exists(ran)) << "no shell read the address";
    EXPECT_TRUE(ProcessGone(record.processId, DeadlineMs(10'000))) << "the handler was collected when it ended";
}

TEST_F(AddressOpenerStart, AHandlerThatCannotBeStartedFails)
{
    const std::filesystem::path empty = mRoots.Folder() / "empty";
    std::filesystem::create_directories(empty);
    mVariables.Set("PATH", empty.string());
    EXPECT_FALSE(Platform::OpenAddressWithDesktop("https://example.org/")) << "no handler on the PATH";

    TestSupport::StubAddressOpener stub(mRoots.Folder());
    ::chmod((std::filesystem::path(stub.Folder()) / std::string(Platform::DesktopOpenerProgram())).c_str(), 0644);
    mVariables.Set("PATH", stub.Folder());
    EXPECT_FALSE(Platform::OpenAddressWithDesktop("https://example.org/")) << "a handler that may not be run";
}

class AddressOpenerLauncher : public ::testing::Test {
protected:
    AddressOpenerLauncher()
    {
        Platform::SetAddressLauncherForTests([this](const std::vector<std::string>& arguments) {
            mLaunches.push_back(arguments);
            return true;
        });
    }
    ~AddressOpenerLauncher() override { Platform::SetAddressLauncherForTests(nullptr); }

    std::vector<std::vector<std::string>> mLaunches;
};

TEST_F(AddressOpenerLauncher, GetsTheHandlerAndTheAddressAndNothingForAnAddressHoldingANul)
{
    EXPECT_TRUE(Platform::OpenAddressWithDesktop("mailto:a@example.org"));
    using namespace std::string_view_literals;
    EXPECT_FALSE(Platform::OpenAddressWithDesktop("https://example.org/\0 -e sh"sv));
    ASSERT_EQ(mLaunches.size(), 1u);
    EXPECT_EQ(mLaunches[0], (std::vector<std::string>{std::string(Platform::DesktopOpenerProgram()), "mailto:a@example.org"}));
}

} // namespace AddressOpenerTests
