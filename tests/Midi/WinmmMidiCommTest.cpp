// The MIDI communication object over a fake system: opening ports by name with their
// reuse and ambiguity results, the ports' lifetime, the rescans and their
// announcements (two mixers of one model included), sending with its results, one long
// message in flight per port, and sends on another thread than the rescans.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QSFramework/Midi/WinmmMidiComm.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Midi/MidiTestData.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/FakeMidi/FakeMidiSystem.h"

namespace WinmmMidiCommTests {

using namespace QS;
using TestSupport::DeadlineMs;
using TestSupport::FakeMidiSystem;
using TestSupport::ScopedMidiSystem;

using MidiTestData::kCalibrationRequest;
using MidiTestData::kCaptured;
using MidiTestData::kInputStatus;
using MidiTestData::kOutputStatus;


// What a client registered with the object heard.
class LRecorder : public LNotificationClient {
public:
    // The port is a bare pointer, kept only to compare identities. It holds no reference, so the
    // recorder never keeps a port open.
    struct Status {
        std::u16string id;
        LRefCountedObject* port;
        std::string deviceName;
        int32_t connected;
    };

    // The payload's type decides what is recorded, not the notification's id; a payload of neither
    // type only wakes the waiters. The lock is needed because a notification can arrive on another
    // thread than the one reading the lists.
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const LRefCountedObject* payload = notificationRCPtr->GetPayload().Get();
        if (auto* status = dynamic_cast<const LMidiConnectionStatusChangedNotificationData*>(payload))
            mStatuses.push_back({notificationRCPtr->GetId(), status->GetPort(),
                                 status->GetDeviceName().ToUtf8().GetString(), status->GetConnected()});
        if (auto* data = dynamic_cast<const LMidiCaptureNotificationData*>(payload)) {
            // The bytes are copied, since the payload need not outlive the notification. They are
            // read as unsigned so that they compare with the expected values.
            const auto* bytes = reinterpret_cast<const uint8_t*>(data->GetData());
            mCaptured.emplace_back(bytes, bytes + data->GetCount());
        }
        mChanged.notify_all();
    }

    // Empties the list while handing it over, so each call returns just the statuses heard since
    // the call before. An empty result therefore means that the steps between announced nothing.
    std::vector<Status> TakeStatuses()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::exchange(mStatuses, {});
    }

    // The count is the total since the recorder was made, as captured messages are never cleared.
    // The condition is checked under the lock before waiting, so a message that came earlier is
    // not missed. False means the deadline passed.
    bool WaitCaptured(size_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::milliseconds(DeadlineMs(5000)),
                                 [&] { return mCaptured.size() >= count; });
    }

    std::vector<std::vector<uint8_t>> Captured()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A copy, so the caller can compare it without the lock while more may arrive.
        return mCaptured;
    }

private:
    // Guards both lists; the condition variable waits on it too.
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Status> mStatuses;
    std::vector<std::vector<uint8_t>> mCaptured;
};

// The object sends signed characters. The cast keeps the bits: 0x90 becomes -112 and goes out as
// 0x90 again.
Array<signed char> SignedBytes(const std::vector<uint8_t>& bytes)
{
    Array<signed char> array;
    for (uint8_t byte : bytes)
        array.Add(static_cast<signed char>(byte));
    return array;
}

// Each test gets its own fake system, installed before the communication object is fetched and
// removed after the test's reference to the object is gone. Ports held in a test's local variables
// are released before TearDown runs.
class MidiComm : public ::testing::Test {
protected:
    void SetUp() override { commRCPtr = LWinmmMidiComm::GetInstance(); }

    // The wait is a static setting shared by all tests, and some shorten it to 0 or 20
    // milliseconds. Setting it here keeps one test's short wait from making the next test's long
    // messages fail.
    void TearDown() override
    {
        LWinmmMidiComm::SetLongMessageWaitMs(10000);
        commRCPtr = nullptr;
    }

    // Opens the capture and render ports of that name; both must open.
    void OpenBoth(const char* name, RefCountedObjectRCPtr& inRCPtr, RefCountedObjectRCPtr& outRCPtr)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with
        // whatever ports it got.
        ASSERT_EQ(commRCPtr->OpenCapturePort(WString(name), inRCPtr, false), QS_S_OK);
        ASSERT_EQ(commRCPtr->OpenRenderPort(WString(name), outRCPtr, false), QS_S_OK);
        ASSERT_TRUE(inRCPtr && outRCPtr);
    }

    // Must stay above the member that installs it, since members are initialised in the order of
    // their declaration.
    std::shared_ptr<FakeMidiSystem> midi = std::make_shared<FakeMidiSystem>();
    ScopedMidiSystem installed{midi};
    RCPtr<LMidiCommInterface> commRCPtr;
};

// A result of QS_S_FALSE still opens a device: it tells the caller that the name fitted more than
// one and that the choice was made for it.
struct OpenCase {
    const char* what;
    std::vector<std::u16string> devices;
    const char* requested;
    bool allowAmbiguous;
    Result result;
    int device; // the device opened, or -1
};

TEST_F(MidiComm, OpeningByNameGivesTheMatchResultsAndOpensTheChosenDevice)
{
    // Two devices named "X" are offered as "X (1)" and "X (2)". The request "X" equals neither and
    // is contained in both, so it is ambiguous: refused when that is not allowed, otherwise the
    // first of the equally long names is opened. "X (2)" is an exact match and so is not
    // ambiguous.
    const OpenCase cases[] = {
        {"exact name among containing ones", {u"Vosk KOLDIVANT LCD Left", u"Vosk KOLDIVANT"}, "Vosk KOLDIVANT", false,
         QS_S_OK, 1},
        {"one containing name", {u"Vosk KOLDIVANT LCD Left"}, "lcd left", false, QS_S_OK, 0},
        {"two identical, not allowed", {u"X", u"X"}, "X", false, QS_E_INVALIDARG, -1},
        {"two identical, allowed", {u"X", u"X"}, "X", true, QS_S_FALSE, 0},
        {"the second by its number", {u"X", u"X"}, "X (2)", false, QS_S_OK, 1},
        {"nothing matching", {u"X"}, "Y", true, QS_E_FAIL, -1},
        {"no devices", {}, "X", true, QS_E_FAIL, -1},
    };
    for (const bool capture : {true, false}) {
        for (const OpenCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (capture ? " (capture)" : " (render)"));
            // A system of its own for each case, installed over the fixture's, so that devices of
            // an earlier case cannot take part in the match.
            auto system = std::make_shared<FakeMidiSystem>();
            ScopedMidiSystem scoped(system);
            std::vector<size_t> devices;
            for (const std::u16string& name : c.devices)
                devices.push_back(capture ? system->AddInput(name) : system->AddOutput(name));

            // Starts out non-null, so a failed open has to clear it; one that merely left it alone
            // would be noticed.
            RefCountedObjectRCPtr portRCPtr(new LRefCountedObject);
            const Result result = capture ? commRCPtr->OpenCapturePort(WString(c.requested), portRCPtr, c.allowAmbiguous)
                                          : commRCPtr->OpenRenderPort(WString(c.requested), portRCPtr, c.allowAmbiguous);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(!portRCPtr.IsNull(), c.device >= 0);
            for (size_t i = 0; i < devices.size(); ++i) {
                const size_t open = capture ? system->OpenInputs(devices[i]) : system->OpenOutputs(devices[i]);
                // The chosen device is open exactly once, and no other device was opened on the
                // way and left so.
                EXPECT_EQ(open, static_cast<int>(i) == c.device ? 1u : 0u) << "device " << i;
            }
            // This is the only reference, so letting go must close the device at once, while the
            // case's own system is still installed.
            portRCPtr = nullptr;
            for (size_t device : devices)
                EXPECT_EQ(capture ? system->OpenInputs(device) : system->OpenOutputs(device), 0u);
        }
    }
}

TEST_F(MidiComm, AHeldPortIsHandedOutAgainAndClosedOnceWhenItsLastHolderLetsGo)
{
    const size_t in = midi->AddInput(u"Vosk KOLDIVANT");
    const size_t out = midi->AddOutput(u"Vosk KOLDIVANT");
    RefCountedObjectRCPtr firstIn, firstOut;
    OpenBoth("Vosk KOLDIVANT", firstIn, firstOut);

    RefCountedObjectRCPtr secondIn, secondOut;
    // The name differs in letter case only, which must lead to the port already open rather than
    // to a second opening of its device.
    OpenBoth("vosk koldivant", secondIn, secondOut);
    EXPECT_EQ(secondIn.Get(), firstIn.Get());
    EXPECT_EQ(secondOut.Get(), firstOut.Get());
    EXPECT_EQ(midi->OpenInputs(in), 1u);
    EXPECT_EQ(midi->OpenOutputs(out), 1u);

    // One holder of two letting go closes nothing.
    firstIn = nullptr;
    firstOut = nullptr;
    EXPECT_EQ(midi->OpenInputs(in), 1u);
    EXPECT_EQ(midi->OpenOutputs(out), 1u);

    // The last references: the devices close here, on release, without any call to the
    // communication object.
    secondIn = nullptr;
    secondOut = nullptr;
    EXPECT_EQ(midi->OpenInputs(in), 0u);
    EXPECT_EQ(midi->OpenOutputs(out), 0u);

    // Out of the lists: the next open makes a new port on the device.
    RefCountedObjectRCPtr thirdIn, thirdOut;
    OpenBoth("Vosk KOLDIVANT", thirdIn, thirdOut);
    EXPECT_EQ(midi->OpenInputs(in), 1u);
    EXPECT_EQ(midi->OpenOutputs(out), 1u);
    EXPECT_EQ(WinmmMidiCapturePortRCPtr::Downcast(thirdIn)->GetDeviceName(), WString("Vosk KOLDIVANT"));
}

TEST_F(MidiComm, APortThatCannotOpenIsNeitherHandedOutNorListed)
{
    const size_t in = midi->AddInput(u"X");
    const size_t out = midi->AddOutput(u"X");
    // The two directions fail with different device errors, and the caller sees QS_E_FAIL for
    // both.
    midi->FailOpenInput(in, Platform::kMidiNoMemory);
    midi->FailOpenOutput(out, Platform::kMidiError);
    RefCountedObjectRCPtr inRCPtr(new LRefCountedObject), outRCPtr(new LRefCountedObject);
    EXPECT_EQ(commRCPtr->OpenCapturePort(WString("X"), inRCPtr, false), QS_E_FAIL);
    EXPECT_EQ(commRCPtr->OpenRenderPort(WString("X"), outRCPtr, false), QS_E_FAIL);
    EXPECT_TRUE(inRCPtr.IsNull());
    EXPECT_TRUE(outRCPtr.IsNull());

    // The same names open once the devices allow it. Had a failed port stayed in the lists, it
    // could be found here in place of a new one.
    midi->FailOpenInput(in, Platform::kMidiOk);
    midi->FailOpenOutput(out, Platform::kMidiOk);
    OpenBoth("X", inRCPtr, outRCPtr);
    EXPECT_EQ(midi->OpenInputs(in), 1u);
    EXPECT_EQ(midi->OpenOutputs(out), 1u);
}

TEST_F(MidiComm, APortWhoseDeviceWentIsOpenedAgainWhenAskedForByName)
{
    const size_t in = midi->AddInput(u"X");
    RefCountedObjectRCPtr firstRCPtr;
    ASSERT_EQ(commRCPtr->OpenCapturePort(WString("X"), firstRCPtr, false), QS_S_OK);

    // Unplugged and plugged back: the port's open device stays dead until reopened.
    midi->RemoveInput(in);
    midi->RestoreInput(in);
    RefCountedObjectRCPtr againRCPtr;
    ASSERT_EQ(commRCPtr->OpenCapturePort(WString("X"), againRCPtr, false), QS_S_OK);
    // The listed port opens its device again and stays the same object, so those who already hold
    // it have a working port too, without asking again.
    EXPECT_EQ(againRCPtr.Get(), firstRCPtr.Get());
    EXPECT_EQ(midi->OpenInputs(in), 1u);

    NotificationClientRCPtr recorderRCPtr(new LRecorder);
    // Used for the recorder's own methods only; the counted pointer above keeps the object alive.
    auto* recorder = static_cast<LRecorder*>(recorderRCPtr.Get());
    ASSERT_NE(recorder->RegisterForNotification(NotificationDistributorRCPtr(commRCPtr), kCaptured, 0), nullptr);
    // The low byte C5 is a program change, which has one data byte, so the two bytes C5 2A must be
    // captured and not the upper, empty bytes of the packed value.
    midi->PlayShort(in, 0x2AC5, 3);
    EXPECT_TRUE(recorder->WaitCaptured(1));
    EXPECT_EQ(recorder->Captured(), (std::vector<std::vector<uint8_t>>{{0xC5, 0x2A}}));
    recorderRCPtr->UnregisterAll();
}

TEST_F(MidiComm, RescansAnnounceALostAndARegainedConnectionAndCaptureFlowsAgain)
{
    const size_t in = midi->AddInput(u"Vosk KOLDIVANT");
    const size_t out = midi->AddOutput(u"Vosk KOLDIVANT");
    RefCountedObjectRCPtr inRCPtr, outRCPtr;
    OpenBoth("Vosk KOLDIVANT", inRCPtr, outRCPtr);

    NotificationClientRCPtr recorderRCPtr(new LRecorder);
    auto* recorder = static_cast<LRecorder*>(recorderRCPtr.Get());
    const NotificationDistributorRCPtr distributorRCPtr(commRCPtr);
    for (const WChar* id : {kInputStatus, kOutputStatus, kCaptured})
        ASSERT_NE(recorder->RegisterForNotification(distributorRCPtr, id, 0), nullptr);
    NotificationCenterRCPtr centerRCPtr =
        LNotificationCenterManager::GetInstance()->GetNotificationCenter(QSW("test.midi.status"));
    // The counts below start from 0, whatever a centre of this name was holding already.
    centerRCPtr->ClearQueue();
    RCPtr<LNotificationCenter> previousRCPtr;
    commRCPtr->SetStatusNotificationCenter(previousRCPtr, centerRCPtr);

    using Status = LRecorder::Status;
    // Expects one status for each direction, input first, because the single rescans before it are
    // called in that order. The centre must have been given the same two. Both records are left
    // empty, so the next step starts from nothing.
    auto expectStatuses = [&](int32_t connected) {
        const std::vector<Status> statuses = recorder->TakeStatuses();
        ASSERT_EQ(statuses.size(), 2u);
        EXPECT_EQ(statuses[0].id, std::u16string(kInputStatus));
        EXPECT_EQ(statuses[0].port, inRCPtr.Get());
        EXPECT_EQ(statuses[1].id, std::u16string(kOutputStatus));
        EXPECT_EQ(statuses[1].port, outRCPtr.Get());
        for (const Status& status : statuses) {
            EXPECT_EQ(status.deviceName, "Vosk KOLDIVANT");
            EXPECT_EQ(status.connected, connected);
        }
        EXPECT_EQ(centerRCPtr->GetQueuedCount(), 2);
        centerRCPtr->ClearQueue();
    };

    // Present: nothing changed, nothing said.
    EXPECT_EQ(commRCPtr->RescanInputPorts(inRCPtr), QS_S_OK);
    EXPECT_EQ(commRCPtr->RescanOutputPorts(outRCPtr), QS_S_OK);
    EXPECT_EQ(commRCPtr->RescanAllPorts(), QS_S_OK);
    EXPECT_TRUE(recorder->TakeStatuses().empty());
    EXPECT_EQ(centerRCPtr->GetQueuedCount(), 0);

    midi->RemoveInput(in);
    midi->RemoveOutput(out);
    // The send fails because the device is gone, but announces nothing: the two statuses expected
    // below both come from the rescans.
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes({0x90, 0x40, 0x7F})), QS_E_FAIL);
    // A single rescan returns QS_S_FALSE when it finds its port's device gone. RescanAllPorts
    // returns QS_S_OK in each case here, also when ports have come back, so its callers learn of
    // changes through the notifications.
    EXPECT_EQ(commRCPtr->RescanInputPorts(inRCPtr), QS_S_FALSE);
    EXPECT_EQ(commRCPtr->RescanOutputPorts(outRCPtr), QS_S_FALSE);
    expectStatuses(0);
    // Still gone: no change.
    EXPECT_EQ(commRCPtr->RescanAllPorts(), QS_S_OK);
    EXPECT_TRUE(recorder->TakeStatuses().empty());

    midi->RestoreInput(in);
    midi->RestoreOutput(out);
    // One rescan opens both ports again, in the same port objects; the test goes on using the
    // references it took before the loss.
    EXPECT_EQ(commRCPtr->RescanAllPorts(), QS_S_OK);
    // Render ports are rescanned first; the recorder sorts nothing, so ask singly.
    std::vector<Status> statuses = recorder->TakeStatuses();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].id, std::u16string(kOutputStatus));
    EXPECT_EQ(statuses[1].id, std::u16string(kInputStatus));
    EXPECT_EQ(statuses[0].connected, 1);
    EXPECT_EQ(statuses[1].connected, 1);
    EXPECT_EQ(centerRCPtr->GetQueuedCount(), 2);
    centerRCPtr->ClearQueue();
    // One opening each: the new one has taken the place of the dead one and was not added to it.
    EXPECT_EQ(midi->OpenInputs(in), 1u);
    EXPECT_EQ(midi->OpenOutputs(out), 1u);

    // The recorder registered before the loss and has not done so again, so capture reaches
    // existing clients after a reconnection. The packed 7F4090 arrives as 90 40 7F.
    midi->PlayShort(in, 0x7F4090, 5);
    EXPECT_TRUE(recorder->WaitCaptured(1));
    EXPECT_EQ(recorder->Captured(), (std::vector<std::vector<uint8_t>>{{0x90, 0x40, 0x7F}}));
    // A program change is two bytes long, and the result is that number of bytes.
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes({0xC0, 0x05})), 2);

    // A port of the other direction, or none, is no argument.
    EXPECT_EQ(commRCPtr->RescanInputPorts(outRCPtr), QS_E_INVALIDARG);
    EXPECT_EQ(commRCPtr->RescanOutputPorts(inRCPtr), QS_E_INVALIDARG);
    EXPECT_EQ(commRCPtr->RescanInputPorts(nullptr), QS_E_INVALIDARG);

    // Takes the test's centre off the object again, so later statuses no longer go into its queue.
    commRCPtr->SetStatusNotificationCenter(previousRCPtr, nullptr);
    recorderRCPtr->UnregisterAll();
}

TEST_F(MidiComm, ARescanAnnouncesTheLossThoughAnotherDeviceNamedLikeItStays)
{
    // With this device gone, "Vosk KOLDIVANT" is still contained in the name that stays, so a
    // rescan that matched as opening does would find the LCD device and call the port present.
    const size_t in = midi->AddInput(u"Vosk KOLDIVANT");
    const size_t out = midi->AddOutput(u"Vosk KOLDIVANT");
    midi->AddInput(u"Vosk KOLDIVANT LCD Left");
    midi->AddOutput(u"Vosk KOLDIVANT LCD Left");
    RefCountedObjectRCPtr inRCPtr, outRCPtr;
    OpenBoth("Vosk KOLDIVANT", inRCPtr, outRCPtr);

    midi->RemoveInput(in);
    midi->RemoveOutput(out);
    EXPECT_EQ(commRCPtr->RescanInputPorts(inRCPtr), QS_S_FALSE);
    EXPECT_EQ(commRCPtr->RescanOutputPorts(outRCPtr), QS_S_FALSE);
    // The port is closed and not moved to the device that stays; otherwise the mixer's messages
    // would go to another device.
    EXPECT_FALSE(dynamic_cast<LWinmmMidiCapturePort*>(inRCPtr.Get())->IsOpen());
    EXPECT_FALSE(dynamic_cast<LWinmmMidiRenderPort*>(outRCPtr.Get())->IsOpen());
}

// Two mixers of one model: their ports are offered as "X (1)" and "X (2)" and open two
// devices both named "X". Each port is its own, asked for again or rescanned: the capture
// of one goes on whole through rescans, and so does a long message in flight to one.
TEST_F(MidiComm, TwoMixersOfOneModelKeepTheirOwnPortsThroughRescans)
{
    // The same index means the same mixer in all four arrays: element 0 belongs to "(1)" and
    // element 1 to "(2)".
    const size_t in[2] = {midi->AddInput(u"Vosk KOLDIVANT"), midi->AddInput(u"Vosk KOLDIVANT")};
    const size_t out[2] = {midi->AddOutput(u"Vosk KOLDIVANT"), midi->AddOutput(u"Vosk KOLDIVANT")};
    RefCountedObjectRCPtr inRCPtr[2], outRCPtr[2];
    OpenBoth("Vosk KOLDIVANT (1)", inRCPtr[0], outRCPtr[0]);
    OpenBoth("Vosk KOLDIVANT (2)", inRCPtr[1], outRCPtr[1]);
    EXPECT_NE(inRCPtr[0].Get(), inRCPtr[1].Get());
    RefCountedObjectRCPtr againIn, againOut;
    // Both ports have devices of the same name, so the device's name alone cannot tell them apart;
    // the number must lead to the second port, not to the first one with that name.
    OpenBoth("vosk koldivant (2)", againIn, againOut);
    EXPECT_EQ(againIn.Get(), inRCPtr[1].Get());
    EXPECT_EQ(againOut.Get(), outRCPtr[1].Get());

    NotificationClientRCPtr recorderRCPtr(new LRecorder);
    auto* recorder = static_cast<LRecorder*>(recorderRCPtr.Get());
    const NotificationDistributorRCPtr distributorRCPtr(commRCPtr);
    for (const WChar* id : {kInputStatus, kOutputStatus, kCaptured})
        ASSERT_NE(recorder->RegisterForNotification(distributorRCPtr, id, 0), nullptr);

    // A system-exclusive message under way on each, and a long message in flight to the
    // first.
    midi->PlaySysEx(in[0], {0xF0, 0x01, 0x02});
    midi->PlaySysEx(in[1], {0xF0, 0x0A, 0x0B});
    // Both beginnings have to be in before the rescans. Neither has its F7 yet, so each port holds
    // an unfinished message, and opening a port again would lose the start of it.
    ASSERT_TRUE(midi->WaitIdle(DeadlineMs(5000)));
    // Set before the send, so that the message is sure to stay with the device instead of
    // finishing at once.
    midi->HoldLongMessages(out[0], true);
    Result sent = QS_E_FAIL;
    // SendBytes waits until the device has finished a long message, so it needs a thread of its
    // own while this one rescans. The result is written there and read only after join, which is
    // why it needs no lock.
    std::thread sender([&] { sent = commRCPtr->SendBytes(outRCPtr[0], SignedBytes(kCalibrationRequest)); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeadlineMs(5000));
    // The rescans must meet the message in flight, and starting the thread does not show that it
    // has got that far.
    while (midi->HeldLongMessages(out[0]) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(midi->HeldLongMessages(out[0]), 1u);

    // The second round shows that the first left nothing behind that would make a later rescan
    // take a present port for a lost one.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(commRCPtr->RescanAllPorts(), QS_S_OK);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(commRCPtr->RescanInputPorts(inRCPtr[i]), QS_S_OK);
            EXPECT_EQ(commRCPtr->RescanOutputPorts(outRCPtr[i]), QS_S_OK);
        }
    }
    EXPECT_TRUE(recorder->TakeStatuses().empty());
    EXPECT_EQ(midi->HeldLongMessages(out[0]), 1u) << "the message in flight stays the device's";

    // The device gives the message back, which ends the wait in SendBytes. The result 11 is the
    // length of the whole request, although several rescans went by in the meantime.
    midi->FinishHeldLongMessages(out[0]);
    sender.join();
    EXPECT_EQ(sent, 11);
    // These are the missing ends. F0 01 02 and 03 F7 must come out as one message of five bytes,
    // and likewise on the second port, with nothing of one mixer in the other's message. The first
    // mixer's end is played first, and the list is compared in that order.
    midi->PlaySysEx(in[0], {0x03, 0xF7});
    midi->PlaySysEx(in[1], {0x0C, 0xF7});
    ASSERT_TRUE(recorder->WaitCaptured(2));
    EXPECT_EQ(recorder->Captured(),
              (std::vector<std::vector<uint8_t>>{{0xF0, 0x01, 0x02, 0x03, 0xF7}, {0xF0, 0x0A, 0x0B, 0x0C, 0xF7}}));
    // Still one opening for each device: neither the repeated request nor the rescans opened one a
    // second time.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(midi->OpenInputs(in[i]), 1u);
        EXPECT_EQ(midi->OpenOutputs(out[i]), 1u);
    }
    recorderRCPtr->UnregisterAll();
}

// Sends on one thread while another rescans a port whose device fails its presence test
// (so each rescan opens it again) and goes and comes back: each send either goes to an
// open device or fails, and none touches a device being closed (the sanitizers' part).
TEST_F(MidiComm, SendsRacingRescansThatReopenThePortFailCleanlyOrGo)
{
    const size_t out = midi->AddOutput(u"X");
    RefCountedObjectRCPtr outRCPtr;
    ASSERT_EQ(commRCPtr->OpenRenderPort(WString("X"), outRCPtr, false), QS_S_OK);
    // Bounds how long a send waits for a long message, so the sender comes back to look at the
    // stop flag.
    LWinmmMidiComm::SetLongMessageWaitMs(DeadlineMs(2000));
    std::atomic<bool> stop{false};
    // The sender only counts; the check is made on the test's own thread once the sender has
    // ended.
    std::atomic<int> unexpected{0};
    std::thread sender([&] {
        while (!stop.load()) {
            const Result shortResult = commRCPtr->SendBytes(outRCPtr, SignedBytes({0x90, 0x40, 0x7F}));
            const Result longResult = commRCPtr->SendBytes(outRCPtr, SignedBytes(kCalibrationRequest));
            // A send gives either its full length, 3 or 11, or QS_E_FAIL. Any other value counts
            // as unexpected.
            if ((shortResult != 3 && shortResult != QS_E_FAIL) || (longResult != 11 && longResult != QS_E_FAIL))
                unexpected.fetch_add(1);
        }
    });
    // Runs for a span of time and not for a number of rounds, so that many sends and rescans
    // overlap however fast the machine is.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        // In even rounds the presence test fails and the rescan opens the port again; in odd
        // rounds it succeeds. The rescans' results are ignored, since they depend on where the
        // round stands.
        midi->FailOutputPresence(out, round % 2 == 0);
        (void)commRCPtr->RescanOutputPorts(outRCPtr);
        // Every fifth round the device is gone while all ports are rescanned. It is back before
        // the next round, whose rescan finds it again. Rounds 0, 5 and 10 fall on both settings of
        // the presence test.
        if (round % 5 == 0) {
            midi->RemoveOutput(out);
            (void)commRCPtr->RescanAllPorts();
            midi->RestoreOutput(out);
        }
    }
    // The sender uses the test's local variables by reference, so it must have ended before they
    // are checked or go away.
    stop.store(true);
    sender.join();
    EXPECT_EQ(unexpected.load(), 0);
    // With the device present and answering, one rescan has to leave a port that works: the long
    // message goes out whole, and a single opening remains after all the reopening.
    midi->FailOutputPresence(out, false);
    (void)commRCPtr->RescanOutputPorts(outRCPtr);
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes(kCalibrationRequest)), 11);
    EXPECT_EQ(midi->OpenOutputs(out), 1u);
}

// For a long message the device's bytes are compared and shortMessage is not looked at, so those
// cases leave it 0.
struct SendCase {
    std::vector<uint8_t> bytes;
    Result result;
    bool isLong;
    uint32_t shortMessage;
};

TEST_F(MidiComm, SendTakesTheShortOrTheLongPathByTheFirstByte)
{
    const size_t out = midi->AddOutput(u"X");
    RefCountedObjectRCPtr outRCPtr;
    ASSERT_EQ(commRCPtr->OpenRenderPort(WString("X"), outRCPtr, false), QS_S_OK);

    // The first byte decides. F0, F7 and a data byte take the long path, where the result is the
    // number of bytes given. Other statuses are packed into one value, first byte lowest. At most
    // four bytes go in, so B0 1 2 3 4 5 becomes 030201B0 with the result 3, while a lone 90 has
    // nothing to add and still gives 3.
    const SendCase cases[] = {
        {{0x90, 0x40, 0x7F}, 3, false, 0x7F4090},
        {{0xC0, 0x05}, 2, false, 0x05C0},
        {{0xF8}, 1, false, 0xF8},
        {{0xE0, 0x00, 0x40}, 3, false, 0x4000E0},
        {{0xF2, 0x01, 0x02}, 3, false, 0x0201F2},
        {{0xF4}, 2, false, 0xF4},
        {{0xF6}, 1, false, 0xF6},
        // The result is the status's length, whatever the caller gave.
        {{0x90}, 3, false, 0x90},
        {{0xB0, 1, 2, 3, 4, 5}, 3, false, 0x030201B0},
        {kCalibrationRequest, 11, true, 0},
        {{0xF7, 0x01}, 2, true, 0},
        {{0x40, 0x41}, 2, true, 0},
    };
    // Counts the messages so far, so that each case is seen to add exactly one to the device's
    // list.
    size_t sent = 0;
    for (const SendCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes(c.bytes)), c.result);
        // The device reads a long message again when it finishes it; a difference would mean that
        // the port changed or freed the bytes while the device had them.
        EXPECT_EQ(midi->LongMessagesAltered(out), 0u);
        const std::vector<FakeMidiSystem::Sent> all = midi->SentTo(out);
        ASSERT_EQ(all.size(), ++sent);
        EXPECT_EQ(all.back().isLong, c.isLong);
        if (c.isLong)
            EXPECT_EQ(all.back().bytes, c.bytes);
        else
            EXPECT_EQ(all.back().shortMessage, c.shortMessage);
    }

    // A byte buffer goes the same way.
    RCPtr<LByteBlockT> bufferRCPtr = LByteBlockT::Create(static_cast<uint32_t>(kCalibrationRequest.size()), 0, false);
    // The block was created with exactly this size, so the copy fills it and the whole request is
    // sent.
    std::memcpy(bufferRCPtr->GetData(), kCalibrationRequest.data(), kCalibrationRequest.size());
    EXPECT_EQ(commRCPtr->SendBuffer(outRCPtr, bufferRCPtr), 11);
    ASSERT_EQ(midi->SentTo(out).size(), sent + 1);
    EXPECT_EQ(midi->SentTo(out).back().bytes, kCalibrationRequest);
}

TEST_F(MidiComm, SendRefusesWhatItCannotSendAndAFailedLongMessageBlocksNothing)
{
    const size_t out = midi->AddOutput(u"X");
    midi->AddInput(u"X");
    RefCountedObjectRCPtr inRCPtr, outRCPtr;
    OpenBoth("X", inRCPtr, outRCPtr);

    // An empty message, a capture port, no port and no buffer are all refused as arguments, before
    // anything reaches the device; the empty list after them shows it.
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes({})), QS_E_INVALIDARG);
    EXPECT_EQ(commRCPtr->SendBytes(inRCPtr, SignedBytes({0x90, 0x40, 0x7F})), QS_E_INVALIDARG);
    EXPECT_EQ(commRCPtr->SendBytes(nullptr, SignedBytes({0x90, 0x40, 0x7F})), QS_E_INVALIDARG);
    EXPECT_EQ(commRCPtr->SendBuffer(outRCPtr, nullptr), QS_E_INVALIDARG);
    EXPECT_TRUE(midi->SentTo(out).empty());

    // The device now refuses both kinds of message, and on either path the caller gets QS_E_FAIL
    // and not the device's own error.
    midi->FailSends(out, Platform::kMidiError);
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes({0x90, 0x40, 0x7F})), QS_E_FAIL);
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes(kCalibrationRequest)), QS_E_FAIL);
    midi->FailSends(out, Platform::kMidiOk);
    // The refused long message was never the device's: the next goes at once.
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes(kCalibrationRequest)), 11);
    // Only the last message is listed, as the device took neither of the two it refused.
    ASSERT_EQ(midi->SentTo(out).size(), 1u);
}

TEST_F(MidiComm, ASecondLongMessageWhileTheFirstIsUnfinishedFailsAndSendsNothing)
{
    const size_t out = midi->AddOutput(u"X");
    RefCountedObjectRCPtr outRCPtr;
    ASSERT_EQ(commRCPtr->OpenRenderPort(WString("X"), outRCPtr, false), QS_S_OK);
    // Short, because the first send has to run out of time while the device still holds its
    // message.
    LWinmmMidiComm::SetLongMessageWaitMs(20);
    midi->HoldLongMessages(out, true);

    std::vector<uint8_t> first = kCalibrationRequest;
    {
        // The caller's bytes go with the call; the device keeps reading the port's copy.
        Array<signed char> bytes = SignedBytes(first);
        // The device has taken the message, yet the result is QS_E_FAIL because it did not finish
        // within the wait. A failed long send therefore does not mean that nothing went out.
        EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, bytes), QS_E_FAIL);
    }
    EXPECT_EQ(midi->HeldLongMessages(out), 1u);
    // Until the device gives the first message back, the port refuses short messages as well as
    // long ones. The device's list still has one entry, so neither was passed on.
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes({0xF0, 0x7E, 0xF7})), QS_E_FAIL);
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes({0x90, 0x40, 0x7F})), QS_E_FAIL);
    ASSERT_EQ(midi->SentTo(out).size(), 1u);
    EXPECT_EQ(midi->SentTo(out)[0].bytes, first);

    // The device finishes late; then the port takes the next one.
    midi->HoldLongMessages(out, false);
    // Holding was switched off first, so later messages finish by themselves; this call finishes
    // the one still held. The wait after it lets the news reach the port, which otherwise might
    // refuse the next message.
    midi->FinishHeldLongMessages(out);
    ASSERT_TRUE(midi->WaitIdle(DeadlineMs(5000)));
    EXPECT_EQ(midi->HeldLongMessages(out), 0u);
    // The device read back what it was sent, though the call had long returned.
    EXPECT_EQ(midi->LongMessagesAltered(out), 0u);
    // The message now really finishes, so the limit only has to be long enough for a slow machine.
    LWinmmMidiComm::SetLongMessageWaitMs(DeadlineMs(5000));
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes({0xF0, 0x7E, 0xF7})), 3);
    ASSERT_EQ(midi->SentTo(out).size(), 2u);
    EXPECT_EQ(midi->SentTo(out)[1].bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0xF7}));
}

TEST_F(MidiComm, AMessageStillHeldWhenThePortClosesGoesBackWithTheDevice)
{
    const size_t out = midi->AddOutput(u"X");
    RefCountedObjectRCPtr outRCPtr;
    ASSERT_EQ(commRCPtr->OpenRenderPort(WString("X"), outRCPtr, false), QS_S_OK);
    // With no waiting time the send gives up at once and leaves its message with the device, which
    // is the state the closing has to deal with.
    LWinmmMidiComm::SetLongMessageWaitMs(0);
    midi->HoldLongMessages(out, true);
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, SignedBytes(kCalibrationRequest)), QS_E_FAIL);
    EXPECT_EQ(midi->HeldLongMessages(out), 1u);
    // The last reference goes while the device still holds the message. Closing must get the
    // message back before the port's copy of the bytes is freed: afterwards none is held, the
    // device is closed, and the bytes were read back unchanged.
    outRCPtr = nullptr;
    EXPECT_EQ(midi->OpenOutputs(out), 0u);
    EXPECT_EQ(midi->HeldLongMessages(out), 0u);
    EXPECT_EQ(midi->LongMessagesAltered(out), 0u);
}

TEST_F(MidiComm, TheInstanceLivesWhileHeldOrWhileAPortIsAndIsMadeAfreshAfterwards)
{
    const size_t in = midi->AddInput(u"X");
    RefCountedObjectRCPtr portRCPtr;
    ASSERT_EQ(commRCPtr->OpenCapturePort(WString("X"), portRCPtr, false), QS_S_OK);
    EXPECT_EQ(LWinmmMidiComm::GetInstance().Get(), commRCPtr.Get());
    EXPECT_EQ(commRCPtr->ToString(), WString("LWinmmMidiComm"));
    // A mark the object keeps: gone with it.
    NotificationCenterRCPtr centerRCPtr =
        LNotificationCenterManager::GetInstance()->GetNotificationCenter(QSW("test.midi.instance"));
    RCPtr<LNotificationCenter> previousRCPtr;
    // The centre marks this one object. A new object could lie at the same address, so comparing
    // pointers would not show that the old one is gone.
    commRCPtr->SetCaptureNotificationCenter(previousRCPtr, centerRCPtr);

    // The port's owner reference keeps the object and its list.
    commRCPtr = nullptr;
    commRCPtr = LWinmmMidiComm::GetInstance();
    RefCountedObjectRCPtr againRCPtr;
    ASSERT_EQ(commRCPtr->OpenCapturePort(WString("X"), againRCPtr, false), QS_S_OK);
    // The same port again: the object's list outlived the moment when the test itself held no
    // reference to the object.
    EXPECT_EQ(againRCPtr.Get(), portRCPtr.Get());
    againRCPtr = nullptr;

    // The object's reference goes first, so the port is its last holder. Releasing the port then
    // has to close the device and let the object go as well.
    commRCPtr = nullptr;
    portRCPtr = nullptr;
    EXPECT_EQ(midi->OpenInputs(in), 0u);

    // A fresh object: held by the caller and its own global only, with empty lists.
    commRCPtr = LWinmmMidiComm::GetInstance();
    EXPECT_EQ(commRCPtr->GetRefCount(), 2);
    RCPtr<LNotificationCenter> keptRCPtr;
    // The mark is missing, so this object was made anew and is not the old one kept alive
    // somewhere.
    commRCPtr->GetCaptureNotificationCenter(keptRCPtr);
    EXPECT_TRUE(keptRCPtr.IsNull());
    // With no ports listed there is nothing to rescan, and that counts as success.
    EXPECT_EQ(commRCPtr->RescanAllPorts(), QS_S_OK);
    // The new object opens the device from the beginning, which works only because the old port
    // closed it.
    ASSERT_EQ(commRCPtr->OpenCapturePort(WString("X"), portRCPtr, false), QS_S_OK);
    EXPECT_EQ(midi->OpenInputs(in), 1u);
}

} // namespace WinmmMidiCommTests
