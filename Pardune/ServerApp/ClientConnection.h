#pragma once
// One client of the server, on its pair of pipes. A reader thread takes the client's
// requests off the command pipe one at a time, in order, and writes the reply to each
// synchronous one before it reads the next. Whatever goes to the notification pipe
// (answers to asynchronous requests, the connection manager's change notifications)
// is written at once by the thread that sends it, as far as the pipe takes it without
// waiting; what it cannot take waits in the client's queue, whole messages in order
// behind the unwritten rest of the first, and the process's notification writer
// writes on as the client reads (NotificationWriter.h). So a slow or stuck client
// holds up nobody but itself, and one that keeps up costs no other thread. A client
// whose queue overflows is dropped, never sent part of a message followed by another.
//
// The queue is bounded by what its messages hold on the heap (PipeMessage.h), not by
// their length on the wire: per client, and over all clients of the same peer user
// (UserQueueAccount.h), so a user cannot hold more by opening more clients. A message
// shared by several clients' queues is counted in each.
//
//   RCPtr<LClientConnection> clientRCPtr(new LClientConnection(deviceRCPtr, std::move(commands), std::move(notifications), accountRCPtr));
//   clientRCPtr->Start();
//   ...
//   clientRCPtr->SendNotification(messageRCPtr, changes);   // from the fan-out
//   if (!clientRCPtr->IsAlive()) clientRCPtr->Stop();
//   if (LClientConnection::TakeHeapReleaseDue()) Platform::ReturnFreeHeapMemory();
//
// Asynchronous requests are answered only once the client has been sent a connection
// state (a single -4 record): until then they wait, and no answer is made. Answers are
// made by a small pool that all clients of the process share, since a read may go to
// the driver; the client's only thread of its own is its reader. A client has at most
// one answering job waiting: each job answers every request outstanding when it runs.
//
// Threading: the reader thread owns the command pipe; the notification queue, the
// connection-state flag and the outstanding requests are guarded by their locks
// (client lock, then requests lock). SendNotification, IsAlive and Stop may be called
// from any thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValues.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Lissek/Network/NetworkConnectionCallbackInterface.h"
#include "Pardune/ServerApp/LocalConnectionInterfaces.h"
#include "Pardune/ServerApp/ConnectedDevice.h"
#include "Pardune/ServerApp/PipeMessage.h"
#include "Pardune/ServerApp/UserQueueAccount.h"
#include "Platform/NamedPipe.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/Thread.h"
#include "QSFramework/System/ThreadPool.h"
#include "QSFramework/System/ThreadWorker.h"

namespace QS {

class NotificationWriter;

class LClientConnection : public LThreadWorker,
                          public LNetworkConnectionCallbackInterface,
                          public LLocalConnectionCallbackToMiddlewareInterface {
public:
    // Ids one request may name (a range's count, a list's descriptors); the rest of a
    // larger request is not served. The device has a few dozen.
    static constexpr uint32_t kMaxRequestIDs = 1024;
    // Requests a client may have waiting for an answer, and the bytes their sub-addresses
    // may take in all; further ones are not kept.
    static constexpr size_t kMaxOutstandingRequests = 1024;
    static constexpr size_t kMaxOutstandingSubAddressBytes = 64u << 10;
    // Heap that the messages waiting for one client's notification pipe may hold (their
    // storage and the queue's bookkeeping) before the client is dropped; and the same
    // over all clients of one peer user.
    static constexpr size_t kMaxQueuedNotificationBytes = 4u << 20;
    static constexpr size_t kMaxQueuedNotificationBytesPerUser = 16u << 20;
    // A drop that frees at least this much asks for the free heap to go back to the
    // system (TakeHeapReleaseDue).
    static constexpr size_t kHeapReleaseAfterBytes = 1u << 20;

    // `accountRCPtr` is the account of the client's peer user, shared by all its
    // clients; without one the client has an account of its own.
    LClientConnection(const RCPtr<LConnectedDevice>& deviceRCPtr, Platform::PipeConnection commandPipe,
                      Platform::PipeConnection notificationPipe, RCPtr<LUserQueueAccount> accountRCPtr = {});
    ~LClientConnection() override;

    // Starts the reader; false when no thread could be had (the connection is then
    // not alive). The constructor raises a Runtime Error when the process's writer or
    // answering pool cannot be had.
    bool Start();
    // Ends the connection: both pipes are disconnected and queued notifications
    // dropped; an answering job already queued finds it stopped and does nothing. The
    // pipes close when the last reference goes.
    void Stop();
    // While the reader runs.
    bool IsAlive();
    // Whether the reader has taken a whole message from the client.
    bool HasMadeRequest() const { return mMadeRequest.load(); }

    // Names this connection among the server's live ones.
    int64_t GetClientHandle() const { return mClientHandle; }
    // The user the client's command pipe was connected by.
    uint32_t GetPeerUserId() const { return mPeerUserId; }
    // Connection objects not yet destroyed in this process: a stopped connection lives
    // on while a job of its pool still runs.
    static size_t GetLiveCount();
    // Whether a client was dropped with a large queue since the last call: the freed
    // heap may then be given back to the system, once, away from any lock.
    static bool TakeHeapReleaseDue();

    // Writes a fan-out message, or queues what the pipe cannot take now. A single -4
    // record among the changes is this client's connection state: from then on its
    // asynchronous requests are answered.
    void SendNotification(const SharedPipeMessage& message, const ParamValues& changes);

    // The shared pool's job: answering outstanding requests.
    int32_t DoWork(RefCountedObjectRCPtr* parameterRCPtr) override;
    WString ToString() const override { return WString(QSW("LClientConnection::RunWorker")); }

    // Clients reach this server only through its pipes: no network connection or local
    // client is ever made into a client connection, so these have nothing to serve.
    void OnMessageReceived(RCPtr<LNetworkConnection>&, RCPtr<LIBuffer>&, uint32_t, uint32_t, int32_t) override {}
    void OnConnectionError(RCPtr<LNetworkConnection>&, int32_t) override {}
    void OnLocalRequest(const ConstRCPtr<LIBuffer>&, RCPtr<LIBuffer>&) override {}

    // Handles one whole message from the client and leaves the reply to a synchronous
    // request in `reply` (empty for the other kinds).
    void Dispatch(const PipeMessageHeader& header, std::span<const uint8_t> message, std::vector<uint8_t>& reply);

private:
    friend class NotificationWriter;

    static uint32_t ReaderThreadProc(void* parameter);
    void RunReader();
    void RunWorker();
    // On the writer's thread, once the pipe has room: writes what it takes; false when
    // nothing is left queued (or the connection ended), which lets the writer go.
    bool WriteQueuedNotifications();
    // Under the client lock.
    void QueueNotification(const SharedPipeMessage& message);
    // Under the client lock: the notification pipe failed part-way or the client fell
    // too far behind; nothing more can be framed for it.
    void BreakNotifications();
    // Under the client lock: the client is past a bound; it is ended.
    void DropForBacklog();
    // Under the client lock: empties the queue and gives back what it was charged.
    void ClearQueue();
    // What a queued message is charged against the bounds.
    static size_t QueueCharge(const SharedPipeMessage& message);
    void QueueJob();

    void SetValues(const Variant& payload);
    void AddOutstanding(const Variant& payload, int32_t command);
    void InsertOutstanding(const ParamDescriptor& descriptor);
    void ReadValues(const PipeMessageHeader& header, const Variant& payload, std::vector<ParamValue>& records);
    // The ids of the ranges of a -5 payload, at most kMaxRequestIDs in all.
    static std::vector<int32_t> ExpandRanges(const Variant& payload);
    // The descriptors of a -7 payload, at most kMaxRequestIDs.
    static std::vector<ParamDescriptor> ReadDescriptors(const Variant& payload);
    Variant ReadValue(const ParamDescriptor& descriptor);

    RCPtr<LConnectedDevice> mDeviceRCPtr;
    const RCPtr<LUserQueueAccount> mAccountRCPtr;
    Platform::PipeConnection mCommandPipe;
    Platform::PipeConnection mNotificationPipe;
    const int64_t mClientHandle;
    uint32_t mPeerUserId = UINT32_MAX;
    // Shared by every client of the process; had before the reader is made, so that a
    // refusal leaves no thread to undo.
    RCPtr<TThreadPool<RetriggerableThreader>> mPoolRCPtr;
    NotificationWriter& mWriter;
    Thread mReader;
    std::atomic<bool> mStopping{false};
    std::atomic<bool> mMadeRequest{false};

    Mutex mClientLock;
    // Messages not yet (wholly) written, oldest first; the first has mHeadWritten of its
    // bytes on the wire already.
    std::deque<SharedPipeMessage> mQueue;
    size_t mHeadWritten = 0;
    // What everything queued is charged, here and to the user's account.
    size_t mQueuedHeapBytes = 0;
    // The writer holds this client: set while anything is queued.
    bool mWithWriter = false;
    // An answering job waits in the pool.
    bool mJobQueued = false;
    // A write failed part-way: nothing after it could be framed, so nothing more goes.
    bool mNotificationBroken = false;
    bool mConnectionStateSent = false;

    Mutex mRequestsLock;
    // Sorted by id as an unsigned number, then by sub-address; no duplicates.
    std::vector<ParamDescriptor> mOutstanding;
    // What the sub-addresses of mOutstanding take.
    size_t mOutstandingSubAddressBytes = 0;
};

// Orders descriptors by id compared as unsigned, then by sub-address.
bool DescriptorLess(const ParamDescriptor& a, const ParamDescriptor& b);

} // namespace QS
