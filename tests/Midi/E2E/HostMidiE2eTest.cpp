// The driver host's MIDI ports through the MIDI facility, as the control panel meets
// them: the mixer's and the display units' ports listed by the names the driver gives
// them, the loopback port when the driver's setting asks for it, messages sent to the
// mixer and its answers captured, and a device that goes and comes back. The host
// runs in real time, so MIDI flows without steps.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Midi.h"
#include "Platform/Posix/Midi/HostMidi.h"
#include "Platform/Registry.h"
#include "tests/DriverHost/HostProcess.h"
#include "tests/Midi/MidiTestData.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"

namespace HostMidiE2eTests {

using namespace Platform;
using Bytes = std::vector<uint8_t>;

using MidiTestData::kCalibrationRequest;
using MidiTestData::kCalibrationSuccess;

// What an open input delivered, with three buffers of 256 bytes kept queued as the
// capture ports keep theirs.
class InputRecorder {
public:
    ~InputRecorder() { Close(); }

    void Close()
    {
        {
            std::lock_guard guard(mLock);
            mClosing = true;
        }
        input.reset();
    }

    uint32_t Open(MidiSystem& system, uint32_t index)
    {
        const uint32_t result = system.OpenInput(index, &OnInput, this, input);
        if (result != kMidiOk)
            return result;
        for (Slot& slot : mSlots) {
            slot.header.data = slot.bytes.data();
            slot.header.length = uint32_t(slot.bytes.size());
            EXPECT_EQ(input->Prepare(slot.header), kMidiOk);
            EXPECT_EQ(input->AddBuffer(slot.header), kMidiOk);
        }
        return input->Start();
    }

    // Waits until `done` holds of what was delivered, or the deadline passes.
    bool WaitFor(const std::function<bool()>& done, int ms = TestSupport::DeadlineMs(10'000))
    {
        std::unique_lock guard(mLock);
        return mChanged.wait_for(guard, std::chrono::milliseconds(ms), done);
    }

    std::vector<uint32_t> shorts;
    std::vector<Bytes> longs;
    bool closed = false;
    std::unique_ptr<MidiInput> input;

private:
    struct Slot {
        std::array<uint8_t, 256> bytes{};
        MidiBuffer header;
    };

    static void OnInput(void* instance, MidiInputEvent event, uintptr_t param1, uintptr_t)
    {
        auto* self = static_cast<InputRecorder*>(instance);
        std::lock_guard guard(self->mLock);
        if (event == MidiInputEvent::Data)
            self->shorts.push_back(uint32_t(param1));
        if (event == MidiInputEvent::LongData) {
            auto* buffer = reinterpret_cast<MidiBuffer*>(param1);
            if (buffer->bytesRecorded > 0)
                self->longs.emplace_back(buffer->data, buffer->data + buffer->bytesRecorded);
            if (!self->mClosing)
                self->input->AddBuffer(*buffer);
        }
        if (event == MidiInputEvent::Close)
            self->closed = true;
        self->mChanged.notify_all();
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    bool mClosing = false;
    std::array<Slot, 3> mSlots;
};

// An open output and what it reported.
class OutputRecorder {
public:
    ~OutputRecorder() { output.reset(); }

    uint32_t Open(MidiSystem& system, uint32_t index) { return system.OpenOutput(index, &OnOutput, this, output); }

    // Sends `bytes` as one long message without waiting for it.
    uint32_t StartLong(const Bytes& bytes)
    {
        {
            std::lock_guard guard(mLock);
            mDone = false;
        }
        mBytes = bytes;
        mHeader = {};
        mHeader.data = mBytes.data();
        mHeader.length = uint32_t(mBytes.size());
        const uint32_t result = output->Prepare(mHeader);
        return result == kMidiOk ? output->SendLong(mHeader) : result;
    }

    // Sends `bytes` as one long message and waits for it to be done.
    uint32_t SendLong(const Bytes& bytes)
    {
        const uint32_t result = StartLong(bytes);
        if (result != kMidiOk)
            return result;
        std::unique_lock guard(mLock);
        if (!mChanged.wait_for(guard, std::chrono::milliseconds(TestSupport::DeadlineMs(10'000)),
                               [&] { return mDone; }))
            return kMidiNotReady;
        return output->Unprepare(mHeader);
    }

    std::vector<MidiOutputEvent> Events()
    {
        std::lock_guard guard(mLock);
        return mEvents;
    }

    std::unique_ptr<MidiOutput> output;

private:
    static void OnOutput(void* instance, MidiOutputEvent event, MidiBuffer* buffer)
    {
        auto* self = static_cast<OutputRecorder*>(instance);
        std::lock_guard guard(self->mLock);
        self->mEvents.push_back(event);
        if (event == MidiOutputEvent::Done && buffer == &self->mHeader)
            self->mDone = true;
        self->mChanged.notify_all();
    }

    Bytes mBytes;
    MidiBuffer mHeader;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<MidiOutputEvent> mEvents;
    bool mDone = false;
};

std::vector<std::u16string> InputNames(MidiSystem& system)
{
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < system.InputCount(); ++i) {
        std::u16string name;
        EXPECT_EQ(system.GetInputName(i, name), kMidiOk);
        names.push_back(name);
    }
    return names;
}

std::vector<std::u16string> OutputNames(MidiSystem& system)
{
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < system.OutputCount(); ++i) {
        std::u16string name;
        EXPECT_EQ(system.GetOutputName(i, name), kMidiOk);
        names.push_back(name);
    }
    return names;
}

class HostMidiE2e : public ::testing::Test {
protected:
    void StartHost(const std::vector<std::string>& plugs, bool loopback = false)
    {
        if (loopback) {
            // The driver reads its setting from its service key when a device starts.
            RegistryKey key;
            ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine,
                                        u"System\\CurrentControlSet\\Services\\VoskKOLDIVANT", RegistryAccess::Write, key),
                      RegistryStatus::Ok);
            ASSERT_EQ(key.SetValue(u"EnableMIDILoopback", RegistryValue::Dword(1)), RegistryStatus::Ok);
        }
        std::vector<std::string> arguments;
        for (const std::string& product : plugs) {
            arguments.push_back("--plug");
            arguments.push_back(product);
        }
        host = std::make_unique<DriverHostTest::HostProcess>(arguments);
        ASSERT_TRUE(host->WaitReady());
    }

    TestSupport::TempRoots roots;
    std::unique_ptr<DriverHostTest::HostProcess> host;
    std::unique_ptr<MidiSystem> midi = Posix::MakeHostMidiSystem();
};

struct ListingCase {
    const char* name;
    std::vector<std::string> plugs;
    bool loopback;
    std::vector<std::u16string> inputs;
    std::vector<std::u16string> outputs;
};

TEST_F(HostMidiE2e, ListsThePortsThePluggedDevicesOffer)
{
    const ListingCase cases[] = {
        {"the mixer", {"mixer"}, false, {u"Vosk KOLDIVANT"}, {u"Vosk KOLDIVANT"}},
        {"the mixer and both display units",
         {"mixer", "lcd-left", "lcd-right"},
         false,
         {u"Vosk KOLDIVANT", u"Vosk KOLDIVANT LCD Left", u"Vosk KOLDIVANT LCD Right"},
         {u"Vosk KOLDIVANT", u"Vosk KOLDIVANT LCD Left", u"Vosk KOLDIVANT LCD Right"}},
        {"the mixer with loopback", {"mixer"}, true, {u"Vosk KOLDIVANT", u"Vosk KOLDIVANT Loopback"}, {u"Vosk KOLDIVANT"}},
        {"nothing plugged", {}, false, {}, {}},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.reset();
        TestSupport::TempRoots fresh;
        midi = Posix::MakeHostMidiSystem();
        StartHost(c.plugs, c.loopback);
        EXPECT_EQ(InputNames(*midi), c.inputs);
        EXPECT_EQ(OutputNames(*midi), c.outputs);
        std::u16string name;
        EXPECT_EQ(midi->GetInputName(uint32_t(c.inputs.size()), name), kMidiBadDeviceId);
        EXPECT_EQ(midi->GetOutputName(uint32_t(c.outputs.size()), name), kMidiBadDeviceId);
        host.reset();
    }
}

// With the echo on, the mixer sends back every event it received, so what comes back
// shows what reached it: the request as one plain-MIDI frame of its eleven bytes
// arrives whole, in one buffer, as does the mixer's answer to it. (The frame's bytes
// themselves are checked against a frame written by hand in the frame's unit test; the
// host shows no record of what the mixer's MIDI OUT endpoint received.)
TEST_F(HostMidiE2e, WhatIsSentReachesTheMixerAndItsAnswersComeBack)
{
    StartHost({"mixer"});
    ASSERT_EQ(host->Command("echo 1 on"), "ok");
    InputRecorder in;
    OutputRecorder out;
    ASSERT_EQ(in.Open(*midi, 0), kMidiOk);
    ASSERT_EQ(out.Open(*midi, 0), kMidiOk);

    ASSERT_EQ(out.output->SendShort(0x7F3C90), kMidiOk);
    EXPECT_TRUE(in.WaitFor([&] { return !in.shorts.empty(); }));
    EXPECT_EQ(in.shorts, std::vector<uint32_t>{0x7F3C90});

    ASSERT_EQ(out.SendLong(kCalibrationRequest), kMidiOk);
    EXPECT_TRUE(in.WaitFor([&] { return in.longs.size() >= 2; }));
    EXPECT_EQ(in.longs, (std::vector<Bytes>{kCalibrationRequest, kCalibrationSuccess}));
    EXPECT_EQ(in.shorts.size(), 1u);

    std::u16string name;
    EXPECT_EQ(in.input->GetName(name), kMidiOk);
    EXPECT_EQ(name, u"Vosk KOLDIVANT");
    EXPECT_EQ(out.output->GetName(name), kMidiOk);
    EXPECT_EQ(name, u"Vosk KOLDIVANT");
}

// A long message longer than one frame holds goes out in several and arrives whole
// (the echo comes back as the mixer received it).
TEST_F(HostMidiE2e, ALongMessageLongerThanAFrameArrivesWhole)
{
    StartHost({"mixer"});
    ASSERT_EQ(host->Command("echo 1 on"), "ok");
    InputRecorder in;
    OutputRecorder out;
    ASSERT_EQ(in.Open(*midi, 0), kMidiOk);
    ASSERT_EQ(out.Open(*midi, 0), kMidiOk);
    Bytes message{0xF0, 0x7D};
    for (uint32_t i = 0; message.size() < 8300; ++i)
        message.push_back(uint8_t(i % 0x80));
    message.push_back(0xF7);

    ASSERT_EQ(out.SendLong(message), kMidiOk);
    Bytes received;
    EXPECT_TRUE(in.WaitFor([&] {
        received.clear();
        for (const Bytes& piece : in.longs)
            received.insert(received.end(), piece.begin(), piece.end());
        return received.size() >= message.size();
    }));
    EXPECT_EQ(received, message);
}

// Two mixers list the same name twice, in the order they were plugged, each index
// reaching its own mixer.
TEST_F(HostMidiE2e, TwoMixersAreListedInTheOrderOfTheirDevices)
{
    StartHost({"mixer", "mixer"});
    EXPECT_EQ(InputNames(*midi), (std::vector<std::u16string>{u"Vosk KOLDIVANT", u"Vosk KOLDIVANT"}));
    ASSERT_EQ(host->Command("echo 2 on"), "ok");
    InputRecorder first, second;
    OutputRecorder out;
    ASSERT_EQ(first.Open(*midi, 0), kMidiOk);
    ASSERT_EQ(second.Open(*midi, 1), kMidiOk);
    ASSERT_EQ(out.Open(*midi, 1), kMidiOk);
    ASSERT_EQ(out.output->SendShort(0x40B0), kMidiOk);
    EXPECT_TRUE(second.WaitFor([&] { return !second.shorts.empty(); }));
    EXPECT_EQ(second.shorts, std::vector<uint32_t>{0x40B0});
    EXPECT_TRUE(first.shorts.empty());
}

// On the virtual clock nothing the mixer is sent goes out until the clock steps, so a
// long message stays unfinished: a second one is refused, short messages still go,
// and closing gives the first back before the device closes.
TEST_F(HostMidiE2e, AnUnfinishedLongMessageIsGivenBackWhenTheOutputCloses)
{
    host = std::make_unique<DriverHostTest::HostProcess>(std::vector<std::string>{"--virtual-clock", "--plug", "mixer"});
    ASSERT_TRUE(host->WaitReady());
    OutputRecorder out;
    ASSERT_EQ(out.Open(*midi, 0), kMidiOk);
    ASSERT_EQ(out.StartLong(kCalibrationRequest), kMidiOk);

    Bytes second = kCalibrationRequest;
    MidiBuffer header;
    header.data = second.data();
    header.length = uint32_t(second.size());
    ASSERT_EQ(out.output->Prepare(header), kMidiOk);
    EXPECT_EQ(out.output->SendLong(header), kMidiNotReady);
    EXPECT_EQ(header.flags & kMidiBufferQueued, 0u) << "a refused message stays the caller's";
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(out.output->SendShort(0xF8), kMidiOk);

    out.output.reset();
    EXPECT_EQ(out.Events(), (std::vector<MidiOutputEvent>{MidiOutputEvent::Open, MidiOutputEvent::Done,
                                                          MidiOutputEvent::Close}));
}

class HostMidiRemoval : public HostMidiE2e, public ::testing::WithParamInterface<const char*> {};

// The mixer goes while its ports are open: the presence test and the sends fail and
// the input ends; plugged back, it is listed again, opens and captures again.
TEST_P(HostMidiRemoval, AGoneDeviceFailsAndPluggedBackOpensAgain)
{
    StartHost({"mixer"});
    InputRecorder in;
    OutputRecorder out;
    ASSERT_EQ(in.Open(*midi, 0), kMidiOk);
    ASSERT_EQ(out.Open(*midi, 0), kMidiOk);

    ASSERT_EQ(host->Command(std::string(GetParam()) + " 1"), "ok");
    std::u16string name;
    EXPECT_EQ(in.input->GetName(name), kMidiNoDevice);
    EXPECT_EQ(out.output->GetName(name), kMidiNoDevice);
    EXPECT_EQ(out.output->SendShort(0x7F3C90), kMidiNoDevice);
    EXPECT_EQ(out.SendLong(kCalibrationRequest), kMidiNoDevice);
    EXPECT_EQ(midi->InputCount(), 0u);
    EXPECT_EQ(midi->OutputCount(), 0u);

    // The device back is another device: what was open on the gone one stays dead.
    ASSERT_EQ(host->Command("plug mixer").rfind("ok", 0), 0u);
    ASSERT_EQ(host->Command("echo 1 on"), "ok");
    EXPECT_EQ(in.input->GetName(name), kMidiNoDevice);
    EXPECT_EQ(out.output->SendShort(0x7F3C90), kMidiNoDevice);
    // Closing a device that has gone still gives back its buffers and closes.
    in.Close();
    EXPECT_TRUE(in.closed);
    EXPECT_EQ(in.longs.size(), 0u);
    out.output.reset();
    EXPECT_EQ(InputNames(*midi), std::vector<std::u16string>{u"Vosk KOLDIVANT"});
    InputRecorder again;
    OutputRecorder outAgain;
    ASSERT_EQ(again.Open(*midi, 0), kMidiOk);
    ASSERT_EQ(outAgain.Open(*midi, 0), kMidiOk);
    EXPECT_EQ(again.input->GetName(name), kMidiOk);
    ASSERT_EQ(outAgain.output->SendShort(0x7F3C90), kMidiOk);
    EXPECT_TRUE(again.WaitFor([&] { return !again.shorts.empty(); }));
    EXPECT_EQ(again.shorts, std::vector<uint32_t>{0x7F3C90});
}

INSTANTIATE_TEST_SUITE_P(Removals, HostMidiRemoval, ::testing::Values("unplug", "surprise"));

} // namespace HostMidiE2eTests
