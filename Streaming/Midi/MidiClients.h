#pragma once
// The MIDI clients that the port state registers: an input client receives what
// the device sends on its port into a ring of time-stamped messages, an output
// client sends its writes to the device through the hub. Both remember the port
// table they were opened against and their port index, and are active while in
// use (an output client from its first write, an input client while its owner
// runs it); the port state counts them so MIDI transfers run only while needed.
//
// Threading: a client's active flag is atomic, as every packet delivered reads it;
// an input client's ring has the ring's lock. Writes of one output client are serialised by its owner.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/SpinLock.h"
#include "Streaming/Kernels/Result.h"
#include "Streaming/Midi/MidiEventQueue.h"
#include "Streaming/Midi/MidiOutputQueue.h"

namespace Streaming {

class MidiClientSink;
class MidiPortState;

class MidiClient {
public:
    static constexpr uint32_t kCheckWord = 0xABCD1234;

    MidiClient(const MidiClient&) = delete;
    MidiClient& operator=(const MidiClient&) = delete;

    int32_t TableId() const { return mTableId.load(std::memory_order_acquire); }
    void SetTableId(int32_t id) { mTableId.store(id, std::memory_order_release); }
    uint32_t PortIndex() const { return mPort; }
    bool IsActive() const { return mActive.load(std::memory_order_acquire); }
    MidiClientSink* Sink() const { return mSink; }
    MidiPortState* PortState() const { return mState; }
    // False for a client that was removed: its check word is cleared on destruction.
    bool IsValid() const { return mCheck == kCheckWord; }

protected:
    MidiClient(MidiPortState* state, MidiClientSink* sink, uint32_t port, int32_t tableId, bool special);
    ~MidiClient();

private:
    friend class MidiPortState;
    // Returns false when the flag already had that value.
    bool SetActive(bool on);

    std::atomic<int32_t> mTableId;
    const uint32_t mPort;
    std::atomic<bool> mActive{false};
    uint32_t mCheck = kCheckWord;
    MidiPortState* const mState;
    MidiClientSink* const mSink;
    // Whether the port had a negative id when the client was added; the special counts
    // follow this, so they stay balanced across table changes.
    const bool mSpecial;
    MidiClient* mNext = nullptr;
};

class MidiInputClient final : public MidiClient {
public:
    MidiInputClient(MidiPortState* state, MidiClientSink* sink, uint32_t port, int32_t tableId, bool special)
        : MidiClient(state, sink, port, tableId, special)
    {
    }

    // Stores one USB-MIDI event packet received for this client's port (byte 0's low
    // four bits the CIN). Offers it to the owner first while the ring is empty. Called
    // by the port state under its list lock only.
    void Receive(uint64_t time, const uint8_t packet[4]);
    // The next message of the ring, or a piece of system-exclusive data: the bytes
    // copied, with time 0 and nothing copied when the ring is empty. complete is true
    // for a whole short message.
    HResult Read(uint64_t* time, uint8_t* buffer, uint32_t length, bool* complete);
    bool HasReadable() const { return mRing.HasReadable(); }

    // For the owner's delivery passes: deliveries so far, and whether one is storing
    // into the ring right now.
    uint32_t DeliveryCount() const { return mDeliveries.load(std::memory_order_acquire); }
    bool DeliveryInProgress() const { return mDeliveriesInProgress.load(std::memory_order_acquire) != 0; }

private:
    MidiEventQueue mRing;
    std::atomic<uint32_t> mDeliveries{0};
    std::atomic<int32_t> mDeliveriesInProgress{0};
};

class MidiOutputClient final : public MidiClient {
public:
    MidiOutputClient(MidiPortState* state, MidiClientSink* sink, uint32_t port, int32_t tableId, bool special)
        : MidiClient(state, sink, port, tableId, special)
    {
    }
    ~MidiOutputClient();

    // Sends a write to the device. 1: queued messages still refer to `bytes`, which
    // comes back through the sink's OnBufferReleased; 0: the buffer is free now;
    // negative: refused (0x8000000A for a stale table or a port the table lacks).
    HResult Write(uint64_t time, const uint8_t* bytes, uint32_t length);

    struct PendingWrite {
        uint64_t time;
        const uint8_t* bytes;
        uint32_t length;
    };
    const PendingWrite& Pending() const { return mPending; }
    MidiWriteState& WriteState() { return mWriteState; }

    // `references` chunks of one write refer to `buffer`.
    void HoldBuffer(const uint8_t* buffer, uint32_t references);
    // One reference to `buffer` is gone; true when it was the last.
    bool ReleaseReference(const uint8_t* buffer);

private:
    struct BufferRecord {
        const uint8_t* buffer;
        uint32_t references;
        BufferRecord* next;
    };
    // Makes sure a record is at hand, so holding a buffer during a parse cannot fail.
    bool ReserveRecord();
    static void FreeRecords(BufferRecord* list);

    PendingWrite mPending{};
    MidiWriteState mWriteState{};
    Kernel::SpinLock mRecordLock;
    BufferRecord* mRecords = nullptr;
    BufferRecord* mFreeRecords = nullptr;
};

} // namespace Streaming
