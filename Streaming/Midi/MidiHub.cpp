/*
 * Connects the output queues, the port state registered as listener and the device object that
 * owns the hub. QueueOutput parses writes into one queue per output port, and GetNextDue hands the
 * due packets out again; received packets go straight to the listener. SetPortTable replaces the
 * table that ports are checked against. The listener may be null, and each use of it tests for
 * that.
 */
#include "Streaming/Midi/MidiHub.h"

#include <new>

#include "Platform/Kernel/Memory.h"
#include "Streaming/Midi/MidiPortState.h"

namespace Streaming {

namespace {
constexpr uint32_t kQueueArrayTag = Kernel::MakeTag('A', 'd', 'P', 'w');
constexpr uint32_t kQueueTag = Kernel::MakeTag('M', 'O', 'q', 'u');
} // namespace

MidiHub::MidiHub(MidiHubOwner* owner, MidiProductModel* product) : mOwner(owner), mProduct(product)
{
    uint32_t outputs = 0;
    uint32_t inputs = 0;
    if (mProduct != nullptr)
        mProduct->GetMidiPortCounts(outputs, inputs);
    if (outputs == 0)
        return;
    mQueues = static_cast<MidiOutputQueue**>(Kernel::AllocateZeroed(sizeof(MidiOutputQueue*) * outputs, kQueueArrayTag));
    if (mQueues == nullptr)
        return;
    for (uint32_t i = 0; i < outputs; ++i) {
        void* memory = Kernel::AllocateZeroed(sizeof(MidiOutputQueue), kQueueTag);
        if (memory == nullptr)
            break; // the ports without a queue refuse writes
        mQueues[i] = new (memory) MidiOutputQueue(this, &mPool);
        // Raised only once the queue is built, so the loops below touch finished queues alone. If
        // the third of four allocations fails, the count stays 2 and ports 2 and 3 have no queue.
        mQueueCount = i + 1;
    }
}

MidiHub::~MidiHub()
{
    for (uint32_t i = 0; i < mQueueCount; ++i) {
        // The queues were given a pointer to mPool, so they must go here in the body, before the
        // hub's members are destroyed.
        mQueues[i]->Detach();
        mQueues[i]->~MidiOutputQueue();
        Kernel::FreePool(mQueues[i], kQueueTag);
    }
    if (mQueues != nullptr)
        Kernel::FreePool(mQueues, kQueueArrayTag);
}

void MidiHub::SetListener(MidiPortState* listener)
{
    mListener.store(listener, std::memory_order_release);
}

void MidiHub::NotifyActivity()
{
    if (mOwner != nullptr)
        mOwner->SetMidiActive(0);
}

void MidiHub::ReleaseBuffer(MidiOutputClient* client, const uint8_t* buffer)
{
    if (MidiPortState* listener = mListener.load(std::memory_order_acquire))
        listener->ReleaseBuffer(client, buffer);
}

MidiWriteState* MidiHub::GetClientRecord(MidiOutputClient* client)
{
    MidiPortState* listener = mListener.load(std::memory_order_acquire);
    return listener != nullptr ? listener->GetClientRecord(client) : nullptr;
}

void MidiHub::HoldBuffer(MidiOutputClient* client, uint32_t references, const uint8_t* buffer)
{
    if (MidiPortState* listener = mListener.load(std::memory_order_acquire))
        listener->HoldBuffer(client, references, buffer);
}

HResult MidiHub::GetPortTable(MidiPortTable& table)
{
    {
        Kernel::InStackQueuedLock guard(mLock);
        table = mTable;
    }
    // Index -1 means no table was set. The product's table then goes to the caller only; mTable
    // and the published id stay as they were.
    if (table.productIndex != -1)
        return kResultOk;
    if (mProduct != nullptr)
        mProduct->GetMidiPortTable(0, table);
    return kResultFail;
}

int32_t MidiHub::CurrentTableId()
{
    return mTableId.load(std::memory_order_acquire);
}

HResult MidiHub::QueueOutput(int32_t tableId, uint32_t port, uint64_t time, const uint8_t* bytes, uint32_t length,
                             MidiOutputClient* client)
{
    // Held through Parse, so SetPortTable cannot swap the table between the check and the parse.
    // Callbacks from the queue must therefore not take this lock, and the relays above do not.
    Kernel::InStackQueuedLock guard(mLock);
    if (tableId != mTable.productIndex || port >= mTable.outputPortCount || port >= mQueueCount)
        return kResultPending;
    return mQueues[port]->Parse(time, bytes, length, client);
}

HResult MidiHub::SetPortTable(const MidiPortTable& table)
{
    // Checked before anything changes, so a refusal leaves the old table in force.
    if (mOwner != nullptr && mOwner->IsMidiActive())
        return kResultFail;
    {
        Kernel::InStackQueuedLock guard(mLock);
        mTable = table;
        mTableId.store(table.productIndex, std::memory_order_release);
        mOutputPortCount.store(table.outputPortCount, std::memory_order_release);
    }
    // Outside the lock: the device object stops MIDI transfers here, which waits.
    if (MidiPortState* listener = mListener.load(std::memory_order_acquire))
        listener->SetPortTable(table);
    if (mOwner != nullptr)
        mOwner->SetMidiPortTable(table);
    return kResultOk;
}

HResult MidiHub::GetNextDue(uint64_t due, uint32_t port, uint8_t packet[4], uint64_t* wait)
{
    // Reads the published count instead of taking the hub lock, as the pump comes here for each
    // packet. The queue count is a separate limit, since the table may name more ports than got a
    // queue.
    if (port >= mOutputPortCount.load(std::memory_order_acquire) || port >= mQueueCount)
        return kResultInvalidArg;
    MidiPortState* listener = mListener.load(std::memory_order_acquire);
    if (listener == nullptr || !listener->AnyClientActive())
        return kNoActiveClient;
    return mQueues[port]->GetNextDue(due, packet, wait);
}

void MidiHub::RemoveClient(MidiOutputClient* client)
{
    // Runs over the queues, not the current table's ports, so a queue that the present table
    // leaves out is covered too.
    for (uint32_t i = 0; i < mQueueCount; ++i)
        mQueues[i]->RemoveClient(client);
}

void MidiHub::DropSysExOutput()
{
    for (uint32_t i = 0; i < mQueueCount; ++i)
        mQueues[i]->DropSysEx();
}

HResult MidiHub::DeliverInput(uint64_t time, uint32_t port, const uint8_t packet[4])
{
    MidiPortState* listener = mListener.load(std::memory_order_acquire);
    if (listener == nullptr)
        return kNoActiveClient;
    return listener->DeliverInput(CurrentTableId(), time, port, packet);
}

HResult MidiHub::DeliverInputPackets(uint64_t time, const uint8_t* packets, uint32_t count)
{
    if (count == 0)
        return kResultOk; // nothing refused
    MidiPortState* listener = mListener.load(std::memory_order_acquire);
    if (listener == nullptr)
        return kNoActiveClient;
    // The table id is read once, so the whole batch is passed on under one id.
    return listener->DeliverInputPackets(CurrentTableId(), time, packets, count);
}

} // namespace Streaming
