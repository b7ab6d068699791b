#pragma once
// The machine's MIDI devices: input and output devices listed by index with their
// names, opened with a callback, short messages as one packed word, and
// system-exclusive data in buffers that belong to the device from the moment they
// are queued (input) or sent (output) until the callback gives them back.
//
//   std::shared_ptr<Platform::MidiSystem> midi = Platform::CurrentMidiSystem();
//   std::unique_ptr<Platform::MidiInput> input;
//   if (midi->OpenInput(0, &OnInput, this, input) == Platform::kMidiOk) {
//       input->Prepare(buffer);
//       input->AddBuffer(buffer);
//       input->Start();
//   }
//
// Device indexes run from 0 to the count less one and name whatever is present when
// they are used; a device that goes and comes back may take another index. On Linux
// the devices are the driver host's MIDI pins followed by the ALSA sequencer's ports.
//
// Threading: callbacks run on a thread of the backend, never on the caller's, one at
// a time per open device. Reset and the destruction of an open device return once
// the callbacks they cause have run; no callback of a device runs after its
// destruction returned. A callback must not destroy its own device.
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

// Results of the MIDI calls. 0 and 6 are the numbers callers test for by value.
inline constexpr uint32_t kMidiOk = 0;
inline constexpr uint32_t kMidiError = 1;            // the backend failed otherwise
inline constexpr uint32_t kMidiBadDeviceId = 2;      // no device at that index
inline constexpr uint32_t kMidiInvalidHandle = 5;    // the device is closed
inline constexpr uint32_t kMidiNoDevice = 6;         // the device is gone, or none matches
inline constexpr uint32_t kMidiNoMemory = 7;
inline constexpr uint32_t kMidiInvalidParameter = 11;
inline constexpr uint32_t kMidiUnprepared = 64;      // a buffer that was not prepared
inline constexpr uint32_t kMidiStillPlaying = 65;    // a buffer the device still owns
inline constexpr uint32_t kMidiNotReady = 67;        // the device is busy with a long message

// Buffer flags.
inline constexpr uint32_t kMidiBufferDone = 0x1;     // given back by the device
inline constexpr uint32_t kMidiBufferPrepared = 0x2;
inline constexpr uint32_t kMidiBufferQueued = 0x4;   // owned by the device

// A buffer of system-exclusive bytes. Input: the device fills `data` up to `length`
// and says how much in `bytesRecorded`. Output: the `length` bytes at `data` are sent.
struct MidiBuffer {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t bytesRecorded = 0;
    uintptr_t user = 0; // the owner's own
    uint32_t flags = 0;
};

enum class MidiInputEvent : uint32_t {
    Open,
    Close,
    Data,      // param1: the message, status byte in the low 8 bits; param2: ms since Start
    LongData,  // param1: the MidiBuffer given back, bytesRecorded set
    Error,     // param1, param2 as for Data: a malformed short message
    LongError, // param1: the MidiBuffer given back; its bytes are not to be used
    MoreData,  // as Data
};
using MidiInputCallback = void (*)(void* instance, MidiInputEvent event, uintptr_t param1, uintptr_t param2);

enum class MidiOutputEvent : uint32_t {
    Open,
    Close,
    Done, // `buffer`: the long message the device has finished with
};
using MidiOutputCallback = void (*)(void* instance, MidiOutputEvent event, MidiBuffer* buffer);

// An open input device. The buffer bookkeeping is shared by every backend; a backend
// implements the Do operations and gives buffers back with GiveBack.
class MidiInput {
public:
    virtual ~MidiInput() = default;

    // The device's name while it is present; kMidiNoDevice once it has gone.
    virtual uint32_t GetName(std::u16string& name) = 0;

    // kMidiInvalidParameter without data or length.
    uint32_t Prepare(MidiBuffer& buffer);
    // kMidiStillPlaying while the device owns the buffer.
    uint32_t Unprepare(MidiBuffer& buffer);
    // kMidiUnprepared, kMidiStillPlaying; else the device owns the buffer until it gives
    // it back through the callback (full, ending a system-exclusive message, in error,
    // or on Reset).
    uint32_t AddBuffer(MidiBuffer& buffer);
    // Input flows only between Start and Stop; times count from Start.
    virtual uint32_t Start() = 0;
    virtual uint32_t Stop() = 0;
    // Stops and gives back every queued buffer, empty or not, before it returns.
    virtual uint32_t Reset() = 0;

protected:
    MidiInput(MidiInputCallback callback, void* instance) : mCallback(callback), mInstance(instance) {}

    // Takes the buffer into the device's queue; the flags are set already.
    virtual uint32_t DoAddBuffer(MidiBuffer& buffer) = 0;
    // On the backend's thread: hands the buffer back through the callback.
    void GiveBack(MidiBuffer& buffer, bool error);
    void Notify(MidiInputEvent event, uintptr_t param1 = 0, uintptr_t param2 = 0);

private:
    MidiInputCallback mCallback;
    void* mInstance;
};

// An open output device.
class MidiOutput {
public:
    virtual ~MidiOutput() = default;

    virtual uint32_t GetName(std::u16string& name) = 0;
    // One short message, status byte in the low 8 bits; the bytes its status defines
    // are sent. Returns once the device has taken it.
    virtual uint32_t SendShort(uint32_t message) = 0;

    uint32_t Prepare(MidiBuffer& buffer);
    uint32_t Unprepare(MidiBuffer& buffer);
    // The device owns the buffer until the Done callback; kMidiNotReady while an
    // earlier long message is unfinished.
    uint32_t SendLong(MidiBuffer& buffer);

protected:
    MidiOutput(MidiOutputCallback callback, void* instance) : mCallback(callback), mInstance(instance) {}

    virtual uint32_t DoSendLong(MidiBuffer& buffer) = 0;
    // On the backend's thread: the device has finished with the buffer.
    void Finished(MidiBuffer& buffer);
    void Notify(MidiOutputEvent event, MidiBuffer* buffer = nullptr);

private:
    MidiOutputCallback mCallback;
    void* mInstance;
};

// The devices of one backend, or of several in turn.
class MidiSystem {
public:
    virtual ~MidiSystem() = default;

    virtual uint32_t InputCount() = 0;
    // kMidiBadDeviceId for an index at or past the count.
    virtual uint32_t GetInputName(uint32_t index, std::u16string& name) = 0;
    virtual uint32_t OpenInput(uint32_t index, MidiInputCallback callback, void* instance,
                               std::unique_ptr<MidiInput>& input) = 0;

    virtual uint32_t OutputCount() = 0;
    virtual uint32_t GetOutputName(uint32_t index, std::u16string& name) = 0;
    virtual uint32_t OpenOutput(uint32_t index, MidiOutputCallback callback, void* instance,
                                std::unique_ptr<MidiOutput>& output) = 0;
};

// The system the callers use: the machine's own, unless a test installed another.
std::shared_ptr<MidiSystem> CurrentMidiSystem();
// Puts `system` in place for the calls that follow and returns the one it replaces
// (null for the machine's own); null puts the machine's own back. Devices already open stay with their system.
std::shared_ptr<MidiSystem> InstallMidiSystem(std::shared_ptr<MidiSystem> system);

// The bytes a message with this status byte takes, status included: 3 for 0x80-0xBF,
// 0xE0-0xEF and 0xF2; 2 for 0xC0-0xDF, 0xF1 and 0xF3; 1 for the rest (0xF4-0xFF and
// data bytes). A backend sends and delivers short messages by this table.
uint32_t MidiShortMessageLength(uint8_t status);

} // namespace Platform
