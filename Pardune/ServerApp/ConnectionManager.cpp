#include "Pardune/ServerApp/ConnectionManager.h"

#include <algorithm>

#include "Lissek/Common/PipeProtocol.h"
#include "Platform/Thread.h"
#include "Platform/Time.h"

namespace QS {
namespace {

std::vector<ParamValue> Records(const ParamValues& values)
{
    std::vector<ParamValue> records;
    const uint32_t count = values.GetArrayCount();
    for (uint32_t i = 0; i < count; ++i) {
        ParamValue record;
        if (values.GetAt(i, record.mValue, record.mDescriptor.mID, record.mDescriptor.mSubAddress) == 0)
            records.push_back(std::move(record));
    }
    return records;
}

ParamValues Values(const std::vector<ParamValue>& records)
{
    ParamValues values;
    values.Set(records.data(), static_cast<uint32_t>(records.size()));
    return values;
}

SharedPipeMessage MakeMessage(const ParamValues& values)
{
    auto message = std::make_shared<LNetworkConnectionSendBuffer>(kPipeChunkSize);
    BuildValuesMessage(values, message->Bytes());
    return message;
}

} // namespace

LConnectionManager::LConnectionManager(const WString& deviceId)
    : mDeviceId(deviceId), mFanOutPoolRCPtr(new TThreadPool<RetriggerableThreader>(2, Platform::kThreadPriorityNormal))
{
}

LConnectionManager::~LConnectionManager()
{
    mDeviceRCPtr = nullptr;
    mFanOutPoolRCPtr = nullptr;
}

void LConnectionManager::SetServedDevice(const RCPtr<LConnectedDevice>& deviceRCPtr)
{
    MutexGuard guard(mLock);
    mDeviceRCPtr = deviceRCPtr;
}

RCPtr<LConnectedDevice> LConnectionManager::TakeServedDevice()
{
    MutexGuard guard(mLock);
    return std::move(mDeviceRCPtr);
}

size_t LConnectionManager::GetClientCount()
{
    MutexGuard guard(mLock);
    size_t alive = 0;
    for (RCPtr<LClientConnection>& client : mClients)
        alive += client->IsAlive() ? 1 : 0;
    return alive;
}

int32_t LConnectionManager::Run()
{
    mRunning.store(true);
    const WString sanitized = SanitizeDeviceId(mDeviceId);
    Platform::PipeListener commands, notifications;
    {
        MutexGuard guard(mLock);
        mHadClient = false;
    }
    mIdleSince = Platform::MonotonicMilliseconds();
    // Without both pipes there is nothing to serve: the server ends. The notification
    // pipe comes first, so that a client that found the command pipe finds both.
    if (notifications.Create(NotificationPipeName(sanitized).GetString(), Platform::PipeMode::Byte) ==
            Platform::PipeStatus::Ok &&
        commands.Create(CommandPipeName(sanitized).GetString(), Platform::PipeMode::Message) == Platform::PipeStatus::Ok) {
        for (;;) {
            uint64_t now = Platform::MonotonicMilliseconds();
            {
                MutexGuard guard(mLock);
                if (ShouldStop(now))
                    break;
            }
            // New command connections wait in the system's queue while the set-ups are full.
            std::vector<Platform::PipeListener*> listeners{&notifications};
            if (mPendingSetups.size() < kMaxPendingSetups)
                listeners.insert(listeners.begin(), &commands);
            uint64_t wait = kPollMs;
            for (const PendingSetup& setup : mPendingSetups)
                wait = std::min(wait, setup.deadline > now ? setup.deadline - now : 0);
            const int ready = Platform::PipeListener::WaitAny(listeners, static_cast<uint32_t>(wait));
            if (ready >= 0 && listeners[static_cast<size_t>(ready)] == &commands)
                AcceptCommandPipes(commands);
            else if (ready >= 0)
                AcceptNotificationPipes(commands, notifications);
            DropExpiredSetups(Platform::MonotonicMilliseconds());
        }
    }
    // Clients looking for the server from now on must find none, so that they start a
    // new one.
    commands.Close();
    notifications.Close();
    mPendingSetups.clear();
    std::vector<RCPtr<LClientConnection>> clients;
    {
        MutexGuard guard(mLock);
        mStopped = true;
        clients.swap(mClients);
        for (auto client = clients.rbegin(); client != clients.rend(); ++client)
            (*client)->Stop();
    }
    while (!clients.empty())
        clients.pop_back();
    mRunning.store(false);
    return 0;
}

void LConnectionManager::AcceptCommandPipes(Platform::PipeListener& listener)
{
    while (mPendingSetups.size() < kMaxPendingSetups) {
        PendingSetup setup;
        Platform::PeerCredentials peer;
        if (listener.Accept(setup.commandPipe, 0) != Platform::PipeStatus::Ok)
            return;
        if (!setup.commandPipe.GetPeerCredentials(peer))
            continue;
        setup.processId = peer.processId;
        setup.deadline = Platform::MonotonicMilliseconds() + kSetupTimeoutMs;
        mPendingSetups.push_back(std::move(setup));
    }
}

void LConnectionManager::AcceptNotificationPipes(Platform::PipeListener& commands, Platform::PipeListener& listener)
{
    Platform::PipeConnection notificationPipe;
    while (listener.Accept(notificationPipe, 0) == Platform::PipeStatus::Ok) {
        // A client connects its command pipe first: take those that came meanwhile,
        // so that this connection finds its partner.
        AcceptCommandPipes(commands);
        Platform::PeerCredentials peer;
        if (!notificationPipe.GetPeerCredentials(peer))
            continue;
        // The oldest set-up of the same process: nobody can take over another
        // process's half-made connection.
        const auto setup = std::find_if(mPendingSetups.begin(), mPendingSetups.end(),
                                         [&](const PendingSetup& pending) { return pending.processId == peer.processId; });
        if (setup == mPendingSetups.end())
            continue;
        Platform::PipeConnection commandPipe = std::move(setup->commandPipe);
        mPendingSetups.erase(setup);
        {
            MutexGuard guard(mLock);
            if (mStopped || !mDeviceRCPtr)
                continue;
            RCPtr<LClientConnection> clientRCPtr(
                new LClientConnection(mDeviceRCPtr, std::move(commandPipe), std::move(notificationPipe)));
            if (!clientRCPtr->Start())
                continue;
            mClients.push_back(clientRCPtr);
            mHadClient = true;
        }
        mIdleSince = Platform::MonotonicMilliseconds();
    }
}

void LConnectionManager::DropExpiredSetups(uint64_t now)
{
    const auto kept = std::remove_if(mPendingSetups.begin(), mPendingSetups.end(),
                                     [now](const PendingSetup& setup) {
                                         return setup.deadline <= now || setup.commandPipe.HasPeerHungUp();
                                     });
    if (kept == mPendingSetups.end())
        return;
    mPendingSetups.erase(kept, mPendingSetups.end());
    mIdleSince = now;
}

bool LConnectionManager::ShouldStop(uint64_t now)
{
    if (mDeviceRCPtr && mDeviceRCPtr->IsConnected()) {
        PurgeDeadClients();
        return false;
    }
    // A client half-way through connecting is one that is coming.
    if (!mPendingSetups.empty())
        return false;
    if (mHadClient)
        return PurgeDeadClients() == 0;
    return now - mIdleSince > kIdleStopMs;
}

size_t LConnectionManager::PurgeDeadClients()
{
    for (size_t i = mClients.size(); i-- > 0;) {
        if (!mClients[i]->IsAlive()) {
            mClients[i]->Stop();
            mClients.erase(mClients.begin() + static_cast<ptrdiff_t>(i));
        }
    }
    return mClients.size();
}

void LConnectionManager::OnParamValuesChanged(LConnectedDevice*, const ParamValues& changes, int32_t kind)
{
    {
        std::lock_guard<std::mutex> guard(mBatchLock);
        mBatches.push_back(Batch{changes, kind});
    }
    mFanOutPoolRCPtr->QueueWorker(ThreadWorkerRCPtr(this), nullptr, Platform::kThreadPriorityNormal);
}

int32_t LConnectionManager::DoWork(RefCountedObjectRCPtr*)
{
    MutexGuard guard(mLock);
    // Whichever pool thread gets here first takes the oldest batch, so clients get the
    // changes in the order they happened even when the two threads overtake each other.
    Batch batch;
    bool othersWaiting = false;
    {
        std::lock_guard<std::mutex> batchGuard(mBatchLock);
        if (mBatches.empty())
            return 0;
        batch = std::move(mBatches.front());
        mBatches.pop_front();
        othersWaiting = !mBatches.empty();
    }
    const ParamValues& changes = batch.changes;
    const int32_t kind = batch.kind;
    const uint32_t count = changes.GetArrayCount();

    std::vector<SharedPipeMessage> messages;
    Variant value, subAddress;
    int32_t id = -1;
    if (count == 1 && changes.GetAt(0, value, id, subAddress) == 0 && id == kPipeCommandConnectionState) {
        // A connection state goes out at once, past whatever waits.
        messages.push_back(MakeMessage(changes));
    } else if (othersWaiting || !mPendingChanges.empty()) {
        Merge(changes, kind);
        ++mDeferrals;
        if (mDeferrals <= kMaxDeferrals && othersWaiting && kind != kParamValueNotificationUnmerged)
            return 0; // a later job sends them
    } else if (count > 0) {
        messages.push_back(MakeMessage(changes));
    }
    // With no job behind this one, nothing else would send what is pending (also when
    // a connection state went past it).
    if (!mPendingChanges.empty() && (!othersWaiting || mDeferrals > kMaxDeferrals || kind == kParamValueNotificationUnmerged)) {
        messages.push_back(MakeMessage(Values(mPendingChanges)));
        mPendingChanges.clear();
        mDeferrals = 0;
    }

    PurgeDeadClients();
    for (const SharedPipeMessage& message : messages)
        for (size_t i = mClients.size(); i-- > 0;)
            mClients[i]->SendNotification(message, changes);
    return 0;
}

void LConnectionManager::Merge(const ParamValues& changes, int32_t kind)
{
    for (ParamValue& record : Records(changes)) {
        if (kind == kParamValueNotificationUnmerged) {
            mPendingChanges.push_back(std::move(record));
            continue;
        }
        const auto at = std::lower_bound(mPendingChanges.begin(), mPendingChanges.end(), record,
                                         [](const ParamValue& a, const ParamValue& b) {
                                             return DescriptorLess(a.mDescriptor, b.mDescriptor);
                                         });
        if (at != mPendingChanges.end() && !DescriptorLess(record.mDescriptor, at->mDescriptor))
            at->mValue = record.mValue;
        else
            mPendingChanges.insert(at, std::move(record));
    }
}

} // namespace QS
