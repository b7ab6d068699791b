/*
 * Drives a device link first with no library to bind and then with a fake one, checking result
 * codes, delivered records and the calls that reach the library. Each test sets up the install
 * values or a FakeLibrary before it calls Open, and connects or attaches a receiver as needed
 * after that. Lists passed to the fake's Notify go through the link's queue to RecordingReceiver,
 * which the test polls. In the other direction, the fake's call log shows what the link asked of
 * the library.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunicationInterface.h"
#include "tests/Support/FakeLissek/FakeLibrary.h"

namespace DeviceLinkTests {

using namespace EngineTest;
using Link = LDeviceCommunicationInterfaceT<1>;

// Keeps delivered lists in order of arrival; the mutex lets a test poll the count while a delivery
// is under way.
class RecordingReceiver : public DeviceCommunicationReceiver {
public:
    void ReceiveParamValues(const QS::ParamValues& values) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        mLists.push_back(values);
    }
    // Refuses every conversion and leaves the output alone; these tests look only at delivered
    // lists.
    int32_t ConvertPersistedValues(const QS::ParamValues&, int32_t, QS::ParamValues&) override { return QS::QS_E_FAIL; }

    // Returns a copy made under the lock, so a test can walk it while further lists arrive.
    std::vector<QS::ParamValues> Lists()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mLists;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mLists.size();
    }

private:
    std::mutex mLock;
    std::vector<QS::ParamValues> mLists;
};

// The installation's record names a library file that is not there: the binding
// fails, and is tried afresh each time, so a library installed later is found.
TEST(DeviceLink, WithoutALibraryAnswersOnlyWhatNeedsNoDevice)
{
    TestSupport::TempRoots roots;
    SetInstallValue(QS::LissekInterface::kSoftwarePathValue, roots.Folder().string()); // holds no library
    SetInstallValue(QS::LissekInterface::kLibraryNameValue, "libLissek.so");
    // Declared before the link and so destroyed after it, which matters when a failed ASSERT
    // returns before the receiver is detached.
    RecordingReceiver receiver;
    QS::RCPtr<Link> linkRCPtr(new Link);
    EXPECT_EQ(linkRCPtr->Open(), QS::QS_E_FAIL);
    EXPECT_EQ(linkRCPtr->Open(), QS::QS_E_FAIL);
    EXPECT_EQ(QS::LissekInterface::GetLiveCount(), 0) << "no table is kept";

    QS::Array<QS::Variant> devices;
    QS::Variant identifier;
    EXPECT_EQ(linkRCPtr->FindDevices({}, devices), -1);
    EXPECT_EQ(linkRCPtr->Connect(Identifier(1)), -1);
    EXPECT_EQ(linkRCPtr->CheckConnected(identifier), -1);
    EXPECT_EQ(linkRCPtr->RequestParamValue(QS::ParamDescriptor(2)), -1);
    EXPECT_EQ(linkRCPtr->Disconnect(), -1);
    EXPECT_FALSE(linkRCPtr->IsDeviceConnected(true, 500));

    struct Case {
        int32_t id;
        int32_t result;
        QS::Variant value;
    };
    // Ids -2, -9 and -10 have answers without a library; -8 and 5 fail with different codes and
    // must leave the value empty.
    const Case cases[] = {
        {-2, 0, Bool(true)},
        {-9, 0, Text("Vosk")},
        {-10, 0, Text("KOLDIVANT")},
        {-8, -1, QS::Variant()},
        {5, QS::QS_E_FAIL, QS::Variant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Fresh for each case, so an earlier answer cannot pass for a later one.
        QS::Variant value;
        EXPECT_EQ(linkRCPtr->GetParamValue(QS::ParamDescriptor(c.id), value), c.result);
        EXPECT_TRUE(value.Equals(c.value));
    }

    // The connection state is answered with a record to the receiver, when there is one.
    EXPECT_EQ(linkRCPtr->SetParamValue(QS::ParamDescriptor(-4), Int32(3)), QS::QS_E_FAIL);
    linkRCPtr->SetReceiver(&receiver);
    EXPECT_EQ(linkRCPtr->SetParamValue(QS::ParamDescriptor(-4), Int32(3)), 0);
    // Read without waiting: the record must be there when SetParamValue returns, although
    // SetReceiving was never called.
    const std::vector<QS::ParamValues> lists = receiver.Lists();
    ASSERT_EQ(lists.size(), 1u);
    const std::vector<QS::ParamValue> records = Records(lists[0]);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mDescriptor.mID, -4);
    // The Int32 3 that was set comes back widened to Int64, paired with true.
    EXPECT_TRUE(records[0].mValue.Equals(List({Int64(3), Bool(true)})));
    EXPECT_EQ(linkRCPtr->SetParamValue(QS::ParamDescriptor(-8), Text("Deck")), -1);
    // Still 1, so the refused set of -8 sent no record.
    EXPECT_EQ(receiver.Count(), 1u);
    linkRCPtr->SetReceiver(nullptr);
}

TEST(DeviceLink, ABindingThatFailedIsTriedAgain)
{
    FakeLibrary fake(FAKE_LISSEK_PATH, false);
    fake.Edit([](FakeLissekState& state) { state.devices = {Identifier(1)}; });
    const std::filesystem::path library(fake.Path());
    SetInstallValue(QS::LissekInterface::kSoftwarePathValue, library.parent_path().string());
    // The folder is right and only the file name is wrong, so correcting the name is all the later
    // Open needs.
    SetInstallValue(QS::LissekInterface::kLibraryNameValue, "libMissing.so");
    QS::RCPtr<Link> linkRCPtr(new Link);
    ASSERT_EQ(linkRCPtr->Open(), QS::QS_E_FAIL);

    SetInstallValue(QS::LissekInterface::kLibraryNameValue, library.filename().string());
    EXPECT_EQ(linkRCPtr->Open(), 0);
    // 0 reports a fresh binding, 1 a link that is already open.
    EXPECT_EQ(linkRCPtr->Open(), 1);
    QS::Array<QS::Variant> devices;
    EXPECT_EQ(linkRCPtr->FindDevices({}, devices), 0);
    EXPECT_EQ(devices.GetCount(), 1u);
}

TEST(DeviceLink, QueuesEveryChangeAndDeliversThemInOrderOnceReceiving)
{
    FakeLibrary fake;
    RecordingReceiver receiver;
    QS::RCPtr<Link> linkRCPtr(new Link);
    ASSERT_EQ(linkRCPtr->Open(), 0);
    linkRCPtr->SetReceiver(&receiver);
    ASSERT_EQ(linkRCPtr->Connect(Identifier(1)), 0);

    // More lists than the queue's first ring holds arrive while delivery is off; each
    // list the library hands over is gone when its call returns.
    const int32_t kLists = 300;
    // Each list carries its own number, so a lost, repeated or reordered one shows up below.
    for (int32_t i = 0; i < kLists; ++i)
        fake.Notify(Values({Record(2, Int32(i))}));
    EXPECT_EQ(receiver.Count(), 0u);
    linkRCPtr->SetReceiving(true);
    fake.Notify(Values({Record(2, Int32(kLists))})); // the wake that delivers them all
    // 300 queued lists, numbered 0 to 299, plus the waking one numbered 300 make 301.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count() == kLists + 1; }));
    const std::vector<QS::ParamValues> lists = receiver.Lists();
    for (int32_t i = 0; i <= kLists; ++i) {
        const std::vector<QS::ParamValue> records = Records(lists[i]);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(records[0].mValue.Equals(Int32(i))) << i;
    }

    // Turned off, it delivers nothing more; the lists wait.
    linkRCPtr->SetReceiving(false);
    fake.Notify(Values({Record(3, Int32(1))}));
    linkRCPtr->SetReceiver(nullptr);
    // Still 301: neither switching delivery off nor detaching the receiver flushes the waiting
    // list.
    EXPECT_EQ(receiver.Count(), kLists + 1u);
}

TEST(DeviceLink, KeepsTheIdentifierItConnectsAndUnbindsOnRelease)
{
    FakeLibrary fake;
    QS::RCPtr<Link> linkRCPtr(new Link);
    ASSERT_EQ(linkRCPtr->Open(), 0);
    // The library's refusal, -6, must come through Connect unchanged.
    fake.Edit([](FakeLissekState& state) { state.connectResult = -6; });
    EXPECT_EQ(linkRCPtr->Connect(Identifier(7)), -6);

    // The identifier is kept and copied out even when the device is not connected.
    QS::Variant identifier;
    EXPECT_EQ(linkRCPtr->CheckConnected(identifier), -3);
    EXPECT_TRUE(identifier.Equals(Identifier(7)));
    EXPECT_EQ(linkRCPtr->SetParamValue(QS::ParamDescriptor(2), Int32(512)), 0);
    EXPECT_EQ(linkRCPtr->Disconnect(), 0);
    // Both calls must carry identifier 7, although the Connect that supplied it failed.
    for (const char* call : {"SetParamValue", "DisconnectDevice"}) {
        SCOPED_TRACE(call);
        const std::vector<FakeLissekCall> calls = fake.Calls(call);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].identifier.Equals(Identifier(7)));
    }

    // Drops the explicit Disconnect from the log; otherwise the count after release would be 2
    // instead of 1.
    fake.ClearCalls();
    // Drops the test's reference; the link must then disconnect and release the library by itself.
    linkRCPtr = nullptr;
    EXPECT_EQ(fake.Calls("DisconnectDevice").size(), 1u);
    EXPECT_EQ(fake.State().releaseAllCalls, 1);
}

TEST(DeviceLink, FindsDevicesAndWaitsForTheRemoteListToChange)
{
    FakeLibrary fake;
    QS::RCPtr<Link> linkRCPtr(new Link);
    ASSERT_EQ(linkRCPtr->Open(), 0);

    QS::Array<QS::Variant> devices;
    EXPECT_EQ(linkRCPtr->FindDevices({}, devices), 0);
    EXPECT_EQ(devices.GetCount(), 0u);
    fake.Edit([](FakeLissekState& state) { state.devices = {Identifier(1), Identifier(2)}; });
    EXPECT_EQ(linkRCPtr->FindDevices({}, devices), 0);
    // Stops here on a wrong count, since the next line indexes the second device.
    ASSERT_EQ(devices.GetCount(), 2u);
    EXPECT_TRUE(devices[1].Equals(Identifier(2)));

    // The search looks again every 250 ms until the list changes or the wait is over.
    struct Case {
        const char* name;
        int32_t libraryResult;
        std::vector<QS::Variant> found;
        int32_t result;
        size_t searches;
    };
    // One device found differs from the empty starting list, so one search is enough. An unchanged
    // list is searched at the start and again after 250 ms, giving 2 searches and result 1. A
    // library error of -4 ends the wait after one search and becomes QS_E_FAIL.
    const Case cases[] = {
        {"changed at once", 0, {Identifier(3)}, 0, 1},
        {"never changes", 0, {}, 1, 2},
        {"search unavailable", -4, {}, QS::QS_E_FAIL, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log so that the search count belongs to this case alone.
        fake.ClearCalls();
        fake.Edit([&](FakeLissekState& state) {
            state.remoteResult = c.libraryResult;
            state.remoteDevices = c.found;
        });
        QS::Array<QS::Variant> remote;
        EXPECT_EQ(linkRCPtr->FindRemoteDevices({}, remote, 250, 0, 1, 1, 0, 0), c.result);
        EXPECT_EQ(fake.Calls("FindRemoteDevices").size(), c.searches);
        // Devices are handed out only with result 0; otherwise the array stays empty.
        EXPECT_EQ(remote.GetCount(), c.result == 0 ? c.found.size() : 0u);
    }
}

} // namespace DeviceLinkTests
