/*
 * Turns a client's raw MIDI bytes into queued messages and gives them out again as USB-MIDI event
 * packets. Parse runs a Writer over one write: short messages are copied into nodes, while a
 * system-exclusive message is a node whose chunks point into the writer's buffer. GetNextDue
 * serves due real-time messages first, then the system-exclusive message in progress, then the
 * oldest ordinary message that is due. While an owner is attached, a chunk counted through
 * HoldBuffer is paid back by one ReleaseBuffer when it has been read out or dropped. Nodes and
 * chunks circulate between the queue's spares and the shared pool.
 */
#include "Streaming/Midi/MidiOutputQueue.h"

#include <algorithm>
#include <cstring>

#include "Platform/Kernel/Memory.h"
#include "Streaming/Midi/MidiEventQueue.h"
#include "Streaming/Midi/UsbMidiCodes.h"

namespace Streaming {

namespace {
constexpr uint32_t kNodeTag = Kernel::MakeTag('M', 'O', 'n', 'd');
constexpr uint32_t kOutputChunkTag = Kernel::MakeTag('M', 'O', 'c', 'k');
// MIDI real-time messages are the single status bytes 0xF8 to 0xFF, so one comparison tells them
// apart.
constexpr uint8_t kFirstRealtime = 0xF8;
} // namespace

// --- node pool -------------------------------------------------------------------------

MidiNodePool::~MidiNodePool()
{
    // No lock is taken, so the queues that use this pool must be destroyed first; their
    // destructors still return spares to it.
    while (mFreeNodes != nullptr) {
        MidiMessageNode* next = mFreeNodes->newer;
        Kernel::FreePool(mFreeNodes, kNodeTag);
        mFreeNodes = next;
    }
    while (mFreeChunks != nullptr) {
        SysExChunk* next = mFreeChunks->next;
        Kernel::FreePool(mFreeChunks, kOutputChunkTag);
        mFreeChunks = next;
    }
}

// Only the unlinking is done under the lock. Allocating and clearing come afterwards, when the
// node belongs to this caller alone. A recycled node still holds its last message and the
// free-list link in `newer`, so it is cleared to look like a new one.
MidiMessageNode* MidiNodePool::TakeNode()
{
    MidiMessageNode* node = nullptr;
    {
        Kernel::InStackQueuedLock guard(mNodeLock);
        if (mFreeNodes != nullptr) {
            node = mFreeNodes;
            mFreeNodes = node->newer;
        }
    }
    if (node == nullptr)
        return static_cast<MidiMessageNode*>(Kernel::AllocateZeroed(sizeof(MidiMessageNode), kNodeTag));
    *node = {};
    return node;
}

void MidiNodePool::ReturnNode(MidiMessageNode* node)
{
    Kernel::InStackQueuedLock guard(mNodeLock);
    node->newer = mFreeNodes;
    mFreeNodes = node;
}

SysExChunk* MidiNodePool::TakeChunk()
{
    SysExChunk* chunk = nullptr;
    {
        Kernel::InStackQueuedLock guard(mChunkLock);
        if (mFreeChunks != nullptr) {
            chunk = mFreeChunks;
            mFreeChunks = chunk->next;
        }
    }
    if (chunk == nullptr)
        return static_cast<SysExChunk*>(Kernel::AllocateZeroed(sizeof(SysExChunk), kOutputChunkTag));
    *chunk = {};
    return chunk;
}

void MidiNodePool::ReturnChunk(SysExChunk* chunk)
{
    Kernel::InStackQueuedLock guard(mChunkLock);
    chunk->next = mFreeChunks;
    mFreeChunks = chunk;
}

// --- parsing one write -----------------------------------------------------------------

// The state of one write while it is parsed; what must outlive the write is kept in
// the client's MidiWriteState.
class MidiOutputQueue::Writer {
public:
    Writer(MidiOutputQueue& queue, MidiWriteState& state, uint64_t time, const uint8_t* bytes,
           MidiOutputClient* client)
        : mQueue(queue), mState(state), mTime(time), mBytes(bytes), mClient(client)
    {
    }

    // Resumes the message that the client's previous write left open. Its bytes go on at the start
    // of the new buffer, so the first run then begins at offset 0.
    void Run(uint32_t length)
    {
        mSysEx = mState.openSysEx;
        mSegmentStart = 0;
        mInSegment = mSysEx != nullptr;
        for (uint32_t i = 0; i < length; ++i)
            Byte(i);
        // A run cannot reach beyond its buffer, so it becomes a chunk here even though the message
        // goes on. If that fails, the message is gone, and its remaining bytes in later writes
        // must be skipped, not taken for stray data.
        if (mSysEx != nullptr && !EndSegment(length))
            mState.skippingSysEx = true;
        mState.openSysEx = mSysEx;
    }

    uint32_t References() const { return mReferences; }
    bool Activity() const { return mActivity; }

private:
    void Byte(uint32_t i)
    {
        const uint8_t b = mBytes[i];
        if (b >= kFirstRealtime) {
            // A real-time byte stands alone and leaves the message around it intact;
            // inside a system-exclusive message it splits the run of the writer's buffer.
            if (mSysEx != nullptr) {
                // For F0 01 F8 02 F7 the runs are offsets 0 to 2 and 3 to 5 (end excluded): F8 is
                // queued by itself, and the message gets two chunks and two references.
                if (EndSegment(i)) {
                    mSegmentStart = i + 1;
                    mInSegment = true;
                } else {
                    mState.skippingSysEx = true;
                }
            }
            uint8_t cin = UsbMidiCodeIndex(b);
            if (cin != kNoCodeIndex)
                QueueShort(mQueue.mRealtime, cin, b, 0, 0);
            // Returning here leaves pendingStatus and runningStatus alone, so a clock byte may
            // fall between a note's status and its data.
            return;
        }
        if (mSysEx != nullptr) {
            if (b < 0x80)
                return; // part of the current run
            // 0xF7 ends the message; any other status ends it without its end byte and
            // then starts the next message.
            if (EndSegment(b == kEndOfExclusive ? i + 1 : i))
                mSysEx->open = false;
            // The node stays queued until GetNextDue has packed it; the writer merely stops adding
            // to it. With `open` cleared, PackSysEx may send a last packet of fewer than three
            // bytes.
            mSysEx = nullptr;
            if (b == kEndOfExclusive)
                return;
        } else if (mState.skippingSysEx) {
            // Data bytes of a dropped message are swallowed up to the next status byte. Its 0xF7
            // is swallowed too, while any other status falls through and starts a message of its
            // own.
            if (b < 0x80)
                return;
            mState.skippingSysEx = false;
            if (b == kEndOfExclusive)
                return;
        }
        if (b < 0x80) {
            DataByte(b);
            return;
        }
        mState.pendingStatus = 0; // a status discards a message still waiting for data
        // Only channel statuses, 0x80 to 0xEF, can run on. A status from 0xF0 up to 0xF7 that gets
        // here cancels the running status.
        mState.runningStatus = b < kStartOfExclusive ? b : 0;
        if (b == kStartOfExclusive) {
            OpenSysEx(i);
            return;
        }
        const uint8_t cin = UsbMidiCodeIndex(b);
        if (cin == kNoCodeIndex)
            return; // undefined status bytes carry no message
        const uint32_t length = MidiMessageLength(b);
        if (length == 1) {
            QueueShort(mQueue.mMessages, cin, b, 0, 0);
            return;
        }
        // These fields live in the client's state, so the data bytes may come in a later write.
        // The message then gets the time of the write that completes it.
        mState.pendingStatus = b;
        mState.pendingNeed = uint8_t(length - 1);
        mState.pendingHave = 0;
    }

    // With 90 3C 40 3E 40, the first 40 completes a message and clears pendingStatus; 3E then
    // finds it zero and starts a second message from runningStatus.
    void DataByte(uint8_t b)
    {
        if (mState.pendingStatus == 0) {
            if (mState.runningStatus == 0) {
                QueueShort(mQueue.mMessages, kCinSingleByte, b, 0, 0); // a stray data byte
                return;
            }
            mState.pendingStatus = mState.runningStatus;
            mState.pendingNeed = uint8_t(MidiMessageLength(mState.runningStatus) - 1);
            mState.pendingHave = 0;
        }
        // pendingData holds two bytes, so this relies on MidiMessageLength giving at most 3;
        // reaching pendingNeed completes the message and ends the filling.
        mState.pendingData[mState.pendingHave++] = b;
        if (mState.pendingHave < mState.pendingNeed)
            return;
        const uint8_t status = mState.pendingStatus;
        mState.pendingStatus = 0;
        QueueShort(mQueue.mMessages, UsbMidiCodeIndex(status), status, mState.pendingData[0],
                   mState.pendingNeed > 1 ? mState.pendingData[1] : 0);
    }

    // An allocation failure drops the message.
    void QueueShort(List& list, uint8_t cin, uint8_t b0, uint8_t b1, uint8_t b2)
    {
        MidiMessageNode* node = mQueue.TakeNode();
        if (node == nullptr)
            return;
        node->time = mTime;
        node->cin = cin;
        node->bytes[0] = b0;
        node->bytes[1] = b1;
        node->bytes[2] = b2;
        node->client = mClient;
        // Only noted here, because the queue's lock is held; Parse calls the owner's hook after
        // releasing it.
        if (InsertByTime(list, node))
            mActivity = true;
    }

    void OpenSysEx(uint32_t i)
    {
        MidiMessageNode* node = mQueue.TakeNode();
        if (node == nullptr) {
            mState.skippingSysEx = true;
            return;
        }
        node->time = mTime;
        node->cin = kSysExCode;
        node->open = true;
        node->client = mClient;
        // Queued at once, so that its first pieces can go out while it is still arriving.
        if (InsertByTime(mQueue.mMessages, node))
            mActivity = true;
        mSysEx = node;
        // The run starts at the 0xF0 itself, which is sent as part of the message.
        mSegmentStart = i;
        mInSegment = true;
    }

    // Ends the open message's current run of this write at `end`. False when the
    // chunk could not be had: the message has then been dropped.
    bool EndSegment(uint32_t end)
    {
        if (!mInSegment)
            return true;
        mInSegment = false;
        // A run is empty when, for example, a real-time byte comes first in a continuing write. No
        // chunk is made, so no reference is counted.
        if (end == mSegmentStart)
            return true;
        SysExChunk* chunk = mQueue.TakeChunk();
        if (chunk == nullptr) {
            // HoldBuffer has not been called for this write yet, so its chunks are only taken off
            // the count, and DropMessage gets mBytes so that it does not release them. Chunks of
            // earlier writes are already held and are released there.
            for (SysExChunk* c = mSysEx->firstChunk; c != nullptr; c = c->next)
                if (c->buffer == mBytes)
                    --mReferences;
            mQueue.DropMessage(mSysEx, mBytes);
            mSysEx = nullptr;
            return false;
        }
        *chunk = {mBytes, mSegmentStart, mSegmentStart, end, nullptr};
        if (mSysEx->lastChunk != nullptr)
            mSysEx->lastChunk->next = chunk;
        else
            mSysEx->firstChunk = chunk;
        mSysEx->lastChunk = chunk;
        // PackSysEx sizes its packets from this sum plus carryCount, so it must match the unread
        // bytes of the linked chunks.
        mSysEx->chunkBytes += end - mSegmentStart;
        ++mReferences;
        return true;
    }

    MidiOutputQueue& mQueue;
    MidiWriteState& mState;
    const uint64_t mTime;
    const uint8_t* const mBytes;
    MidiOutputClient* const mClient;
    MidiMessageNode* mSysEx = nullptr;
    uint32_t mSegmentStart = 0;
    bool mInSegment = false;
    uint32_t mReferences = 0;
    bool mActivity = false;
};

// --- the queue ---------------------------------------------------------------------------

MidiOutputQueue::MidiOutputQueue(MidiQueueOwner* owner, MidiNodePool* pool) : mOwner(owner), mPool(pool) {}

MidiOutputQueue::~MidiOutputQueue()
{
    // Without an owner, DropMessage releases no buffers. The spares are emptied last because the
    // drops before them add to the spares.
    mOwner = nullptr;
    while (MidiMessageNode* node = mRealtime.oldest) {
        Unlink(mRealtime, node);
        FreeNode(node);
    }
    while (mMessages.oldest != nullptr)
        DropMessage(mMessages.oldest, nullptr);
    if (mSysExInProgress != nullptr)
        DropMessage(mSysExInProgress, nullptr);
    while (MidiMessageNode* node = mSpareNodes) {
        mSpareNodes = node->newer;
        mPool->ReturnNode(node);
    }
    while (SysExChunk* chunk = mSpareChunks) {
        mSpareChunks = chunk->next;
        mPool->ReturnChunk(chunk);
    }
}

MidiMessageNode* MidiOutputQueue::TakeNode()
{
    MidiMessageNode* node = mSpareNodes;
    if (node == nullptr)
        return mPool->TakeNode();
    mSpareNodes = node->newer;
    --mSpareNodeCount;
    *node = {};
    return node;
}

void MidiOutputQueue::ReturnNode(MidiMessageNode* node)
{
    // Past 64 spares, nodes go back to the pool, where the other queues can use them after a burst
    // on this port.
    if (mSpareNodeCount == kSpareLimit) {
        mPool->ReturnNode(node);
        return;
    }
    node->newer = mSpareNodes;
    mSpareNodes = node;
    ++mSpareNodeCount;
}

SysExChunk* MidiOutputQueue::TakeChunk()
{
    SysExChunk* chunk = mSpareChunks;
    if (chunk == nullptr)
        return mPool->TakeChunk();
    mSpareChunks = chunk->next;
    --mSpareChunkCount;
    *chunk = {};
    return chunk;
}

void MidiOutputQueue::ReturnChunk(SysExChunk* chunk)
{
    if (mSpareChunkCount == kSpareLimit) {
        mPool->ReturnChunk(chunk);
        return;
    }
    chunk->next = mSpareChunks;
    mSpareChunks = chunk;
    ++mSpareChunkCount;
}

bool MidiOutputQueue::InsertByTime(List& list, MidiMessageNode* node)
{
    // After every message with an earlier or equal time; writes mostly arrive in time
    // order, so the search starts at the newest end.
    MidiMessageNode* after = list.newest;
    while (after != nullptr && after->time > node->time)
        after = after->older;
    // With 10, 20, 20 queued, a new 20 goes behind the second 20, and a 15 goes between 10 and 20.
    // When nothing is earlier or equal, `after` is null and the node becomes the oldest.
    node->older = after;
    node->newer = after != nullptr ? after->newer : list.oldest;
    if (node->newer != nullptr)
        node->newer->older = node;
    else
        list.newest = node;
    if (after != nullptr)
        after->newer = node;
    else
        list.oldest = node;
    return after == nullptr;
}

void MidiOutputQueue::Unlink(List& list, MidiMessageNode* node)
{
    if (node->older != nullptr)
        node->older->newer = node->newer;
    else
        list.oldest = node->newer;
    if (node->newer != nullptr)
        node->newer->older = node->older;
    else
        list.newest = node->older;
    node->newer = node->older = nullptr;
}

void MidiOutputQueue::DropMessage(MidiMessageNode* node, const uint8_t* current)
{
    // GetNextDue has already unlinked the message in progress. Unlinking it again, with both its
    // links null, would set the list's two ends to null and lose every queued message.
    if (node == mSysExInProgress)
        mSysExInProgress = nullptr;
    else
        Unlink(mMessages, node);
    for (SysExChunk* chunk = node->firstChunk; chunk != nullptr;) {
        SysExChunk* next = chunk->next;
        if (chunk->buffer != current && mOwner != nullptr)
            mOwner->ReleaseBuffer(node->client, chunk->buffer);
        ReturnChunk(chunk);
        chunk = next;
    }
    ReturnNode(node);
}

void MidiOutputQueue::FreeNode(MidiMessageNode* node)
{
    ReturnNode(node);
}

HResult MidiOutputQueue::Parse(uint64_t time, const uint8_t* bytes, uint32_t length, MidiOutputClient* client)
{
    MidiQueueOwner* owner = mOwner;
    // An empty write may pass null bytes; it queues nothing and leaves the client's state as it
    // was.
    if (owner == nullptr || client == nullptr || (bytes == nullptr && length != 0))
        return kResultInvalidArg;
    uint32_t references = 0;
    bool activity = false;
    {
        Kernel::InStackQueuedLock guard(mLock);
        MidiWriteState* state = owner->GetClientRecord(client);
        if (state == nullptr)
            return kResultInvalidArg;
        Writer writer(*this, *state, time, bytes, client);
        writer.Run(length);
        references = writer.References();
        activity = writer.Activity();
        // Before the lock goes, so no chunk of this write can be released first.
        if (references > 0)
            owner->HoldBuffer(client, references, bytes);
    }
    if (activity)
        owner->NotifyActivity();
    return references > 0 ? 1 : 0;
}

// Takes the carried bytes first, as they are older than those in the chunks. Returns fewer than
// `count` when both run out. The caller holds the lock.
uint32_t MidiOutputQueue::TakeSysExBytes(MidiMessageNode* node, uint8_t* out, uint32_t count)
{
    uint32_t taken = std::min<uint32_t>(count, node->carryCount);
    std::memcpy(out, node->carry, taken);
    node->carryCount = uint8_t(node->carryCount - taken);
    std::memmove(node->carry, node->carry + taken, node->carryCount);
    while (taken < count && node->firstChunk != nullptr) {
        SysExChunk* chunk = node->firstChunk;
        uint32_t n = std::min(count - taken, chunk->end - chunk->read);
        std::memcpy(out + taken, chunk->buffer + chunk->read, n);
        chunk->read += n;
        node->chunkBytes -= n;
        taken += n;
        if (chunk->read == chunk->end) {
            node->firstChunk = chunk->next;
            if (node->firstChunk == nullptr)
                node->lastChunk = nullptr;
            // The chunk's last byte has just been copied out, so its reference to the writer's
            // buffer can end here.
            if (mOwner != nullptr)
                mOwner->ReleaseBuffer(node->client, chunk->buffer);
            ReturnChunk(chunk);
        }
    }
    return taken;
}

// Takes up to three bytes of the message. A false result means either that an open message must
// wait for more bytes or, with `finished` set, that nothing is left to send.
bool MidiOutputQueue::PackSysEx(MidiMessageNode* node, uint8_t packet[4], bool& finished)
{
    const uint32_t available = node->carryCount + node->chunkBytes;
    finished = false;
    if (available == 0) {
        finished = !node->open; // ended by a status byte right after a full packet
        return false;
    }
    // A continuing packet carries exactly three bytes; one or two are allowed only at the end,
    // which is not known while the message is open.
    if (node->open && available < 3)
        return false; // wait for the writer's next bytes
    const uint32_t n = std::min<uint32_t>(available, 3);
    TakeSysExBytes(node, packet + 1, n);
    // The end code depends on the count: with the message closed, one byte left gives
    // kCinSysExEnds1 and three give kCinSysExEnds1 + 2.
    const bool last = !node->open && available == n;
    packet[0] = last ? uint8_t(kCinSysExEnds1 + n - 1) : kCinSysExContinues;
    // One or two bytes left over are read ahead, so the writer's buffer can go back
    // before the next packet.
    const uint32_t rest = available - n;
    // The carry is empty by now: it held at most two bytes, and the packet took those first. With
    // five bytes available, three go out and two move into the carry, which uses up the last chunk
    // and releases it.
    if (rest == 1 || rest == 2)
        node->carryCount = uint8_t(TakeSysExBytes(node, node->carry, rest));
    finished = last;
    return true;
}

uint64_t MidiOutputQueue::EarliestLocked() const
{
    uint64_t earliest = kNever;
    if (mRealtime.oldest != nullptr)
        earliest = mRealtime.oldest->time;
    if (mSysExInProgress != nullptr)
        return 0; // a message already started goes on at once
    if (mMessages.oldest != nullptr)
        earliest = std::min(earliest, mMessages.oldest->time);
    return earliest;
}

HResult MidiOutputQueue::GetNextDue(uint64_t due, uint8_t packet[4], uint64_t* wait)
{
    packet[0] = kNothingDue;
    packet[1] = packet[2] = packet[3] = 0;
    Kernel::InStackQueuedLock guard(mLock);
    MidiMessageNode* realtime = mRealtime.oldest;
    // A due real-time message may overtake even a system-exclusive message in progress, since MIDI
    // allows it between that message's bytes.
    if (realtime != nullptr && realtime->time <= due) {
        packet[0] = realtime->cin;
        packet[1] = realtime->bytes[0];
        Unlink(mRealtime, realtime);
        FreeNode(realtime);
    } else {
        for (;;) {
            // Once started, a system-exclusive message goes on whatever its time, because no
            // ordinary message may be sent inside it.
            MidiMessageNode* node = mSysExInProgress != nullptr ? mSysExInProgress : mMessages.oldest;
            if (node == nullptr || (node != mSysExInProgress && node->time > due))
                break;
            if (node->cin != kSysExCode) {
                packet[0] = node->cin;
                std::memcpy(packet + 1, node->bytes, 3);
                Unlink(mMessages, node);
                FreeNode(node);
                break;
            }
            bool finished = false;
            const bool packed = PackSysEx(node, packet, finished);
            // An open message that is short of bytes holds back the ordinary messages behind it,
            // even those already due.
            if (!packed && !finished)
                break;
            // Taken off the list with its first packet, so a message inserted later with an
            // earlier time cannot get ahead of it.
            if (node != mSysExInProgress) {
                Unlink(mMessages, node);
                mSysExInProgress = node;
            }
            // A message can finish without a packet: F0 01 02 goes out while still open, then a
            // status byte ends it with nothing left. The loop then tries the next message.
            if (finished) {
                mSysExInProgress = nullptr;
                FreeNode(node);
            }
            if (packed)
                break;
        }
    }
    // Worked out after the removal, so it describes what follows. With `due` at 1000 and the next
    // message at 1500, the wait is 500.
    const uint64_t next = EarliestLocked();
    *wait = next == kNever ? kNever : (next > due ? next - due : 0);
    return kResultOk;
}

// Must run before the node is dropped. Otherwise the client's next write would resume at openSysEx
// and append chunks to a recycled node.
void MidiOutputQueue::ForgetOpenSysEx(MidiMessageNode* node)
{
    if (!node->open || mOwner == nullptr)
        return;
    MidiWriteState* state = mOwner->GetClientRecord(node->client);
    if (state != nullptr && state->openSysEx == node) {
        state->openSysEx = nullptr;
        state->skippingSysEx = true; // the rest of it, when it comes, has nowhere to go
    }
}

// The client must still be known to the owner, so that the buffers of the dropped chunks can be
// released to it. Short messages can stay because their bytes are in the node and sending them
// does not use `client`.
void MidiOutputQueue::RemoveClient(MidiOutputClient* client)
{
    Kernel::InStackQueuedLock guard(mLock);
    for (MidiMessageNode* node = mMessages.oldest; node != nullptr;) {
        MidiMessageNode* next = node->newer;
        if (node->client == client && node->cin == kSysExCode)
            DropMessage(node, nullptr);
        node = next;
    }
    if (mSysExInProgress != nullptr && mSysExInProgress->client == client)
        DropMessage(mSysExInProgress, nullptr);
    // Its message waiting for data, its open message and its running status go too.
    if (mOwner != nullptr)
        if (MidiWriteState* state = mOwner->GetClientRecord(client))
            *state = {};
}

void MidiOutputQueue::DropSysEx()
{
    Kernel::InStackQueuedLock guard(mLock);
    // The clients stay registered here, so each open message is first detached from its writer's
    // state. Short messages are left in the queue.
    for (MidiMessageNode* node = mMessages.oldest; node != nullptr;) {
        MidiMessageNode* next = node->newer;
        if (node->cin == kSysExCode) {
            ForgetOpenSysEx(node);
            DropMessage(node, nullptr);
        }
        node = next;
    }
    if (mSysExInProgress != nullptr) {
        ForgetOpenSysEx(mSysExInProgress);
        DropMessage(mSysExInProgress, nullptr);
    }
}

} // namespace Streaming
