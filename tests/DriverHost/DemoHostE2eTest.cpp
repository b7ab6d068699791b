// The driver host in demo mode, as the demo runs it: in real time, every mixer it
// plugs, at start and later by the control command, answers a calibration request the
// way a person's hand would, with two sweeps of its crossfader from right to left, the
// answer, and then slow moves, all seen through the MIDI ports as the panel sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Midi.h"
#include "Platform/Posix/Midi/HostMidi.h"
#include "tests/DriverHost/HostProcess.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"

namespace DriverHostTest {
namespace DemoHostE2eTests {

using namespace Platform;
using Bytes = std::vector<uint8_t>;

const Bytes kCalibrationRequest{0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};
const Bytes kCalibrationSuccess{0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, 0x01, 0xF7};

Bytes Fader(uint8_t value) { return {0xBF, 0x08, value}; }

// The mixer's input and output opened, with every message the input delivered in order
// (short ones as their three bytes).
class MixerPorts {
public:
    explicit MixerPorts(MidiSystem& system)
    {
        if (system.OpenInput(0, &OnInput, this, mInput) != kMidiOk ||
            system.OpenOutput(0, &OnOutput, this, mOutput) != kMidiOk)
            return;
        for (Slot& slot : mSlots) {
            slot.header.data = slot.bytes.data();
            slot.header.length = uint32_t(slot.bytes.size());
            mInput->Prepare(slot.header);
            mInput->AddBuffer(slot.header);
        }
        mOpen = mInput->Start() == kMidiOk;
    }
    ~MixerPorts()
    {
        {
            std::lock_guard guard(mLock);
            mClosing = true;
        }
        mInput.reset();
        mOutput.reset();
    }

    bool Open() const { return mOpen; }

    // Sends the calibration request and waits until the device has taken it.
    bool SendRequest()
    {
        Bytes bytes = kCalibrationRequest;
        MidiBuffer header;
        header.data = bytes.data();
        header.length = uint32_t(bytes.size());
        if (mOutput->Prepare(header) != kMidiOk || mOutput->SendLong(header) != kMidiOk)
            return false;
        std::unique_lock guard(mLock);
        const bool sent = mChanged.wait_for(guard, std::chrono::milliseconds(TestSupport::DeadlineMs(10'000)),
                                            [&] { return mSent; });
        mSent = false;
        guard.unlock();
        return sent && mOutput->Unprepare(header) == kMidiOk;
    }

    // Waits until a message equal to `message` arrived; everything that arrived so far.
    std::vector<Bytes> WaitFor(const Bytes& message)
    {
        std::unique_lock guard(mLock);
        mChanged.wait_for(guard, std::chrono::milliseconds(TestSupport::DeadlineMs(10'000)), [&] {
            return std::find(mMessages.begin(), mMessages.end(), message) != mMessages.end();
        });
        return mMessages;
    }

    std::vector<Bytes> Take()
    {
        std::lock_guard guard(mLock);
        return std::exchange(mMessages, {});
    }

private:
    struct Slot {
        std::array<uint8_t, 256> bytes{};
        MidiBuffer header;
    };

    static void OnInput(void* instance, MidiInputEvent event, uintptr_t param1, uintptr_t)
    {
        auto* self = static_cast<MixerPorts*>(instance);
        std::lock_guard guard(self->mLock);
        if (event == MidiInputEvent::Data)
            self->mMessages.push_back({uint8_t(param1), uint8_t(param1 >> 8), uint8_t(param1 >> 16)});
        if (event == MidiInputEvent::LongData) {
            auto* buffer = reinterpret_cast<MidiBuffer*>(param1);
            if (buffer->bytesRecorded > 0)
                self->mMessages.emplace_back(buffer->data, buffer->data + buffer->bytesRecorded);
            if (!self->mClosing)
                self->mInput->AddBuffer(*buffer);
        }
        self->mChanged.notify_all();
    }

    static void OnOutput(void* instance, MidiOutputEvent event, MidiBuffer*)
    {
        auto* self = static_cast<MixerPorts*>(instance);
        std::lock_guard guard(self->mLock);
        if (event == MidiOutputEvent::Done)
            self->mSent = true;
        self->mChanged.notify_all();
    }

    std::unique_ptr<MidiInput> mInput;
    std::unique_ptr<MidiOutput> mOutput;
    std::array<Slot, 3> mSlots;
    bool mOpen = false;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Bytes> mMessages;
    bool mSent = false;
    bool mClosing = false;
};

// The request, two sweeps, the answer and a slow move after it.
void ExpectACalibrationPlayedByHand(MidiSystem& system)
{
    MixerPorts ports(system);
    ASSERT_TRUE(ports.Open());
    ASSERT_TRUE(ports.SendRequest());
    const std::vector<Bytes> answered = ports.WaitFor(kCalibrationSuccess);
    std::vector<Bytes> expected;
    for (int sweep = 0; sweep < 2; ++sweep)
        for (uint8_t value : {127, 111, 95, 79, 63, 47, 31, 15, 0})
            expected.push_back(Fader(value));
    expected.push_back(kCalibrationSuccess);
    // The hand goes on moving while this thread wakes, so more may have come by the time
    // the messages are read: the calibration is their start, and the move after the
    // answer is 8.
    ASSERT_GE(answered.size(), expected.size());
    EXPECT_EQ(std::vector<Bytes>(answered.begin(), answered.begin() + std::ptrdiff_t(expected.size())), expected);
    const std::vector<Bytes> moved = ports.WaitFor(Fader(8));
    ASSERT_GT(moved.size(), expected.size()) << "no move after the answer";
    EXPECT_EQ(moved[expected.size()], Fader(8)) << "then the hand moves on slowly";
}

TEST(DemoHostE2e, EveryMixerPluggedPlaysTheCalibrationByHand)
{
    TestSupport::TempRoots roots;
    HostProcess host({"--demo", "--plug", "mixer"});
    ASSERT_TRUE(host.WaitReady());
    std::unique_ptr<MidiSystem> midi = Posix::MakeHostMidiSystem();
    {
        SCOPED_TRACE("plugged at start");
        ExpectACalibrationPlayedByHand(*midi);
    }
    ASSERT_EQ(host.Command("unplug 1"), "ok");
    ASSERT_EQ(host.Command("plug mixer"), "ok 1");
    {
        SCOPED_TRACE("plugged later");
        ExpectACalibrationPlayedByHand(*midi);
    }
}

} // namespace DemoHostE2eTests
} // namespace DriverHostTest
