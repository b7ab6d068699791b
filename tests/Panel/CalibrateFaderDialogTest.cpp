// The crossfader calibration dialog on the in-memory window system, over a fake MIDI
// system whose mixer ports are named "Vosk KOLDIVANT" and the test clock behind the
// timer: the walk of captured blocks, the states a calibration goes through and what
// each shows, the children the dialog cannot do without, and captured data arriving
// on the MIDI thread while the user-interface thread runs its idle passes.
#include "Panel/UI/Common/CalibrateFaderDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Panel/UI/Common/CalibrationCapture.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Midi/WinmmMidiComm.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Panel/DocumentEdits.h"
#include "tests/Panel/PanelScene.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/FakeMidi/FakeMidiSystem.h"
#include "tests/Support/TestClocks.h"
#include "tests/Support/TestText.h"

namespace CalibrateFaderDialogTests {

using PanelTest::PanelScene;
using QS::RCPtr;
using QS::WString;
using TestSupport::DeadlineMs;
using TestSupport::FakeMidiSystem;
using Bytes = std::vector<uint8_t>;

// Data bytes of a MIDI message run from 0 to 127, so 0xFF can never be mistaken for a fader
// position, not even for 0.
constexpr uint8_t kNone = 0xFF;
// Holds the whole message with its F0 and F7, because Requests() compares it byte for byte with
// what the output was sent.
const Bytes kRequest = {0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};
// Ten bytes, of which only the ninth tells success (01) from failure (00). The walk cases below
// vary the length, the header and that byte one at a time.
const Bytes kReplySuccess = {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x01, 0xF7};
const Bytes kReplyFailure = {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x00, 0xF7};

// Joins messages in the order given, so that one block can carry several of them back to back.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// --- The walk of one captured block ------------------------------------------------------

struct WalkCase {
    std::string name;
    Bytes block;
    // Goes into the state before the walk and decides what may be taken from the block: replies
    // while it is true, crossfader moves while it is false.
    bool waiting;
    uint8_t liveValue; // what the live value is afterwards (kNone at first)
    uint32_t result;   // likewise (0 at first)
};

// The first cases are written out by hand, one rule each. The rest are built from a table of
// status bytes and the length the walk must give each of them.
std::vector<WalkCase> WalkCases()
{
    // A move is BF 08 and a value, so BF 08 40 leaves 64. A reply counts only with its exact
    // header and when ten bytes are left in the block: result byte 01 gives 1, any other gives 2.
    // What is cut short, or arrives in the wrong waiting state, leaves both values as they were.
    std::vector<WalkCase> cases = {
        {"crossfader move, no reply awaited", {0xBF, 0x08, 0x40}, false, 64, 0},
        {"crossfader move while a reply is awaited", {0xBF, 0x08, 0x40}, true, kNone, 0},
        {"running status is not followed", {0x08, 0x40}, false, kNone, 0},
        {"control change on channel 1", {0xB0, 0x08, 0x40}, false, kNone, 0},
        {"controller 7 on channel 16", {0xBF, 0x07, 0x40}, false, kNone, 0},
        {"two moves leave the last", {0xBF, 0x08, 0x10, 0xBF, 0x08, 0x20}, false, 32, 0},
        {"a move cut short by the block's end", {0xBF, 0x08}, false, kNone, 0},
        {"a move cut short after a whole one", {0xBF, 0x08, 0x10, 0xBF, 0x08}, false, 16, 0},
        {"a note cut short stops nothing it lacks", {0x90, 0x3C}, false, kNone, 0},
        {"reply, success", kReplySuccess, true, kNone, 1},
        {"reply, failure", kReplyFailure, true, kNone, 2},
        {"reply with another result byte", {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x7F, 0xF7}, true, kNone, 2},
        {"reply while none is awaited", kReplySuccess, false, kNone, 0},
        {"reply of 11 bytes", {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x01, 0x00, 0xF7}, true, kNone, 0},
        {"reply of 9 bytes", {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x01}, true, kNone, 0},
        {"reply with another header", {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x03, 0x00, 0x01, 0xF7}, true, kNone, 0},
        {"reply behind a move, awaited", Concat({{0xBF, 0x08, 0x20}, kReplySuccess}), true, kNone, 1},
        {"reply behind a move, not awaited", Concat({{0xBF, 0x08, 0x20}, kReplySuccess}), false, 32, 0},
        {"a reply's header behind a move is not read at the block's start",
         Concat({{0xBF, 0x08, 0x20}, {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x01}}), true, kNone, 0},
        {"a move after system exclusive is not read", Concat({{0xF0, 0x01, 0xF7}, {0xBF, 0x08, 0x20}}), false, kNone, 0},
        {"empty block", {}, false, kNone, 0},
    };
    // Every status of the length table, followed by a move: the move is reached when the
    // walk steps over the message by its length, and not when the status stops it.
    struct StatusRow {
        // The rows take values from the channel message ranges, mostly their ends, and each system
        // status from F1 to FF. BF and F0 are left out because cases of their own cover them.
        uint8_t status;
        // Counts the status byte itself, so 3 means a status and two data bytes.
        int length; // 0: stops
    };
    const StatusRow rows[] = {
        {0x80, 3}, {0x8F, 3}, {0x90, 3}, {0xA5, 3}, {0xB0, 3}, {0xBE, 3}, {0xC0, 2}, {0xCF, 2}, {0xD0, 2},
        {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 0}, {0xF5, 0}, {0xF6, 1},
        {0xF7, 1}, {0xF8, 1}, {0xF9, 0}, {0xFA, 1}, {0xFB, 1}, {0xFC, 1}, {0xFD, 0}, {0xFE, 1}, {0xFF, 1},
    };
    for (const StatusRow& row : rows) {
        Bytes block = {row.status};
        // Fills the message up with data bytes to its full length. E0 with length 3 becomes E0 01
        // 01 and then BF 08 33; a walk that stepped only two bytes would land on 01, which is no
        // status, and miss the move. A row that stops gets no data bytes, so the move stands right
        // behind the status.
        for (int i = 1; i < std::max(row.length, 1); ++i)
            block.push_back(0x01);
        block.insert(block.end(), {0xBF, 0x08, 0x33});
        char name[48];
        std::snprintf(name, sizeof name, "status %02X then a move", row.status);
        // The name is copied into the case's string, so the buffer can be used again for the next
        // row. 0x33 is the value of the appended move; where the status stops the walk the live
        // value must stay at kNone.
        cases.push_back({name, block, false, row.length != 0 ? uint8_t(0x33) : kNone, 0});
    }
    // Another controller on channel 16 is stepped over like any control change.
    cases.push_back({"controller 7 then a move", {0xBF, 0x07, 0x01, 0xBF, 0x08, 0x33}, false, 0x33, 0});
    return cases;
}

TEST(CalibrationCaptureWalk, LeavesTheLiveValueAndResultOfEachBlock)
{
    for (const WalkCase& c : WalkCases()) {
        SCOPED_TRACE(c.name + (c.waiting ? " (waiting)" : " (not waiting)"));
        // A fresh state for each case: the expected columns count on a live value of kNone and a
        // result of 0 before the walk.
        QS::CalibrationCaptureState state;
        state.waiting.store(c.waiting);
        QS::WalkCapturedBlock(c.block, state);
        // Cast to int so that a failure prints numbers; a uint8_t would be printed as a character.
        EXPECT_EQ(int(state.liveValue.load()), int(c.liveValue));
        EXPECT_EQ(state.result.load(), c.result);
        EXPECT_EQ(state.waiting.load(), c.waiting) << "the walk never changes the flag";
    }
}

// --- The dialog -------------------------------------------------------------------------

// The fake system as the MIDI object sees it, with what the test needs to see and do
// around it: the timer count at each listing of the inputs (an open attempt lists them)
// and a hook before each output opens.
class ObservedMidiSystem : public Platform::MidiSystem {
public:
    // Shares ownership with the fixture, which keeps steering the same fake directly while the
    // MIDI object goes through this wrapper.
    ObservedMidiSystem(std::shared_ptr<FakeMidiSystem> fake) : mFake(std::move(fake)) {}

    // Runs before the open is passed on, so a test can change how the fake behaves for what
    // follows that very open.
    std::function<void(int)> beforeOutputOpens; // the number of the open, from 1
    // A set, so that several listings at one clock time count as one attempt.
    std::set<uint32_t> inputListTimes;
    int outputOpens = 0;

    uint32_t InputCount() override
    {
        inputListTimes.insert(Platform::TimerMilliseconds());
        return mFake->InputCount();
    }
    uint32_t GetInputName(uint32_t index, std::u16string& name) override { return mFake->GetInputName(index, name); }
    uint32_t OpenInput(uint32_t index, Platform::MidiInputCallback callback, void* instance,
                       std::unique_ptr<Platform::MidiInput>& input) override
    {
        return mFake->OpenInput(index, callback, instance, input);
    }
    uint32_t OutputCount() override { return mFake->OutputCount(); }
    uint32_t GetOutputName(uint32_t index, std::u16string& name) override
    {
        return mFake->GetOutputName(index, name);
    }
    uint32_t OpenOutput(uint32_t index, Platform::MidiOutputCallback callback, void* instance,
                        std::unique_ptr<Platform::MidiOutput>& output) override
    {
        // Counted before the hook and before the result is known: the first open is number 1, and
        // an open that fails counts too.
        ++outputOpens;
        // Calling an empty std::function throws, and most tests set no hook.
        if (beforeOutputOpens)
            beforeOutputOpens(outputOpens);
        return mFake->OpenOutput(index, callback, instance, output);
    }

private:
    std::shared_ptr<FakeMidiSystem> mFake;
};

// Counts the captured messages the MIDI object delivers. Registered before the dialog,
// and the delivery thread takes one message at a time: once a later message has reached
// this client, the dialog is done with the earlier ones.
class LCaptureCounter : public QS::LNotificationClient {
public:
    void ReceiveNotification(const QS::NotificationDistributorRCPtr&,
                             const QS::ConstNotificationRCPtr& notificationRCPtr) override
    {
        // Other payloads are left out, as Play() works out the exact number of captured messages
        // it waits for.
        if (dynamic_cast<const QS::LMidiCaptureNotificationData*>(notificationRCPtr->GetPayload().Get()) == nullptr)
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        ++mCount;
        mChanged.notify_all();
    }
    uint64_t Count()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }
    // Takes a total since the counter was made, not a number of further messages. The condition is
    // checked before sleeping, so messages that came before the call are not missed; false means
    // the deadline passed first.
    bool WaitFor(uint64_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::milliseconds(DeadlineMs(5000)), [&] { return mCount >= count; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    uint64_t mCount = 0;
};

// Holds the first captured message it is given on the delivery thread until the test
// lets it go, so that the delivery is under way while the test acts.
class LCaptureGate : public QS::LNotificationClient {
public:
    void ReceiveNotification(const QS::NotificationDistributorRCPtr&, const QS::ConstNotificationRCPtr&) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The flag is never cleared, so only the first message is held and later ones go straight
        // through.
        if (mHeld)
            return;
        mHeld = true;
        mChanged.notify_all();
        // Waiting gives up the mutex, which lets WaitHeld() and Open() in while the delivery
        // stands here. The deadline lets the delivery thread go on even if a test leaves without
        // opening the gate.
        mChanged.wait_for(lock, std::chrono::milliseconds(DeadlineMs(5000)), [&] { return mOpen; });
        mPassed = true;
        mChanged.notify_all();
    }
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::milliseconds(DeadlineMs(5000)), [&] { return mHeld; });
    }
    // Lets the held delivery go on; true once it has left the gate.
    bool Open()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
        // The held delivery needs the mutex to go on, and this wait gives it up. Without waiting
        // for mPassed the caller would know only that the gate was opened, not that the delivery
        // got through.
        return mChanged.wait_for(lock, std::chrono::milliseconds(DeadlineMs(5000)), [&] { return mPassed; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    // The three flags only ever go from false to true, all under mMutex, so a gate serves for one
    // delivery and is not used again.
    bool mHeld = false;
    bool mOpen = false;
    bool mPassed = false;
};

// Packs a short message with the status in the lowest byte, then the controller, then the value:
// Move(100) is 0x6408BF.
constexpr uint32_t Move(uint8_t value)
{
    return 0xBFu | (0x08u << 8) | (uint32_t(value) << 16);
}
// Controller 7: a message the dialog steps over, played last to know the rest arrived.
constexpr uint32_t kMarker = 0xBFu | (0x07u << 8);

// The texts Showing() can recognise. It turns the label's text back into one of these keys, so the
// expectations do not depend on the wording.
const QS::WChar* const kTexts[] = {QSW("LABEL_TESTING_CROSSFADER"), QSW("LABEL_SUCCESS"), QSW("LABEL_FAILURE"),
                                   QSW("LABEL_MIDI_FAILURE"), QSW("LABEL_DEVICE_NOT_CONNECTED")};

using TestSupport::Utf8;

// A test adds a mixer, opens the dialog, tells it the connection state, plays messages and runs
// idle passes, then compares Showing() and Requests(). Messages are taken on the delivery thread,
// but the display changes only on an idle pass, so the two are separate steps here.
class CalibrateFaderDialogTest : public ::testing::Test {
public: // the steps of a table act on the fixture
    // What the dialog shows.
    struct Shown {
        std::string text; // the key of the instructions' text
        // True only when all six value controls are visible; Showing() reports a mixture as a
        // failure.
        bool valueControls = false;
        bool retry = false;
        bool operator==(const Shown&) const = default;
    };
    // Lets a failed comparison print the state in words, such as "LABEL_SUCCESS +values", in place
    // of raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const Shown& shown)
    {
        return out << shown.text << (shown.valueControls ? " +values" : "") << (shown.retry ? " +retry" : "");
    }

    // The five states a test can expect. The value controls belong to success alone, and the retry
    // button to the two failures.
    inline static const Shown kTesting{"LABEL_TESTING_CROSSFADER", false, false};
    inline static const Shown kCalibrated{"LABEL_SUCCESS", true, false};
    inline static const Shown kFailed{"LABEL_FAILURE", false, true};
    inline static const Shown kMidiFailure{"LABEL_MIDI_FAILURE", false, true};
    inline static const Shown kNotConnected{"LABEL_DEVICE_NOT_CONNECTED", false, false};

    void SetUp() override
    {
        // Installed before the MIDI object is fetched, so that waits and time limits run on the
        // test's clock from the start.
        mClocks.InstallAsTimer();
        mMidiRCPtr = QS::LWinmmMidiComm::GetInstance();
        mCounterRCPtr = new LCaptureCounter;
        ASSERT_NE(mCounterRCPtr->RegisterForNotification(mMidiRCPtr, QSW("NID_MIDI_DATA_CAPTURED"), 0), nullptr);
    }

    void TearDown() override
    {
        // Close() runs the scene's loop once more, so it has to come before the scene is
        // destroyed. It does nothing when the test has closed the dialog already.
        Close();
        mScene.reset();
        mCounterRCPtr->UnregisterAll();
        mCounterRCPtr = nullptr;
        mMidiRCPtr = nullptr;
        // The wait is a static setting and would carry over into the next test if one had changed
        // it.
        QS::LWinmmMidiComm::SetLongMessageWaitMs(10000);
    }

    // The tests that loop call this once per round after removing the ports, so the two port
    // numbers always mean the current mixer.
    void AddMixer()
    {
        mInput = mFake->AddInput(u"Vosk KOLDIVANT");
        mOutput = mFake->AddOutput(u"Vosk KOLDIVANT");
    }

    // The panel, and the dialog made as the device view makes it (not yet told the state).
    void Open(const std::string& document = {})
    {
        PanelScene::Options options;
        options.document = document;
        // No devices for the panel itself: the dialog hears of a connection only through the
        // tests' calls of SetDeviceConnected.
        options.devices = {};
        mScene.emplace(options);
        mDialogRCPtr = RCPtr<QS::LCalibrateFaderDialog>::Downcast(
            QS::CreateDialogWindow(WString(QSW("dialogCalibrateFader"))));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(mDialogRCPtr);
    }

    // Ends the dialog the way its modal run would end, gives the loop one pass while the reference
    // is still held, and only then lets go. May be called twice, as the cleared pointer makes the
    // second call return at once.
    void Close()
    {
        if (!mDialogRCPtr)
            return;
        if (const RCPtr<QS::LRootWindow> windowRCPtr = mDialogRCPtr->GetRootWindow())
            windowRCPtr->EndModal(0);
        mScene->Step();
        mDialogRCPtr = nullptr;
    }

    RCPtr<QS::LControl> Child(const QS::WChar* name) const { return mDialogRCPtr->GetChild(name); }

    Shown Showing() const
    {
        Shown shown;
        const RCPtr<QS::LControl> labelRCPtr = Child(QSW("instructionsTextLabel"));
        for (const QS::WChar* key : kTexts) {
            // The label looks the key up itself, so both sides of the comparison come from the
            // same string table.
            if (labelRCPtr->GetLabelText().Equals(labelRCPtr->GetString(key)))
                shown.text = Utf8(WString(key));
        }
        // An unknown text is kept in the result: it equals none of the expected states, and the
        // failure message then shows what the label said.
        if (shown.text.empty())
            shown.text = "other: " + Utf8(labelRCPtr->GetLabelText());
        const QS::WChar* values[] = {QSW("crossFaderSlider"), QSW("midiValueLabel"), QSW("minPositionLabel"),
                                     QSW("maxPositionLabel"), QSW("minValueLabel"), QSW("maxValueLabel")};
        int visible = 0;
        for (const QS::WChar* name : values)
            visible += Child(name)->IsVisible(false) ? 1 : 0;
        EXPECT_TRUE(visible == 0 || visible == 6) << "the value controls go together";
        // Visible counts from 1 to 5 have failed the check above and are reported as not shown.
        shown.valueControls = visible == 6;
        shown.retry = Child(QSW("retryButton"))->IsVisible(false);
        return shown;
    }

    std::string LiveText() const { return Utf8(Child(QSW("midiValueLabel"))->GetLabelText()); }
    // The slider holds the normalized position from 0 to 1, not the MIDI value: 64 reads as
    // 64/127.
    double SliderValue() const { return Child(QSW("crossFaderSlider"))->GetValue(); }

    // Calibration requests the mixer got.
    size_t Requests() const
    {
        size_t count = 0;
        // Only whole long messages equal to the request count, so anything else sent to the output
        // does not disturb the number.
        for (const FakeMidiSystem::Sent& sent : mFake->SentTo(mOutput))
            count += sent.isLong && sent.bytes == kRequest ? 1 : 0;
        return count;
    }

    // Plays what the mixer sends and returns once the dialog has taken all of it.
    void Play(const std::vector<uint32_t>& shortMessages, const Bytes& sysEx = {})
    {
        // Read before the first message is played, since the delivery thread may count messages
        // while this thread is still playing them.
        const uint64_t before = mCounterRCPtr->Count();
        for (const uint32_t message : shortMessages)
            mFake->PlayShort(mInput, message, 0);
        if (!sysEx.empty())
            mFake->PlaySysEx(mInput, sysEx);
        // Messages are delivered one at a time and in order, so once the marker has been counted
        // everything played before it has gone through the dialog. The marker itself must change
        // nothing there, which is why it is no crossfader move.
        mFake->PlayShort(mInput, kMarker, 0);
        // Two moves without a reply wait for two messages and the marker, three in all; a reply
        // alone waits for two.
        const uint64_t expected = before + shortMessages.size() + (sysEx.empty() ? 0 : 1) + 1;
        ASSERT_TRUE(mCounterRCPtr->WaitFor(expected)) << "delivered " << mCounterRCPtr->Count() - before;
    }
    void PlayReply(const Bytes& reply) { Play({}, reply); }

    // One idle pass of the program's loop.
    void Idle() { mScene->Step(); }

    // The order of these members matters: the wrapper needs the fake and the installation needs
    // the wrapper. They are destroyed in reverse, so the system is uninstalled while both still
    // exist.
    std::shared_ptr<FakeMidiSystem> mFake = std::make_shared<FakeMidiSystem>();
    std::shared_ptr<ObservedMidiSystem> mObserved = std::make_shared<ObservedMidiSystem>(mFake);
    TestSupport::ScopedMidiSystem mInstalled{mObserved};
    TestSupport::TestClocks mClocks{1000};
    RCPtr<QS::LMidiCommInterface> mMidiRCPtr;
    RCPtr<LCaptureCounter> mCounterRCPtr;
    size_t mInput = 0;
    size_t mOutput = 0;
    // Optional so that a test can build and destroy several scenes, one for each of its cases.
    std::optional<PanelScene> mScene;
    RCPtr<QS::LCalibrateFaderDialog> mDialogRCPtr;
};

TEST_F(CalibrateFaderDialogTest, MadeFromTheShippedDocument)
{
    AddMixer();
    Open();
    EXPECT_EQ(Showing().text, "LABEL_TESTING_CROSSFADER") << "the label's own text for the key";
    Idle();
    EXPECT_EQ(Showing().text, "LABEL_TESTING_CROSSFADER");
    EXPECT_EQ(Requests(), 0u) << "nothing is sent before the state is told";
    const RCPtr<QS::LControl> sliderRCPtr = Child(QSW("crossFaderSlider"));
    // The slider's range is 0 to 127, so its middle is 63.5 and not the 64 of the label's first
    // text.
    EXPECT_DOUBLE_EQ(sliderRCPtr->ValueToNormalized(127.0), 1.0);
    EXPECT_DOUBLE_EQ(sliderRCPtr->ValueToNormalized(0.0), 0.0);
    EXPECT_DOUBLE_EQ(sliderRCPtr->ValueToNormalized(63.5), 0.5) << "linear";
    const std::pair<const QS::WChar*, const char*> texts[] = {
        {QSW("minPositionLabel"), "MIN"}, {QSW("maxPositionLabel"), "MAX"}, {QSW("midiValueLabel"), "64"},
        {QSW("minValueLabel"), "0"},      {QSW("maxValueLabel"), "127"},    {QSW("retryButton"), "Retry"},
        {QSW("titleLabel"), "Calibrate Crossfader"}, {QSW("buttonClose"), "Exit"}};
    for (const auto& [name, text] : texts)
        EXPECT_EQ(Utf8(Child(name)->GetLabelText()), text) << Utf8(WString(name));
}

TEST_F(CalibrateFaderDialogTest, FirstStateAndReplies)
{
    struct Step {
        std::function<void(CalibrateFaderDialogTest&)> act;
        Shown shown;
        // The total since the case began, not the number this step adds.
        size_t requests;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const auto connect = [](bool connected) {
        return [connected](CalibrateFaderDialogTest& t) { t.mDialogRCPtr->SetDeviceConnected(connected); };
    };
    const auto reply = [](const Bytes& bytes) {
        // Captures the bytes by value: the steps run long after the temporary vectors of the
        // table's expressions are gone.
        return [bytes](CalibrateFaderDialogTest& t) {
            t.PlayReply(bytes);
        };
    };
    const auto idle = [](CalibrateFaderDialogTest& t) { t.Idle(); };
    // The time limit is noticed on an idle pass, so moving the clock alone would change nothing on
    // the screen.
    const auto advance = [](uint32_t ms) {
        return [ms](CalibrateFaderDialogTest& t) {
            t.mClocks.Advance(ms);
            t.Idle();
        };
    };
    // After a reply each case still expects the old state and sees the new one only after the next
    // idle step. The time limit must be exceeded: at 30000 ms the test still runs, at 30001 ms it
    // has failed. Telling the dialog twice that the device is connected sends one request, while a
    // disconnect in between makes it two.
    const Case cases[] = {
        {"connected first: testing, one request",
         {{connect(true), kTesting, 1}, {idle, kTesting, 1}, {connect(true), kTesting, 1}}},
        {"not connected first: shown although the stored state was false",
         {{connect(false), kNotConnected, 0}, {connect(false), kNotConnected, 0}, {idle, kNotConnected, 0}}},
        {"reply 01: calibrated on the next idle pass",
         {{connect(true), kTesting, 1}, {reply(kReplySuccess), kTesting, 1}, {idle, kCalibrated, 1}}},
        {"reply 00: failed on the next idle pass",
         {{connect(true), kTesting, 1}, {reply(kReplyFailure), kTesting, 1}, {idle, kFailed, 1}}},
        {"reply of 11 bytes ignored, then failed after 30000 ms",
         {{connect(true), kTesting, 1},
          {reply({0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x01, 0x00, 0xF7}), kTesting, 1},
          {advance(30000), kTesting, 1},
          {advance(1), kFailed, 1}}},
        {"disconnect while testing; a later reply ignored; reconnect sends again",
         {{connect(true), kTesting, 1},
          {connect(false), kNotConnected, 1},
          {reply(kReplySuccess), kNotConnected, 1},
          {idle, kNotConnected, 1},
          {connect(true), kTesting, 2},
          {idle, kTesting, 2},
          {reply(kReplySuccess), kTesting, 2},
          {idle, kCalibrated, 2}}},
        {"a reply after success is ignored",
         {{connect(true), kTesting, 1},
          {reply(kReplySuccess), kTesting, 1},
          {idle, kCalibrated, 1},
          {reply(kReplyFailure), kCalibrated, 1},
          {idle, kCalibrated, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new mixer and a new dialog, so request counts begin at zero and no
        // state carries over.
        AddMixer();
        Open();
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(index++);
            step.act(*this);
            EXPECT_EQ(Showing(), step.shown);
            EXPECT_EQ(Requests(), step.requests);
        }
        // The dialog has to let go of the ports before they are removed below.
        Close();
        mScene.reset();
        mFake->RemoveInput(mInput);
        mFake->RemoveOutput(mOutput);
    }
}

TEST_F(CalibrateFaderDialogTest, NoReplyFailsAfter30SecondsAcrossTheTimersWrap)
{
    // The clock starts 10001 ms before the 32-bit timer returns to 0. After 20000 ms it reads
    // 9999, less than the start, and only an unsigned difference still gives 20000. This clock
    // takes the place of the fixture's as the timer.
    TestSupport::TestClocks clocks(0xFFFFFFFFu - 10000u);
    clocks.InstallAsTimer();
    AddMixer();
    Open();
    ASSERT_EQ(mDialogRCPtr->SetDeviceConnected(true), QS::QS_S_OK);
    clocks.Advance(20000); // past the wrap
    Idle();
    EXPECT_EQ(Showing(), kTesting);
    clocks.Advance(10000);
    Idle();
    EXPECT_EQ(Showing(), kTesting) << "30000 ms is not more than the limit";
    clocks.Advance(1);
    Idle();
    EXPECT_EQ(Showing(), kFailed);
    // Closed here and not left to TearDown(), which runs after this test's own clock has been
    // destroyed.
    Close();
}

TEST_F(CalibrateFaderDialogTest, NoMixerTwoOpenAttemptsThenMidiFailureAndRetry)
{
    Open();
    // Nothing may move the clock between this reading and the first attempt. With a start of 1000
    // the inputs are listed at 1000 and at 1100.
    const uint32_t start = mClocks.Milliseconds();
    EXPECT_LT(mDialogRCPtr->SetDeviceConnected(true), 0);
    EXPECT_EQ(mObserved->inputListTimes, (std::set<uint32_t>{start, start + 100})) << "two attempts 100 ms apart";
    // The pause between the attempts is taken on the test clock. Just one is recorded, so there is
    // none after the second attempt.
    EXPECT_EQ(mClocks.Pauses(), (std::vector<uint32_t>{100}));
    EXPECT_EQ(Showing(), kMidiFailure);

    // The mixer plugged in meanwhile: the retry button starts again.
    AddMixer();
    // The button itself sends out the click notification, which takes the same path to the dialog
    // without needing mouse input.
    Child(QSW("retryButton"))->Distribute(QS::LNotification::Create(QSW("NID_LEFT_CLICK"), nullptr));
    EXPECT_EQ(Showing(), kTesting);
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(mClocks.Pauses().size(), 1u) << "opened at once";
    PlayReply(kReplyFailure);
    Idle();
    EXPECT_EQ(Showing(), kFailed);
    // The button also has to work after a failure the mixer reported, and must send a new request
    // then, not just change the text.
    Child(QSW("retryButton"))->Distribute(QS::LNotification::Create(QSW("NID_LEFT_CLICK"), nullptr));
    EXPECT_EQ(Showing(), kTesting);
    EXPECT_EQ(Requests(), 2u);
}

TEST_F(CalibrateFaderDialogTest, FailedSendReopensThePortsAndSendsOnceMore)
{
    for (const bool secondFails : {false, true}) {
        SCOPED_TRACE(secondFails ? "the second send fails too" : "the second send goes out");
        AddMixer();
        // The wrapper lives as long as the fixture, so the count of the first round would carry
        // into the second.
        mObserved->outputOpens = 0;
        mFake->FailSends(mOutput, Platform::kMidiError);
        // The first open is followed by a send that fails, which leads to the second open. The
        // hook repairs the output just before that one, so only the repeated send can succeed; in
        // the other round the repeat fails as well.
        mObserved->beforeOutputOpens = [&](int open) {
            if (open == 2 && !secondFails)
                mFake->FailSends(mOutput, Platform::kMidiOk);
        };
        Open();
        const QS::Result result = mDialogRCPtr->SetDeviceConnected(true);
        EXPECT_EQ(mObserved->outputOpens, 2) << "opened, then once more after the failed send";
        EXPECT_EQ(Requests(), secondFails ? 0u : 1u);
        EXPECT_EQ(Showing(), secondFails ? kMidiFailure : kTesting);
        EXPECT_EQ(result < 0, secondFails);
        if (!secondFails) {
            PlayReply(kReplySuccess);
            Idle();
            EXPECT_EQ(Showing(), kCalibrated) << "the reopened capture port hears the reply";
        }
        // The hook refers to this round's loop variable and must not outlive it.
        mObserved->beforeOutputOpens = {};
        Close();
        mScene.reset();
        mFake->RemoveInput(mInput);
        mFake->RemoveOutput(mOutput);
    }
}

TEST_F(CalibrateFaderDialogTest, ReplyArrivingBeforeTheSendReturnsCounts)
{
    AddMixer();
    Open();
    // The request stays with the device until the mixer's reply has reached the dialog.
    mFake->HoldLongMessages(mOutput, true);
    // The send must not give up on the held request while the reply is still on its way, so its
    // wait gets the same allowance for slow machines as the other deadlines. TearDown() sets it
    // back.
    QS::LWinmmMidiComm::SetLongMessageWaitMs(DeadlineMs(10000));
    std::atomic<bool> replied{false};
    // Needs a thread of its own, because SetDeviceConnected below does not return while the device
    // holds the request.
    std::thread mixer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeadlineMs(5000));
        // Waits until the request has really reached the device, and gives up at the deadline so
        // that the join cannot hang.
        while (mFake->HeldLongMessages(mOutput) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PlayReply(kReplySuccess);
        replied = true;
        // Released only after PlayReply has seen the reply delivered, which puts the reply before
        // the send's return every time and not by luck.
        mFake->FinishHeldLongMessages(mOutput);
    });
    const QS::Result result = mDialogRCPtr->SetDeviceConnected(true);
    // Joined before any ASSERT can leave the test, since destroying a thread that is still
    // joinable ends the program.
    mixer.join();
    ASSERT_TRUE(replied);
    EXPECT_EQ(result, QS::QS_S_OK);
    Idle();
    // Replies count only while one is awaited, so this holds only if the dialog starts to await
    // the reply before it sends and does not reset the result afterwards.
    EXPECT_EQ(Showing(), kCalibrated);
}

TEST_F(CalibrateFaderDialogTest, AfterSuccessTheValueControlsFollowTheCrossfader)
{
    AddMixer();
    Open();
    mDialogRCPtr->SetDeviceConnected(true);
    Play({Move(100)}); // ignored while the reply is awaited
    PlayReply(kReplySuccess);
    Idle();
    ASSERT_EQ(Showing(), kCalibrated);
    EXPECT_EQ(LiveText(), "64") << "no value yet: the document's text stays";

    struct Case {
        std::vector<uint32_t> moves;
        const char* text;
        double slider;
    };
    // The cases run in order on one dialog. The last expects the 32 of the case before it, which
    // shows that the message on channel 1 changed nothing. Of two moves between idle passes only
    // the later is shown.
    const Case cases[] = {
        {{Move(64)}, "64", 64.0 / 127.0},
        {{Move(0)}, "0", 0.0},
        {{Move(127)}, "127", 1.0},
        {{Move(16), Move(32)}, "32", 32.0 / 127.0},
        {{0xB0u | (0x08u << 8) | (90u << 16)}, "32", 32.0 / 127.0}, // channel 1: not the crossfader
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Play(c.moves);
        Idle();
        EXPECT_EQ(LiveText(), c.text);
        EXPECT_DOUBLE_EQ(SliderValue(), c.slider);
    }
    PlayReply(kReplyFailure);
    Idle();
    EXPECT_EQ(Showing(), kCalibrated) << "a reply after success is ignored";
}

TEST_F(CalibrateFaderDialogTest, AnUnchangedLiveValueRepaintsNothing)
{
    AddMixer();
    Open();
    mDialogRCPtr->SetDeviceConnected(true);
    PlayReply(kReplySuccess);
    Idle();
    Play({Move(80)});
    Idle();
    ASSERT_EQ(LiveText(), "80");
    const Platform::WindowHandle window = mDialogRCPtr->GetRootWindow()->GetWindowServices()->GetWindowHandle();
    // Shown, as its modal run shows it, so that a paint takes what is invalid.
    mScene->Windows().ShowWindow(window, Platform::kShow);
    mScene->Step();
    mScene->Windows().UpdateWindow(window);
    // The starting point has to be a fully painted window; otherwise a leftover invalid area would
    // be taken for the idle passes' doing.
    ASSERT_EQ(mScene->Windows().GetUpdateRect(window).width, 0);
    // The idle passes alone, so that no paint takes what they invalidate.
    for (int i = 0; i < 3; ++i) {
        mScene->App().OnIdle(true);
        mScene->App().OnIdle(false);
    }
    const Platform::WindowRect still = mScene->Windows().GetUpdateRect(window);
    EXPECT_TRUE(still.width == 0 || still.height == 0) << "invalid: " << still.width << "x" << still.height;

    // The counterpart of the check above: the same idle calls after a new value must invalidate
    // something, or the first half would pass even if the dialog never repainted.
    Play({Move(81)});
    mScene->App().OnIdle(true);
    mScene->App().OnIdle(false);
    const Platform::WindowRect moved = mScene->Windows().GetUpdateRect(window);
    EXPECT_FALSE(moved.width == 0 || moved.height == 0) << "a new value repaints";
}

TEST_F(CalibrateFaderDialogTest, PortsAreLetGoWhenTheDialogEnds)
{
    AddMixer();
    Open();
    mDialogRCPtr->SetDeviceConnected(true);
    // The baseline for the zeros below, which would prove nothing had the ports never been opened.
    EXPECT_EQ(mFake->OpenInputs(mInput), 1u);
    EXPECT_EQ(mFake->OpenOutputs(mOutput), 1u);
    Close();
    EXPECT_EQ(mFake->OpenInputs(mInput), 0u) << "the MIDI object's registration does not keep the dialog";
    EXPECT_EQ(mFake->OpenOutputs(mOutput), 0u);
}

TEST_F(CalibrateFaderDialogTest, AMissingChildRaisesItsErrorAndNoDialogIsMade)
{
    struct Case {
        const char* child;
        // The line number the error's text must contain for this child. It goes with the child in
        // each row, so a changed order of lookups shows up here.
        int line;
    };
    // In the order they are looked for; the last child, "buttonClose", is not required.
    const Case cases[] = {
        {"crossFaderSlider", 49}, {"midiValueLabel", 53}, {"minPositionLabel", 56}, {"maxPositionLabel", 59},
        {"minValueLabel", 62},    {"maxValueLabel", 65},  {"instructionsTextLabel", 68}, {"retryButton", 76},
    };
    AddMixer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        // Writes a document of its own for each case, which is removed at the end of the round.
        const std::string document = PanelTest::DocumentWithout(c.child);
        PanelScene::Options options;
        options.document = document;
        options.devices = {};
        mScene.emplace(options);
        // Taken with the panel already up, so that the comparison after the failure sees only
        // windows the dialog left behind.
        const size_t windows = mScene->Windows().Windows().size();
        // Stays empty if nothing is thrown, and then each of the searches below fails.
        std::string failure;
        try {
            QS::CreateDialogWindow(WString(QSW("dialogCalibrateFader")));
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
        EXPECT_NE(failure.find(std::string("Cannot find child ") + c.child), std::string::npos) << failure;
        EXPECT_NE(failure.find("Null Pointer"), std::string::npos) << failure;
        EXPECT_NE(failure.find("Panel\\Panel\\UI\\CalibrateFaderDialog"), std::string::npos) << failure;
        EXPECT_NE(failure.find(std::to_string(c.line)), std::string::npos) << failure;
        // One pass of the loop comes before the count, so that windows on their way out are gone
        // by then.
        mScene->Step();
        EXPECT_EQ(mScene->Windows().Windows().size(), windows) << "no window left open";
        EXPECT_EQ(mFake->OpenInputs(mInput), 0u);
        // The scene goes before the document it was made from is deleted.
        mScene.reset();
        std::filesystem::remove(document);
    }
}

TEST_F(CalibrateFaderDialogTest, CapturedDataFromTheMidiThreadWhileIdlePassesRun)
{
    AddMixer();
    Open();
    mDialogRCPtr->SetDeviceConnected(true);
    // The mixer moves its crossfader, answers, then keeps moving it, all from the
    // backend's thread while this one runs idle passes.
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        for (int sweep = 0; sweep < 2; ++sweep) {
            // Goes 127, 111, 95 and so on down to 15: eight moves a sweep. The counter is a signed
            // int so that it can fall below zero and end the loop.
            for (int value = 127; value >= 0; value -= 16)
                mFake->PlayShort(mInput, Move(uint8_t(value)), 0);
        }
        // The sweeps before it arrive while the reply is awaited and are ignored; the moves after
        // it may be shown as soon as they are taken.
        mFake->PlaySysEx(mInput, kReplySuccess);
        for (int value = 0; value <= 127; ++value)
            mFake->PlayShort(mInput, Move(uint8_t(value)), 0);
        mFake->WaitIdle(DeadlineMs(10000));
        done = true;
    });
    // Both waits have deadlines and their results are checked only after the join, so a failure
    // cannot leave the thread running.
    const bool calibrated = mScene->StepUntil([&] { return Showing() == kCalibrated; }, DeadlineMs(10000));
    mScene->StepUntil([&] { return done.load(); }, DeadlineMs(10000));
    mixer.join();
    ASSERT_TRUE(calibrated);
    // Two sweeps of eight moves, the reply and 128 moves: all through the delivery thread.
    ASSERT_TRUE(mCounterRCPtr->WaitFor(2 * 8 + 1 + 128));
    // How many of the moves the idle passes caught depends on timing. One more move, waited for
    // until it is delivered, gives a final value that does not.
    Play({Move(127)});
    Idle();
    EXPECT_EQ(LiveText(), "127");
    EXPECT_DOUBLE_EQ(SliderValue(), 1.0);
}

TEST_F(CalibrateFaderDialogTest, ADeliveryUnderWayWhenTheDialogGoesNeverEndsItOnTheDeliveryThread)
{
    AddMixer();
    Open();
    mDialogRCPtr->SetDeviceConnected(true);
    // A delivery under way keeps its client alive until it ends, on the delivery
    // thread: the dialog is never a client of the MIDI object, only its relay is.
    EXPECT_FALSE(mMidiRCPtr->HasClient(mDialogRCPtr.Get()));
    // Registered after the relay: a delivery reaches the gate first and waits there while
    // the relay is still a client, and the dialog goes meanwhile.
    const RCPtr<LCaptureGate> gateRCPtr(new LCaptureGate);
    // Kept apart from the fixture's counter, which never holds a delivery up.
    ASSERT_NE(gateRCPtr->RegisterForNotification(mMidiRCPtr, QSW("NID_MIDI_DATA_CAPTURED"), 0), nullptr);
    // Played directly, because Play() waits for its marker, and that cannot be delivered while the
    // gate holds the delivery thread.
    mFake->PlayShort(mInput, Move(64), 0);
    // Without this the dialog might be closed before the delivery had begun, and the test would
    // pass without trying anything.
    ASSERT_TRUE(gateRCPtr->WaitHeld());
    Close();
    EXPECT_TRUE(gateRCPtr->Open()) << "the delivery never went on past the relay that went";
    // TearDown() knows nothing of the gate, so its registration with the MIDI object has to be
    // ended here.
    gateRCPtr->UnregisterAll();
}

} // namespace CalibrateFaderDialogTests
