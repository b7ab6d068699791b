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

bool MidiClient::IsActive() const
{
    Kernel::InStackQueuedLock guard(mActiveLock);
    return mActive;
}

bool MidiClient::SetActive(bool on)
{
    Kernel::InStackQueuedLock guard(mActiveLock);
    if (mActive == on)
        return false;
    mActive = on;
    return true;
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
    mDeliveries.fetch_add(1, std::memory_order_acq_rel);
    mDeliveriesInProgress.fetch_add(1, std::memory_order_acq_rel);
    bool store = true;
    if (mRing.IsEmpty())
        store = Sink()->OnImmediateMessage(this, time, bytes, length, !sysExPiece) != 0;
    // The owner is told whenever the ring gets something to read, not only when it was
    // empty: a system-exclusive message stays in the ring until its 0xF7 is read, so
    // data continuing one whose bytes were all read would otherwise wake no reader.
    bool madeReadable = false;
    if (store)
        mRing.Push(uint32_t(time), uint32_t(time >> 32), bytes, length, !sysExPiece, &madeReadable);
    mDeliveriesInProgress.fetch_sub(1, std::memory_order_acq_rel);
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
