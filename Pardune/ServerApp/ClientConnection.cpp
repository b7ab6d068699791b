#include "Pardune/ServerApp/ClientConnection.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "Lissek/Common/PipeMessageReader.h"
#include "Pardune/ServerApp/NotificationWriter.h"
#include "Platform/DebugOutput.h"
#include "Platform/Thread.h"

namespace QS {
namespace {

// Handles count up and never repeat within one server's life. Unlike an object's
// address, a handle tells nothing about the server's memory and is never given again
// to a later connection.
std::atomic<int64_t> gNextClientHandle{1};
std::atomic<size_t> gLiveConnections{0};
// A client was dropped with a large queue and the heap not yet asked to give back.
std::atomic<bool> gHeapReleaseDue{false};

// Threads that answer every client's asynchronous requests.
constexpr int32_t kAnsweringThreads = 2;

// The process's answering pool, made on first use and kept: a job may hold the last
// reference to a client, whose end must not take the pool down on the pool's own
// thread. A Runtime Error when the system refuses it (a later client tries again).
RCPtr<TThreadPool<RetriggerableThreader>> AnsweringPool()
{
    static std::mutex made;
    static auto* pool = new RCPtr<TThreadPool<RetriggerableThreader>>;
    std::lock_guard<std::mutex> guard(made);
    if (!*pool)
        *pool = RCPtr<TThreadPool<RetriggerableThreader>>(
            new TThreadPool<RetriggerableThreader>(kAnsweringThreads, Platform::kThreadPriorityNormal));
    return *pool;
}

// Writes what the pipe takes now without waiting, in pieces of at most kPipeChunkSize
// bytes as every message of the protocol goes out; `written` says how much went.
Platform::PipeStatus WriteAvailablePieces(Platform::PipeConnection& pipe, std::span<const uint8_t> bytes, size_t& written)
{
    written = 0;
    while (written < bytes.size()) {
        const std::span<const uint8_t> piece = bytes.subspan(written, std::min(kPipeChunkSize, bytes.size() - written));
        size_t took = 0;
        const Platform::PipeStatus status = pipe.WriteAvailable(piece, took);
        written += took;
        if (status != Platform::PipeStatus::Ok || took < piece.size())
            return status;
    }
    return Platform::PipeStatus::Ok;
}

} // namespace

bool DescriptorLess(const ParamDescriptor& a, const ParamDescriptor& b)
{
    const auto idA = static_cast<uint32_t>(a.mID), idB = static_cast<uint32_t>(b.mID);
    if (idA != idB)
        return idA < idB;
    return a.mSubAddress.Less(b.mSubAddress);
}

LClientConnection::LClientConnection(const RCPtr<LConnectedDevice>& deviceRCPtr, Platform::PipeConnection commandPipe,
                                     Platform::PipeConnection notificationPipe, RCPtr<LUserQueueAccount> accountRCPtr)
    : mDeviceRCPtr(deviceRCPtr),
      mAccountRCPtr(accountRCPtr ? std::move(accountRCPtr) : RCPtr<LUserQueueAccount>(new LUserQueueAccount(UINT32_MAX))),
      mCommandPipe(std::move(commandPipe)),
      mNotificationPipe(std::move(notificationPipe)),
      mClientHandle(gNextClientHandle.fetch_add(1)),
      mPoolRCPtr(AnsweringPool()),
      mWriter(NotificationWriter::Get()),
      // The thread reaches the connection without a reference of its own: the
      // destructor ends it (by ending the pipes) and joins it before anything goes.
      mReader(&LClientConnection::ReaderThreadProc, this)
{
    Platform::PeerCredentials peer;
    if (mCommandPipe.GetPeerCredentials(peer))
        mPeerUserId = peer.userId;
    gLiveConnections.fetch_add(1);
}

LClientConnection::~LClientConnection()
{
    Stop();
    mReader.Wait(kWaitForever);
    gLiveConnections.fetch_sub(1);
}

size_t LClientConnection::GetLiveCount() { return gLiveConnections.load(); }

bool LClientConnection::TakeHeapReleaseDue() { return gHeapReleaseDue.exchange(false); }

bool LClientConnection::Start() { return mReader.Start(); }

void LClientConnection::Stop()
{
    mStopping.store(true);
    mCommandPipe.Disconnect();
    mNotificationPipe.Disconnect();
    MutexGuard guard(mClientLock);
    ClearQueue();
    // Jobs still to run find the connection stopping and end at once; the writer sees
    // the pipe end and lets the connection go.
}

bool LClientConnection::IsAlive() { return !mStopping.load() && !mReader.IsFinished(); }

uint32_t LClientConnection::ReaderThreadProc(void* parameter)
{
    static_cast<LClientConnection*>(parameter)->RunReader();
    return 0;
}

void LClientConnection::RunReader()
{
    PipeMessageReader reader;
    std::vector<uint8_t> reply;
    // Requests are handled strictly one after another, each reply written whole
    // before the next request is read.
    while (!mStopping.load() && reader.ReadMessage(mCommandPipe) == PipeMessageReader::Status::Message) {
        mMadeRequest.store(true);
        reply.clear();
        Dispatch(reader.GetHeader(), reader.GetMessage(), reply);
        if (!reply.empty() && WritePipeMessage(mCommandPipe, reply) != Platform::PipeStatus::Ok)
            break;
    }
    // The client is gone or broke the protocol: it gets nothing more on either pipe,
    // and its library sees both ends close.
    mCommandPipe.Disconnect();
    mNotificationPipe.Disconnect();
}

void LClientConnection::Dispatch(const PipeMessageHeader& header, std::span<const uint8_t> message,
                                 std::vector<uint8_t>& reply)
{
    Variant payload;
    ReadPipePayload(message, payload);
    switch (header.kind) {
    case PipeMessageKind::Values:
        if (header.command == kPipeCommandValues)
            SetValues(payload);
        break;
    case PipeMessageKind::AsyncRequest: {
        AddOutstanding(payload, header.command);
        MutexGuard guard(mClientLock);
        if (mConnectionStateSent)
            QueueJob();
        break;
    }
    case PipeMessageKind::SyncRequest: {
        std::vector<ParamValue> records;
        ReadValues(header, payload, records);
        ParamValues values;
        if (!records.empty())
            values.Set(records.data(), static_cast<uint32_t>(records.size()));
        BuildValuesMessage(values, reply);
        break;
    }
    }
}

void LClientConnection::SetValues(const Variant& payload)
{
    ParamValuesCursor records(payload);
    Variant value, subAddress;
    int32_t id = -1;
    for (int32_t result; (result = records.Next(value, id, subAddress)) != kParamMissing;) {
        if (result != 0)
            continue;
        // The connection state is the server's to announce: a client that sets it
        // would speak for another client.
        if (id == kPipeCommandConnectionState)
            continue;
        const ParamDescriptor descriptor(id, subAddress);
        if (mDeviceRCPtr->SetParamValue(descriptor, value) < 0)
            InsertOutstanding(descriptor);
    }
}

void LClientConnection::AddOutstanding(const Variant& payload, int32_t command)
{
    if (command == kPipeCommandRanges) {
        for (int32_t id : ExpandRanges(payload))
            InsertOutstanding(ParamDescriptor(id));
    } else if (command == kPipeCommandDescriptors) {
        for (const ParamDescriptor& descriptor : ReadDescriptors(payload))
            InsertOutstanding(descriptor);
    } else {
        InsertOutstanding(ParamDescriptor(command, payload));
    }
}

void LClientConnection::InsertOutstanding(const ParamDescriptor& descriptor)
{
    MutexGuard guard(mRequestsLock);
    const auto at = std::lower_bound(mOutstanding.begin(), mOutstanding.end(), descriptor, DescriptorLess);
    if (at != mOutstanding.end() && !DescriptorLess(descriptor, *at))
        return;
    const size_t subAddressBytes = descriptor.mSubAddress.GetSerializedSize();
    if (mOutstanding.size() < kMaxOutstandingRequests &&
        subAddressBytes <= kMaxOutstandingSubAddressBytes - mOutstandingSubAddressBytes) {
        mOutstanding.insert(at, descriptor);
        mOutstandingSubAddressBytes += subAddressBytes;
    }
}

void LClientConnection::ReadValues(const PipeMessageHeader& header, const Variant& payload,
                                   std::vector<ParamValue>& records)
{
    switch (header.command) {
    case kPipeCommandRanges:
        for (int32_t id : ExpandRanges(payload))
            records.emplace_back(ParamDescriptor(id), ReadValue(ParamDescriptor(id)));
        return;
    case kPipeCommandDescriptors:
        for (const ParamDescriptor& descriptor : ReadDescriptors(payload))
            records.emplace_back(descriptor, ReadValue(descriptor));
        return;
    case kPipeCommandClientHandle: {
        Variant handle;
        handle.SetInt64(mClientHandle);
        records.emplace_back(ParamDescriptor(kPipeCommandClientHandle, payload), handle);
        return;
    }
    case kPipeCommandConnectionState: {
        // The served device answers whether the driver is open and tells every client
        // (this one included) the new connection state.
        Variant handle, state;
        handle.SetInt64(mClientHandle);
        const int32_t result = mDeviceRCPtr->SetParamValue(ParamDescriptor(kPipeCommandConnectionState), handle);
        if (result == 0 || result == 1)
            state.SetBool(result == 0);
        records.emplace_back(ParamDescriptor(kPipeCommandConnectionState, payload), state);
        return;
    }
    default: {
        const ParamDescriptor descriptor(header.command, payload);
        records.emplace_back(descriptor, ReadValue(descriptor));
        return;
    }
    }
}

std::vector<int32_t> LClientConnection::ExpandRanges(const Variant& payload)
{
    ParamRangesCursor records(payload);
    std::vector<int32_t> ids;
    ParamRange range;
    for (int32_t result; ids.size() < kMaxRequestIDs && (result = records.Next(range)) != kParamMissing;) {
        if (result != 0 || range.mCount <= 0)
            continue;
        // Counted in 64 bits, so a range that runs past the largest id stops there.
        const int64_t last = std::min<int64_t>(int64_t{range.mFirstID} + range.mCount - 1, std::numeric_limits<int32_t>::max());
        for (int64_t id = range.mFirstID; id <= last && ids.size() < kMaxRequestIDs; ++id)
            ids.push_back(static_cast<int32_t>(id));
    }
    return ids;
}

std::vector<ParamDescriptor> LClientConnection::ReadDescriptors(const Variant& payload)
{
    std::vector<ParamDescriptor> descriptors;
    ParamDescriptorsCursor records(payload);
    for (uint32_t i = 0; i < kMaxRequestIDs; ++i) {
        ParamDescriptor descriptor;
        const int32_t result = records.Next(descriptor.mID, descriptor.mSubAddress);
        if (result == kParamMissing)
            break;
        if (result == 0)
            descriptors.push_back(std::move(descriptor));
    }
    return descriptors;
}

Variant LClientConnection::ReadValue(const ParamDescriptor& descriptor)
{
    Variant value;
    if (mDeviceRCPtr->GetParamValue(descriptor, value) < 0)
        value.Clear();
    return value;
}

void LClientConnection::SendNotification(const SharedPipeMessage& message, const ParamValues& changes)
{
    MutexGuard guard(mClientLock);
    if (!IsAlive() || !message || message->GetSize() == 0)
        return;
    QueueNotification(message);
    if (mConnectionStateSent || changes.GetArrayCount() != 1)
        return;
    Variant value, subAddress;
    int32_t id = -1;
    if (changes.GetAt(0, value, id, subAddress) == 0 && id == kPipeCommandConnectionState) {
        mConnectionStateSent = true;
        // Requests that waited for the connection state are answered now, after it.
        MutexGuard requests(mRequestsLock);
        if (!mOutstanding.empty())
            QueueJob();
    }
}

size_t LClientConnection::QueueCharge(const SharedPipeMessage& message)
{
    // The message's own heap, and its slot in the queue.
    return message->GetHeapBytes() + sizeof(SharedPipeMessage);
}

void LClientConnection::QueueNotification(const SharedPipeMessage& message)
{
    if (mNotificationBroken)
        return;
    const std::span<const uint8_t> bytes = message->GetBytes();
    size_t written = 0;
    // Nothing waits: straight into the pipe, as far as it takes it now. Behind queued
    // bytes the message waits its turn, so no message overtakes an earlier one.
    if (mQueue.empty()) {
        if (WriteAvailablePieces(mNotificationPipe, bytes, written) != Platform::PipeStatus::Ok) {
            BreakNotifications();
            return;
        }
        if (written == bytes.size())
            return;
    }
    // The client does not keep up: drop it rather than let it hold what it cannot
    // take, or hand it a message with a piece missing.
    const size_t charge = QueueCharge(message);
    if (charge > kMaxQueuedNotificationBytes - mQueuedHeapBytes) {
        DropForBacklog();
        return;
    }
    size_t userTotal = 0;
    if (!mAccountRCPtr->Charge(charge, kMaxQueuedNotificationBytesPerUser, userTotal)) {
        Platform::WriteDebugOutput("Pardune: dropping a client of user " + std::to_string(mAccountRCPtr->GetUserId()) +
                                   ": the messages waiting for its clients would hold " + std::to_string(userTotal) +
                                   " bytes, past the bound of " + std::to_string(kMaxQueuedNotificationBytesPerUser) +
                                   "\n");
        DropForBacklog();
        return;
    }
    if (mQueue.empty())
        mHeadWritten = written;
    mQueue.push_back(message);
    mQueuedHeapBytes += charge;
    if (!std::exchange(mWithWriter, true))
        mWriter.Add(RCPtr<LClientConnection>(this));
}

void LClientConnection::BreakNotifications()
{
    ClearQueue();
    mNotificationBroken = true;
    mNotificationPipe.Disconnect();
}

void LClientConnection::DropForBacklog()
{
    BreakNotifications();
    mStopping.store(true);
    mCommandPipe.Disconnect();
}

void LClientConnection::ClearQueue()
{
    const size_t freed = mQueuedHeapBytes;
    mQueue.clear();
    mHeadWritten = 0;
    mQueuedHeapBytes = 0;
    mAccountRCPtr->Refund(freed);
    // The heap may keep what a large queue freed for reuse rather than give it back;
    // the connection manager asks it to, away from this lock.
    if (freed >= kHeapReleaseAfterBytes)
        gHeapReleaseDue.store(true);
}

void LClientConnection::QueueJob()
{
    // One waiting job answers every request outstanding when it runs, so one is enough.
    if (mPoolRCPtr && !mStopping.load() && !std::exchange(mJobQueued, true))
        mPoolRCPtr->QueueWorker(ThreadWorkerRCPtr(this), nullptr, Platform::kThreadPriorityNormal);
}

int32_t LClientConnection::DoWork(RefCountedObjectRCPtr*)
{
    RunWorker();
    return 0;
}

void LClientConnection::RunWorker()
{
    std::vector<ParamDescriptor> requests;
    {
        MutexGuard guard(mClientLock);
        // Requests that come from here on need a job of their own.
        mJobQueued = false;
        if (mStopping.load() || !mConnectionStateSent)
            return;
        MutexGuard requestsGuard(mRequestsLock);
        requests = mOutstanding;
    }
    if (requests.empty())
        return;
    // Read outside the locks: a read may go to the driver, and the fan-out must not
    // wait for it.
    std::vector<ParamValue> records;
    for (auto descriptor = requests.rbegin(); descriptor != requests.rend(); ++descriptor) {
        records.emplace_back(*descriptor, ReadValue(*descriptor));
        MutexGuard guard(mRequestsLock);
        const auto at = std::lower_bound(mOutstanding.begin(), mOutstanding.end(), *descriptor, DescriptorLess);
        if (at != mOutstanding.end() && !DescriptorLess(*descriptor, *at)) {
            mOutstandingSubAddressBytes -= at->mSubAddress.GetSerializedSize();
            mOutstanding.erase(at);
        }
    }
    ParamValues values;
    values.Set(records.data(), static_cast<uint32_t>(records.size()));
    const SharedPipeMessage message = MakeValuesMessage(values);
    MutexGuard guard(mClientLock);
    if (message && IsAlive())
        QueueNotification(message);
}

bool LClientConnection::WriteQueuedNotifications()
{
    MutexGuard guard(mClientLock);
    while (!mQueue.empty() && !mStopping.load() && !mNotificationBroken) {
        const std::span<const uint8_t> rest = mQueue.front()->GetBytes().subspan(mHeadWritten);
        size_t written = 0;
        if (WriteAvailablePieces(mNotificationPipe, rest, written) != Platform::PipeStatus::Ok) {
            BreakNotifications();
            break;
        }
        if (written < rest.size()) {
            // The rest of this message stays first in line, before anything newer.
            mHeadWritten += written;
            return true;
        }
        const size_t charge = QueueCharge(mQueue.front());
        mQueue.pop_front();
        mHeadWritten = 0;
        mQueuedHeapBytes -= charge;
        mAccountRCPtr->Refund(charge);
    }
    mWithWriter = false;
    return false;
}

} // namespace QS
