// The server against a user who connects both pipes and drops them again, as fast as
// one process can: every other user's client is still served at once.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <unistd.h>
#include <utility>

#include "Lissek/Common/DeviceIdString.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Pardune/Unit/PeerProcess.h"
#include "Pardune/Unit/PipeTestSupport.h"
#include "Platform/TempRoots.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/Support/TestText.h"

#if defined(DRIVER_HOST_PROGRAM) && defined(PARDUNE_PROGRAM)
#include "Pardune/E2E/DriverHostProcess.h"

namespace ConnectStormE2ETests {

using namespace TestSupport;

// Pairs of pipes the storm holds at most: two hundred sockets.
constexpr size_t kPairsHeld = 100;
// Pairs made before the storm says it is under way: thousands of connections waiting in
// front of a server that takes a few hundred a second.
constexpr size_t kPairsBeforeTold = 2000;
constexpr uint64_t kStormMs = 5000;
// How long a client of another user may take to connect and set while the storm runs,
// and how often at most one comes. A sanitizer build stretches the server's own work for
// a set-up past a second on a busy machine; without the per-user budget the storm kept a
// client waiting many seconds, which the bound of those builds still tells apart.
constexpr uint64_t kServedWithinMs = TestSupport::kSanitizerBuild ? 3000 : 1000;
constexpr uint64_t kRoundMs = 50;

// Connects both pipes and drops them again in a loop, sending nothing and holding at
// most kPairsHeld pairs, the oldest dropped first; tells 's' once the storm is under
// way and stops when told 'q'.
TEST_PEER(ConnectStorm, test)
{
    const QS::WString sanitized = QS::SanitizeDeviceId(kDeviceId);
    const std::string commands = QS::CommandPipeName(sanitized).GetString();
    const std::string notifications = QS::NotificationPipeName(sanitized).GetString();
    std::deque<std::pair<Platform::PipeConnection, Platform::PipeConnection>> held;
    for (size_t made = 1;; ++made) {
        if (held.size() == kPairsHeld)
            held.pop_front();
        Platform::PipeConnection command, notification;
        (void)Platform::ConnectPipe(commands, Platform::PipeMode::Message, command);
        (void)Platform::ConnectPipe(notifications, Platform::PipeMode::Byte, notification);
        held.emplace_back(std::move(command), std::move(notification));
        if (made == kPairsBeforeTold)
            test.Tell('s');
        if (made % 64 == 0 && test.Hear(0) == 'q')
            return 0;
    }
}

TEST(ConnectStorm, AClientOfAnotherUserIsServedWithinASecondEveryTime)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the storm runs as another user, which only root can become";
    TempRoots roots;
    DriverHostProcess host;
    ASSERT_TRUE(host.IsReady());
    const std::string filter = PublishedControlFilterPath();
    ASSERT_FALSE(filter.empty());
    const QS::RegistryKeyRCPtr product =
        Obrelle::RecordKey(Obrelle::ProductKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025)));
    const QS::RegistryKeyRCPtr record = Obrelle::AttachInstance(*product, QS::WString(filter.c_str()));
    ASSERT_FALSE(record.IsNull());
    SpawnedProgram server({PARDUNE_PROGRAM, "DeviceID=" + Utf8(kDeviceId)});
    ASSERT_TRUE(server.Started());
    // Served before the storm: the server is up and has the driver open.
    PipeClient resident;
    ASSERT_TRUE(resident.Connect(kDeviceId));
    ASSERT_GT(resident.Handle(), 0);

    PeerProcess storm(ConnectStorm, kNobody);
    ASSERT_EQ(storm.Hear(), 's') << "the storm ended with " << storm.WaitExit();
    const uint64_t stormStart = Platform::MonotonicMilliseconds();
    int32_t size = 128;
    for (uint64_t start = stormStart; start - stormStart < kStormMs;) {
        SCOPED_TRACE("a round " + std::to_string(start - stormStart) + " ms into the storm");
        size = size == 128 ? 256 : 128;
        PipeClient client;
        ASSERT_TRUE(client.Connect(kDeviceId));
        ASSERT_TRUE(client.Send(QS::PipeMessageKind::Values, QS::kPipeCommandValues,
                                Values({QS::ParamValue(QS::ParamDescriptor(2), Int32(size))})));
        // The set is handled before the question that follows it.
        const std::vector<Record> read = RecordsOf(client.Ask(2));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].value.ToInt32(), size);
        const uint64_t end = Platform::MonotonicMilliseconds();
        EXPECT_LT(end - start, kServedWithinMs);
        // The rounds spread over the storm.
        if (end < start + kRoundMs)
            Platform::SleepMilliseconds(static_cast<uint32_t>(start + kRoundMs - end));
        start = Platform::MonotonicMilliseconds();
    }
    // Told while it still stormed.
    storm.Tell('q');
    EXPECT_EQ(storm.WaitExit(), 0);
    Obrelle::DetachInstance(*record);
}

} // namespace ConnectStormE2ETests

#endif
