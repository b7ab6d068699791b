#include "Streaming/Midi/MidiClients.h"

#include "Platform/Kernel/Memory.h"
#include "Streaming/Midi/MidiClientSink.h"
#include "Streaming/Midi/MidiPortState.h"
#include "Streaming/Midi/UsbMidiCodes.h"

namespace Streaming {

namespace {
constexpr uint32_t kRecordTag = Kernel::MakeTag('M', 'B', 'u', 'f');
}

MidiClient::MidiClient(MidiPortState* state, MidiClientSink* sink, uint32_t port, int32_t tableId, bool special)
    : mTableId(tableId), mPort(port), mState(state), mSink(sink), mSpecial(special)
{
}

MidiClient::~MidiClient()
{
    mCheck = 0;
}

bool MidiClient::SetActive(bool on)
{
    return mActive.exchange(on, std::memory_order_acq_rel) != on;
}

// --- input -------------------------------------------------------------------------------

void MidiInputClient::Receive(uint64_t time, const uint8_t packet[4])
{
    const uint8_t cin = packet[0] & 0x0F;
    const uint32_t length = UsbMidiByteCount(cin);
    if (length == 0)
        return; // the reserved CINs carry nothing
    const uint8_t* bytes = packet + 1;
    const bool sysExPiece = cin == 4 || cin == 6 || cin == 7 || (cin == 5 && bytes[0] == 0xF7);
    // Deliveries to a client are serialised by the port state's list lock, so each
    // counter has one writer: only the mark of a delivery in progress needs the full
    // barrier, so that no part of the store can be seen before it.
    mDeliveries.store(mDeliveries.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    mDeliveriesInProgress.fetch_add(1, std::memory_order_acq_rel);
    // The owner is told whenever the ring gets something to read, not only when it was
    // empty: a system-exclusive message stays in the ring until its 0xF7 is read, so
    // data continuing one whose bytes were all read would otherwise wake no reader.
    bool madeReadable = false;
    const uint32_t timeLow = uint32_t(time);
    const uint32_t timeHigh = uint32_t(time >> 32);
    // Offered to the owner first only while the ring is empty.
    if (mRing.PushUnlessEmpty(timeLow, timeHigh, bytes, length, !sysExPiece, &madeReadable) == kResultFail &&
        Sink()->OnImmediateMessage(this, time, bytes, length, !sysExPiece) != 0)
        mRing.Push(timeLow, timeHigh, bytes, length, !sysExPiece, &madeReadable);
    mDeliveriesInProgress.store(mDeliveriesInProgress.load(std::memory_order_relaxed) - 1,
                                std::memory_order_release);
    if (madeReadable)
        Sink()->OnDataAvailable(this);
}

HResult MidiInputClient::Read(uint64_t* time, uint8_t* buffer, uint32_t length, bool* complete)
{
    uint64_t stamp = 0;
    bool isShort = false;
    HResult result = mRing.Pop(&stamp, buffer, length, &isShort);
    if (result == kResultFail) {
        stamp = 0;
        isShort = false;
        result = 0;
    }
    if (time != nullptr)
        *time = stamp;
    if (complete != nullptr)
        *complete = result > 0 && isShort;
    return result;
}

// --- output ------------------------------------------------------------------------------

MidiOutputClient::~MidiOutputClient()
{
    FreeRecords(mRecords);
    FreeRecords(mFreeRecords);
}

void MidiOutputClient::FreeRecords(BufferRecord* list)
{
    while (list != nullptr) {
        BufferRecord* next = list->next;
        Kernel::FreePool(list, kRecordTag);
        list = next;
    }
}

bool MidiOutputClient::ReserveRecord()
{
    {
        Kernel::InStackQueuedLock guard(mRecordLock);
        if (mFreeRecords != nullptr)
            return true;
    }
    auto* record = static_cast<BufferRecord*>(Kernel::AllocateZeroed(sizeof(BufferRecord), kRecordTag));
    if (record == nullptr)
        return false;
    Kernel::InStackQueuedLock guard(mRecordLock);
    record->next = mFreeRecords;
    mFreeRecords = record;
    return true;
}

HResult MidiOutputClient::Write(uint64_t time, const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr && length != 0)
        return kResultInvalidArg;
    // Without a record in reserve a buffer held by several messages could not be
    // counted and would go back to its writer too soon: refuse the write instead.
    if (!ReserveRecord())
        return kResultOutOfMemory;
    mPending = {time, bytes, length};
    return PortState()->WriteOutput(this);
}

void MidiOutputClient::HoldBuffer(const uint8_t* buffer, uint32_t references)
{
    if (references < 2)
        return; // one reference needs no record: its release frees the buffer
    Kernel::InStackQueuedLock guard(mRecordLock);
    BufferRecord* record = mFreeRecords; // reserved by Write
    if (record == nullptr)
        return;
    mFreeRecords = record->next;
    record->buffer = buffer;
    record->references = references;
    record->next = mRecords;
    mRecords = record;
}

bool MidiOutputClient::ReleaseReference(const uint8_t* buffer)
{
    Kernel::InStackQueuedLock guard(mRecordLock);
    for (BufferRecord** link = &mRecords; *link != nullptr; link = &(*link)->next) {
        BufferRecord* record = *link;
        if (record->buffer != buffer)
            continue;
        if (--record->references != 0)
            return false;
        *link = record->next;
        record->next = mFreeRecords;
        mFreeRecords = record;
        return true;
    }
    return true;
}

} // namespace Streaming
