/*
 * Keeps the registered input and output clients, the current port table and the activity counts,
 * and stands between the hub and the clients' sinks. WriteOutput passes a client's bytes to the
 * hub; GetClientRecord, HoldBuffer and ReleaseBuffer serve the output queue's side and first check
 * that the client is still registered. Incoming packets reach the active clients of their port
 * through DeliverInput or DeliverInputPackets. Table, lists and counts have separate locks, and no
 * method here takes one of them while holding another.
 */
#include "Streaming/Midi/MidiPortState.h"

#include <cassert>
#include <new>

#include "Platform/Kernel/Memory.h"
#include "Streaming/Midi/MidiClientSink.h"
#include "Streaming/Midi/MidiHub.h"

namespace Streaming {

namespace {
constexpr uint32_t kClientTag = Kernel::MakeTag('M', 'C', 'l', 't');
constexpr HResult kNotDelivered = -1;

bool IsNegative(const int32_t* ids, uint32_t count, uint32_t port)
{
    // Without an id array, or for a port beyond it, the answer is false.
    return ids != nullptr && port < count && ids[port] < 0;
}
} // namespace

MidiPortState::MidiPortState(MidiHub& hub) : mHub(hub)
{
    mHub.SetListener(this);
    // The hub fills a local copy, so it is not called with mTableLock held.
    MidiPortTable table = NoMidiPortTable();
    mHub.GetPortTable(table); // before the device sets one: the product's first table
    Kernel::InStackQueuedLock guard(mTableLock);
    mTable = table;
}

MidiPortState::~MidiPortState()
{
    // Ends the hub's callbacks into this object, so the hub must outlive it.
    mHub.SetListener(nullptr);
}

void MidiPortState::CopyPortTable(MidiPortTable& table)
{
    Kernel::InStackQueuedLock guard(mTableLock);
    table = mTable;
}

template <class Client>
Client* MidiPortState::AddClient(MidiClient*& list, MidiClientSink* sink, uint32_t port, bool special)
{
    // The client keeps the product index it was added under; SetPortTable and DeliverLocked
    // compare against it to find clients with an outdated table.
    int32_t tableId;
    {
        Kernel::InStackQueuedLock guard(mTableLock);
        tableId = mTable.productIndex;
    }
    void* memory = Kernel::AllocateZeroed(sizeof(Client), kClientTag);
    if (memory == nullptr)
        return nullptr;
    // Built in place in pool memory, so removal has to call the destructor and FreePool itself.
    // The client is linked only once constructed, as a delivery may walk the list as soon as the
    // lock is free.
    auto* client = new (memory) Client(this, sink, port, tableId, special);
    {
        Kernel::InStackQueuedLock guard(mListLock);
        client->mNext = list;
        list = client;
    }
    return client;
}

MidiInputClient* MidiPortState::AddInputClient(MidiClientSink* sink, uint32_t port)
{
    bool special;
    {
        Kernel::InStackQueuedLock guard(mTableLock);
        special = IsNegative(mTable.inputPortIds, mTable.inputPortCount, port);
    }
    // The client keeps the flag, and removal goes by it, not by the table of that moment. The
    // count thus stays balanced when the table changes in between.
    auto* client = AddClient<MidiInputClient>(mInputClients, sink, port, special);
    if (client != nullptr && special) {
        Kernel::InStackQueuedLock guard(mCountLock);
        ++mSpecialInputs;
    }
    return client;
}

MidiOutputClient* MidiPortState::AddOutputClient(MidiClientSink* sink, uint32_t port)
{
    bool special;
    {
        Kernel::InStackQueuedLock guard(mTableLock);
        special = IsNegative(mTable.outputPortIds, mTable.outputPortCount, port);
    }
    auto* client = AddClient<MidiOutputClient>(mOutputClients, sink, port, special);
    if (client != nullptr && special) {
        Kernel::InStackQueuedLock guard(mCountLock);
        ++mSpecialOutputs;
    }
    return client;
}

void MidiPortState::Unlink(MidiClient*& list, MidiClient* client)
{
    Kernel::InStackQueuedLock guard(mListLock);
    // `link` points at the pointer that leads to the client, so the head needs no case of its own.
    // A client not on the list changes nothing.
    for (MidiClient** link = &list; *link != nullptr; link = &(*link)->mNext) {
        if (*link == client) {
            *link = client->mNext;
            client->mNext = nullptr;
            return;
        }
    }
}

void MidiPortState::RemoveInputClient(MidiInputClient* client)
{
    if (client == nullptr)
        return;
    assert(client->IsValid() && client->PortState() == this);
    // Deactivated first, so the active counts drop and the owner can be told while the client
    // still exists.
    SetInputActive(client, false);
    Unlink(mInputClients, client);
    if (client->mSpecial) {
        Kernel::InStackQueuedLock guard(mCountLock);
        --mSpecialInputs;
    }
    client->~MidiInputClient();
    Kernel::FreePool(client, kClientTag);
}

void MidiPortState::RemoveOutputClient(MidiOutputClient* client)
{
    if (client == nullptr)
        return;
    assert(client->IsValid() && client->PortState() == this);
    // Must come before Unlink: stopping drops queued messages, and ReleaseBuffer ignores a client
    // that is no longer on the list.
    StopOutput(client);
    Unlink(mOutputClients, client);
    if (client->mSpecial) {
        Kernel::InStackQueuedLock guard(mCountLock);
        --mSpecialOutputs;
    }
    client->~MidiOutputClient();
    Kernel::FreePool(client, kClientTag);
}

void MidiPortState::CountActivity(const MidiClient* client, bool output, bool on)
{
    const int32_t step = on ? 1 : -1;
    int32_t before;
    int32_t after;
    {
        Kernel::InStackQueuedLock guard(mCountLock);
        before = mActiveOutputs + mActiveInputs;
        (output ? mActiveOutputs : mActiveInputs) += step;
        if (client->mSpecial)
            (output ? mActiveSpecialOutputs : mActiveSpecialInputs) += step;
        after = mActiveOutputs + mActiveInputs;
        // Stored under the lock, so the value follows the order of the changes; AnyClientActive
        // reads it without locking.
        mActiveClients.store(after, std::memory_order_release);
    }
    // The owner hears only of the first client to start and the last to stop, inputs and outputs
    // together. Starting an input beside one active output goes from 1 to 2 and calls nothing. The
    // call is made outside mCountLock.
    if ((before == 0 && after == 1) || (before == 1 && after == 0))
        if (MidiHubOwner* owner = mHub.Owner())
            owner->SetMidiActive(uint32_t(after));
}

HResult MidiPortState::SetInputActive(MidiInputClient* client, bool on)
{
    assert(client->IsValid());
    if (!client->SetActive(on))
        return 0;
    CountActivity(client, false, on);
    return 1;
}

HResult MidiPortState::WriteOutput(MidiOutputClient* client)
{
    // The first write activates the client, before its bytes are queued; later writes find it
    // active and are not counted again.
    if (client->SetActive(true))
        CountActivity(client, true, true);
    const MidiOutputClient::PendingWrite& write = client->Pending();
    return mHub.QueueOutput(client->TableId(), client->PortIndex(), write.time, write.bytes, write.length, client);
}

HResult MidiPortState::StopOutput(MidiOutputClient* client)
{
    assert(client->IsValid());
    // Returns 1 when there was nothing to stop and 0 when the client was stopped.
    if (!client->IsActive())
        return 1;
    mHub.RemoveClient(client);
    if (client->SetActive(false))
        CountActivity(client, true, false);
    return 0;
}

bool MidiPortState::AnyClientActive()
{
    return mActiveClients.load(std::memory_order_acquire) != 0;
}

bool MidiPortState::AnySpecialActive()
{
    Kernel::InStackQueuedLock guard(mCountLock);
    return mActiveSpecialOutputs + mActiveSpecialInputs != 0;
}

bool MidiPortState::AnySpecialClient()
{
    Kernel::InStackQueuedLock guard(mCountLock);
    return mSpecialOutputs + mSpecialInputs != 0;
}

HResult MidiPortState::SetPortTable(const MidiPortTable& table)
{
    {
        Kernel::InStackQueuedLock guard(mTableLock);
        mTable = table;
    }
    const int32_t id = table.productIndex;
    Kernel::InStackQueuedLock guard(mListLock);
    // The sinks are called with mListLock held, so a sink must not add or remove clients, or do
    // anything else that takes this lock, from the callback.
    for (MidiClient* client = mOutputClients; client != nullptr; client = client->mNext)
        if (client->IsActive() && client->TableId() != id)
            client->Sink()->OnPortTableChanged(client, id);
    for (MidiClient* client = mInputClients; client != nullptr; client = client->mNext)
        if (client->IsActive() && client->TableId() != id)
            client->Sink()->OnPortTableChanged(client, id);
    return kResultOk;
}

bool MidiPortState::AcceptsInput(int32_t tableId)
{
    // The check without a lock comes first, so input that nobody listens to costs no table lock.
    if (!AnyClientActive())
        return false;
    Kernel::InStackQueuedLock guard(mTableLock);
    return tableId == mTable.productIndex;
}

void MidiPortState::DeliverLocked(int32_t tableId, uint64_t time, uint32_t port, const uint8_t packet[4])
{
    for (MidiClient* client = mInputClients; client != nullptr; client = client->mNext) {
        // Inactive clients are told too, and again with each packet while their table id differs.
        // The notice does not decide delivery; port and activity do.
        if (client->TableId() != tableId)
            client->Sink()->OnPortTableChanged(client, tableId);
        if (client->PortIndex() == port && client->IsActive())
            static_cast<MidiInputClient*>(client)->Receive(time, packet);
    }
}

HResult MidiPortState::DeliverInput(int32_t tableId, uint64_t time, uint32_t port, const uint8_t packet[4])
{
    if (!AcceptsInput(tableId))
        return kNotDelivered;
    Kernel::InStackQueuedLock guard(mListLock);
    DeliverLocked(tableId, time, port, packet);
    return kResultOk;
}

HResult MidiPortState::DeliverInputPackets(int32_t tableId, uint64_t time, const uint8_t* packets, uint32_t count)
{
    if (count == 0)
        return kResultOk;
    if (!AcceptsInput(tableId))
        return kNotDelivered;
    Kernel::InStackQueuedLock guard(mListLock);
    for (const uint8_t* group = packets; group != packets + size_t(count) * 4; group += 4) {
        // The first byte holds the cable number in its high half and the code index in its low
        // half: 0x19 gives port 1 and packet byte 0x09. All packets of the batch share one time.
        const uint8_t packet[4] = {uint8_t(group[0] & 0x0F), group[1], group[2], group[3]};
        DeliverLocked(tableId, time, group[0] >> 4, packet);
    }
    return kResultOk;
}

bool MidiPortState::IsRegisteredOutput(const MidiOutputClient* client)
{
    Kernel::InStackQueuedLock guard(mListLock);
    // Compares addresses only and never reads through `client`, so a pointer to a removed client
    // can be tested.
    for (const MidiClient* c = mOutputClients; c != nullptr; c = c->mNext)
        if (c == client)
            return true;
    return false;
}

MidiWriteState* MidiPortState::GetClientRecord(MidiOutputClient* client)
{
    return IsRegisteredOutput(client) ? &client->WriteState() : nullptr;
}

void MidiPortState::HoldBuffer(MidiOutputClient* client, uint32_t references, const uint8_t* buffer)
{
    if (IsRegisteredOutput(client))
        client->HoldBuffer(buffer, references);
}

void MidiPortState::ReleaseBuffer(MidiOutputClient* client, const uint8_t* buffer)
{
    // Each call gives back one of the references taken in HoldBuffer; the sink is told only when
    // ReleaseReference returns true.
    if (IsRegisteredOutput(client) && client->ReleaseReference(buffer))
        client->Sink()->OnBufferReleased(client, buffer);
}

} // namespace Streaming
