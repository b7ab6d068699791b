#include "Lissek/Network/NetworkDiscoveryClient.h"

#include <new>
#include <utility>

namespace QS {

namespace {

// An answer that lacks any of these is an early stage of the resolve; a later one
// completes it.
bool IsComplete(const Platform::DnsSdResolveAnswer& answer)
{
    return answer.family != Platform::DnsSdResolveAnswer::Family::kNone && answer.port != 0 && !answer.txt.empty();
}

} // namespace

// ---- LDiscoveredDevice ----

RCPtr<LNetworkDiscoveryClient::LDiscoveredDevice>
LNetworkDiscoveryClient::LDiscoveredDevice::Create(const Platform::DnsSdBrowseAnswer& answer,
                                                   const RCPtr<LNetworkDiscoveryClient>& ownerRCPtr)
{
    RCPtr<LDiscoveredDevice> deviceRCPtr(new LDiscoveredDevice(answer, ownerRCPtr));
    // The owner reference is the client's own, so that it does not keep the client alive.
    if (ownerRCPtr)
        ownerRCPtr->AddInternalReferenceLocked();
    return deviceRCPtr;
}

LNetworkDiscoveryClient::LDiscoveredDevice::LDiscoveredDevice(const Platform::DnsSdBrowseAnswer& answer,
                                                              RCPtr<LNetworkDiscoveryClient> ownerRCPtr)
    : mClient(ownerRCPtr.Get()), mOwnerRCPtr(std::move(ownerRCPtr)), mInfo(answer)
{
}

void LNetworkDiscoveryClient::LDiscoveredDevice::OnResolveAnswer(uint64_t resolve,
                                                                 const Platform::DnsSdResolveAnswer& answer)
{
    // The answer may end this device's time in the pending list, and with it the list's
    // reference.
    const RCPtr<LDiscoveredDevice> selfRCPtr(this);
    mClient->OnResolveAnswer(*this, resolve, answer);
}

// ---- LNetworkDiscoveryClient ----

LNetworkDiscoveryClient::LNetworkDiscoveryClient(const StringArrayT<WChar, char>& filter,
                                                 std::unique_ptr<Platform::DnsSdEngine> engine)
    : LNetworkDiscoveryCore(kCacheEntries, false, std::move(engine)), mFilter(filter)
{
}

void LNetworkDiscoveryClient::Start(RCPtr<LNetworkDiscoveryClient>& outRCPtr, const StringArrayT<WChar, char>& filter,
                                    std::unique_ptr<Platform::DnsSdEngine> engine)
{
    outRCPtr = nullptr;
    RCPtr<LNetworkDiscoveryClient> clientRCPtr;
    try {
        clientRCPtr = new LNetworkDiscoveryClient(filter, std::move(engine));
    } catch (const std::bad_alloc&) {
        return;
    }
    // Without a running engine no answer would ever come: a client that browses nothing
    // is of no use to its caller.
    if (clientRCPtr->HasFailed())
        return;
    {
        MutexGuard guard(clientRCPtr->mListLock);
        clientRCPtr->mSpareOwners.reserve(kMaxDevices);
        for (uint32_t i = 0; i < kMaxDevices; ++i) {
            clientRCPtr->mSpareOwners.push_back(clientRCPtr);
            clientRCPtr->AddInternalReferenceLocked();
        }
    }
    {
        MutexGuard guard(clientRCPtr->GetCoreLock());
        if (clientRCPtr->GetEngine()->StartBrowse(kServiceType, kDomain, clientRCPtr.Get(), clientRCPtr->mBrowse) != 0)
            return;
        clientRCPtr->mBrowsing = true;
    }
    outRCPtr = std::move(clientRCPtr);
}

LNetworkDiscoveryClient::~LNetworkDiscoveryClient()
{
    {
        MutexGuard guard(mListLock);
        mClosed = true;
    }
    {
        MutexGuard guard(GetCoreLock());
        if (mBrowsing) {
            GetEngine()->StopBrowse(mBrowse);
            mBrowsing = false;
        }
    }
    // Stops the core's thread, so that no answer reaches the client once the lists go.
    Exit();
}

Result LNetworkDiscoveryClient::ReleaseInternalReferences()
{
    {
        MutexGuard guard(mListLock);
        mClosed = true;
        for (uint32_t i = 0; i < mPending.GetCount(); ++i) {
            RCPtr<LNetworkDiscoveryClient>& ownerRCPtr = mPending[i]->mOwnerRCPtr;
            if (!ownerRCPtr)
                continue;
            ownerRCPtr.Reset();
            RemoveInternalReferenceLocked();
        }
        while (!mSpareOwners.empty()) {
            mSpareOwners.back().Reset();
            mSpareOwners.pop_back();
            RemoveInternalReferenceLocked();
        }
    }
    return LRefCountedObject::ReleaseInternalReferences();
}

int32_t LNetworkDiscoveryClient::Restart()
{
    MutexGuard guard(GetCoreLock());
    // One browse per client: a second would announce every service twice.
    if (mBrowsing || HasFailed())
        return QS_E_FAIL;
    if (GetEngine()->StartBrowse(kServiceType, kDomain, this, mBrowse) != 0)
        return QS_E_FAIL;
    mBrowsing = true;
    return 0;
}

void LNetworkDiscoveryClient::GetDevices(std::vector<DeviceIdentifier>& out)
{
    MutexGuard guard(mListLock);
    out.clear();
    // Reserved whole: an identifier's copy constructor leaves its texts behind, so the
    // vector must not grow by copying.
    out.reserve(mResolved.GetCount());
    for (const RCPtr<LDiscoveredDevice>& deviceRCPtr : mResolved) {
        out.emplace_back();
        out.back() = deviceRCPtr->mIdentifier;
    }
}

bool LNetworkDiscoveryClient::UpdateDevice(const DeviceIdentifier& identifier)
{
    MutexGuard guard(mListLock);
    for (const RCPtr<LDiscoveredDevice>& deviceRCPtr : mResolved) {
        if (deviceRCPtr->mIdentifier.Equals(identifier)) {
            deviceRCPtr->mIdentifier = identifier;
            return true;
        }
    }
    return false;
}

void LNetworkDiscoveryClient::ResolveAgain(const DeviceIdentifier& identifier)
{
    std::vector<std::pair<RCPtr<LDiscoveredDevice>, uint64_t>> moved;
    {
        MutexGuard guard(mListLock);
        uint32_t i = 0;
        while (i < mResolved.GetCount()) {
            const DeviceIdentifier& listed = mResolved[i]->mIdentifier;
            if (!listed.Equals(identifier) || listed.networkAddress != identifier.networkAddress ||
                listed.networkPort != identifier.networkPort || mSpareOwners.empty()) {
                ++i;
                continue;
            }
            // The next device moves into this index: it is looked at without advancing.
            RCPtr<LDiscoveredDevice> deviceRCPtr;
            mResolved.RemoveItem(i, deviceRCPtr);
            deviceRCPtr->mOwnerRCPtr = std::move(mSpareOwners.back());
            mSpareOwners.pop_back();
            const uint64_t start = MarkStarting(*deviceRCPtr);
            mPending.Add(deviceRCPtr);
            moved.emplace_back(std::move(deviceRCPtr), start);
        }
    }
    for (const auto& [deviceRCPtr, start] : moved)
        StartResolveFor(deviceRCPtr, start);
}

void LNetworkDiscoveryClient::RemoveDevicesByName(const Platform::DnsSdBrowseAnswer& answer)
{
    MutexGuard guard(mListLock);
    for (uint32_t i = mResolved.GetCount(); i-- > 0;) {
        if (Platform::DnsSdSameName(mResolved[i]->mInfo.instanceName, answer.instanceName))
            mResolved.RemoveCount(i, 1);
    }
}

size_t LNetworkDiscoveryClient::GetPendingCount()
{
    MutexGuard guard(mListLock);
    return mPending.GetCount();
}

size_t LNetworkDiscoveryClient::GetResolvedCount()
{
    MutexGuard guard(mListLock);
    return mResolved.GetCount();
}

void LNetworkDiscoveryClient::OnBrowseAnswer(const Platform::DnsSdBrowseAnswer& answer)
{
    if (answer.recordType != Platform::kDnsSdRecordTypePtr)
        return;

    RCPtr<LDiscoveredDevice> deviceRCPtr;
    uint64_t start = 0;
    StopList stops;
    {
        MutexGuard guard(mListLock);
        if (mClosed)
            return;
        if (!answer.add) {
            RemoveDevicesByName(answer);
            // A service gone before its resolve finished would otherwise stay pending
            // for good.
            for (uint32_t i = mPending.GetCount(); i-- > 0;) {
                if (Platform::DnsSdSameName(mPending[i]->mInfo.instanceName, answer.instanceName))
                    DropPending(i, stops);
            }
        } else if (!IsListed(answer) && mPending.GetCount() + mResolved.GetCount() < kMaxDevices &&
                   !mSpareOwners.empty()) {
            // Answers come from anyone on the network: beyond the cap they are dropped.
            deviceRCPtr = new LDiscoveredDevice(answer, std::move(mSpareOwners.back()));
            mSpareOwners.pop_back();
            start = MarkStarting(*deviceRCPtr);
            mPending.Add(deviceRCPtr);
        }
    }
    StopResolves(stops);
    if (deviceRCPtr)
        StartResolveFor(deviceRCPtr, start);
}

bool LNetworkDiscoveryClient::IsListed(const Platform::DnsSdBrowseAnswer& answer)
{
    // One device per service instance: the same service answers again when it
    // re-announces itself or is seen on another interface.
    for (const RCPtrArray<LDiscoveredDevice>* list : {&mPending, &mResolved}) {
        for (const RCPtr<LDiscoveredDevice>& knownRCPtr : *list) {
            if (Platform::DnsSdSameName(knownRCPtr->mInfo.instanceName, answer.instanceName))
                return true;
        }
    }
    return false;
}

void LNetworkDiscoveryClient::OnResolveAnswer(LDiscoveredDevice& device, uint64_t resolve,
                                              const Platform::DnsSdResolveAnswer& answer)
{
    {
        MutexGuard guard(mListLock);
        // An answer of a resolve already stopped (or of an earlier one) is not this
        // device's; one that comes before its start has returned is the resolve's first.
        if (!device.mResolving || (!device.mStarting && resolve != device.mResolve))
            return;
        device.mResolve = resolve;
        device.mStarting = false;
        if (mClosed || !IsComplete(answer))
            return;
        if (answer.family == Platform::DnsSdResolveAnswer::Family::kIPv4) {
            device.mIdentifier.networkAddress = static_cast<int32_t>(answer.ipv4Address);
            device.mIdentifier.networkPort = answer.port;
            ParseTxtRecord(device.mIdentifier, answer.txt);
        }
        // An IPv6 answer completes the resolve too, with nothing to connect to: such a
        // device passes the filter only by its earlier identity.
        if (!device.mOwnerRCPtr)
            return;
    }
    OnDeviceResolved(RCPtr<LDiscoveredDevice>(&device));
}

void LNetworkDiscoveryClient::OnDeviceResolved(const RCPtr<LDiscoveredDevice>& deviceRCPtr)
{
    StopList stops;
    {
        MutexGuard guard(mListLock);
        uint32_t index = mPending.GetCount();
        while (index-- > 0) {
            if (mPending[index] == deviceRCPtr)
                break;
        }
        if (index == static_cast<uint32_t>(-1))
            return;
        DropPending(index, stops);
        const WString productGuid = deviceRCPtr->mIdentifier.GetProductGuidText();
        for (uint32_t i = 0; i < mFilter.GetCount(); ++i) {
            if (productGuid == mFilter[i]) {
                mResolved.Add(deviceRCPtr);
                break;
            }
        }
    }
    StopResolves(stops);
}

uint64_t LNetworkDiscoveryClient::MarkStarting(LDiscoveredDevice& device)
{
    device.mResolving = true;
    device.mStarting = true;
    return ++device.mStart;
}

void LNetworkDiscoveryClient::DropPending(uint32_t index, StopList& stops)
{
    const RCPtr<LDiscoveredDevice> deviceRCPtr = mPending[index];
    LDiscoveredDevice& device = *deviceRCPtr;
    // A resolve still starting is stopped by its starter, which finds the device gone.
    if (device.mResolving && !device.mStarting)
        stops.push_back({deviceRCPtr, device.mResolve});
    device.mResolving = false;
    device.mStarting = false;
    // The owner reference goes back to the pool rather than being released, so this
    // thread never changes the client's counts.
    if (device.mOwnerRCPtr)
        mSpareOwners.push_back(std::move(device.mOwnerRCPtr));
    mPending.RemoveCount(index, 1);
}

void LNetworkDiscoveryClient::StopResolves(StopList& stops)
{
    for (const ResolveStop& stop : stops)
        GetEngine()->StopResolve(stop.resolve);
    // The devices go only now: an answer under way on the core's thread may still have
    // been reaching one until its stop returned.
    stops.clear();
}

void LNetworkDiscoveryClient::StartResolveFor(const RCPtr<LDiscoveredDevice>& deviceRCPtr, uint64_t start)
{
    LDiscoveredDevice& device = *deviceRCPtr;
    uint64_t resolve = 0;
    const int32_t result =
        GetEngine()->StartResolve(device.mInfo.instanceName, device.mInfo.interfaceIndex, &device, resolve);
    StopList stops;
    {
        MutexGuard guard(mListLock);
        // Meanwhile the device may have been dropped, resolved by this resolve's first
        // answer, or taken back to be resolved by another start.
        const bool ours = device.mResolving && device.mStart == start;
        if (result == 0) {
            if (ours && device.mStarting) {
                device.mResolve = resolve;
                device.mStarting = false;
                return;
            }
            if (ours && device.mResolve == resolve)
                return;
            // Nothing takes this resolve's answers any more.
            stops.push_back({deviceRCPtr, resolve});
        } else if (ours) {
            // Left pending it would hold its place under the cap and shut out the
            // service's next announcement.
            for (uint32_t i = mPending.GetCount(); i-- > 0;) {
                if (mPending[i] == deviceRCPtr) {
                    DropPending(i, stops);
                    break;
                }
            }
        }
    }
    StopResolves(stops);
}

} // namespace QS
