// A desktop user's host program on a machine whose system runs as root: the driver
// host, the monitor service and the server it starts make the machine's roots as they
// would make /var/lib/koldivant and /run/koldivant, and a client program of another
// user, told only where those two roots are and where its own configuration lives,
// finds the mixer in the service's records and works through the service's server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "Lissek/ClientTestSupport.h"
#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Obrelle/E2E/MixerServer.h"
#include "Obrelle/E2E/SystemProcesses.h"
#include "Platform/ForkedProbe.h"
#include "Platform/NamedPipe.h"
#include "Platform/Paths.h"
#include "Platform/TempRoots.h"

namespace AnotherUsersClientE2ETests {

namespace fs = std::filesystem;
using namespace TestSupport;

constexpr int32_t kBufferSize = 2;

// What under `folder` belongs to `user`.
std::vector<std::string> EntriesOwnedBy(const fs::path& folder, uid_t user)
{
    std::vector<std::string> owned;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) == 0 && status.st_uid == user)
            owned.push_back(it->path().string());
    }
    return owned;
}

class MachineRoots : public ::testing::Test {
protected:
    ~MachineRoots() override
    {
        AADI_ReleaseAll();
        // The servers the service started are not the test's children, and they write
        // to the service's output: they go first.
        for (pid_t server : ProcessesOf(mServer))
            ::kill(server, SIGKILL);
    }

    // The test makes none of the roots: the programs do, as on a machine.
    TempRoots mRoots;
    fs::path mServer = mRoots.Folder() / "install" / "Pardune";
    std::unique_ptr<ChildProgram> mHost;
    std::unique_ptr<ChildProgram> mService;
};

TEST_F(MachineRoots, AnotherUsersClientFindsTheMixerConnectsAndSetsTheBufferSize)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the client runs as another user, which only root can become";
    fs::create_directories(mServer.parent_path());
    ::chmod(mServer.parent_path().c_str(), 0755);
    fs::copy_file(PARDUNE_PROGRAM, mServer);

    mHost = std::make_unique<ChildProgram>(std::vector<std::string>{DRIVER_HOST_PROGRAM});
    ASSERT_TRUE(mHost->WaitForLine("ready")) << mHost->Output();
    mService = std::make_unique<ChildProgram>(std::vector<std::string>{OBRELLE_PROGRAM});
    ASSERT_TRUE(mService->WaitForLine("Service started")) << mService->Output();
    ClientTest::WriteInstallPath(mServer.parent_path().string(), mServer.filename().string());
    ASSERT_EQ(HostCommand("plug mixer").rfind("ok ", 0), 0u);
    ASSERT_TRUE(WaitUntil(MixerServerListens)) << mService->Output();
    ASSERT_EQ(ProcessesOf(mServer).size(), 1u);

    // A host program of root's own, to hear what the other user's client changes.
    const QS::GuidBytes mixer = QS::MakeProductGuid(0x2F6B, 0x0025);
    AADI_Guid filter;
    std::copy(mixer.begin(), mixer.end(), filter.bytes);
    QS::Variant devices, identifier;
    ASSERT_EQ(AADI_FindDevices(&filter, 1, &devices), AADI_OK);
    ASSERT_EQ(devices.GetArrayItem(0, identifier), 0);
    ClientTest::CallbackLog log;
    ASSERT_EQ(AADI_ConnectDevice(&identifier, &ClientTest::CallbackLog::OnChanges, &log), AADI_OK);
    const QS::ParamRange sizeRange{kBufferSize, 1};
    QS::ParamRanges ranges;
    ranges.Set(&sizeRange, 1);
    QS::Variant values;
    ASSERT_GT(AADI_GetParamRanges(&identifier, &ranges, &values), 0);

    // The other user runs an installed copy of the client and the library beside it: the
    // build folder may be private to whoever cloned the tree.
    const fs::path installedClient = mServer.parent_path() / "koldivant-client-demo";
    fs::copy_file(CLIENT_DEMO_PROGRAM, installedClient);
    fs::copy_file(LISSEK_LIBRARY, mServer.parent_path() / fs::path(LISSEK_LIBRARY).filename());

    // The other user's client knows the two roots, its own configuration home and where
    // its library is installed, and nothing else of the test's: no session folder, no home.
    const fs::path home = mRoots.Folder() / "home-of-nobody";
    fs::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
    ::chmod(home.c_str(), 0700);
    std::vector<std::string> environment{
        std::string(Platform::kStateDirVariable) + "=" + Platform::StateRoot(),
        std::string(Platform::kRuntimeDirVariable) + "=" + Platform::RuntimeRoot(),
        std::string(Platform::kConfigHomeVariable) + "=" + (home / ".config").string(),
        "LD_LIBRARY_PATH=" + mServer.parent_path().string(),
    };
    // The sanitizer builds' settings, so the client stops as the test would on a finding.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    ChildProgram client({installedClient.string()}, {.user = kNobody, .environment = environment});
    const int exitCode = client.WaitExit(kSystemWaitMs * 3);
    ASSERT_TRUE(client.WaitForLine("disconnected")) << client.Output();
    EXPECT_EQ(exitCode, 0) << client.Output();
    EXPECT_TRUE(client.WaitForLine("connect: 0 (its server was running)")) << client.Output();
    EXPECT_TRUE(client.WaitForLine("set: 0; the change came back through the callback")) << client.Output();
    EXPECT_EQ(ProcessesOf(mServer).size(), 1u) << "the client used the service's server";

    // The set reached the server, which told root's host too.
    const std::string output = client.Output();
    const size_t setting = output.find("setting the buffer size from ");
    const size_t to = output.find(" to ", setting);
    ASSERT_TRUE(setting != std::string::npos && to != std::string::npos) << output;
    EXPECT_TRUE(log.WaitForValue(kBufferSize, std::atoi(output.c_str() + to + 4)));

    // It could read the machine's records and reach its pipes, and change or add nothing
    // there.
    EXPECT_EQ(EntriesOwnedBy(mRoots.StateRoot(), kNobody), std::vector<std::string>{});
    EXPECT_EQ(EntriesOwnedBy(mRoots.RuntimeRoot(), kNobody), std::vector<std::string>{});
}

} // namespace AnotherUsersClientE2ETests
