#include "Pardune/ServerApp/ConnectionManager.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "Lissek/Common/PipeProtocol.h"
#include "Platform/DebugOutput.h"
#include "Platform/Memory.h"
#include "Platform/Thread.h"
#include "Platform/Time.h"

namespace QS {
namespace {

std::vector<ParamValue> Records(const ParamValues& values)
{
    std::vector<ParamValue> records;
    ParamValuesCursor cursor(values);
    for (;;) {
        ParamValue record;
        const int32_t result = cursor.Next(record.mValue, record.mDescriptor.mID, record.mDescriptor.mSubAddress);
        if (result == kParamMissing)
            return records;
        if (result == 0)
            records.push_back(std::move(record));
    }
}

ParamValues Values(const std::vector<ParamValue>& records)
{
    ParamValues values;
    values.Set(records.data(), static_cast<uint32_t>(records.size()));
    return values;
}

// Runs fan-out passes on the manager's fan-out thread until no batch waits.
class FanOutWorker : public LThreadWorker {
public:
    explicit FanOutWorker(LConnectionManager* manager) : mManager(manager) {}
    int32_t DoWork(RefCountedObjectRCPtr*) override
    {
        while (mManager->DoWork(nullptr) != 0) {
        }
        return 0;
    }

private:
    LConnectionManager* const mManager;
};

} // namespace

LConnectionManager::LConnectionManager(const WString& deviceId)
    : mDeviceId(deviceId),
      mFanOutGateRCPtr(new LEvent),
      mFanOutRCPtr(new LEventGatedThreader(mFanOutGateRCPtr, ThreadWorkerRCPtr(new FanOutWorker(this)), nullptr,
                                           Platform::kThreadPriorityNormal))
{
}

LConnectionManager::~LConnectionManager()
{
    // The fan-out ends first (its pass in progress runs out): it uses everything else.
    mFanOutRCPtr = nullptr;
    mDeviceRCPtr = nullptr;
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
            const uint64_t now = Platform::MonotonicMilliseconds();
            {
                MutexGuard guard(mLock);
                if (ShouldStop(now))
                    break;
            }
            uint64_t wait = kPollMs;
            for (const HalfMade& half : mHalfMade)
                wait = std::min(wait, half.deadline > now ? half.deadline - now : 0);
            Platform::PipeListener* const listeners[] = {&commands, &notifications};
            // A connection that cannot be taken stays ready: wait a poll rather than spin.
            if (Platform::PipeListener::WaitAny(listeners, static_cast<uint32_t>(wait)) >= 0 &&
                !AcceptConnections(commands, notifications))
                Platform::SleepMilliseconds(kPollMs);
            DropExpiredHalfMade(Platform::MonotonicMilliseconds());
            // A client dropped with a large queue left the heap with pages it may keep;
            // here no lock is held while they go back.
            if (LClientConnection::TakeHeapReleaseDue())
                Platform::ReturnFreeHeapMemory();
        }
    }
    // Clients looking for the server from now on must find none, so that they start a
    // new one.
    commands.Close();
    notifications.Close();
    mHalfMade.clear();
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

bool LConnectionManager::AcceptConnections(Platform::PipeListener& commands, Platform::PipeListener& notifications)
{
    bool failed = false;
    for (size_t turn = 0; turn < kAcceptBatch; ++turn) {
        bool took = false;
        for (const auto& [listener, kind] : {std::pair{&commands, PipeKind::Command}, std::pair{&notifications, PipeKind::Notification}}) {
            Platform::PipeConnection pipe;
            const Platform::PipeStatus status = listener->Accept(pipe, 0);
            if (status == Platform::PipeStatus::Ok) {
                TakeConnection(std::move(pipe), kind);
                took = true;
            } else if (status != Platform::PipeStatus::TimedOut) {
                failed = true;
            }
        }
        if (!took)
            break;
    }
    return !failed;
}

void LConnectionManager::TakeConnection(Platform::PipeConnection pipe, PipeKind kind)
{
    HalfMade arrived;
    arrived.pipe = std::move(pipe);
    arrived.kind = kind;
    if (!arrived.pipe.GetPeerCredentials(arrived.peer))
        return;
    // The partner is the oldest other half of the same process: nobody can take over
    // another process's half-made connection.
    const auto partner = std::find_if(mHalfMade.begin(), mHalfMade.end(), [&](const HalfMade& half) {
        return half.kind != kind && half.peer.processId == arrived.peer.processId && half.peer.userId == arrived.peer.userId;
    });
    if (partner != mHalfMade.end()) {
        Platform::PipeConnection other = std::move(partner->pipe);
        mHalfMade.erase(partner);
        if (kind == PipeKind::Command)
            StartClient(std::move(arrived.pipe), std::move(other), arrived.peer);
        else
            StartClient(std::move(other), std::move(arrived.pipe), arrived.peer);
        return;
    }
    // A user past its share loses its own oldest half-made connection, never anyone
    // else's, so no user can crowd out another's set-up.
    const auto sameUser = [&](const HalfMade& half) { return half.peer.userId == arrived.peer.userId; };
    if (static_cast<size_t>(std::count_if(mHalfMade.begin(), mHalfMade.end(), sameUser)) >= kMaxHalfMadePerUser) {
        mHalfMade.erase(std::find_if(mHalfMade.begin(), mHalfMade.end(), sameUser));
        mIdleSince = Platform::MonotonicMilliseconds();
    }
    arrived.deadline = Platform::MonotonicMilliseconds() + kSetupTimeoutMs;
    mHalfMade.push_back(std::move(arrived));
}

void LConnectionManager::StartClient(Platform::PipeConnection commandPipe, Platform::PipeConnection notificationPipe,
                                      const Platform::PeerCredentials& peer)
{
    const bool bounded = !commandPipe.IsPeerSystemUser();
    {
        MutexGuard guard(mLock);
        // Refused: the pipes close as they go, which is all the client sees.
        if (mStopped || !mDeviceRCPtr ||
            (bounded && (!HasRoomForClientOf(peer.userId) ||
                         !HasSetUpBudgetFor(peer.userId, Platform::MonotonicMilliseconds()))))
            return;
        RCPtr<LClientConnection> clientRCPtr;
        try {
            clientRCPtr = RCPtr<LClientConnection>(new LClientConnection(
                mDeviceRCPtr, std::move(commandPipe), std::move(notificationPipe), AccountOf(peer.userId)));
        } catch (const std::exception& failure) {
            // Out of events or threads: this client is refused, the others served on.
            if (!std::exchange(mClientBuildFailed, true))
                Platform::WriteDebugOutput(std::string("Pardune: a client could not be served: ") + failure.what() + "\n");
            return;
        }
        mClientBuildFailed = false;
        if (!clientRCPtr->Start())
            return;
        mClients.push_back(clientRCPtr);
        mHadClient = true;
    }
    mIdleSince = Platform::MonotonicMilliseconds();
}

RCPtr<LUserQueueAccount> LConnectionManager::AccountOf(uint32_t userId)
{
    RCPtr<LUserQueueAccount>& accountRCPtr = mUserAccounts[userId];
    if (!accountRCPtr)
        accountRCPtr = RCPtr<LUserQueueAccount>(new LUserQueueAccount(userId));
    return accountRCPtr;
}

bool LConnectionManager::HasRoomForClientOf(uint32_t userId)
{
    size_t count = 0;
    for (RCPtr<LClientConnection>& client : mClients)
        count += client->IsAlive() && client->GetPeerUserId() == userId ? 1 : 0;
    if (count < mClientsPerUser) {
        mRefusedUsers.erase(userId);
        return true;
    }
    if (mRefusedUsers.insert(userId).second)
        Platform::WriteDebugOutput("Pardune: refusing further clients of user " + std::to_string(userId) + ", who has " +
                                   std::to_string(count) + " already\n");
    return false;
}

bool LConnectionManager::HasSetUpBudgetFor(uint32_t userId, uint64_t now)
{
    // Clients still to send their first request are charged already; a dead one among
    // them is charged for good when it is purged.
    uint64_t charged = 0;
    for (RCPtr<LClientConnection>& client : mClients)
        charged += client->GetPeerUserId() == userId && !client->HasMadeRequest() ? 1 : 0;
    const auto debt = mSetUpDebts.find(userId);
    if (debt != mSetUpDebts.end() && debt->second.paidAt > now)
        charged += (debt->second.paidAt - now + kSetUpEarnedBackMs - 1) / kSetUpEarnedBackMs;
    if (charged < kSetUpBudget) {
        // Nothing owed: a later refusal is another flood, and told again.
        if (charged == 0 && debt != mSetUpDebts.end())
            mSetUpDebts.erase(debt);
        return true;
    }
    if (!std::exchange(mSetUpDebts[userId].told, true))
        Platform::WriteDebugOutput("Pardune: refusing clients of user " + std::to_string(userId) +
                                   " for a while: too many of its clients sent no request\n");
    return false;
}

void LConnectionManager::ChargeSetUp(uint32_t userId, uint64_t now)
{
    // Users who owe nothing and were told nothing need no record.
    std::erase_if(mSetUpDebts, [now](const auto& entry) { return entry.second.paidAt <= now && !entry.second.told; });
    SetUpDebt& debt = mSetUpDebts[userId];
    debt.paidAt = std::max(debt.paidAt, now) + kSetUpEarnedBackMs;
}

void LConnectionManager::DropExpiredHalfMade(uint64_t now)
{
    const auto kept = std::remove_if(mHalfMade.begin(), mHalfMade.end(), [now](const HalfMade& half) {
        return half.deadline <= now || half.pipe.HasPeerHungUp();
    });
    if (kept == mHalfMade.end())
        return;
    mHalfMade.erase(kept, mHalfMade.end());
    mIdleSince = now;
}

bool LConnectionManager::ShouldStop(uint64_t now)
{
    if (mStopRequested.load())
        return true;
    if (mDeviceRCPtr && mDeviceRCPtr->IsConnected()) {
        PurgeDeadClients();
        return false;
    }
    // A client half-way through connecting is one that is coming.
    if (!mHalfMade.empty())
        return false;
    if (mHadClient)
        return PurgeDeadClients() == 0;
    return now - mIdleSince > kIdleStopMs;
}

size_t LConnectionManager::PurgeDeadClients()
{
    for (size_t i = mClients.size(); i-- > 0;) {
        if (!mClients[i]->IsAlive()) {
            if (!mClients[i]->HasMadeRequest())
                ChargeSetUp(mClients[i]->GetPeerUserId(), Platform::MonotonicMilliseconds());
            mClients[i]->Stop();
            mClients.erase(mClients.begin() + static_cast<ptrdiff_t>(i));
        }
    }
    // An account no client holds any more goes; a user's next client starts afresh.
    std::erase_if(mUserAccounts, [](const auto& entry) { return entry.second->GetRefCount() == 1; });
    return mClients.size();
}

void LConnectionManager::OnParamValuesChanged(LConnectedDevice*, const ParamValues& changes, int32_t kind)
{
    bool wasIdle = false;
    {
        std::lock_guard<std::mutex> guard(mBatchLock);
        wasIdle = mBatches.empty();
        mBatches.push_back(Batch{changes, kind});
    }
    // The fan-out thread takes batches until it finds none left, so one behind others
    // needs no wake of its own.
    if (wasIdle)
        mFanOutGateRCPtr->Set();
}

int32_t LConnectionManager::DoWork(RefCountedObjectRCPtr*)
{
    MutexGuard guard(mLock);
    // The oldest batch first, so clients get the changes in the order they happened.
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
        messages.push_back(MakeValuesMessage(changes));
    } else if (othersWaiting || !mPendingChanges.empty()) {
        Merge(changes, kind);
        ++mDeferrals;
        if (mDeferrals <= kMaxDeferrals && othersWaiting && kind != kParamValueNotificationUnmerged)
            return 1; // a later pass sends them
    } else if (count > 0) {
        messages.push_back(MakeValuesMessage(changes));
    }
    // With no batch behind this one, nothing else would send what is pending (also when
    // a connection state went past it).
    if (!mPendingChanges.empty() && (!othersWaiting || mDeferrals > kMaxDeferrals || kind == kParamValueNotificationUnmerged)) {
        messages.push_back(MakeValuesMessage(Values(mPendingChanges)));
        mPendingChanges.clear();
        mDeferrals = 0;
    }

    PurgeDeadClients();
    for (const SharedPipeMessage& message : messages)
        for (size_t i = mClients.size(); i-- > 0;)
            mClients[i]->SendNotification(message, changes);
    return 1;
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
