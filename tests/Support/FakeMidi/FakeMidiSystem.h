#pragma once
// A MIDI system that the test drives: named devices that it adds and removes, input
// that it plays (short messages with their times, system-exclusive bytes in the chunks
// it chooses, buffers given back in error), failures on demand, and a record of
// everything sent. Like a real backend it calls back on a thread of its own, one call
// at a time, in the order the test played.
//
//   auto midi = std::make_shared<TestSupport::FakeMidiSystem>();
//   TestSupport::ScopedMidiSystem installed(midi);
//   midi->AddInput(u"Vosk KOLDIVANT");
//   ... open the port ...
//   midi->PlayShort(0, 0x2AC5, 17);
//   midi->WaitIdle();
//
// Devices are named by the index at which the test added them ("device" below), which
// stays with the device while others come and go; the system's own indexes count only
// the devices present, in the order they were added.
//
// Threading: every operation may be called from any thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Midi.h"

namespace TestSupport {

class FakeMidiSystem : public Platform::MidiSystem, public std::enable_shared_from_this<FakeMidiSystem> {
public:
    FakeMidiSystem();
    ~FakeMidiSystem() override;

    // --- devices ---------------------------------------------------------------------
    // The new device's number.
    size_t AddInput(const std::u16string& name);
    size_t AddOutput(const std::u16string& name);
    // Gone: left out of the lists; an open device fails its name query and its sends,
    // and its input ends.
    void RemoveInput(size_t device);
    void RemoveOutput(size_t device);
    // Present again under its name, as a device plugged back in. An open device stays
    // dead: the caller opens it again.
    void RestoreInput(size_t device);
    void RestoreOutput(size_t device);

    // --- failures on demand ------------------------------------------------------------
    // The next opens of the device answer `result` (kMidiOk clears it).
    void FailOpenInput(size_t device, uint32_t result);
    void FailOpenOutput(size_t device, uint32_t result);
    // The name query of the device's entry in the list fails, as a device whose
    // capabilities cannot be read.
    void FailInputName(size_t device, bool fail);
    void FailOutputName(size_t device, bool fail);
    // The presence test of an open device fails, though the device stays listed.
    void FailInputPresence(size_t device, bool fail);
    void FailOutputPresence(size_t device, bool fail);
    // Long messages sent to the device from now on are never finished (until the device
    // is reset by closing it, which gives them back).
    void HoldLongMessages(size_t device, bool hold);
    // Short and long sends to the device answer `result`.
    void FailSends(size_t device, uint32_t result);

    // --- input the test plays --------------------------------------------------------
    // Queued for the callback thread, in order, to the device's open input while it is
    // started. A short message: status in the low byte, `time` as the event's time.
    void PlayShort(size_t device, uint32_t message, uint32_t time);
    // System-exclusive bytes into the device's queued buffers, as the system fills them:
    // a buffer goes back when full or when it holds an F7; bytes that find no buffer are
    // counted as lost. A chunk boundary of the test's choice ends the buffer in hand
    // (it goes back with what it holds) when `returnAtEnd` is set.
    void PlaySysEx(size_t device, const std::vector<uint8_t>& bytes, bool returnAtEnd = false);
    // The oldest queued buffer goes back in error, with `bytes` written into it.
    void PlayBufferError(size_t device, const std::vector<uint8_t>& bytes = {});
    // Waits until the callback thread has delivered everything played so far; false
    // after `timeoutMs`.
    bool WaitIdle(int timeoutMs = 10'000);

    // --- what was sent and what happened ---------------------------------------------
    struct Sent {
        bool isLong = false;
        uint32_t shortMessage = 0;
        std::vector<uint8_t> bytes; // a long message's bytes
    };
    std::vector<Sent> SentTo(size_t device) const;
    // Long messages held by HoldLongMessages and not given back yet.
    size_t HeldLongMessages(size_t device) const;
    // Gives back the held long messages, as a device that finishes late.
    void FinishHeldLongMessages(size_t device);
    // Long messages whose bytes differed, when the device gave them back, from what was
    // sent: the owner changed them while the device owned them. (One freed meanwhile
    // shows under the address sanitizer, as the device reads it then.)
    uint64_t LongMessagesAltered(size_t device) const;
    size_t QueuedBuffers(size_t device) const;
    uint64_t LostSysExBytes(size_t device) const;
    size_t OpenInputs(size_t device) const;
    size_t OpenOutputs(size_t device) const;
    // Calls made on the callback thread so far.
    uint64_t Callbacks() const;

    // --- the system ------------------------------------------------------------------
    uint32_t InputCount() override;
    uint32_t GetInputName(uint32_t index, std::u16string& name) override;
    uint32_t OpenInput(uint32_t index, Platform::MidiInputCallback callback, void* instance,
                       std::unique_ptr<Platform::MidiInput>& input) override;
    uint32_t OutputCount() override;
    uint32_t GetOutputName(uint32_t index, std::u16string& name) override;
    uint32_t OpenOutput(uint32_t index, Platform::MidiOutputCallback callback, void* instance,
                        std::unique_ptr<Platform::MidiOutput>& output) override;

    struct State;

private:
    std::shared_ptr<State> mState;
};

// Installs a MIDI system for the scope and puts back the one before.
class ScopedMidiSystem {
public:
    explicit ScopedMidiSystem(std::shared_ptr<Platform::MidiSystem> system)
        : mPrevious(Platform::InstallMidiSystem(std::move(system)))
    {
    }
    ~ScopedMidiSystem() { Platform::InstallMidiSystem(std::move(mPrevious)); }
    ScopedMidiSystem(const ScopedMidiSystem&) = delete;
    ScopedMidiSystem& operator=(const ScopedMidiSystem&) = delete;

private:
    std::shared_ptr<Platform::MidiSystem> mPrevious;
};

} // namespace TestSupport
