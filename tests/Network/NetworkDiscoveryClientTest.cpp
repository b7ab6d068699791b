// The discovery client on the scripted engine: services found, resolved and listed
// through the filter; services gone, repeated and beyond the cap; the start refused (also
// on the system's engine without a daemon); the last outside release racing answers; and
// the user's calls racing the core's thread.
#include "Lissek/Network/NetworkDiscoveryClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/Platform/ScopedVariables.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/Network/FakeDnsSdEngine.h"
#include "tests/Support/ProcessEntries.h"
#include "tests/Support/TestText.h"

namespace NetworkDiscoveryClientTests {

using Platform::DnsSdResolveAnswer;
using QS::DeviceIdentifier;
using QS::LNetworkDiscoveryClient;
using QS::RCPtr;
using QS::WString;
using TestSupport::DeadlineMs;
using TestSupport::FakeDnsSdEngine;

using Family = DnsSdResolveAnswer::Family;
using Filter = QS::StringArrayT<QS::WChar, char>;

constexpr const char* kMixerGuid = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
constexpr const char* kMixerGuidLower = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
constexpr const char* kOtherGuid = "0F0E0D0C0B0A09080706050403020100";
constexpr uint32_t kLoopback2 = 0x7F000002;
constexpr uint32_t kLoopback3 = 0x7F000003;
constexpr uint16_t kPort = 51000;

// The client owns its engine; the test keeps the script and the counts past its end.
using SharedEngine = TestSupport::SharedFakeDnsSdEngine;

// A TXT record written out by hand: each entry its length byte, then its text.
std::vector<uint8_t> Txt(std::initializer_list<std::string_view> entries)
{
    std::vector<uint8_t> bytes;
    for (std::string_view entry : entries) {
        bytes.push_back(static_cast<uint8_t>(entry.size()));
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    return bytes;
}

DnsSdResolveAnswer Ipv4(uint32_t address, uint16_t port, std::vector<uint8_t> txt)
{
    DnsSdResolveAnswer answer;
    answer.family = Family::kIPv4;
    answer.ipv4Address = address;
    answer.port = port;
    answer.txt = std::move(txt);
    return answer;
}

// A mixer's record: its name and product GUID, the rest fixed.
DnsSdResolveAnswer Mixer(std::string_view name, std::string_view guid, uint32_t address = kLoopback2)
{
    const std::string nameEntry = "device-name=" + std::string(name);
    const std::string guidEntry = "device-product-guid=" + std::string(guid);
    return Ipv4(address, kPort,
                Txt({nameEntry, "device-vendor-id=2F6B", "device-product-id=0025", guidEntry,
                     "device-instance-guid=00000000000000000000000000000003"}));
}

using TestSupport::Utf8;

Filter MakeFilter(std::initializer_list<const char*> guids)
{
    Filter filter;
    for (const char* guid : guids)
        filter.Add(WString(guid));
    return filter;
}

class DiscoveryClient : public ::testing::Test {
protected:
    // A running client on the scripted engine; the fixture holds its only outside
    // reference.
    void Start(const Filter& filter = MakeFilter({kMixerGuid}))
    {
        LNetworkDiscoveryClient::Start(mClientRCPtr, filter, std::make_unique<SharedEngine>(mFake));
        ASSERT_TRUE(mClientRCPtr);
    }

    // Every scripted answer delivered.
    void Settle() { ASSERT_TRUE(mFake->WaitIdle(DeadlineMs(10000))); }

    std::vector<DeviceIdentifier> Devices()
    {
        std::vector<DeviceIdentifier> devices;
        mClientRCPtr->GetDevices(devices);
        return devices;
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const DeviceIdentifier& device : Devices())
            names.push_back(Utf8(device.name));
        return names;
    }

    std::shared_ptr<FakeDnsSdEngine> mFake = std::make_shared<FakeDnsSdEngine>();
    RCPtr<LNetworkDiscoveryClient> mClientRCPtr;
};

TEST_F(DiscoveryClient, ListsTheMixersOfTheFilterWithTheirTxtIdentity)
{
    Start();
    EXPECT_EQ(mFake->RunningBrowses(), 1u);
    mFake->Announce("Mixer A");
    mFake->Announce("Mixer B");
    mFake->Announce("Sampler");
    Settle();
    EXPECT_EQ(mClientRCPtr->GetPendingCount(), 3u);
    EXPECT_EQ(mFake->RunningResolves().size(), 3u);

    // B carries the GUID in lower case: the identifier's text of it is what the filter
    // is compared with. Resolved B first: the list keeps the order of resolving.
    mFake->AnswerResolve("Mixer B", Mixer("Mixer B", kMixerGuidLower, kLoopback3));
    mFake->AnswerResolve("Sampler", Mixer("Sampler", kOtherGuid));
    mFake->AnswerResolve("Mixer A", Mixer("Mixer A", kMixerGuid));
    Settle();

    const std::vector<DeviceIdentifier> devices = Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(Utf8(devices[0].name), "Mixer B");
    EXPECT_EQ(devices[0].networkAddress, static_cast<int32_t>(kLoopback3));
    EXPECT_EQ(Utf8(devices[1].name), "Mixer A");
    for (const DeviceIdentifier& device : devices) {
        SCOPED_TRACE(Utf8(device.name));
        EXPECT_EQ(Utf8(device.GetProductGuidText()), kMixerGuid);
        EXPECT_EQ(device.networkPort, kPort);
        EXPECT_EQ(Utf8(device.GetVendorText()), "2F6B");
        EXPECT_EQ(Utf8(device.GetProductText()), "0025");
        EXPECT_EQ(Utf8(device.GetInstanceGuidText()), "00000000000000000000000000000003");
    }
    EXPECT_EQ(devices[1].networkAddress, static_cast<int32_t>(kLoopback2));
    EXPECT_EQ(mClientRCPtr->GetPendingCount(), 0u);
    EXPECT_TRUE(mFake->RunningResolves().empty());
}

TEST_F(DiscoveryClient, AnEmptyFilterListsNothing)
{
    Start(Filter());
    mFake->Announce("Mixer A");
    Settle();
    mFake->AnswerResolve("Mixer A", Mixer("Mixer A", kMixerGuid));
    Settle();
    EXPECT_TRUE(Devices().empty());
    EXPECT_EQ(mClientRCPtr->GetPendingCount(), 0u);
}

TEST_F(DiscoveryClient, AServiceGoneLeavesBothLists)
{
    Start();
    mFake->Announce("Mixer A");
    mFake->Announce("Mixer B");
    Settle();
    mFake->AnswerResolve("Mixer B", Mixer("Mixer B", kMixerGuid));
    Settle();
    ASSERT_EQ(Names(), std::vector<std::string>{"Mixer B"});

    // Before its resolve: its resolve stops, and a late answer lists nothing.
    mFake->Withdraw("Mixer A");
    Settle();
    EXPECT_EQ(mClientRCPtr->GetPendingCount(), 0u);
    EXPECT_TRUE(mFake->RunningResolves().empty());
    mFake->AnswerResolve("Mixer A", Mixer("Mixer A", kMixerGuid));
    Settle();
    EXPECT_EQ(Names(), std::vector<std::string>{"Mixer B"});

    // After it: names compare as DNS names do, without case.
    mFake->Withdraw("MIXER B");
    Settle();
    EXPECT_TRUE(Devices().empty());

    // Gone and back: found and resolved afresh.
    mFake->Announce("Mixer A");
    Settle();
    mFake->AnswerResolve("Mixer A", Mixer("Mixer A", kMixerGuid));
    Settle();
    EXPECT_EQ(Names(), std::vector<std::string>{"Mixer A"});
}

TEST_F(DiscoveryClient, OneServiceIsOneDevice)
{
    Start();
    mFake->Announce("Mixer A", 1);
    mFake->Announce("Mixer A", 1);
    mFake->Announce("Mixer A", 2);
    mFake->Announce("mixer a", 3);
    Settle();
    EXPECT_EQ(mClientRCPtr->GetPendingCount(), 1u);
    EXPECT_EQ(mFake->ResolvesStarted(), 1u);

    mFake->AnswerResolve("Mixer A", Mixer("Mixer A", kMixerGuid));
    Settle();
    // A listed service announcing itself again is not resolved again.
    mFake->Announce("Mixer A", 2);
    Settle();
    EXPECT_EQ(Names(), std::vector<std::string>{"Mixer A"});
    EXPECT_EQ(mFake->ResolvesStarted(), 1u);

    mFake->Withdraw("Mixer A", 2);
    Settle();
    EXPECT_TRUE(Devices().empty());
}

TEST_F(DiscoveryClient, OnlyACompleteAnswerEndsTheResolve)
{
    // The cleared identity passes this filter, so what reaches the list shows what the
    // answer put into the identifier.
    Start(MakeFilter({"00000000000000000000000000000000"}));
    mFake->Announce("Stray", 1, 16); // a TXT answer, not a service
    mFake->Announce("Mixer A");
    Settle();
    EXPECT_EQ(mFake->ResolvesStarted(), 1u);

    const std::vector<uint8_t> txt = Txt({"device-name=Mixer A"});
    const DnsSdResolveAnswer incomplete[] = {
        [&] { DnsSdResolveAnswer a = Ipv4(kLoopback2, kPort, txt); a.family = Family::kNone; return a; }(),
        Ipv4(kLoopback2, 0, txt),
        Ipv4(kLoopback2, kPort, {}),
    };
    for (const DnsSdResolveAnswer& answer : incomplete)
        mFake->AnswerResolve("Mixer A", answer);
    Settle();
    EXPECT_EQ(mClientRCPtr->GetPendingCount(), 1u);
    EXPECT_EQ(mFake->RunningResolves().size(), 1u);

    // IPv6 only: complete, with nothing taken from it.
    DnsSdResolveAnswer ipv6 = Ipv4(0, kPort, txt);
    ipv6.family = Family::kIPv6;
    mFake->AnswerResolve("Mixer A", ipv6);
    Settle();
    const std::vector<DeviceIdentifier> devices = Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].name.IsEmpty());
    EXPECT_EQ(devices[0].networkAddress, 0);
    EXPECT_EQ(devices[0].networkPort, 0);
    EXPECT_EQ(mClientRCPtr->GetPendingCount(), 0u);
}

TEST_F(DiscoveryClient, RestartWhileTheBrowseRunsFails)
{
    Start();
    EXPECT_EQ(mClientRCPtr->Restart(), QS::QS_E_FAIL);
    EXPECT_EQ(mFake->RunningBrowses(), 1u);
}

TEST_F(DiscoveryClient, ResolveAgainTakesEveryMatchBackToPending)
{
    Start();
    // Two services of one unit at one address (it re-registered under a new name) and a
    // third unit between none of them.
    for (const char* name : {"Twin 1", "Twin 2", "Single"})
        mFake->Announce(name);
    Settle();
    mFake->AnswerResolve("Twin 1", Mixer("Twin", kMixerGuid));
    mFake->AnswerResolve("Twin 2", Mixer("Twin", kMixerGuid));
    DnsSdResolveAnswer single = Mixer("Single", kMixerGuid);
    single.txt = Txt({"device-name=Single", std::string("device-product-guid=") + kMixerGuid,
                      "device-instance-guid=00000000000000000000000000000009"});
    mFake->AnswerResolve("Single", single);
    Settle();
    const std::vector<DeviceIdentifier> before = Devices();
    ASSERT_EQ(before.size(), 3u);

    // Another address is another device.
    DeviceIdentifier elsewhere = before[0];
    elsewhere.networkAddress = static_cast<int32_t>(kLoopback3);
    mClientRCPtr->ResolveAgain(elsewhere);
    EXPECT_EQ(mClientRCPtr->GetResolvedCount(), 3u);

    mClientRCPtr->ResolveAgain(before[0]);
    EXPECT_EQ(Names(), std::vector<std::string>{"Single"});
    EXPECT_EQ(mClientRCPtr->GetPendingCount(), 2u);
    std::vector<std::string> resolving = mFake->RunningResolves();
    std::sort(resolving.begin(), resolving.end());
    EXPECT_EQ(resolving, (std::vector<std::string>{FakeDnsSdEngine::InstanceName("Twin 1"),
                                                   FakeDnsSdEngine::InstanceName("Twin 2")}));

    mFake->AnswerResolve("Twin 2", Mixer("Twin 2", kMixerGuid));
    Settle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Single", "Twin 2"}));
}

TEST_F(DiscoveryClient, UpdateDeviceRewritesTheFirstListedMatch)
{
    Start();
    mFake->Announce("Mixer A");
    Settle();
    mFake->AnswerResolve("Mixer A", Mixer("Mixer A", kMixerGuid));
    Settle();
    DeviceIdentifier changed = Devices().at(0);
    changed.name = WString("Renamed");
    changed.networkPort = 51001;
    changed.SetVendorText(WString("V2"));
    changed.SetProductText(WString("P2"));
    EXPECT_TRUE(mClientRCPtr->UpdateDevice(changed));

    const std::vector<DeviceIdentifier> devices = Devices();
    ASSERT_EQ(devices.size(), 1u);
    const DeviceIdentifier& updated = devices[0];
    EXPECT_EQ(Utf8(updated.name), "Renamed");
    EXPECT_EQ(updated.networkPort, 51001);
    EXPECT_EQ(Utf8(updated.GetVendorText()), "V2");
    EXPECT_EQ(Utf8(updated.GetProductText()), "P2");

    DeviceIdentifier stranger;
    stranger.SetInstanceIndex(7);
    EXPECT_FALSE(mClientRCPtr->UpdateDevice(stranger));
}

TEST_F(DiscoveryClient, DevicesStayWithinTheCap)
{
    Start();
    const uint32_t cap = LNetworkDiscoveryClient::kMaxDevices;
    for (uint32_t i = 0; i < cap + 10; ++i)
        mFake->Announce("Flood " + std::to_string(i));
    Settle();
    EXPECT_EQ(mClientRCPtr->GetPendingCount(), cap);
    EXPECT_EQ(mFake->ResolvesStarted(), cap);

    // Listed devices count too.
    for (uint32_t i = 0; i < 10; ++i)
        mFake->AnswerResolve("Flood " + std::to_string(i), Mixer("Flood", kMixerGuid));
    Settle();
    EXPECT_EQ(mClientRCPtr->GetResolvedCount(), 10u);
    mFake->Announce("Late");
    Settle();
    EXPECT_EQ(mClientRCPtr->GetPendingCount() + mClientRCPtr->GetResolvedCount(), cap);
    EXPECT_EQ(mFake->ResolvesStarted(), cap);

    // A place freed is a place taken.
    mFake->Withdraw("Flood 0");
    mFake->Withdraw("Flood 20");
    mFake->Announce("Late");
    Settle();
    EXPECT_EQ(mClientRCPtr->GetPendingCount() + mClientRCPtr->GetResolvedCount(), cap - 1);
    EXPECT_EQ(mFake->ResolvesStarted(), cap + 1);
}

TEST_F(DiscoveryClient, AStartThatCannotBrowseLeavesNothingRunning)
{
    struct Case {
        const char* name;
        bool failInit;
        bool failBrowse;
    };
    const Case kCases[] = {
        {"engine not initialised", true, false},
        {"browse refused", false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeDnsSdEngine>();
        if (c.failInit)
            fake->FailInit(-65537);
        if (c.failBrowse)
            fake->FailBrowse(-65537);
        RCPtr<LNetworkDiscoveryClient> clientRCPtr;
        LNetworkDiscoveryClient::Start(clientRCPtr, MakeFilter({kMixerGuid}), std::make_unique<SharedEngine>(fake));
        EXPECT_FALSE(clientRCPtr);
        // The client is gone: its engine finished once and its loop was stopped and
        // waited for (or never started).
        EXPECT_EQ(fake.use_count(), 1);
        EXPECT_EQ(fake->FinalExitCount(), 1u);
        EXPECT_EQ(fake->RunningBrowses(), 0u);
        if (c.failInit) {
            EXPECT_EQ(fake->PollCount(), 0u);
        } else {
            EXPECT_EQ(fake->StartExitCount(), 1u);
        }
    }
    // The process's one core is free again.
    Start();
}

// The system's engine where no DNS-SD daemon can be reached (the system bus pointed at a
// socket that nothing serves, on any machine): the discovery refuses to start and leaves
// no thread behind.
TEST(DiscoveryClientSystem, WithoutADaemonTheDiscoveryRefusesToStart)
{
    TestSupport::ScopedVariables variables;
    variables.Set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/discovery-client-test/bus");
    const size_t before = TestSupport::CountThreads();
    RCPtr<LNetworkDiscoveryClient> clientRCPtr;
    LNetworkDiscoveryClient::Start(clientRCPtr, MakeFilter({kMixerGuid}));
    EXPECT_FALSE(clientRCPtr);
    EXPECT_EQ(TestSupport::CountThreads(), before);
}

// The last outside reference goes while devices are pending and their answers are being
// delivered: the client ends at that release, on the releasing thread, and no answer
// reaches it afterwards (the address sanitizer build shows any that would).
TEST_F(DiscoveryClient, TheLastReleaseRacingAnswersEndsTheClient)
{
    const int rounds = TestSupport::kSanitizerBuild ? 20 : 100;
    for (int round = 0; round < rounds; ++round) {
        auto fake = std::make_shared<FakeDnsSdEngine>();
        RCPtr<LNetworkDiscoveryClient> clientRCPtr;
        LNetworkDiscoveryClient::Start(clientRCPtr, MakeFilter({kMixerGuid}), std::make_unique<SharedEngine>(fake));
        ASSERT_TRUE(clientRCPtr);
        for (int i = 0; i < 8; ++i)
            fake->Announce("Mixer " + std::to_string(i));
        ASSERT_TRUE(fake->WaitIdle(DeadlineMs(10000)));
        for (int i = 0; i < 8; ++i) {
            fake->AnswerResolve("Mixer " + std::to_string(i), Mixer("Mixer", kMixerGuid));
            fake->Announce("More " + std::to_string(i));
        }
        clientRCPtr = nullptr;
        EXPECT_EQ(fake.use_count(), 1) << "round " << round;
        EXPECT_EQ(fake->FinalExitCount(), 1u);
    }
}

// Answers on the core's thread against the user's calls on two others; the thread
// sanitizer build checks the locking, every build the lists' bounds.
TEST_F(DiscoveryClient, UserCallsRaceTheAnswers)
{
    Start();
    const int rounds = TestSupport::kSanitizerBuild ? 40 : 200;
    std::atomic<bool> done{false};
    auto reader = [&] {
        std::vector<DeviceIdentifier> devices;
        while (!done.load()) {
            mClientRCPtr->GetDevices(devices);
            // One device per service, whichever moment the list is read at.
            std::vector<std::string> names;
            for (const DeviceIdentifier& device : devices)
                names.push_back(Utf8(device.name));
            std::sort(names.begin(), names.end());
            EXPECT_TRUE(std::adjacent_find(names.begin(), names.end()) == names.end());
            for (const DeviceIdentifier& device : devices) {
                mClientRCPtr->UpdateDevice(device);
                mClientRCPtr->ResolveAgain(device);
            }
            EXPECT_LE(mClientRCPtr->GetPendingCount(), 4u);
            std::this_thread::yield();
        }
    };
    std::thread first(reader);
    std::thread second(reader);
    for (int round = 0; round < rounds; ++round) {
        const std::string unit = std::to_string(round % 4);
        const std::string name = "Mixer " + unit;
        mFake->Announce(name, 1 + round % 2);
        // Each unit its own identity, so that UpdateDevice keeps every name where it is.
        DnsSdResolveAnswer answer = Mixer(name, kMixerGuid);
        answer.txt = Txt({"device-name=" + name, std::string("device-product-guid=") + kMixerGuid,
                          "device-instance-guid=0000000000000000000000000000000" + unit});
        mFake->AnswerResolve(name, answer);
        if (round % 3 == 0)
            mFake->Withdraw(name);
        if (round % 10 == 9)
            Settle();
    }
    Settle();
    done = true;
    first.join();
    second.join();
    EXPECT_LE(mClientRCPtr->GetPendingCount() + mClientRCPtr->GetResolvedCount(), 4u);
}

} // namespace NetworkDiscoveryClientTests
