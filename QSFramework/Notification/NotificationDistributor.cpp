#include "QSFramework/Notification/NotificationDistributor.h"

#include <algorithm>

#include "QSFramework/Notification/NoDestructor.h"

namespace QS {

namespace {

// Distributors that hold registrations. The list keeps each one alive beside its
// registrations' own references.
struct RegisteredDistributors {
    Mutex lock;
    RCPtrArray<LNotificationDistributor, 1, 0> list;
};

RegisteredDistributors& Registered()
{
    static Detail::NoDestructor<RegisteredDistributors> registered;
    return *registered;
}

// References let go only once every lock of the operation is released: letting go of
// a registration can end its receiver, whose teardown comes back into distributors,
// and letting go of the distributor's own references can end the distributor.
class ReleaseAfterUnlock {
public:
    ReleaseAfterUnlock() = default;
    ReleaseAfterUnlock(const ReleaseAfterUnlock&) = delete;
    ReleaseAfterUnlock& operator=(const ReleaseAfterUnlock&) = delete;
    ~ReleaseAfterUnlock()
    {
        mRegistrationRCPtr = nullptr;
        mListEntryRCPtr = nullptr;
        if (mSelfReference != nullptr)
            mSelfReference->Release();
    }

    LNotificationDistributor::RegisteredClientInfoRCPtr mRegistrationRCPtr;
    NotificationDistributorRCPtr mListEntryRCPtr;
    // The reference a registration held on its distributor; released last.
    const LRefCountedObject* mSelfReference = nullptr;
};

} // namespace

// Registered client info

LNotificationDistributor::LNotificationRegisteredClientInfo::LNotificationRegisteredClientInfo(
    LNotificationReceiver* client, uint32_t flags)
    : mClientRCPtr(client), mFlags(flags)
{
}

// Client pool

uint32_t LNotificationDistributor::LNotificationClientPool::GetFlags() const
{
    PoolLockGuard guard(mLock);
    return mFlags;
}

int32_t LNotificationDistributor::LNotificationClientPool::GetRegistrationCount() const
{
    PoolLockGuard guard(mLock);
    return static_cast<int32_t>(mRegistrations.GetCount());
}

int32_t LNotificationDistributor::LNotificationClientPool::FindLocked(const LNotificationReceiver* client) const
{
    for (uint32_t i = mRegistrations.GetCount(); i-- > 0;) {
        if (mRegistrations[i]->mClientRCPtr.Get() == client)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t LNotificationDistributor::LNotificationClientPool::IndexOfClient(const LNotificationReceiver* client) const
{
    PoolLockGuard guard(mLock);
    return FindLocked(client);
}

Result LNotificationDistributor::LNotificationClientPool::AddClient(LNotificationReceiver* client, uint32_t flags)
{
    if (client == nullptr)
        return QS_E_INVALIDARG;
    PoolLockGuard guard(mLock);
    int32_t index = FindLocked(client);
    if (index < 0) {
        mRegistrations.Add(RegisteredClientInfoRCPtr(new LNotificationRegisteredClientInfo(client, flags)));
        mFlags |= flags;
        return QS_S_OK;
    }
    LNotificationRegisteredClientInfo& info = *mRegistrations[static_cast<uint32_t>(index)];
    if (info.mFlags != flags) {
        info.mFlags = flags;
        mFlags = 0;
        for (uint32_t i = 0; i < mRegistrations.GetCount(); ++i)
            mFlags |= mRegistrations[i]->mFlags;
    }
    return QS_S_OK;
}

LNotificationDistributor::RegisteredClientInfoRCPtr
LNotificationDistributor::LNotificationClientPool::RemoveClient(const LNotificationReceiver* client)
{
    PoolLockGuard guard(mLock);
    int32_t index = FindLocked(client);
    if (index < 0)
        return nullptr;
    RegisteredClientInfoRCPtr removedRCPtr;
    mRegistrations.RemoveItem(static_cast<uint32_t>(index), removedRCPtr);
    // Deliveries past this index now find their receiver one lower. One of them may be
    // calling this very registration: it stays until they have all left.
    for (Cursor* cursor : mCursors) {
        if (index < cursor->index)
            --cursor->index;
    }
    if (!mCursors.empty())
        mRetired.push_back(removedRCPtr);
    return removedRCPtr;
}

bool LNotificationDistributor::LNotificationClientPool::GetClientFlags(const LNotificationReceiver* client,
                                                                       uint32_t& flags) const
{
    PoolLockGuard guard(mLock);
    int32_t index = FindLocked(client);
    if (index < 0)
        return false;
    flags = mRegistrations[static_cast<uint32_t>(index)]->mFlags;
    return true;
}

LNotificationDistributor::RegisteredClientInfoRCPtr
LNotificationDistributor::LNotificationClientPool::GetRegistration(int32_t index) const
{
    PoolLockGuard guard(mLock);
    if (index < 0 || index >= static_cast<int32_t>(mRegistrations.GetCount()))
        return nullptr;
    return mRegistrations[static_cast<uint32_t>(index)];
}

void LNotificationDistributor::LNotificationClientPool::RecordLatest(const ConstNotificationRCPtr& notificationRCPtr,
                                                                     std::vector<ConstNotificationRCPtr>& replaced)
{
    PoolLockGuard guard(mLock);
    if ((mFlags & kNotificationLatestOnly) == 0)
        return;
    for (uint32_t i = mRegistrations.GetCount(); i-- > 0;) {
        LNotificationRegisteredClientInfo& info = *mRegistrations[i];
        if ((info.mFlags & kNotificationLatestOnly) == 0)
            continue;
        replaced.push_back(std::move(info.mLatestRCPtr));
        info.mLatestRCPtr = notificationRCPtr;
    }
}

void LNotificationDistributor::LNotificationClientPool::RemoveCursorLocked(
    Cursor& cursor, std::vector<RegisteredClientInfoRCPtr>& released)
{
    if (!cursor.registered)
        return;
    // Deliveries mostly end in the reverse order of their start.
    if (mCursors.back() == &cursor)
        mCursors.pop_back();
    else
        mCursors.erase(std::find(mCursors.begin(), mCursors.end(), &cursor));
    cursor.registered = false;
    if (mCursors.empty() && !mRetired.empty())
        released.swap(mRetired);
}

LNotificationDistributor::LNotificationClientPool::Step LNotificationDistributor::LNotificationClientPool::Advance(
    Cursor& cursor, const ConstNotificationRCPtr& notificationRCPtr, LNotificationRegisteredClientInfo*& info,
    ConstNotificationRCPtr& staleRCPtr)
{
    // Declared before the guard: let go after the lock.
    std::vector<RegisteredClientInfoRCPtr> released;
    PoolLockGuard guard(mLock);
    int32_t count = static_cast<int32_t>(mRegistrations.GetCount());
    if (!cursor.started) {
        // The first step: a walk starts at the last registration; a single delivery
        // out of range answers the registration count.
        cursor.started = true;
        if (cursor.walk)
            cursor.index = count - 1;
        else if (cursor.index < 0 || cursor.index >= count)
            cursor.index = count;
        if (cursor.index < 0 || cursor.index >= count)
            return Step::Done;
        mCursors.push_back(&cursor);
        cursor.registered = true;
        cursor.visited = true;
    } else if (cursor.walk) {
        --cursor.index;
        if (cursor.index >= count)
            cursor.index = count - 1;
    } else {
        RemoveCursorLocked(cursor, released);
        return Step::Done;
    }
    if (cursor.index < 0) {
        RemoveCursorLocked(cursor, released);
        return Step::Done;
    }
    info = mRegistrations[static_cast<uint32_t>(cursor.index)].Get();
    return TakesLocked(*info, notificationRCPtr, staleRCPtr) ? Step::Deliver : Step::Skip;
}

bool LNotificationDistributor::LNotificationClientPool::TakesLocked(LNotificationRegisteredClientInfo& info,
                                                                    const ConstNotificationRCPtr& notificationRCPtr,
                                                                    ConstNotificationRCPtr& staleRCPtr)
{
    if ((info.mFlags & kNotificationLatestOnly) == 0)
        return true;
    // A latest-only receiver takes only the newest notification that was queued for it,
    // and nothing that is distributed directly.
    if (info.mLatestRCPtr.Get() != notificationRCPtr.Get())
        return false;
    staleRCPtr = std::move(info.mLatestRCPtr);
    return true;
}

LNotificationDistributor::LNotificationClientPool::CursorScope::~CursorScope()
{
    if (cursor.registered) {
        std::vector<RegisteredClientInfoRCPtr> released;
        PoolLockGuard guard(pool.mLock);
        pool.RemoveCursorLocked(cursor, released);
    }
}

void LNotificationDistributor::LNotificationClientPool::Walk(Cursor& cursor,
                                                            const NotificationDistributorRCPtr& distributorRCPtr,
                                                            const ConstNotificationRCPtr& notificationRCPtr)
{
    CursorScope scope{*this, cursor};

    for (;;) {
        LNotificationRegisteredClientInfo* info = nullptr;
        ConstNotificationRCPtr staleRCPtr;
        Step step = Advance(cursor, notificationRCPtr, info, staleRCPtr);
        if (step == Step::Done)
            return;
        // The registration, kept by the pool while this delivery is under way, holds
        // its receiver.
        if (step == Step::Deliver)
            info->mClientRCPtr->ReceiveNotification(distributorRCPtr, notificationRCPtr);
    }
}

Result LNotificationDistributor::LNotificationClientPool::DeliverToAll(
    const NotificationDistributorRCPtr& distributorRCPtr, const ConstNotificationRCPtr& notificationRCPtr)
{
    // Declared before the guard: let go after the lock.
    ConstNotificationRCPtr staleRCPtr;
    RegisteredClientInfoRCPtr onlyRCPtr;
    bool takes = false;
    {
        PoolLockGuard guard(mLock);
        const uint32_t count = mRegistrations.GetCount();
        if (count == 0)
            return QS_S_FALSE;
        if (count == 1) {
            // Most pools hold one registration: the walk's one step, taken here without
            // a cursor, as there is no step after it to move. The reference keeps the
            // registration, and through it the receiver, while the receiver is called,
            // should it unregister meanwhile; so the lock is taken once a delivery.
            onlyRCPtr = mRegistrations[0];
            takes = TakesLocked(*onlyRCPtr, notificationRCPtr, staleRCPtr);
        }
    }
    if (onlyRCPtr) {
        if (takes)
            onlyRCPtr->mClientRCPtr->ReceiveNotification(distributorRCPtr, notificationRCPtr);
        return QS_S_OK;
    }
    Cursor cursor;
    cursor.walk = true;
    Walk(cursor, distributorRCPtr, notificationRCPtr);
    // A walk that never reached a registration found none.
    return cursor.visited ? QS_S_OK : QS_S_FALSE;
}

int32_t LNotificationDistributor::LNotificationClientPool::DeliverToClient(
    const NotificationDistributorRCPtr& distributorRCPtr, int32_t index, const ConstNotificationRCPtr& notificationRCPtr)
{
    Cursor cursor;
    cursor.index = index;
    Walk(cursor, distributorRCPtr, notificationRCPtr);
    return cursor.index;
}

// Distributor

LNotificationDistributor::LNotificationClientPool* LNotificationDistributor::FindLocked(const WChar* internedId) const
{
    for (uint32_t i = mPools.GetCount(); i-- > 0;) {
        if (mPools[i]->GetId() == internedId)
            return mPools[i].Get();
    }
    return nullptr;
}

LNotificationDistributor::ClientPoolRCPtr LNotificationDistributor::FindClientPool(const WChar* internedId) const
{
    MutexGuard guard(mLock);
    return FindLocked(internedId);
}

std::vector<LNotificationDistributor::ClientPoolRCPtr> LNotificationDistributor::SnapshotPools() const
{
    MutexGuard guard(mLock);
    std::vector<ClientPoolRCPtr> pools;
    pools.reserve(mPools.GetCount());
    for (uint32_t i = 0; i < mPools.GetCount(); ++i)
        pools.push_back(mPools[i]);
    return pools;
}

Result LNotificationDistributor::RegisterClient(LNotificationReceiver* client, const WChar* idText, uint32_t flags)
{
    if (client == nullptr)
        return QS_E_INVALIDARG;
    const WChar* id = InternNotificationId(idText);
    if (id == nullptr)
        return QS_S_FALSE;
    MutexGuard guard(mLock);
    ClientPoolRCPtr poolRCPtr = FindLocked(id);
    bool isNew = !poolRCPtr || poolRCPtr->IndexOfClient(client) < 0;
    if (isNew) {
        // The registration keeps its distributor alive; so does the list of
        // distributors with registrations while there is any.
        AddRef();
        AddInternalReference();
        if (mRegistrationCount++ == 0) {
            RegisteredDistributors& registered = Registered();
            MutexGuard listGuard(registered.lock);
            registered.list.Add(NotificationDistributorRCPtr(this));
            AddInternalReference();
        }
    }
    if (!poolRCPtr) {
        poolRCPtr = new LNotificationClientPool(id);
        mPools.Add(poolRCPtr);
    }
    if ((flags & kNotificationLatestOnly) != 0)
        mHasLatestOnly.store(true);
    poolRCPtr->AddClient(client, flags);
    return isNew ? QS_S_OK : QS_S_FALSE;
}

Result LNotificationDistributor::UnregisterClient(LNotificationReceiver* client, const WChar* idText)
{
    if (client == nullptr)
        return QS_E_INVALIDARG;
    const WChar* id = InternNotificationId(idText);
    if (id == nullptr)
        return QS_E_INVALIDARG;
    // Declared before the guard, so it lets go after the lock is released.
    ReleaseAfterUnlock releases;
    MutexGuard guard(mLock);
    ClientPoolRCPtr poolRCPtr = FindLocked(id);
    if (!poolRCPtr)
        return QS_S_FALSE;
    releases.mRegistrationRCPtr = poolRCPtr->RemoveClient(client);
    if (!releases.mRegistrationRCPtr)
        return QS_S_FALSE;
    if (--mRegistrationCount == 0) {
        RegisteredDistributors& registered = Registered();
        MutexGuard listGuard(registered.lock);
        for (uint32_t i = registered.list.GetCount(); i-- > 0;) {
            if (registered.list[i].Get() == this) {
                RemoveInternalReference();
                registered.list.RemoveItem(i, releases.mListEntryRCPtr);
                break;
            }
        }
    }
    RemoveInternalReference();
    releases.mSelfReference = this;
    return QS_S_OK;
}

int32_t LNotificationDistributor::UnregisterClientFromAll(LNotificationReceiver* client)
{
    if (client == nullptr)
        return QS_E_INVALIDARG;
    // The last unregistration may let go of the distributor's final references. A
    // client reaches this through its plain list of distributors: one whose count has
    // reached 0 is ending and holds no registration of it any more.
    if (!AddRefUnlessZero())
        return 0;
    NotificationDistributorRCPtr selfRCPtr(this);
    Release(); // selfRCPtr holds it from here
    std::vector<ClientPoolRCPtr> pools = SnapshotPools();
    int32_t removed = 0;
    for (auto pool = pools.rbegin(); pool != pools.rend(); ++pool) {
        if (UnregisterClient(client, (*pool)->GetId()) == QS_S_OK)
            ++removed;
    }
    return removed;
}

Result LNotificationDistributor::Distribute(const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!notificationRCPtr)
        return QS_E_INVALIDARG;
    // Receivers may drop the distributor's last registration while it delivers.
    NotificationDistributorRCPtr selfRCPtr(this);
    // Pools live as long as their distributor, which is held now.
    LNotificationClientPool* pool = nullptr;
    {
        MutexGuard guard(mLock);
        pool = FindLocked(notificationRCPtr->GetId());
    }
    if (pool == nullptr)
        return QS_S_FALSE;
    return pool->DeliverToAll(selfRCPtr, notificationRCPtr);
}

Result LNotificationDistributor::DistributeQueued(const NotificationDistributorRCPtr& selfRCPtr,
                                                 const ConstNotificationRCPtr& notificationRCPtr,
                                                 LNotificationClientPool*& pool, const WChar*& poolId) const
{
    const WChar* const id = notificationRCPtr->GetId();
    // A pool not found is looked for again: it may be made meanwhile.
    if (pool == nullptr || poolId != id) {
        MutexGuard guard(mLock);
        pool = FindLocked(id);
        poolId = id;
    }
    if (pool == nullptr)
        return QS_S_FALSE;
    return pool->DeliverToAll(selfRCPtr, notificationRCPtr);
}

Result LNotificationDistributor::GetClientFlags(const LNotificationReceiver* client, const WChar* idText,
                                                uint32_t& flags) const
{
    const WChar* id = InternNotificationId(idText);
    if (id == nullptr)
        return QS_E_FAIL;
    ClientPoolRCPtr poolRCPtr = FindClientPool(id);
    if (!poolRCPtr || !poolRCPtr->GetClientFlags(client, flags))
        return QS_E_FAIL;
    return QS_S_OK;
}

bool LNotificationDistributor::HasClient(const LNotificationReceiver* client) const
{
    for (const ClientPoolRCPtr& poolRCPtr : SnapshotPools()) {
        if (poolRCPtr->IndexOfClient(client) >= 0)
            return true;
    }
    return false;
}

Result LNotificationDistributor::DetachAllClients()
{
    {
        MutexGuard guard(mLock);
        if (mRegistrationCount == 0)
            return QS_S_OK;
    }
    NotificationDistributorRCPtr selfRCPtr(this);
    std::vector<ClientPoolRCPtr> pools = SnapshotPools();
    // Receivers are asked without the distributor's lock held: a detaching client
    // unregisters, which may end it and reach other distributors.
    for (auto pool = pools.rbegin(); pool != pools.rend(); ++pool) {
        for (int32_t i = (*pool)->GetRegistrationCount() - 1; i >= 0; --i) {
            RegisteredClientInfoRCPtr infoRCPtr = (*pool)->GetRegistration(i);
            if (!infoRCPtr)
                continue; // registrations went meanwhile: go on below
            NotificationReceiverRCPtr clientRCPtr = infoRCPtr->GetClient();
            clientRCPtr->Detach(selfRCPtr, (*pool)->GetId());
            i = std::min(i, (*pool)->GetRegistrationCount());
        }
    }
    return QS_S_OK;
}

void LNotificationDistributor::RecordLatest(const ConstNotificationRCPtr& notificationRCPtr) const
{
    ClientPoolRCPtr poolRCPtr = FindClientPool(notificationRCPtr->GetId());
    if (!poolRCPtr)
        return;
    // The notifications replaced are let go after the pool's lock.
    std::vector<ConstNotificationRCPtr> replaced;
    poolRCPtr->RecordLatest(notificationRCPtr, replaced);
}

} // namespace QS
