#pragma once
// The streaming pins of a MIDI filter. A render pin is an output client of the
// device's MIDI port state and hands it every event of the frames queued on it,
// time-stamped in 100-ns units; the hub sends the bytes straight from the frame,
// which stays referenced by a clone until the hub lets go of it. A capture pin is an
// input client: what the device sends is written into the frames waiting on the pin,
// at once when one waits as a message arrives, else by delivery passes that drain
// the client's ring from a work item.
//
// Frames are plain MIDI (an 8-byte header {delta ms, byte count} and the bytes) or
// DirectMusic (events of a 20-byte header {byte count, channel group, delta in 100
// ns, flags} and the bytes, each padded to eight bytes); the format is fixed when the
// pin is created.
//
// Threading: state changes at PASSIVE_LEVEL; Process, delivery passes and the sink
// calls at up to DISPATCH_LEVEL. The processing lock serialises Process, state
// changes and delivery passes; the stream lock guards the pin's clones; the port
// state's locks are taken inside both.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/KernelStreaming/KsPin.h"
#include "Platform/Kernel/SpinLock.h"
#include "Streaming/Midi/MidiClientSink.h"

namespace Streaming {

class DeviceContext;
class MidiFilterContext;
class MidiInputClient;
class MidiOutputClient;

enum class MidiFrameFormat : uint32_t { Plain = 0, DirectMusic = 1 };

inline constexpr uint32_t kMusicFormatHeader = 8;
inline constexpr uint32_t kDirectMusicEventHeader = 20;

// The bytes a DirectMusic event of `length` data bytes occupies in its frame.
constexpr uint32_t DirectMusicEventSize(uint32_t length) { return (length + 27) & ~uint32_t(7); }

class MidiPin : public MidiClientSink {
public:
    static MidiPin* FromPin(const Kernel::Ks::Pin* pin)
    {
        return pin != nullptr ? static_cast<MidiPin*>(pin->context) : nullptr;
    }

    virtual ~MidiPin() = default;
    // Leaves the filter's list of its direction.
    virtual void Close();
    bool IsClientActive();
    bool HasClient();
    Kernel::Ks::Pin* KsPin() const { return mPin; }

    // MidiClientSink: the operations a pin of the other direction never gets.
    int32_t OnImmediateMessage(MidiInputClient*, uint64_t, const uint8_t*, uint32_t, bool) override { return 1; }
    void OnDataAvailable(MidiInputClient*) override {}
    void OnBufferReleased(MidiOutputClient*, const uint8_t*) override {}
    void OnPortTableChanged(MidiClient* client, int32_t tableId) override;

protected:
    MidiPin(Kernel::Ks::Pin* pin, MidiFilterContext* filter, DeviceContext* device, MidiFrameFormat format,
            int32_t portIndex);
    Kernel::Ks::KsState State() const { return mState.load(std::memory_order_acquire); }
    // Added or started: the device can still take and give MIDI.
    bool DeviceUsable() const;

    Kernel::Ks::Pin* const mPin;
    MidiFilterContext* const mFilter;
    DeviceContext* const mDevice;
    std::atomic<Kernel::Ks::KsState> mState{Kernel::Ks::KsState::Stop};
    Kernel::SpinLock mStreamLock;
    Kernel::SpinLock mProcessingLock;
    const MidiFrameFormat mFormat;
    const int32_t mPortIndex;
    // Set and cleared under the processing lock; the port state's callbacks read it.
    std::atomic<MidiClient*> mClient{nullptr};
};

// The pin dispatch tables, and the intersect handler of every streaming pin.
const Kernel::Ks::PinDispatch& MidiCapturePinDispatch();
const Kernel::Ks::PinDispatch& MidiRenderPinDispatch();
Kernel::NtStatus MidiPin_IntersectFormat(Kernel::Ks::Filter* filter, Kernel::Ks::Request* request,
                                         const uint8_t* pinProperty, const uint8_t* callerRange,
                                         const uint8_t* ownRange, uint32_t bufferSize, uint8_t* data,
                                         uint32_t* dataSize);
Kernel::NtStatus MidiPin_SetDataFormat(Kernel::Ks::Pin* pin, const uint8_t* oldFormat, uint32_t oldFormatSize,
                                       const uint8_t* dataRange);

} // namespace Streaming
