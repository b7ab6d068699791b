#pragma once
// The registry of a device's MIDI clients, owned by the device context. Input
// clients receive what the device sends on their port; output clients send to it
// through the hub. The port state counts the active clients so that the device
// object runs MIDI transfers only while some client uses MIDI, delivers incoming
// event packets to the input clients of the right port, hands output writes to the
// hub and tells writers when the hub no longer needs their buffers.
//
// Typical use: a pin adds its client when it acquires resources, activates it when
// it runs (input) or writes through it (output), stops it when it pauses and
// removes it when it stops.
//
// Threading: callable at up to DISPATCH_LEVEL. The list lock guards the client
// lists, the count lock the counters, the table lock the table copy; the count
// and list locks are never held together, and the device object hears of
// activity changes after the count lock is released. The number of active clients
// is also published atomically, as the hub asks for it with every packet. Sinks are
// called under the list lock and must not add or remove clients.
#include <atomic>
#include <cstdint>

#include "Platform/Kernel/SpinLock.h"
#include "Streaming/Kernels/Result.h"
#include "Streaming/Midi/MidiClients.h"
#include "Streaming/Midi/MidiPortTable.h"

namespace Streaming {

class MidiHub;
class MidiClientSink;

class MidiPortState {
public:
    // Registers itself as the hub's listener and copies the hub's table.
    explicit MidiPortState(MidiHub& hub);
    ~MidiPortState();
    MidiPortState(const MidiPortState&) = delete;
    MidiPortState& operator=(const MidiPortState&) = delete;

    // --- called by the hub ---------------------------------------------------------------
    HResult SetPortTable(const MidiPortTable& table);
    // -1 when no client is active or the table id is stale; otherwise 0.
    HResult DeliverInput(int32_t tableId, uint64_t time, uint32_t port, const uint8_t packet[4]);
    // The packets of one bulk read as the device sent them (byte 0: cable << 4 | CIN),
    // all stamped with `time`, under one taking of the locks: the same answers.
    HResult DeliverInputPackets(int32_t tableId, uint64_t time, const uint8_t* packets, uint32_t count);
    bool AnyClientActive();
    bool AnySpecialActive();
    bool AnySpecialClient();
    void ReleaseBuffer(MidiOutputClient* client, const uint8_t* buffer);
    void HoldBuffer(MidiOutputClient* client, uint32_t references, const uint8_t* buffer);
    // The output client's write state, or null when the client is not registered.
    MidiWriteState* GetClientRecord(MidiOutputClient* client);

    // --- called by the clients' owners ---------------------------------------------------
    // Null (and nothing registered) when the client cannot be allocated.
    MidiInputClient* AddInputClient(MidiClientSink* sink, uint32_t port);
    MidiOutputClient* AddOutputClient(MidiClientSink* sink, uint32_t port);
    void RemoveInputClient(MidiInputClient* client);
    void RemoveOutputClient(MidiOutputClient* client);
    // 1 when the flag changed, 0 when it already had that value.
    HResult SetInputActive(MidiInputClient* client, bool on);
    // Called by MidiOutputClient::Write with its pending write.
    HResult WriteOutput(MidiOutputClient* client);
    // Drops the client's unsent system-exclusive and unfinished messages and makes it
    // inactive: 0, or 1 when it was not active.
    HResult StopOutput(MidiOutputClient* client);
    void CopyPortTable(MidiPortTable& table);

private:
    template <class Client>
    Client* AddClient(MidiClient*& list, MidiClientSink* sink, uint32_t port, bool special);
    void Unlink(MidiClient*& list, MidiClient* client);
    bool IsRegisteredOutput(const MidiOutputClient* client);
    // Adjusts the counts for a client that became active or inactive, and tells the
    // device object when the first became active or the last inactive.
    void CountActivity(const MidiClient* client, bool output, bool on);
    // Whether a packet may be delivered at all: some client active, the table current.
    bool AcceptsInput(int32_t tableId);
    // One packet to the input clients of its port; the list lock is held.
    void DeliverLocked(int32_t tableId, uint64_t time, uint32_t port, const uint8_t packet[4]);

    MidiHub& mHub;
    Kernel::SpinLock mTableLock;
    MidiPortTable mTable = NoMidiPortTable();
    Kernel::SpinLock mListLock;
    MidiClient* mInputClients = nullptr;
    MidiClient* mOutputClients = nullptr;
    Kernel::SpinLock mCountLock;
    int32_t mActiveOutputs = 0;
    int32_t mActiveInputs = 0;
    int32_t mSpecialOutputs = 0;
    int32_t mSpecialInputs = 0;
    int32_t mActiveSpecialOutputs = 0;
    int32_t mActiveSpecialInputs = 0;
    std::atomic<int32_t> mActiveClients{0}; // mActiveOutputs + mActiveInputs
};

} // namespace Streaming
