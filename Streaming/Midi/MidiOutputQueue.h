#pragma once
// The time-ordered queue of one output port. Bytes that a client writes are parsed
// into MIDI messages (running status, real-time bytes anywhere, system-exclusive
// messages of any length spread over several writes), stamped with the write's
// time and kept in time order; the output pump takes them out as USB-MIDI event
// packets once they are due. Real-time messages have a list of their own that is
// served first.
//
// System-exclusive bytes are never copied: a message's chunks point into the
// writer's buffer, which stays referenced (the owner is told how many times) until
// the chunks have been packed, and each chunk's release is reported to the owner.
//
// Threading: everything runs under the queue's spin lock, at up to DISPATCH_LEVEL.
// The owner is called under that lock, except for the activity hook. A few spare
// nodes and chunks are kept under that lock too, so a message queued and sent does
// not take the shared pool's locks as well.
#include <cstdint>

#include "Platform/Kernel/SpinLock.h"
#include "Streaming/Kernels/Result.h"

namespace Streaming {

class MidiOutputClient;
struct MidiMessageNode;

// What one client's writes leave for its next write: its running status, a short
// message still waiting for data bytes and the system-exclusive message that is
// still open. Kept by the client; the queue reaches it through its owner.
struct MidiWriteState {
    uint8_t runningStatus;   // 0 = none
    uint8_t pendingStatus;   // 0 = no short message waiting
    uint8_t pendingData[2];
    uint8_t pendingHave;     // data bytes received so far
    uint8_t pendingNeed;     // data bytes the message takes
    bool skippingSysEx;      // the rest of a dropped system-exclusive message is skipped
    MidiMessageNode* openSysEx;
};

// The queue's side of the hub.
class MidiQueueOwner {
public:
    // A message became the first of its list, so transfers have work.
    virtual void NotifyActivity() = 0;
    // A chunk of `client`'s buffer has been sent or dropped.
    virtual void ReleaseBuffer(MidiOutputClient* client, const uint8_t* buffer) = 0;
    // Null when the client is not registered.
    virtual MidiWriteState* GetClientRecord(MidiOutputClient* client) = 0;
    // `references` chunks of one write point into `buffer`.
    virtual void HoldBuffer(MidiOutputClient* client, uint32_t references, const uint8_t* buffer) = 0;

protected:
    ~MidiQueueOwner() = default;
};

// A run of a writer's buffer that belongs to a system-exclusive message.
struct SysExChunk {
    const uint8_t* buffer;
    uint32_t start;
    uint32_t read;
    uint32_t end;
    SysExChunk* next;
};

struct MidiMessageNode {
    uint64_t time;        // 100-ns units of the performance counter
    uint8_t cin;          // of a short message; kSysExCode for system exclusive
    uint8_t bytes[3];     // a short message
    bool open;            // a system-exclusive message whose end has not been written
    uint8_t carry[3];     // system-exclusive bytes read ahead of the chunks
    uint8_t carryCount;
    uint32_t chunkBytes;  // unread bytes in the chunks
    SysExChunk* firstChunk;
    SysExChunk* lastChunk;
    MidiOutputClient* client;
    MidiMessageNode* newer;
    MidiMessageNode* older;
};

// Recycles the message nodes and chunks of a hub's queues. Each free list has its
// own lock; what the lists lack comes from the non-paged pool.
class MidiNodePool {
public:
    MidiNodePool() = default;
    ~MidiNodePool();
    MidiNodePool(const MidiNodePool&) = delete;
    MidiNodePool& operator=(const MidiNodePool&) = delete;

    // Zero-filled; null when the pool is exhausted.
    MidiMessageNode* TakeNode();
    void ReturnNode(MidiMessageNode* node);
    SysExChunk* TakeChunk();
    void ReturnChunk(SysExChunk* chunk);

private:
    Kernel::SpinLock mNodeLock;
    MidiMessageNode* mFreeNodes = nullptr;
    Kernel::SpinLock mChunkLock;
    SysExChunk* mFreeChunks = nullptr;
};

class MidiOutputQueue {
public:
    static constexpr uint8_t kSysExCode = 0x94;
    static constexpr uint8_t kNothingDue = 0xFF;
    static constexpr uint64_t kNever = uint64_t(INT64_MAX);

    MidiOutputQueue(MidiQueueOwner* owner, MidiNodePool* pool);
    // Frees what is still queued without telling the owner.
    ~MidiOutputQueue();
    MidiOutputQueue(const MidiOutputQueue&) = delete;
    MidiOutputQueue& operator=(const MidiOutputQueue&) = delete;

    // Parses one write of `client`. Returns 1 when queued messages keep referring to
    // `bytes` (it comes back through the owner's ReleaseBuffer), 0 when the buffer is
    // free at once, kResultInvalidArg without an owner or a registered client.
    HResult Parse(uint64_t time, const uint8_t* bytes, uint32_t length, MidiOutputClient* client);
    // Packs the next message due at or before `due` into packet (byte 0 the CIN,
    // bytes 1-3 the MIDI bytes; byte 0 is kNothingDue when nothing is), and sets
    // `wait` to the time until the following message is due (0 when it already is).
    HResult GetNextDue(uint64_t due, uint8_t packet[4], uint64_t* wait);
    // Drops the client's system-exclusive messages and its unfinished message; its
    // complete short messages stay queued and are still sent.
    void RemoveClient(MidiOutputClient* client);
    // Drops every system-exclusive message, for a device that has gone.
    void DropSysEx();
    void Detach() { mOwner = nullptr; }

private:
    struct List {
        MidiMessageNode* oldest = nullptr;
        MidiMessageNode* newest = nullptr;
    };
    class Writer;

    static bool InsertByTime(List& list, MidiMessageNode* node);
    static void Unlink(List& list, MidiMessageNode* node);
    // Takes a message of the message list (or the one in progress) out and returns it
    // and its chunks to the pool; chunks of `current` (the write being parsed) are
    // not reported to the owner.
    void DropMessage(MidiMessageNode* node, const uint8_t* current);
    void FreeNode(MidiMessageNode* node);
    // From and to the spares, else the pool; the queue's lock is held.
    MidiMessageNode* TakeNode();
    void ReturnNode(MidiMessageNode* node);
    SysExChunk* TakeChunk();
    void ReturnChunk(SysExChunk* chunk);
    bool PackSysEx(MidiMessageNode* node, uint8_t packet[4], bool& finished);
    uint32_t TakeSysExBytes(MidiMessageNode* node, uint8_t* out, uint32_t count);
    void ForgetOpenSysEx(MidiMessageNode* node);
    uint64_t EarliestLocked() const;

    MidiQueueOwner* mOwner;
    MidiNodePool* mPool;
    List mMessages;
    List mRealtime;
    MidiMessageNode* mSysExInProgress = nullptr;
    static constexpr uint32_t kSpareLimit = 64;
    MidiMessageNode* mSpareNodes = nullptr;
    uint32_t mSpareNodeCount = 0;
    SysExChunk* mSpareChunks = nullptr;
    uint32_t mSpareChunkCount = 0;
    mutable Kernel::SpinLock mLock;
};

} // namespace Streaming
