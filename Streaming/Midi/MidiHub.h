#pragma once
// The device's MIDI hub, inside the USB audio device object: it holds the current
// port table and one time-ordered output queue per output port of the product,
// and relays between the queues, the port state (its listener, which registers
// itself) and the device object (its owner). The output pump takes due packets
// from it; the USB side hands it the packets the device sent.
//
// Threading: the hub lock guards the table and is taken alone; the table's id and
// output port count, which every packet in or out is checked against, are also
// published atomically. The queues have their own locks. Everything may be called at up to DISPATCH_LEVEL except
// SetPortTable, which runs at PASSIVE_LEVEL.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/SpinLock.h"
#include "Streaming/Kernels/Result.h"
#include "Streaming/Midi/MidiOutputQueue.h"
#include "Streaming/Midi/MidiPortTable.h"

namespace Streaming {

class MidiPortState;
class MidiOutputClient;

// What GetNextDue answers while no client of the port is active.
inline constexpr HResult kNoActiveClient = -1;

// What the hub needs of the USB audio device object.
class MidiHubOwner {
public:
    // MIDI transfers are starting or running.
    virtual bool IsMidiActive() = 0;
    // MIDI clients became active (or idle) or queued work: start transfers if they
    // are not running. The value is the number of active clients where known.
    virtual void SetMidiActive(uint32_t value) = 0;
    virtual void SetMidiPortTable(const MidiPortTable& table) = 0;

protected:
    ~MidiHubOwner() = default;
};

// What the hub needs of the product model.
class MidiProductModel {
public:
    virtual void GetMidiPortCounts(uint32_t& outputs, uint32_t& inputs) = 0;
    virtual HResult GetMidiPortTable(uint32_t productIndex, MidiPortTable& table) = 0;

protected:
    ~MidiProductModel() = default;
};

class MidiHub final : public MidiQueueOwner {
public:
    MidiHub(MidiHubOwner* owner, MidiProductModel* product);
    ~MidiHub();
    MidiHub(const MidiHub&) = delete;
    MidiHub& operator=(const MidiHub&) = delete;

    // --- relayed for the queues ------------------------------------------------------------
    void NotifyActivity() override;
    void ReleaseBuffer(MidiOutputClient* client, const uint8_t* buffer) override;
    MidiWriteState* GetClientRecord(MidiOutputClient* client) override;
    void HoldBuffer(MidiOutputClient* client, uint32_t references, const uint8_t* buffer) override;

    // Copies the current table. Before one was set, fills in the product's first table
    // and returns kResultFail.
    HResult GetPortTable(MidiPortTable& table);
    // Parses a write into the port's queue: its result, or kResultPending (0x8000000A)
    // for a stale table id or a port the table lacks.
    HResult QueueOutput(int32_t tableId, uint32_t port, uint64_t time, const uint8_t* bytes, uint32_t length,
                        MidiOutputClient* client);
    // kResultFail while MIDI transfers are active; otherwise takes the table and hands
    // it to the port state and the device object.
    HResult SetPortTable(const MidiPortTable& table);

    // The next due packet of an output port (see MidiOutputQueue::GetNextDue);
    // kResultInvalidArg for a port the table lacks, kNoActiveClient when no client is active.
    HResult GetNextDue(uint64_t due, uint32_t port, uint8_t packet[4], uint64_t* wait);
    void RemoveClient(MidiOutputClient* client);
    void DropSysExOutput();
    // A packet from the device (or from the loopback) for an input port.
    HResult DeliverInput(uint64_t time, uint32_t port, const uint8_t packet[4]);
    // The packets of one bulk read (byte 0: cable << 4 | CIN, the cable the input
    // port), as DeliverInput would take them one by one.
    HResult DeliverInputPackets(uint64_t time, const uint8_t* packets, uint32_t count);

    void SetListener(MidiPortState* listener);
    MidiHubOwner* Owner() const { return mOwner; }

private:
    int32_t CurrentTableId();

    Kernel::SpinLock mLock;
    std::atomic<MidiPortState*> mListener{nullptr};
    MidiPortTable mTable = NoMidiPortTable();
    std::atomic<int32_t> mTableId{NoMidiPortTable().productIndex};
    std::atomic<uint32_t> mOutputPortCount{0};
    MidiOutputQueue** mQueues = nullptr;
    uint32_t mQueueCount = 0;
    MidiHubOwner* const mOwner;
    MidiProductModel* const mProduct;
    MidiNodePool mPool;
};

} // namespace Streaming
