// The capture and render ports over the fake system: what a capture port makes of the
// device's short messages and system-exclusive buffers, how it opens and closes, and
// how a render port keeps a long message until the device gives it back.
#include "QSFramework/Midi/WinmmMidiPorts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QSFramework/Midi/WinmmMidiComm.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/FakeMidi/FakeMidiSystem.h"

namespace QS {
namespace WinmmMidiPortsTests {

using Bytes = std::vector<uint8_t>;

constexpr char16_t kDeviceName[] = u"Vosk KOLDIVANT";
// Played after a case's input: delivery keeps capture order, so once it arrives
// everything the case played has been delivered.
constexpr uint32_t kSentinel = 0xFE;
constexpr uint32_t kSentinelTime = 0xC0FFEE;

struct Captured {
    Bytes bytes;
    uint32_t time = 0;
    const LRefCountedObject* source = nullptr;
    std::u16string deviceName;
};

// Keeps every captured record the MIDI object delivers to it.
class LCaptureRecorder : public LNotificationReceiver {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const auto* data = dynamic_cast<const LMidiCaptureNotificationData*>(notificationRCPtr->GetPayload().Get());
        if (data == nullptr)
            return;
        Captured captured;
        const auto* bytes = reinterpret_cast<const uint8_t*>(data->GetData());
        captured.bytes.assign(bytes, bytes + data->GetCount());
        captured.time = data->GetTime();
        captured.source = data->GetSource();
        captured.deviceName = data->GetDeviceName().GetString();
        std::lock_guard<std::mutex> lock(mMutex);
        mReceived.push_back(std::move(captured));
        mChanged.notify_all();
    }
    Result Detach(const NotificationDistributorRCPtr&, const WChar*) override { return QS_E_FAIL; }

    // Everything received up to the sentinel, which is taken off; the case fails when
    // the sentinel does not come.
    std::vector<Captured> TakeUntilSentinel()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const auto isSentinel = [](const Captured& c) {
            return c.time == kSentinelTime && c.bytes == Bytes{static_cast<uint8_t>(kSentinel)};
        };
        const bool arrived = mChanged.wait_for(lock, std::chrono::milliseconds(TestSupport::DeadlineMs(10'000)), [&] {
            for (const Captured& c : mReceived)
                if (isSentinel(c))
                    return true;
            return false;
        });
        EXPECT_TRUE(arrived) << "the sentinel was not delivered";
        std::vector<Captured> taken;
        std::vector<Captured> rest;
        bool past = false;
        for (Captured& c : mReceived) {
            if (!past && isSentinel(c)) {
                past = true;
                continue;
            }
            (past ? rest : taken).push_back(std::move(c));
        }
        mReceived = std::move(rest);
        return taken;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Captured> mReceived;
};

// A system-exclusive message of `length` bytes, F0 and F7 included, with data bytes
// that tell their positions apart.
Bytes NumberedSysEx(size_t length)
{
    Bytes bytes(length);
    bytes.front() = 0xF0;
    for (size_t i = 1; i + 1 < length; ++i)
        bytes[i] = static_cast<uint8_t>(i % 0x7F);
    bytes.back() = 0xF7;
    return bytes;
}

Bytes Concat(const Bytes& a, const Bytes& b)
{
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

Bytes Between(const Bytes& bytes, size_t from, size_t to) { return Bytes(bytes.begin() + from, bytes.begin() + to); }

class MidiPortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mInput = mFake->AddInput(kDeviceName);
        mOutput = mFake->AddOutput(kDeviceName);
        mCommRCPtr = LWinmmMidiComm::GetInstance();
        mOwner = dynamic_cast<LWinmmMidiComm*>(const_cast<LMidiCommInterface*>(mCommRCPtr.Get()));
        ASSERT_NE(mOwner, nullptr);
        ASSERT_EQ(mCommRCPtr->RegisterClient(mRecorderRCPtr.Get(), QSW("NID_MIDI_DATA_CAPTURED"), 0), QS_S_OK);
    }

    void TearDown() override
    {
        (void)mCommRCPtr->UnregisterClient(mRecorderRCPtr.Get(), QSW("NID_MIDI_DATA_CAPTURED"));
        mOwner = nullptr;
        mCommRCPtr = nullptr;
    }

    // A capture port on the device, opened and started.
    WinmmMidiCapturePortRCPtr OpenCapture()
    {
        WinmmMidiCapturePortRCPtr portRCPtr = LWinmmMidiCapturePort::Create(WString(QSW("Vosk KOLDIVANT")), mOwner);
        EXPECT_TRUE(portRCPtr);
        if (!portRCPtr)
            return nullptr;
        EXPECT_EQ(portRCPtr->Open(), Platform::kMidiOk);
        EXPECT_EQ(portRCPtr->Start(), Platform::kMidiOk);
        return portRCPtr;
    }

    std::vector<Captured> Delivered()
    {
        mFake->PlayShort(mInput, kSentinel, kSentinelTime);
        EXPECT_TRUE(mFake->WaitIdle(TestSupport::DeadlineMs(10'000)));
        return mRecorderRCPtr->TakeUntilSentinel();
    }

    std::shared_ptr<TestSupport::FakeMidiSystem> mFake = std::make_shared<TestSupport::FakeMidiSystem>();
    TestSupport::ScopedMidiSystem mInstalled{mFake};
    size_t mInput = 0;
    size_t mOutput = 0;
    RCPtr<LMidiCommInterface> mCommRCPtr;
    LWinmmMidiComm* mOwner = nullptr;
    RCPtr<LCaptureRecorder> mRecorderRCPtr{new LCaptureRecorder};
};

TEST_F(MidiPortsTest, ShortMessagesKeepTheBytesTheirStatusDefinesAndTheirTime)
{
    struct Case {
        const char* name;
        uint32_t message;
        uint32_t time;
        Bytes expected;
    };
    const Case kCases[] = {
        {"program change", 0x2AC5, 17, {0xC5, 0x2A}},
        {"clock", 0xF8, 18, {0xF8}},
        {"note on", 0x7F4090, 19, {0x90, 0x40, 0x7F}},
        {"control change on channel 16", 0x4008BF, 20, {0xBF, 0x08, 0x40}},
        {"pitch bend", 0x4000E3, 21, {0xE3, 0x00, 0x40}},
        {"channel pressure", 0x33D1, 22, {0xD1, 0x33}},
        // System common messages and running-status data bytes come as one byte.
        {"song position", 0x0201F2, 23, {0xF2}},
        {"running-status data byte", 0x7F40, 24, {0x40}},
    };
    WinmmMidiCapturePortRCPtr portRCPtr = OpenCapture();
    ASSERT_TRUE(portRCPtr);
    for (const Case& c : kCases)
        mFake->PlayShort(mInput, c.message, c.time);
    const std::vector<Captured> got = Delivered();
    ASSERT_EQ(got.size(), std::size(kCases));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_EQ(got[i].bytes, kCases[i].expected);
        EXPECT_EQ(got[i].time, kCases[i].time);
        EXPECT_EQ(got[i].source, static_cast<const LRefCountedObject*>(portRCPtr.Get()));
        EXPECT_EQ(got[i].deviceName, kDeviceName);
    }
}

// One step of a case's input: bytes into the queued buffers, or the oldest buffer back
// in error.
struct Play {
    bool error = false;
    Bytes bytes;
};

TEST_F(MidiPortsTest, SystemExclusiveMessagesAreDeliveredWholeOnceTheirEndArrives)
{
    const Bytes k600 = NumberedSysEx(600);
    const Bytes k256 = NumberedSysEx(256);
    const Bytes k300 = NumberedSysEx(300);
    const Bytes kShort = {0xF0, 0x01, 0x02, 0xF7};
    const Bytes kAtCap = NumberedSysEx(LWinmmMidiCapturePort::kMaxSysExBytes);
    const Bytes kPastCap = NumberedSysEx(70'000);
    struct Case {
        const char* name;
        std::vector<Play> plays;
        std::vector<Bytes> expected;
    };
    const Case kCases[] = {
        // Buffers of 256, 256 and 88 bytes make one record.
        {"600 bytes over three buffers", {{false, k600}}, {k600}},
        {"256 bytes ending in F7 fill one buffer", {{false, k256}}, {k256}},
        {"several messages in one go", {{false, Concat(kShort, k300)}}, {kShort, k300}},
        {"a complete chunk that does not start a message is dropped",
         {{false, {0x01, 0x02, 0xF7}}, {false, kShort}},
         {kShort}},
        // The rest of a message whose start was lost never passes for a message.
        {"a long remainder without its start is dropped to its end",
         {{false, Between(k600, 1, 600)}, {false, kShort}},
         {kShort}},
        // The second buffer (33 bytes so far) goes back in error: its bytes are lost,
        // the first buffer's stay pending and the rest completes them.
        {"a buffer in error loses its bytes and keeps the pending message",
         {{false, Between(k300, 0, 300 - 11)}, {true, {}}, {false, Between(k300, 300 - 11, 300)}},
         {Concat(Between(k300, 0, 256), Between(k300, 300 - 11, 300))}},
        {"a buffer in error with nothing pending delivers nothing", {{true, {0xF0, 0x01}}, {false, kShort}}, {kShort}},
        {"a message of exactly the cap is delivered", {{false, kAtCap}}, {kAtCap}},
        {"a message past the cap is dropped whole and the next delivered",
         {{false, kPastCap}, {false, kShort}},
         {kShort}},
    };
    WinmmMidiCapturePortRCPtr portRCPtr = OpenCapture();
    ASSERT_TRUE(portRCPtr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const Play& play : c.plays) {
            if (play.error)
                mFake->PlayBufferError(mInput, play.bytes);
            else
                mFake->PlaySysEx(mInput, play.bytes);
        }
        const std::vector<Captured> got = Delivered();
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].bytes, c.expected[i]) << "record " << i;
            EXPECT_EQ(got[i].time, 0u);
        }
        // The port gave every buffer back to the device.
        EXPECT_EQ(mFake->QueuedBuffers(mInput), 3u);
        EXPECT_EQ(mFake->LostSysExBytes(mInput), 0u);
    }
}

TEST_F(MidiPortsTest, ClosingTakesTheBuffersBackAndDropsAMessageItCut)
{
    struct Case {
        const char* name;
        Bytes before; // played before the close
    };
    const Case kCases[] = {
        {"nothing captured", {}},
        {"a message cut in its first buffer", Between(NumberedSysEx(40), 0, 20)},
        {"a message cut after a full buffer", Between(NumberedSysEx(400), 0, 300)},
    };
    const Bytes kAfter = {0xF0, 0x7E, 0x01, 0xF7};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WinmmMidiCapturePortRCPtr portRCPtr = OpenCapture();
        ASSERT_TRUE(portRCPtr);
        EXPECT_EQ(mFake->QueuedBuffers(mInput), 3u);
        if (!c.before.empty())
            mFake->PlaySysEx(mInput, c.before);
        ASSERT_TRUE(mFake->WaitIdle(TestSupport::DeadlineMs(10'000)));

        portRCPtr->Close();
        // The reset's buffers were not given to the device again.
        EXPECT_EQ(mFake->QueuedBuffers(mInput), 0u);
        EXPECT_EQ(mFake->OpenInputs(mInput), 0u);
        EXPECT_FALSE(portRCPtr->IsOpen());

        // Reopened, the port delivers the next message as it is, with nothing of the
        // cut one in front, and nothing came of the close itself.
        ASSERT_EQ(portRCPtr->Open(), Platform::kMidiOk);
        ASSERT_EQ(portRCPtr->Start(), Platform::kMidiOk);
        mFake->PlaySysEx(mInput, kAfter);
        const std::vector<Captured> got = Delivered();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes, kAfter);
        portRCPtr->Close();
    }
}

TEST_F(MidiPortsTest, CapturePortOpensTheDeviceItsNameSelectsOrSaysWhy)
{
    // Nothing for an empty name or without an owner.
    EXPECT_FALSE(LWinmmMidiCapturePort::Create(WString(), mOwner));
    EXPECT_FALSE(LWinmmMidiCapturePort::Create(WString(QSW("Vosk KOLDIVANT")), nullptr));

    const size_t second = mFake->AddInput(u"2- Vosk KOLDIVANT");
    struct Case {
        const char16_t* portName;
        uint32_t openFailure; // answered by the device's open, kMidiOk for none
        uint32_t expected;
        const char16_t* deviceName;
    };
    const Case kCases[] = {
        {u"Vosk KOLDIVANT", Platform::kMidiOk, Platform::kMidiOk, u"Vosk KOLDIVANT"},
        {u"Vosk KOLDIVANT (2)", Platform::kMidiOk, Platform::kMidiOk, u"2- Vosk KOLDIVANT"},
        {u"Vosk KOLDIVANT (3)", Platform::kMidiOk, Platform::kMidiNoDevice, u""},
        {u"Mixer", Platform::kMidiOk, Platform::kMidiNoDevice, u""},
        {u"Vosk KOLDIVANT", Platform::kMidiNoMemory, Platform::kMidiNoMemory, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(WString(c.portName).ToUtf8().GetString()));
        mFake->FailOpenInput(mInput, c.openFailure);
        WinmmMidiCapturePortRCPtr portRCPtr = LWinmmMidiCapturePort::Create(WString(c.portName), mOwner);
        ASSERT_TRUE(portRCPtr);
        EXPECT_EQ(portRCPtr->Open(), c.expected);
        EXPECT_EQ(portRCPtr->IsOpen(), c.expected == Platform::kMidiOk);
        EXPECT_EQ(portRCPtr->IsDevicePresent(), c.expected == Platform::kMidiOk);
        if (c.deviceName != nullptr) {
            EXPECT_EQ(std::u16string(portRCPtr->GetDeviceName().GetString()), c.deviceName);
        }
        EXPECT_EQ(mFake->OpenInputs(mInput) + mFake->OpenInputs(second), c.expected == Platform::kMidiOk ? 1u : 0u);
        portRCPtr = nullptr;
        EXPECT_EQ(mFake->OpenInputs(mInput) + mFake->OpenInputs(second), 0u);
    }
    mFake->FailOpenInput(mInput, Platform::kMidiOk);

    // An open port whose device goes fails its presence test and keeps its handle.
    WinmmMidiCapturePortRCPtr portRCPtr = OpenCapture();
    ASSERT_TRUE(portRCPtr);
    EXPECT_TRUE(portRCPtr->IsDevicePresent());
    mFake->RemoveInput(mInput);
    EXPECT_FALSE(portRCPtr->IsDevicePresent());
    EXPECT_TRUE(portRCPtr->IsOpen());
    portRCPtr->Close();
    EXPECT_EQ(portRCPtr->Start(), Platform::kMidiInvalidHandle);
}

TEST_F(MidiPortsTest, PortsLeaveTheirOwnersListAndCloseWhenTheLastHolderLetsGo)
{
    RefCountedObjectRCPtr captureRCPtr;
    RefCountedObjectRCPtr renderRCPtr;
    ASSERT_EQ(mCommRCPtr->OpenCapturePort(WString(QSW("Vosk KOLDIVANT")), captureRCPtr, false), QS_S_OK);
    ASSERT_EQ(mCommRCPtr->OpenRenderPort(WString(QSW("Vosk KOLDIVANT")), renderRCPtr, false), QS_S_OK);
    ASSERT_NE(dynamic_cast<const LWinmmMidiCapturePort*>(captureRCPtr.Get()), nullptr);
    ASSERT_NE(dynamic_cast<const LWinmmMidiRenderPort*>(renderRCPtr.Get()), nullptr);
    EXPECT_EQ(mFake->OpenInputs(mInput), 1u);
    EXPECT_EQ(mFake->OpenOutputs(mOutput), 1u);

    captureRCPtr = nullptr;
    renderRCPtr = nullptr;
    // Had the lists kept them, their devices would still be open.
    EXPECT_EQ(mFake->OpenInputs(mInput), 0u);
    EXPECT_EQ(mFake->OpenOutputs(mOutput), 0u);
}

// A long message as the sender makes it: the port's own copy of the bytes.
std::unique_ptr<LWinmmMidiRenderPort::LongMessage> MakeLongMessage(const Bytes& bytes)
{
    auto message = std::make_unique<LWinmmMidiRenderPort::LongMessage>();
    message->bytes = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), message->bytes.get());
    message->header.data = message->bytes.get();
    message->header.length = static_cast<uint32_t>(bytes.size());
    message->header.bytesRecorded = static_cast<uint32_t>(bytes.size());
    return message;
}

// Hands a long message to the port and the device, as the sender does; false when
// the port refuses it.
bool SendLong(LWinmmMidiRenderPort& port, const Bytes& bytes)
{
    std::unique_ptr<LWinmmMidiRenderPort::LongMessage> message = MakeLongMessage(bytes);
    Platform::MidiBuffer* header = &message->header;
    EXPECT_EQ(port.GetHandle()->Prepare(*header), Platform::kMidiOk);
    if (!port.SetPendingMessage(std::move(message)))
        return false;
    EXPECT_EQ(port.GetHandle()->SendLong(*header), Platform::kMidiOk);
    return true;
}

TEST_F(MidiPortsTest, RenderPortKeepsALongMessageUntilTheDeviceGivesItBack)
{
    const Bytes kRequest = {0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};
    EXPECT_FALSE(LWinmmMidiRenderPort::Create(WString(), mOwner));
    WinmmMidiRenderPortRCPtr portRCPtr = LWinmmMidiRenderPort::Create(WString(QSW("Vosk KOLDIVANT")), mOwner);
    ASSERT_TRUE(portRCPtr);
    TrafficLight& light = portRCPtr->GetCompletionLight();
    EXPECT_TRUE(light.IsSignalled()) << "green at creation";
    ASSERT_EQ(portRCPtr->Open(), Platform::kMidiOk);
    EXPECT_EQ(std::u16string(portRCPtr->GetDeviceName().GetString()), kDeviceName);
    EXPECT_TRUE(portRCPtr->IsDevicePresent());

    // Finished at once by the device: green, and the message may go.
    ASSERT_TRUE(SendLong(*portRCPtr, kRequest));
    EXPECT_EQ(light.Wait(TestSupport::DeadlineMs(10'000)), kWaitSignalled);
    EXPECT_TRUE(portRCPtr->ReleaseFinishedMessage());

    // Held by the device: red, nothing freed and no second message taken, until the
    // device finishes it (asan: the device writes its header when it gives it back).
    mFake->HoldLongMessages(mOutput, true);
    ASSERT_TRUE(SendLong(*portRCPtr, kRequest));
    ASSERT_TRUE(mFake->WaitIdle(TestSupport::DeadlineMs(10'000)));
    EXPECT_EQ(mFake->HeldLongMessages(mOutput), 1u);
    EXPECT_FALSE(light.IsSignalled());
    EXPECT_FALSE(portRCPtr->ReleaseFinishedMessage());
    EXPECT_FALSE(SendLong(*portRCPtr, {0xF0, 0x01, 0xF7}));
    mFake->FinishHeldLongMessages(mOutput);
    EXPECT_EQ(light.Wait(TestSupport::DeadlineMs(10'000)), kWaitSignalled);
    EXPECT_TRUE(portRCPtr->ReleaseFinishedMessage());

    const std::vector<TestSupport::FakeMidiSystem::Sent> sent = mFake->SentTo(mOutput);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[1].isLong);
    EXPECT_EQ(sent[1].bytes, kRequest);
}

TEST_F(MidiPortsTest, RenderPortClosedWithAMessageInFlightFreesItOnceGivenBack)
{
    struct Case {
        const char* name;
        bool byReopening;
    };
    const Case kCases[] = {{"released", false}, {"reopened", true}};
    mFake->HoldLongMessages(mOutput, true);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WinmmMidiRenderPortRCPtr portRCPtr = LWinmmMidiRenderPort::Create(WString(QSW("Vosk KOLDIVANT")), mOwner);
        ASSERT_TRUE(portRCPtr);
        ASSERT_EQ(portRCPtr->Open(), Platform::kMidiOk);
        ASSERT_TRUE(SendLong(*portRCPtr, NumberedSysEx(40)));
        ASSERT_TRUE(mFake->WaitIdle(TestSupport::DeadlineMs(10'000)));
        EXPECT_EQ(mFake->HeldLongMessages(mOutput), 1u);
        // asan: the device gives the message back while it closes, and only then is
        // it freed, once.
        if (c.byReopening) {
            ASSERT_EQ(portRCPtr->Open(), Platform::kMidiOk);
            EXPECT_TRUE(portRCPtr->GetCompletionLight().IsSignalled());
            EXPECT_TRUE(portRCPtr->ReleaseFinishedMessage());
        }
        portRCPtr = nullptr;
        EXPECT_EQ(mFake->HeldLongMessages(mOutput), 0u);
        EXPECT_EQ(mFake->OpenOutputs(mOutput), 0u);
    }
}

TEST_F(MidiPortsTest, RenderPortOpenFailuresLeaveItClosed)
{
    struct Case {
        const char16_t* portName;
        uint32_t openFailure;
        uint32_t expected;
    };
    const Case kCases[] = {
        {u"Mixer", Platform::kMidiOk, Platform::kMidiNoDevice},
        {u"Vosk KOLDIVANT (0)", Platform::kMidiOk, Platform::kMidiNoDevice},
        {u"Vosk KOLDIVANT", Platform::kMidiNoMemory, Platform::kMidiNoMemory},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(WString(c.portName).ToUtf8().GetString()));
        mFake->FailOpenOutput(mOutput, c.openFailure);
        WinmmMidiRenderPortRCPtr portRCPtr = LWinmmMidiRenderPort::Create(WString(c.portName), mOwner);
        ASSERT_TRUE(portRCPtr);
        EXPECT_EQ(portRCPtr->Open(), c.expected);
        EXPECT_FALSE(portRCPtr->IsOpen());
        EXPECT_FALSE(portRCPtr->IsDevicePresent());
        EXPECT_EQ(mFake->OpenOutputs(mOutput), 0u);
    }
}

} // namespace WinmmMidiPortsTests
} // namespace QS
