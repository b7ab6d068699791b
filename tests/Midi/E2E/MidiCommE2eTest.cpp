// The MIDI communication object over the machine's system against the driver host's
// simulated mixer, as the crossfader calibration uses it: the mixer's port opened by
// name for capture and render, the calibration request sent and each way the mixer
// may answer captured, its crossfader's moves, two mixers told apart by number, and a
// mixer unplugged and plugged back while its ports stay open. The host runs in real
// time, so MIDI flows without steps; a person's hand on the mixer is the host's
// fader, sweep and calibration commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Midi.h"
#include "QSFramework/Midi/WinmmMidiComm.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/DriverHost/HostProcess.h"
#include "tests/Midi/MidiTestData.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"

namespace MidiCommE2eTests {

using namespace QS;
using Bytes = std::vector<uint8_t>;
using TestSupport::DeadlineMs;

using MidiTestData::kCalibrationFailure;
using MidiTestData::kCalibrationRequest;
using MidiTestData::kCalibrationSuccess;
using MidiTestData::kCaptured;
using MidiTestData::kInputStatus;
using MidiTestData::kOutputStatus;

// Control change 8 on channel 16: the crossfader at 64.
const Bytes kFaderAt64{0xBF, 0x08, 0x40};

// What a client registered with the MIDI object heard.
class LRecorder : public LNotificationClient {
public:
    struct Record {
        const LRefCountedObject* port;
        Bytes bytes;
    };

    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const LRefCountedObject* payload = notificationRCPtr->GetPayload().Get();
        if (auto* data = dynamic_cast<const LMidiCaptureNotificationData*>(payload)) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(data->GetData());
            mRecords.push_back({data->GetSource(), Bytes(bytes, bytes + data->GetCount())});
        }
        if (auto* status = dynamic_cast<const LMidiConnectionStatusChangedNotificationData*>(payload))
            mConnected.push_back(status->GetConnected());
        mChanged.notify_all();
    }

    // Waits until `count` records came, or the deadline passed; what came meanwhile.
    std::vector<Record> WaitRecords(size_t count, int ms = DeadlineMs(10'000))
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return mRecords.size() >= count; });
        return mRecords;
    }
    // The records so far, handed over.
    std::vector<Record> TakeRecords()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::exchange(mRecords, {});
    }
    std::vector<int32_t> TakeConnected()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::exchange(mConnected, {});
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Record> mRecords;
    std::vector<int32_t> mConnected;
};

Array<signed char> ArrayOf(const Bytes& bytes)
{
    Array<signed char> array;
    for (uint8_t byte : bytes)
        array.Add(static_cast<signed char>(byte));
    return array;
}

std::vector<Bytes> BytesOf(const std::vector<LRecorder::Record>& records)
{
    std::vector<Bytes> bytes;
    for (const LRecorder::Record& record : records)
        bytes.push_back(record.bytes);
    return bytes;
}

class MidiCommE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The machine's own system, whatever a test before installed.
        Platform::InstallMidiSystem(nullptr);
        host = std::make_unique<DriverHostTest::HostProcess>(std::vector<std::string>{"--plug", "mixer"});
        ASSERT_TRUE(host->WaitReady());
        commRCPtr = LWinmmMidiComm::GetInstance();
        recorderRCPtr = NotificationClientRCPtr(new LRecorder);
        recorder = static_cast<LRecorder*>(recorderRCPtr.Get());
        const NotificationDistributorRCPtr distributorRCPtr(commRCPtr);
        for (const WChar* id : {kCaptured, kInputStatus, kOutputStatus})
            ASSERT_NE(recorder->RegisterForNotification(distributorRCPtr, id, 0), nullptr);
    }

    void TearDown() override
    {
        if (recorderRCPtr)
            recorderRCPtr->UnregisterAll();
        inRCPtr = nullptr;
        outRCPtr = nullptr;
        commRCPtr = nullptr;
        host.reset();
    }

    void OpenMixer(const char* name)
    {
        ASSERT_EQ(commRCPtr->OpenCapturePort(WString(name), inRCPtr, false), QS_S_OK);
        ASSERT_EQ(commRCPtr->OpenRenderPort(WString(name), outRCPtr, false), QS_S_OK);
        ASSERT_TRUE(inRCPtr && outRCPtr);
    }

    void Command(const std::string& command) { ASSERT_EQ(host->Command(command).rfind("ok", 0), 0u) << command; }

    // Rescans the port until its connection changes, as a panel polling for the device
    // would; the rescan's result.
    Result RescanUntilChanged(bool input, const RefCountedObjectRCPtr& portRCPtr)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeadlineMs(10'000));
        for (;;) {
            const Result result = input ? commRCPtr->RescanInputPorts(portRCPtr) : commRCPtr->RescanOutputPorts(portRCPtr);
            if (result != QS_S_OK || std::chrono::steady_clock::now() > deadline)
                return result;
            std::unique_lock<std::mutex> lock(mPoll);
            mPollWake.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    TestSupport::TempRoots roots;
    std::unique_ptr<DriverHostTest::HostProcess> host;
    RCPtr<LMidiCommInterface> commRCPtr;
    NotificationClientRCPtr recorderRCPtr;
    LRecorder* recorder = nullptr;
    RefCountedObjectRCPtr inRCPtr, outRCPtr;

private:
    std::mutex mPoll;
    std::condition_variable mPollWake; // never signalled: a bounded pause between polls
};

TEST_F(MidiCommE2e, TheMixerAnswersTheCalibrationRequestEachWayItIsToldAndReportsItsCrossfader)
{
    OpenMixer("Vosk KOLDIVANT");

    struct Case {
        const char* command;
        std::vector<Bytes> records;
    };
    const Case cases[] = {
        {"calibration 1 success", {kCalibrationSuccess}},
        {"calibration 1 failure", {kCalibrationFailure}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Command(c.command);
        EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, ArrayOf(kCalibrationRequest)), 11);
        EXPECT_EQ(BytesOf(recorder->WaitRecords(c.records.size())), c.records);
        recorder->TakeRecords();
    }

    // No answer. With echo on, the mixer sends the request back in the same breath as
    // any answer to it, so the crossfader's move that follows the echo comes next.
    Command("calibration 1 none");
    Command("echo 1 on");
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, ArrayOf(kCalibrationRequest)), 11);
    ASSERT_EQ(BytesOf(recorder->WaitRecords(1)), std::vector<Bytes>{kCalibrationRequest});
    Command("fader 1 64");
    const std::vector<LRecorder::Record> records = recorder->WaitRecords(2);
    ASSERT_EQ(BytesOf(records), (std::vector<Bytes>{kCalibrationRequest, kFaderAt64}));
    EXPECT_EQ(records[1].port, inRCPtr.Get());
}

TEST_F(MidiCommE2e, TheAnswerThatWaitsForTwoSweepsComesAfterThem)
{
    OpenMixer("Vosk KOLDIVANT");
    Command("calibration 1 success sweeps");
    // The request's echo shows it has reached the mixer before the hand moves: passes
    // made before the request do not count.
    Command("echo 1 on");
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, ArrayOf(kCalibrationRequest)), 11);
    ASSERT_EQ(BytesOf(recorder->WaitRecords(1)), std::vector<Bytes>{kCalibrationRequest});
    Command("sweep 1");
    Command("sweep 1");
    // The echo, nine moves a sweep, then the answer.
    const std::vector<Bytes> records = BytesOf(recorder->WaitRecords(20));
    ASSERT_EQ(records.size(), 20u);
    for (size_t sweep = 0; sweep < 2; ++sweep) {
        EXPECT_EQ(records[1 + sweep * 9], (Bytes{0xBF, 0x08, 127}));
        EXPECT_EQ(records[1 + sweep * 9 + 8], (Bytes{0xBF, 0x08, 0}));
    }
    EXPECT_EQ(records[19], kCalibrationSuccess);
}

TEST_F(MidiCommE2e, TwoMixersAreToldApartByNumber)
{
    ASSERT_EQ(host->Command("plug mixer"), "ok 2");
    MidiPortNames names;
    Array<int32_t> companion;
    // The second mixer's ports are published once the plug command has answered.
    ASSERT_EQ(commRCPtr->GetInputPortNames(names, companion), QS_S_OK);
    std::vector<std::string> mixers;
    for (uint32_t i = 0; i < names.GetCount(); ++i) {
        const std::string name = names[i].ToUtf8().GetString();
        if (name.find("Vosk KOLDIVANT") != std::string::npos)
            mixers.push_back(name);
    }
    EXPECT_EQ(mixers, (std::vector<std::string>{"Vosk KOLDIVANT (1)", "Vosk KOLDIVANT (2)"}));

    RefCountedObjectRCPtr portRCPtr;
    EXPECT_EQ(commRCPtr->OpenCapturePort(WString("Vosk KOLDIVANT"), portRCPtr, false), QS_E_INVALIDARG);
    EXPECT_FALSE(portRCPtr);
    EXPECT_EQ(commRCPtr->OpenCapturePort(WString("Vosk KOLDIVANT"), portRCPtr, true), QS_S_FALSE);
    EXPECT_TRUE(portRCPtr);
    portRCPtr = nullptr;

    // The second by its number: the second mixer's crossfader reaches it.
    OpenMixer("Vosk KOLDIVANT (2)");
    Command("fader 2 64");
    const std::vector<LRecorder::Record> records = recorder->WaitRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, kFaderAt64);
    EXPECT_EQ(records[0].port, inRCPtr.Get());
    Command("calibration 2 failure");
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, ArrayOf(kCalibrationRequest)), 11);
    EXPECT_EQ(BytesOf(recorder->WaitRecords(2)), (std::vector<Bytes>{kFaderAt64, kCalibrationFailure}));
}

TEST_F(MidiCommE2e, AMixerUnpluggedWhileOpenIsRescannedAwayAndBackAndCapturesAgain)
{
    OpenMixer("Vosk KOLDIVANT");
    Command("unplug 1");
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, ArrayOf(kCalibrationRequest)), QS_E_FAIL);
    EXPECT_EQ(RescanUntilChanged(true, inRCPtr), QS_S_FALSE);
    EXPECT_EQ(RescanUntilChanged(false, outRCPtr), QS_S_FALSE);
    EXPECT_EQ(recorder->TakeConnected(), (std::vector<int32_t>{0, 0}));
    // Still gone: nothing changes.
    EXPECT_EQ(commRCPtr->RescanInputPorts(inRCPtr), QS_S_OK);

    ASSERT_EQ(host->Command("plug mixer"), "ok 1");
    EXPECT_EQ(RescanUntilChanged(true, inRCPtr), QS_S_FALSE);
    EXPECT_EQ(RescanUntilChanged(false, outRCPtr), QS_S_FALSE);
    EXPECT_EQ(recorder->TakeConnected(), (std::vector<int32_t>{1, 1}));

    Command("fader 1 64");
    const std::vector<LRecorder::Record> records = recorder->WaitRecords(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, kFaderAt64);
    EXPECT_EQ(commRCPtr->SendBytes(outRCPtr, ArrayOf(kCalibrationRequest)), 11);
    EXPECT_EQ(BytesOf(recorder->WaitRecords(2)), (std::vector<Bytes>{kFaderAt64, kCalibrationSuccess}));
}

} // namespace MidiCommE2eTests
