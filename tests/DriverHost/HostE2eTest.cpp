// The driver host as its users meet it: a program that publishes the mixer's control
// filter under the runtime root, serves it over the real socket path to DeviceHandle,
// signals the caller's events, survives unplugging with handles open, lets only its
// own user and group in, and takes a person's commands from the shell (--send).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include "Platform/DeviceInterfaces.h"
#include "Platform/DeviceIo.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Posix/DeviceIoWire.h"
#include "Streaming/ControlFilter/ControlSets.h"
#include "Streaming/Product/DeviceModel.h"
#include "tests/DriverHost/HostProcess.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/Support/WireBytes.h"

namespace DriverHostTest {
namespace HostE2eTests {

namespace Ks = Kernel::Ks;
using namespace Streaming;

// The cast is needed because the value lies above the int32_t range, while statuses are compared
// as signed numbers.
constexpr int32_t kUnsuccessful = int32_t(0xC0000001);
const Platform::InterfaceClass kTopology{0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};

using TestBytes::Words;

// Builds the identifier that opens each property or event request. The set defaults to the device
// control set, so most callers name only the item and what to do with it.
std::vector<uint8_t> Request(uint32_t id, uint32_t flags, const Kernel::Guid& set = kDeviceControlSet)
{
    std::vector<uint8_t> bytes(Ks::IdentifierSize);
    Ks::WriteIdentifier(bytes.data(), {set, id, flags});
    return bytes;
}

// A handle on the mixer's control filter, with the requests the server sends.
struct ControlClient {
    Platform::DeviceHandle handle;

    // The size of data on entry is the size asked for, and the answer overwrites its bytes. Items
    // that take a question, such as the device table, read it from the same buffer.
    Platform::DeviceIoResult Get(uint32_t id, std::vector<uint8_t>& data)
    {
        return handle.Control(Ks::IoctlProperty, Request(id, Ks::PropertyTypeGet), data);
    }
    // A failed request gives 0xDEADBEEF, which no test expects, so the failure shows in the
    // caller's comparison.
    uint32_t GetU32(uint32_t id)
    {
        std::vector<uint8_t> data(4);
        return Get(id, data).Succeeded() ? Ks::ReadU32(data.data()) : 0xDEADBEEF;
    }
    // Takes the data by value, as Control needs a buffer it may write to. An item that signals an
    // event needs it twice: its handle as a word in the data, and the event itself in the span.
    Platform::DeviceIoResult Set(uint32_t id, std::vector<uint8_t> data, std::span<Platform::Event* const> events = {})
    {
        return handle.Control(Ks::IoctlProperty, Request(id, Ks::PropertyTypeSet), data, events);
    }
    // The event's handle is the second word of the block, after the kind of notification. Here the
    // data alone names the event, without a span as in Set.
    Platform::DeviceIoResult EnableChange(Platform::Event& event)
    {
        std::vector<uint8_t> data = Words({Ks::EventNotifyEventHandle, event.KernelHandle(), 0, 0});
        return handle.Control(Ks::IoctlEnableEvent, Request(0, Ks::EventTypeEnable), data);
    }
    // The same block as for enabling, since the handle in it tells which registration to drop. The
    // identifier keeps the enable flag; only the control code differs.
    Platform::DeviceIoResult DisableChange(Platform::Event& event)
    {
        std::vector<uint8_t> data = Words({Ks::EventNotifyEventHandle, event.KernelHandle(), 0, 0});
        return handle.Control(Ks::IoctlDisableEvent, Request(0, Ks::EventTypeEnable), data);
    }
};

class HostE2eTest : public ::testing::Test {
protected:
    // A host with one mixer plugged in on the virtual clock.
    void StartHost(std::vector<std::string> arguments = {"--virtual-clock", "--plug", "mixer"})
    {
        host = std::make_unique<HostProcess>(std::move(arguments));
        // A fatal assertion leaves only this helper. The test that called it runs on, so expect
        // follow-up failures when the host does not come up.
        ASSERT_TRUE(host->WaitReady());
    }

    // Empty when there is no interface or more than one, so a test cannot go on with an arbitrary
    // device. A test that plugs a second one has to list the interfaces itself.
    std::string OnlyInterface()
    {
        const std::vector<std::string> paths = Platform::ListDeviceInterfaces(kTopology);
        return paths.size() == 1 ? paths.front() : std::string();
    }

    // Declared before the host so that the roots exist before it starts and are still there when
    // it is destroyed.
    TestSupport::TempRoots roots;
    std::unique_ptr<HostProcess> host;
};

TEST_F(HostE2eTest, TheControlFilterIsPublishedByItsInterfacePathAndAnswersEveryItem)
{
    StartHost();
    const std::string path = OnlyInterface();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find("vid_2f6b&pid_0025"), std::string::npos) << path;
    EXPECT_NE(path.find("{6e9aac96-aeda-4f9a-b222-13ea83facee8}"), std::string::npos) << path;

    ControlClient client;
    ASSERT_EQ(client.handle.Open(path), Platform::kDeviceIoSuccess);
    struct Case {
        const char* name;
        uint32_t id;
        uint32_t size;
        std::vector<uint32_t> words;
    };
    // The words are compared from the front of the answer. An empty list checks only the status
    // and the size, as for the peaks.
    const Case gets[] = {
        {"caps", kPropertyCaps, kCapsSize, {12, 14, 0x25, 1, 512}},
        {"version", kPropertyVersion, kVersionSize, {7, 0, 0, 3502, 0, 1, 2, 3}},
        {"sample rate", kPropertySampleRate, 4, {48000}},
        {"buffer size", kPropertyBufferSize, 4, {512}},
        {"streaming", kPropertyStreaming, 4, {0}},
        {"clock status", kPropertyClockStatus, 4, {1}},
        {"clock source", kPropertyClockSource, kClockSourceSize, {0, 1, 0}},
        {"sample rates", kPropertySampleRates, kSampleRatesSize, {0, 1, 0, 0xFFFFFFFF}},
        {"status flag", kPropertyStatusFlag, 4, {0}},
        {"usb state flag", kPropertyUsbStateFlag, 4, {1}},
        {"unused 19", kPropertyUnused19, kUnused19Size, {0, 0}},
        {"unused 20", kPropertyUnused20, 4, {0}},
        {"device table", kPropertyDeviceTable, kMixRequestSize, {}},
        {"input peaks", kPropertyInputPeaks, kPeaksSize, {}},
        {"output peaks", kPropertyOutputPeaks, kPeaksSize, {}},
        {"engine flag", kPropertyEngineFlag, 4, {0}},
    };
    for (const Case& c : gets) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data(c.size, 0);
        const bool table = c.id == kPropertyDeviceTable;
        if (table) {
            // One cell, row 0 and column 0: unity gain on the diagonal.
            const std::vector<uint8_t> block = Words({0, 1, 0, 1});
            // The question goes in at the front of the buffer that will hold the answer; the rest
            // stays zero.
            std::copy(block.begin(), block.end(), data.begin());
        }
        const Platform::DeviceIoResult result = client.Get(c.id, data);
        ASSERT_EQ(result.status, 0);
        EXPECT_EQ(result.information, c.size);
        if (table) {
            // In 32.32 the value 1.0 is 2 to the 32nd: the low word is 0 and the high word, four
            // bytes on, is 1.
            EXPECT_EQ(Ks::ReadU32(data.data() + kMixRequestHeader + 4), 1u); // 1.0 in 32.32
            continue;
        }
        for (size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(Ks::ReadU32(data.data() + 4 * i), c.words[i]) << "word " << i;
        }
    }

    struct SetCase {
        const char* name;
        uint32_t id;
        std::vector<uint8_t> data;
        int32_t status;
    };
    // Refusals differ by kind: a value that is not taken gives kUnsuccessful, two bytes for a
    // 4-byte value 0xC0000023, setting a get-only item 0xC0000010 and an unknown id 0xC0000225.
    // All cases run on one handle, so an earlier one can affect a later one.
    const SetCase sets[] = {
        {"a buffer size the device takes", kPropertyBufferSize, Words({256}), 0},
        {"one it does not", kPropertyBufferSize, Words({100}), kUnsuccessful},
        {"a value too short", kPropertyBufferSize, {1, 2}, int32_t(0xC0000023)},
        {"a rate not in the list", kPropertySampleRate, Words({44100}), kUnsuccessful},
        {"the listed rate", kPropertySampleRate, Words({48000}), 0},
        {"clock source of another list", kPropertyClockSource, Words({9, 1, 0}), 0},
        {"the current clock source", kPropertyClockSource, Words({0, 1, 0}), kUnsuccessful},
        {"audio status", kPropertyAudioStatusSet, Words({1}), kUnsuccessful},
        {"client flag", kPropertyClientFlag, Words({1}), 0},
        {"a get-only item", kPropertyStreaming, Words({1}), int32_t(0xC0000010)},
        {"an id not in the set", 3, Words({1}), int32_t(0xC0000225)},
    };
    for (const SetCase& c : sets) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(client.Set(c.id, c.data).status, c.status);
    }
    // Of the buffer sizes tried only 256 was accepted; the refused 100 and the short value must
    // have left it alone.
    EXPECT_EQ(client.GetU32(kPropertyBufferSize), 256u);

    // The longer identifier carries an index after the plain one. The zero fill leaves it at 0,
    // which asks for the first entry.
    std::vector<uint8_t> indexed(Ks::IndexedIdentifierSize, 0);
    Ks::WriteIdentifier(indexed.data(), {kDeviceControlSet, kPropertySampleRateEntry, Ks::PropertyTypeGet});
    std::vector<uint8_t> entry(kSampleRateEntrySize, 0);
    ASSERT_EQ(client.handle.Control(Ks::IoctlProperty, indexed, entry).status, 0);
    EXPECT_EQ(Ks::ReadU32(entry.data() + 8), 48000u);

    // An empty data buffer asks for the size.
    std::vector<uint8_t> none;
    // The status is not success, yet the information field is filled in: it holds the number of
    // bytes to come back with.
    const Platform::DeviceIoResult size = client.Get(kPropertyDeviceTable, none);
    EXPECT_EQ(size.status, int32_t(0x80000005));
    EXPECT_EQ(size.information, kMixRequestSize);
}

TEST_F(HostE2eTest, TheChangeEventArrivesOnTheCallersEvent)
{
    StartHost();
    const std::string path = OnlyInterface();
    // Two handles on one filter: the change is made through one and must be reported to the other.
    ControlClient watcher, setter;
    ASSERT_EQ(watcher.handle.Open(path), 0);
    ASSERT_EQ(setter.handle.Open(path), 0);
    // With auto reset the successful wait below clears the event, so the later timed wait can only
    // be met by a new signal.
    Platform::Event changed(Platform::EventReset::Auto);
    ASSERT_EQ(watcher.EnableChange(changed).status, 0);

    ASSERT_EQ(setter.Set(kPropertyBufferSize, Words({128})).status, 0);
    EXPECT_EQ(changed.Wait(5'000), Platform::kWaitSignalled);
    EXPECT_EQ(watcher.GetU32(kPropertyBufferSize), 128u);

    ASSERT_EQ(watcher.DisableChange(changed).status, 0);
    ASSERT_EQ(setter.Set(kPropertyBufferSize, Words({64})).status, 0);
    // The set has already been answered here, so 200 ms is only a margin for a stray signal. A
    // timeout is the expected result and costs that long on every run.
    EXPECT_EQ(changed.Wait(200), Platform::kWaitTimedOut);
    // The first disable removed the registration, so a second finds none and is refused.
    EXPECT_EQ(watcher.DisableChange(changed).status, kUnsuccessful);
}

// The parameter is the host command that takes the device away; the test adds the port number to
// it.
class RemovalTest : public HostE2eTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RemovalTest, TheHolderSeesTheRemovalAndALaterPlugWorksAgain)
{
    StartHost();
    const std::string path = OnlyInterface();
    ControlClient client;
    ASSERT_EQ(client.handle.Open(path), 0);
    Platform::Event removed(Platform::EventReset::Manual);
    Platform::Event changed(Platform::EventReset::Auto);
    Platform::Event* removalEvents[1] = {&removed};
    // Both events are registered before the removal, so the filter goes while it still holds them
    // for an open handle.
    ASSERT_EQ(client.Set(kPropertyRemovalEvent, Words({removed.KernelHandle(), 0}), removalEvents).status, 0);
    ASSERT_EQ(client.EnableChange(changed).status, 0);

    ASSERT_EQ(host->Command(std::string(GetParam()) + " 1"), "ok");
    EXPECT_EQ(removed.Wait(5'000), Platform::kWaitSignalled);
    // Checked without polling: the interface must be gone from the listing by the time the command
    // is answered and the removal signalled.
    EXPECT_TRUE(Platform::ListDeviceInterfaces(kTopology).empty());
    // The handle still answers, as a device that is no longer started does.
    std::vector<uint8_t> version(kVersionSize);
    // The removed device refuses its version but still tells its buffer size, so what a holder
    // gets depends on the item. The connection itself is not cut.
    EXPECT_EQ(client.Get(kPropertyVersion, version).status, kUnsuccessful);
    EXPECT_EQ(client.GetU32(kPropertyBufferSize), 512u);
    ControlClient late;
    // Only handles opened before the removal live on; the old path no longer leads anywhere.
    EXPECT_EQ(late.handle.Open(path), Platform::kDeviceIoNoSuchDevice);

    // Port 1 is free again although the first client still holds its handle on the device that was
    // there.
    EXPECT_EQ(host->Command("plug mixer"), "ok 1");
    ControlClient again;
    ASSERT_EQ(again.handle.Open(OnlyInterface()), 0);
    EXPECT_EQ(again.GetU32(kPropertySampleRate), 48000u);
    // Closing the stale handle comes after the new plug on purpose: cleaning up the old device
    // must not disturb the new one on the same port, which the next read checks.
    client.handle.Close();
    EXPECT_EQ(again.GetU32(kPropertyBufferSize), 512u);
    EXPECT_EQ(host->Command("quit"), "ok");
    // The host has to exit cleanly although a client still has a handle open.
    EXPECT_EQ(host->WaitExitCode(10'000), 0);
}

// Both ways of taking the device away must look the same to a holder, so they share one body.
INSTANTIATE_TEST_SUITE_P(Both, RemovalTest, ::testing::Values("unplug", "surprise"));

TEST_F(HostE2eTest, OnlyTheHostsUserAndGroupMayOpenItsSockets)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the probe runs as another user, which only root can become";
    StartHost();
    const std::string path = OnlyInterface();
    const std::string control = Platform::RuntimeRoot() + "/host/control";
    // The probe runs in a forked child under another user, and its exit code tells the result: 0
    // when both sockets refuse it, 1 when the device opens or fails for another reason, 2 when the
    // control socket does not refuse with EACCES.
    const int asNobody = TestSupport::RunForked(
        [&] {
            Platform::DeviceHandle handle;
            if (handle.Open(path) != Platform::kDeviceIoAccessDenied)
                return 1;
            // errno is read only after the connect has failed, where it still holds the reason.
            return Platform::Posix::ConnectPacketSocket(control) < 0 && errno == EACCES ? 0 : 2;
        },
        TestSupport::kNobody);
    EXPECT_EQ(asNobody, 0);
    Platform::DeviceHandle own;
    // The same path opens for the host's own user, so the refusal above was about who asked and
    // not about the path.
    EXPECT_EQ(own.Open(path), 0);
}

TEST_F(HostE2eTest, AWatchSeesInterfacesArriveAndGo)
{
    // Starts without a device, so the first thing the watch can report is the plug below.
    StartHost({"--virtual-clock"});
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> seen;
    Platform::Event reported(Platform::EventReset::Auto);
    Platform::DeviceInterfaceWatch watch;
    ASSERT_TRUE(watch.Start({&kTopology, 1}, [&](const Platform::InterfaceClass& c, const std::string& path, bool arrived) {
        EXPECT_EQ(c, kTopology);
        std::lock_guard guard(lock);
        seen.emplace_back(path, arrived);
        reported.Set();
    }));
    ASSERT_EQ(host->Command("plug mixer"), "ok 1");
    // The arrival must be reported before the unplug. Otherwise the interface could come and go
    // before the watch looked, and neither change would be seen.
    ASSERT_EQ(reported.Wait(5'000), Platform::kWaitSignalled);
    ASSERT_EQ(host->Command("unplug 1"), "ok");
    auto count = [&] {
        std::lock_guard guard(lock);
        return seen.size();
    };
    // The count is tested before each wait, as the removal may already have been recorded. Ten
    // waits of one second bound the loop.
    for (int i = 0; i < 10 && count() < 2; ++i)
        reported.Wait(1'000);
    std::lock_guard guard(lock);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].second);
    EXPECT_FALSE(seen[1].second);
    // Arrival and removal carry the same path, which is how a listener matches them.
    EXPECT_EQ(seen[0].first, seen[1].first);
    EXPECT_NE(seen[0].first.find("pid_0025"), std::string::npos);
}

TEST_F(HostE2eTest, EveryRequestGetsExactlyOneAnswerAndTheConnectionCarriesOn)
{
    StartHost();
    // A bare socket in place of DeviceHandle, because most of these messages could not be sent
    // through it.
    const int socket = Platform::Posix::ConnectPacketSocket(OnlyInterface());
    ASSERT_GE(socket, 0);
    using Platform::Posix::EncodeRequest;
    using Platform::Posix::WireKind;
    const std::vector<uint8_t> get = Request(kPropertyBufferSize, Ks::PropertyTypeGet);
    const std::vector<uint8_t> data(4, 0);
    // These bytes are sent twice without descriptors: refused before the open and answered with 0
    // at the end, so only the state of the connection differs.
    const auto getBufferSize = EncodeRequest(WireKind::Control, Ks::IoctlProperty, {}, get, data);

    // What the requests pass: events (one more than a request takes) and a socket,
    // which is no event.
    std::vector<int> events;
    std::vector<uint32_t> eventHandles;
    // The inclusive bound makes one event more than the limit.
    for (size_t i = 0; i <= Platform::kDeviceIoMaxEvents; ++i) {
        events.push_back(::eventfd(0, EFD_CLOEXEC));
        ASSERT_GE(events.back(), 0);
        // A handle in a request is the descriptor's number in this process.
        eventHandles.push_back(uint32_t(events.back()));
    }
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const uint32_t notEvent[1] = {uint32_t(pair[0])};
    const std::vector<uint8_t> enable = Request(0, Ks::EventTypeEnable);

    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        std::vector<int> descriptors;
        int32_t status;
    };
    // The order matters, since the cases share one connection. Those above the open meet an
    // unopened one, those below it an opened one, and the last shows that none of the refusals has
    // broken it.
    const Case cases[] = {
        {"an empty message", {}, {}, Kernel::StatusInvalidParameter},
        {"shorter than a request", {1, 2, 3}, {}, Kernel::StatusInvalidParameter},
        {"a request before the open", getBufferSize, {}, Ks::StatusInvalidDeviceRequest},
        {"an unknown kind", EncodeRequest(WireKind(9), 0, {}, {}, {}), {}, Kernel::StatusInvalidParameter},
        {"the open", EncodeRequest(WireKind::Open, 0, {}, {}, {}), {}, 0},
        {"a second open", EncodeRequest(WireKind::Open, 0, {}, {}, {}), {}, Ks::StatusInvalidDeviceRequest},
        {"longer than any request", std::vector<uint8_t>(2 * Platform::kDeviceIoMaxBuffer + 4096, 0), {}, Kernel::StatusInvalidParameter},
        {"an empty message with an event", {}, {events[0]}, Kernel::StatusInvalidParameter},
        {"more events than a request takes",
         EncodeRequest(WireKind::Control, Ks::IoctlEnableEvent, eventHandles, enable,
                       Words({Ks::EventNotifyEventHandle, eventHandles[0], 0, 0})),
         events, Kernel::StatusInvalidParameter},
        {"an event the request does not name", getBufferSize, {events[0]}, Kernel::StatusInvalidParameter},
        {"a passed descriptor that is no event",
         EncodeRequest(WireKind::Control, Ks::IoctlEnableEvent, notEvent, enable,
                       Words({Ks::EventNotifyEventHandle, notEvent[0], 0, 0})),
         {pair[0]}, Ks::StatusInvalidHandle},
        {"a pin without its connect block", EncodeRequest(WireKind::CreatePin, 0, {}, {}, {}), {},
         Ks::StatusInvalidBufferSize},
        {"a request after them all", getBufferSize, {}, 0},
    };
    // Each answer is the one its request expects, and the last one's comes last: no
    // request went unanswered or was answered twice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Platform::Posix::SendPacket(socket, c.message, c.descriptors));
        // The poll turns a missing answer into a failure after 10 seconds, where a plain receive
        // would hang the test.
        pollfd readable{socket, POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 10'000), 1) << "no answer";
        std::vector<uint8_t> reply;
        std::vector<int> none;
        ASSERT_EQ(Platform::Posix::ReceivePacket(socket, 1 << 17, 0, reply, none), Platform::Posix::ReceiveResult::Message);
        Platform::Posix::WireReply decoded;
        ASSERT_TRUE(Platform::Posix::DecodeReply(reply, 1 << 17, decoded));
        EXPECT_EQ(decoded.status, c.status);
    }
    // Passing a descriptor leaves the sender's own open, which is why events[0] can go with
    // several cases and is still closed here.
    for (int event : events)
        ::close(event);
    ::close(pair[0]);
    ::close(pair[1]);
    ::close(socket);
}

TEST_F(HostE2eTest, ControlCommandsAndTheirRefusals)
{
    StartHost();
    struct Case {
        const char* command;
        const char* reply;
    };
    // The commands run in order on one host. Port 2 is empty until lcd-left is plugged in near the
    // end, so the same fader command is first refused for want of a device and then for want of a
    // crossfader. The fader cases try both ends of its range, 0 and 127, the first value past it,
    // and signed numbers, which are refused even when in range, as +5 is.
    const Case cases[] = {
        {"drift 1 300", "ok"},
        {"drift 2 300", "error no device on port 2"},
        {"drift 1", "error usage: drift <port> <ppm>"},
        {"step 20", "ok"},
        {"plug toaster", "error unknown product toaster"},
        {"unplug 7", "error no device on port 7"},
        {"dance", "error unknown command dance"},
        {"fader 1 0", "ok"},
        {"fader 1 127", "ok"},
        {"fader 1 128", "error usage: fader <port> <0-127>"},
        {"fader 1 -1", "error usage: fader <port> <0-127>"},
        {"fader 1 +5", "error usage: fader <port> <0-127>"},
        {"fader 1 64 64", "error usage: fader <port> <0-127>"},
        {"fader 1", "error usage: fader <port> <0-127>"},
        {"fader 2 64", "error no device on port 2"},
        {"sweep 1", "ok"},
        {"sweep", "error usage: sweep <port>"},
        {"sweep 1 2", "error usage: sweep <port>"},
        {"sweep 9", "error no device on port 9"},
        {"calibration 1 failure", "ok"},
        {"calibration 1 none sweeps", "ok"},
        {"calibration 1 success now", "ok"},
        {"calibration 1 maybe", "error usage: calibration <port> success|failure|none [now|sweeps]"},
        {"calibration 1 success later", "error usage: calibration <port> success|failure|none [now|sweeps]"},
        {"calibration 1 success now now", "error usage: calibration <port> success|failure|none [now|sweeps]"},
        {"calibration 1", "error usage: calibration <port> success|failure|none [now|sweeps]"},
        {"calibration 3 none", "error no device on port 3"},
        {"plug lcd-left", "ok 2"},
        {"fader 2 64", "error no crossfader on port 2"},
        {"calibration 2 none", "error no crossfader on port 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host->Command(c.command), c.reply) << c.command;
    // The mixer and lcd-left publish one interface each; the refused plug added none.
    EXPECT_EQ(Platform::ListDeviceInterfaces(kTopology).size(), 2u);
}

TEST_F(HostE2eTest, ASecondHostOnTheSameRootRefusesToRun)
{
    StartHost();
    // The second host runs under the same roots, where the first is still serving. It must exit
    // with 1 by itself, without being told to quit.
    HostProcess second({"--virtual-clock"});
    EXPECT_EQ(second.WaitExitCode(10'000), 1);
    // Searching backwards from position 0 tests for a prefix. The first host must still answer, so
    // the failed start has not taken over its socket.
    EXPECT_EQ(host->Command("list").rfind("ok", 0), 0u);
}

TEST_F(HostE2eTest, TheRealTimeClockCannotBeStepped)
{
    // Without --virtual-clock the host follows real time, and a step has nothing to act on.
    StartHost({"--plug", "mixer"});
    EXPECT_EQ(host->Command("step 1"), "error the clock runs in real time");
}

// `koldivant-driver-host --send <words>...`: its exit code and everything it printed.
std::pair<int, std::string> Send(std::vector<std::string> words)
{
    words.insert(words.begin(), {DRIVER_HOST_PROGRAM, "--send"});
    // Error output is read together with normal output, so messages and usage text can be compared
    // whichever stream they use.
    TestSupport::SpawnedProgram sender(std::move(words), TestSupport::SpawnedProgram::Errors::WithOutput);
    std::string output;
    for (std::string line;;) {
        const auto end = sender.ReadLine(line, 10'000);
        output += line;
        // The last piece is added before this test and gets no newline of its own, so the text
        // matches what was printed exactly. Anything but a full line ends the loop, a timeout
        // included.
        if (end != TestSupport::SpawnedProgram::LineEnd::Newline)
            break;
        output += "\n";
    }
    return {sender.WaitExit(10'000), output};
}

TEST_F(HostE2eTest, SendGivesTheRunningHostOneCommandAndTellsHowItWent)
{
    const std::string control = Platform::RuntimeRoot() + "/host/control";
    // Runs before StartHost on purpose: with nobody listening, the exit code is 1 and the message
    // names the socket and the reason.
    EXPECT_EQ(Send({"list"}),
              std::make_pair(1, "koldivant-driver-host: no driver host listens on " + control +
                                    " (No such file or directory)\n"));

    StartHost();
    struct Case {
        std::vector<std::string> words;
        int code;
        std::string output;
    };
    // The exit code is 0 when the host says ok, 1 when it refuses and 2 when no command was given.
    // The plug stands before the list, which therefore shows port 2 as well.
    const Case cases[] = {
        {{"fader", "1", "100"}, 0, "ok\n"},
        {{"fader", "1", "128"}, 1, "error usage: fader <port> <0-127>\n"},
        {{"plug", "mixer"}, 0, "ok 2\n"},
        {{"list"}, 0, "ok\nport 1 mixer\nport 2 mixer\n"},
        {{}, 2, "usage: koldivant-driver-host [--virtual-clock] [--demo] [--plug mixer|lcd-left|lcd-right]...\n"
                "       koldivant-driver-host --send <command words>...\n"},
    };
    for (const Case& c : cases) {
        // A listing is cut before its first interface line and gets its newline back, leaving
        // "ok", "port 1 mixer" and "port 2 mixer". This relies on at least one interface line
        // being there: without one nothing is cut, and the added newline makes the comparison
        // fail.
        std::pair<int, std::string> got = Send(c.words);
        // The interfaces the listing names depend on the root; the ports come first.
        if (!c.words.empty() && c.words[0] == "list")
            got.second = got.second.substr(0, got.second.find("\ninterface ")) + "\n";
        EXPECT_EQ(got, std::make_pair(c.code, c.output)) << testing::PrintToString(c.words);
    }

    // The sender must get its answer before the host goes away, so both programs end with 0.
    EXPECT_EQ(Send({"quit"}), std::make_pair(0, std::string("ok\n")));
    EXPECT_EQ(host->WaitExitCode(10'000), 0);
}

} // namespace HostE2eTests
} // namespace DriverHostTest
