// A settings file whose writer is killed in the middle of saving: the file on disk is
// always one whole document, the old one or the new one, and what the dead writer left
// never stands in the way of the next save.
#include "QSFramework/Settings/PropertyListDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/Platform/TempRoots.h"
#include "tests/QSFramework/Settings/SettingsFiles.h"

namespace QS {
namespace SettingsFileCrashTests {

using namespace SettingsTesting;

// The user's settings, and a larger document, so that a save takes long enough for
// the kill to land inside it.
std::unique_ptr<XNode> LargeDocument()
{
    std::unique_ptr<XNode> root = XNode::ParseText(Fixture("UserSettings.ini"), nullptr, nullptr);
    for (int i = 0; i < 1000; ++i)
        root->Find("1_0_0.Recent[" + std::to_string(i) + "].Name", XNode::kFindCreate)
            ->SetString("A skin of the panel, number " + std::to_string(i));
    return root;
}

// Blocks until a file is created in `folder` (the writer's temporary file), or a bound
// passes. Killing the writer right then lands inside the short stretch between the
// temporary file's creation and its rename, which a kill at a random time seldom hits
// where serialising the document takes most of a save (as it does in an instrumented
// build).
class CreationWatch {
public:
    explicit CreationWatch(const std::filesystem::path& folder)
        : mDescriptor(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (mDescriptor >= 0)
            ::inotify_add_watch(mDescriptor, folder.c_str(), IN_CREATE);
    }
    ~CreationWatch()
    {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
    }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    bool Valid() const { return mDescriptor >= 0; }

    void Drain()
    {
        alignas(inotify_event) char buffer[4096];
        while (::read(mDescriptor, buffer, sizeof buffer) > 0) {
        }
    }

    bool WaitForCreation()
    {
        pollfd entry{mDescriptor, POLLIN, 0};
        return ::poll(&entry, 1, 10000) == 1;
    }

private:
    int mDescriptor;
};

TEST(SettingsFileCrash, AWriterKilledWhileSavingLeavesOneWholeDocument)
{
    TestSupport::TempRoots roots;
    const std::filesystem::path path = roots.Folder() / "UserSettings.ini";
    std::unique_ptr<XNode> small = XNode::ParseText(Fixture("UserSettings.ini"), nullptr, nullptr);
    std::unique_ptr<XNode> large = LargeDocument();
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(large->SaveFile(path.string(), 0), 0);
    const std::string largeBytes = ReadBytes(path);
    ASSERT_EQ(small->SaveFile(path.string(), 0), 0);
    const std::string smallBytes = Fixture("UserSettings.ini");
    ASSERT_EQ(ReadBytes(path), smallBytes);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    CreationWatch watch(roots.Folder());
    ASSERT_TRUE(watch.Valid());
    int killedMidSave = 0;
    // At least 20 rounds, and more (within a bound) until a kill has landed inside a
    // save: how often one does depends on the machine's load and the build. Even rounds
    // kill at a random time, odd ones as soon as a temporary file appears.
    constexpr int kRounds = 20;
    constexpr int kMostRounds = 400;
    for (int round = 0; round < kMostRounds && (round < kRounds || killedMidSave == 0); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t writer = ::fork();
        if (writer == 0) {
            // Saves until it is killed; a failed save is a fault of its own.
            for (;;) {
                if (large->SaveFile(path.string(), 0) != 0 || small->SaveFile(path.string(), 0) != 0)
                    ::_exit(1);
            }
        }
        ASSERT_GT(writer, 0);
        if (round % 2 == 0) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(1000, 120000)(random)));
        } else {
            watch.Drain();
            EXPECT_TRUE(watch.WaitForCreation()) << "the writer made no temporary file";
        }
        ::kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: a save failed";

        const std::string bytes = ReadBytes(path);
        EXPECT_TRUE(bytes == smallBytes || bytes == largeBytes) << "a mix of " << bytes.size() << " bytes";
        testing::internal::CaptureStderr();
        EXPECT_NE(XNode::LoadFile(path.string(), nullptr), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(roots.Folder()))
            ++entries;
        // TempRoots' own folders (session), the file, and the dead writer's temporary file
        // when the kill came between its creation and the rename.
        if (entries > 2)
            ++killedMidSave;
    }
    EXPECT_GT(killedMidSave, 0) << "no kill landed inside a save: the test showed nothing";

    // The next save is not hindered by what the dead writers left, and clears it away.
    ASSERT_EQ(small->SaveFile(path.string(), 0), 0);
    EXPECT_EQ(ReadBytes(path), smallBytes);
    for (const auto& entry : std::filesystem::directory_iterator(roots.Folder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "UserSettings.ini" || name == "session") << name;
    }
}

} // namespace SettingsFileCrashTests
} // namespace QS
