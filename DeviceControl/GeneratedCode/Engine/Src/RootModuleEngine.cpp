/*
 * Runs a device's parameter tree for an application and looks after its connection. Initialize
 * builds the link, the tree and its cache; Enable then binds the library, selects a device and
 * starts the worker. Change requests come in as notifications and go down through the root module,
 * whose changes return through ChangeCallback and are posted. The worker completes pending
 * connects, reconnects lost devices and searches for remote ones. Device lists, selection and
 * connection state are shared under mLock, while flags such as mStopRequested are read without it.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"

#include <exception>
#include <string>

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunicationInterface.h"
#include "Platform/DebugOutput.h"
#include "Platform/Thread.h"
#include "Platform/Time.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace {

// The poll list's order: ids as unsigned numbers, then sub-addresses.
bool DescriptorBefore(const QS::ParamDescriptor& a, const QS::ParamDescriptor& b)
{
    // As unsigned numbers, negative ids sort behind the others: 5 comes before -1, which counts as
    // 4294967295.
    if (a.mID != b.mID)
        return static_cast<uint32_t>(a.mID) < static_cast<uint32_t>(b.mID);
    return a.mSubAddress.Less(b.mSubAddress);
}

// The multimedia timer's kind of clock: milliseconds that wrap at 32 bits.
uint32_t NowMs()
{
    return static_cast<uint32_t>(Platform::MonotonicMilliseconds());
}

// Runs the engine's loop on the threader. Were the threader to hold the engine by
// count, its thread could let go of the last reference after the loop had ended and
// before anyone waited for it: the engine would then be torn down on its own worker,
// which would wait for itself. The engine holds itself instead (see Start).
class LoopRunner : public QS::LThreadWorker {
public:
    explicit LoopRunner(LRootModuleEngine& engine) : mEngine(engine) {}
    int32_t DoWork(QS::RefCountedObjectRCPtr* parameterRCPtr) override { return mEngine.DoWork(parameterRCPtr); }

private:
    LRootModuleEngine& mEngine;
};

} // namespace

// The runner only stores the reference, so it can be given the engine before construction is
// complete.
LRootModuleEngine::LRootModuleEngine(uint32_t workerPassIntervalMs)
    : mWorkerPassIntervalMs(workerPassIntervalMs), mLoopRunnerRCPtr(new LoopRunner(*this)),
      mPauseEndRCPtr(new QS::LEvent)
{
}

LRootModuleEngine::~LRootModuleEngine()
{
    // The root's callback context is a bare pointer to this engine, so delivery ends before
    // anything is released.
    if (mRootRCPtr)
        (void)mRootRCPtr->StopDelivery();
    // The tree first: it disconnects the device link, which then unbinds the library.
    mRootRCPtr = nullptr;
    mCacheRCPtr = nullptr;
    mCommunicationRCPtr = nullptr;
}

// ---------------------------------------------------------------------------------------
// Notifications

void LRootModuleEngine::ReceiveNotification(const QS::NotificationDistributorRCPtr& distributorRCPtr,
                                            const QS::ConstNotificationRCPtr& notificationRCPtr)
{
    // The flag goes up near the end of Initialize; a request that arrives earlier is dropped,
    // since the tree may not exist yet.
    if (mHandlingEnabled.load() && mHandlerRCPtr)
        (void)mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr);
}

// The id is removed in two places, from the handler and from the engine's own registrations. The
// result returned is that of the second.
QS::Result LRootModuleEngine::Detach(const QS::NotificationDistributorRCPtr& distributorRCPtr, const QS::WChar* id)
{
    if (mHandlerRCPtr)
        (void)mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return UnregisterForNotification(distributorRCPtr, id);
}

// Carries out a request to change one parameter. A payload of another type is ignored, and the
// answer is 1 whatever became of the change, so a sender cannot tell from it whether the value was
// accepted.
QS::NHRESULT LRootModuleEngine::OnParamModuleChangeRequest(const QS::NotificationDistributorRCPtr&,
                                                           const QS::ConstNotificationRCPtr& notificationRCPtr)
{
    if (auto changeRCPtr = QS::RCPtr<ParamChange>::Downcast(notificationRCPtr->GetPayload()))
        (void)SetParamValue(changeRCPtr->first, changeRCPtr->second);
    return 1;
}

void LRootModuleEngine::Post(const QS::WChar* id, const QS::RefCountedObjectRCPtr& payloadRCPtr)
{
    if (QS::NotificationCenterRCPtr centerRCPtr = QS::GetApplicationNotificationCenter())
        (void)centerRCPtr->Post(QS::LNotification::Create(id, payloadRCPtr)); // no receiver is owed an answer
}

int32_t LRootModuleEngine::ChangeCallback(void* context, const QS::Array<QS::ParamValue>* changes, int32_t)
{
    if (changes != nullptr)
        static_cast<LRootModuleEngine*>(context)->OnParamValuesChanged(*changes);
    return 0;
}

void LRootModuleEngine::OnParamValuesChanged(const QS::Array<QS::ParamValue>& changes)
{
    const uint32_t count = changes.GetCount();
    // One or two changes go out singly, three or more as one list under the same id, so a listener
    // must handle both payload types. An empty array posts nothing.
    if (count > 2) {
        QS::RCPtr<ParamChangeList> listRCPtr(new ParamChangeList);
        listRCPtr->Set(changes.GetBuffer(), count);
        Post(kNidParamModuleStateChange, listRCPtr);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const QS::ParamValue& change = changes[i];
        Post(kNidParamModuleStateChange, QS::RCPtr<ParamChange>(new ParamChange(change.mDescriptor, change.mValue)));
    }
}

// ---------------------------------------------------------------------------------------
// Start-up and parameters

QS::RCPtr<LParamCache> LRootModuleEngine::CreateParamCache()
{
    return QS::RCPtr<LParamCache>(new LParamCache(kTreeParamCount));
}

QS::RCPtr<QS::LRootModule> LRootModuleEngine::CreateRootModule(bool cacheOnly)
{
    return QS::LRootModule::Create(cacheOnly);
}

QS::RCPtr<LDeviceCommunicationBase> LRootModuleEngine::CreateCommunication()
{
    return QS::RCPtr<LDeviceCommunicationBase>(new LDeviceCommunicationInterfaceT<1>);
}

int32_t LRootModuleEngine::Enable(bool enable)
{
    if (enable == mEnabled.load())
        return 0;
    if (!enable) {
        // This only asks the loop to end and does not wait for it; a later Start does the waiting
        // if the loop is still ending.
        mEnabled.store(false);
        mStopRequested.store(true);
        (void)mPauseEndRCPtr->Set();
        return 0;
    }
    if (!mCommunicationRCPtr)
        return QS::QS_E_FAIL; // not initialised: there is no link to bind
    // The library is bound once per engine: a skin change enables again and must not
    // load it a second time, nor retry a binding that failed.
    if (!mLinkOpenTried) {
        mLinkOpenResult = mCommunicationRCPtr->Open();
        mLinkOpenTried = true;
    }
    if (mLinkOpenResult < 0)
        return mLinkOpenResult;
    mEnabled.store(true);

    QS::Array<QS::Variant> devices;
    (void)FindDevices(devices); // a library that lists nothing leaves the list empty
    {
        QS::MutexGuard guard(mLock);
        mDevices.Assign(devices);
    }
    QS::Variant selected;
    GetSelectedDevice(selected);
    // The first device found is taken only when none is selected yet. SelectDevice may already
    // have started the loop, in which case the Start below returns 1 and changes nothing.
    if (selected.IsEmpty() && devices.GetCount() != 0)
        (void)SelectDevice(devices[0], false);
    (void)Start();
    return 0;
}

int32_t LRootModuleEngine::GetDeviceList(QS::Array<QS::Variant>& outDevices)
{
    // While enabled, the list gathered earlier is returned without a new search.
    if (mEnabled.load()) {
        QS::MutexGuard guard(mLock);
        outDevices.Assign(mDevices);
        return 0;
    }
    outDevices.RemoveAll();
    return FindDevices(outDevices);
}

int32_t LRootModuleEngine::Initialize(int32_t firstParamID)
{
    try {
        // Running out of memory here is returned as a failure, whereas a failed registration below
        // throws, so callers must be ready for both.
        mHandlerRCPtr = new QS::LNotificationHandler<LRootModuleEngine>(this);
    } catch (const std::bad_alloc&) {
        return QS::QS_E_FAIL;
    }
    QS::NotificationCenterRCPtr centerRCPtr = QS::GetApplicationNotificationCenter();
    const QS::Result registered =
        centerRCPtr ? mHandlerRCPtr->RegisterForNotification(&LRootModuleEngine::OnParamModuleChangeRequest,
                                                             centerRCPtr, kNidParamModuleChangeRequest, 0)
                    : QS::QS_E_INVALIDARG;
    if (QS::Failed(registered))
        QS_THROW(FailedResult, QS::FormatResultCode(registered));

    // The link is bound by Enable; until a device connects the tree answers from its
    // cache.
    mCommunicationRCPtr = CreateCommunication();
    mRootRCPtr = CreateRootModule(true);
    mCacheRCPtr = CreateParamCache();
    (void)mRootRCPtr->Initialize(&ChangeCallback, this, mCacheRCPtr, mCommunicationRCPtr, firstParamID);

    // Raised only after link, root and cache are set, because the requests it lets through use
    // them. The first publication then tells listeners the cached values.
    mHandlingEnabled.store(true);
    (void)PublishAllParamValues();
    return 0;
}

int32_t LRootModuleEngine::SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value)
{
    // Without a connected device a change is refused outright and does not reach the cache either.
    if (GetConnectionState() != kConnected)
        return QS::QS_E_FAIL;
    const int32_t result = mRootRCPtr->SetParamValueFromClient(descriptor, value);
    // A negative result may mean that the device is gone, so the state is checked now and not only
    // at the worker's next pass.
    if (result < 0)
        CheckConnection();
    return result;
}

int32_t LRootModuleEngine::GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue)
{
    if (!mRootRCPtr) {
        outValue.Clear();
        return QS::QS_E_FAIL;
    }
    return mRootRCPtr->GetParamValueFromClient(descriptor, outValue);
}

// Reads the listed parameters and posts them like ordinary changes, so three or more arrive as one
// list. Malformed records and transient parameters are left out; a parameter that cannot be read
// is still sent, with an empty value.
int32_t LRootModuleEngine::PublishParamValues(const QS::ParamDescriptors& descriptors)
{
    QS::Array<QS::ParamValue> records;
    QS::ParamDescriptorsCursor cursor(descriptors);
    for (;;) {
        QS::ParamValue record;
        const int32_t result = cursor.Next(record.mDescriptor.mID, record.mDescriptor.mSubAddress);
        if (result == QS::kParamMissing)
            break;
        if (result != 0 || IsTransientParam(record.mDescriptor.mID))
            continue;
        if (QS::Failed(GetParamValue(record.mDescriptor, record.mValue)))
            record.mValue.Clear();
        records.Add(record);
    }
    OnParamValuesChanged(records);
    return 0;
}

int32_t LRootModuleEngine::PublishAllParamValues()
{
    const QS::ParamRange tree{GetRootFirstParamID(), kTreeParamCount};
    QS::ParamRanges ranges;
    ranges.Set(&tree, 1);
    QS::ParamDescriptors descriptors;
    (void)descriptors.SetFromRanges(ranges);
    return PublishParamValues(descriptors);
}

int32_t LRootModuleEngine::GetParamValues(const QS::ParamRange& range, QS::Array<QS::ParamValue>& outRecords,
                                          int32_t startIndex)
{
    // A negative start index asks for a fresh list, and the old records go even if the range is
    // empty.
    if (startIndex < 0) {
        outRecords.RemoveAll();
        startIndex = 0;
    }
    if (range.mCount <= 0)
        return 0;
    const uint32_t start = static_cast<uint32_t>(startIndex);
    const uint32_t count = static_cast<uint32_t>(range.mCount);
    // The array only grows. With start 4, count 3 and five records present it becomes seven long,
    // and the loop fills 4 to 6.
    if (outRecords.GetCount() < start + count)
        outRecords.SetCount(start + count);
    for (uint32_t k = 0; k < count; ++k) {
        QS::ParamValue& record = outRecords[start + k];
        record.mDescriptor = QS::ParamDescriptor(range.mFirstID + static_cast<int32_t>(k));
        (void)GetParamValue(record.mDescriptor, record.mValue); // a failed read leaves the value empty
    }
    return 0;
}

// Remembers the descriptor and, once the interval has passed on a connected device, requests the
// whole list together. Returns 1 if the descriptor was only remembered, 0 if a request went out
// and a negative code if that request failed.
int32_t LRootModuleEngine::PollParamValue(const QS::ParamDescriptor& descriptor)
{
    QS::ParamDescriptors request;
    {
        QS::MutexGuard guard(mLock);
        // Finds the first entry that is not before the descriptor. For ids 3, 7, 9 and a new 8,
        // middle 1 holds 7, so low becomes 2; middle 2 holds 9, so high becomes 2, and 8 goes in
        // at index 2.
        uint32_t low = 0;
        uint32_t high = mPollList.GetCount();
        while (low < high) {
            const uint32_t middle = low + (high - low) / 2;
            if (DescriptorBefore(mPollList[middle], descriptor))
                low = middle + 1;
            else
                high = middle;
        }
        // Neither being before the other means they are equal, so polling a parameter again does
        // not lengthen the list.
        if (low < mPollList.GetCount() && !DescriptorBefore(descriptor, mPollList[low]))
            mPollList[low] = descriptor;
        else
            mPollList.InsertAt(low, descriptor);

        if (mConnectionState != kConnected)
            return 1;
        const uint32_t now = NowMs();
        // Unsigned subtraction survives the clock's wrap: a last poll at 4294967290 and a present
        // time of 5 give 11 ms.
        if (now - mLastPollTime <= mPollIntervalMs.load())
            return 1;
        mLastPollTime = now;
        // Built under the lock because it reads the shared list; the link is called after the lock
        // is released.
        request.Set(mPollList.GetBuffer(), mPollList.GetCount());
    }
    const int32_t result = mCommunicationRCPtr->RequestParamValues(request);
    return result < 0 ? result : 0;
}

bool LRootModuleEngine::IsMeterParam(int32_t id)
{
    return mRootRCPtr && mRootRCPtr->IsMeterParam(id);
}

bool LRootModuleEngine::IsTransientParam(int32_t id)
{
    return mRootRCPtr && mRootRCPtr->IsTransientParam(id);
}

// ---------------------------------------------------------------------------------------
// Devices and the connection

int32_t LRootModuleEngine::FindDevices(QS::Array<QS::Variant>& outDevices)
{
    if (!mCommunicationRCPtr) {
        outDevices.RemoveAll();
        return -1;
    }
    return mCommunicationRCPtr->FindDevices({}, outDevices);
}

int32_t LRootModuleEngine::GetRemoteDevices(QS::Array<QS::Variant>& outDevices)
{
    // With discovery on, the worker keeps this list current, so no search is made here.
    if (mRemoteDiscovery.load()) {
        QS::MutexGuard guard(mLock);
        outDevices.Assign(mRemoteDevices);
        return 0;
    }
    // The engine's own list is searched afresh (and left empty by a failed search); the
    // caller's list stays as it was.
    QS::Array<QS::Variant> found;
    const int32_t result = mCommunicationRCPtr ? mCommunicationRCPtr->FindRemoteDevices({}, found, 0, 0, 1, 1, 0, 0)
                                               : -1;
    QS::MutexGuard guard(mLock);
    mRemoteDevices.Assign(found);
    return result < 0 ? result : 0;
}

bool LRootModuleEngine::IsDeviceKnown(const QS::Variant& identifier)
{
    if (identifier.IsEmpty() || !mCommunicationRCPtr)
        return false;
    AADI_DeviceInfo info{};
    // The library answers 0 for a device it lists and 1 for one it does not.
    return mCommunicationRCPtr->GetDeviceInfo(identifier, info) == 0;
}

bool LRootModuleEngine::IsSelectedDeviceKnown()
{
    QS::MutexGuard guard(mLock);
    return IsDeviceKnown(mSelectedDevice);
}

int32_t LRootModuleEngine::GetDeviceInfo(const QS::Variant& identifier, AADI_DeviceInfo& outInfo)
{
    return mCommunicationRCPtr ? mCommunicationRCPtr->GetDeviceInfo(identifier, outInfo) : -1;
}

int32_t LRootModuleEngine::SelectDevice(const QS::Variant& identifier, bool keepTrying)
{
    // While this is set, DisconnectDevice neither checks the state nor stops the worker, so it
    // does not report a disconnect in the middle of a switch between devices.
    mSelecting.store(true);
    (void)DisconnectDevice();
    int32_t result = -1;
    bool start = false;
    {
        QS::MutexGuard guard(mLock);
        result = mRootRCPtr ? mRootRCPtr->Connect(identifier) : -1;
        if (result >= 0) {
            mSelectedDevice = identifier;
            start = IsDeviceKnown(mSelectedDevice);
        } else if (keepTrying) {
            // The connect failed, but the library lists the device, so it becomes a pending target
            // that the worker retries; the result stays negative all the same. An unlisted device
            // is not kept, as DisconnectDevice has already cleared the selection.
            if (IsDeviceKnown(identifier)) {
                mConnectPending = true;
                mSelectedDevice = identifier;
                start = true;
            }
        } else {
            mSelectedDevice.Clear();
        }
    }
    // Started outside the lock: a worker still ending may be waiting for it.
    if (start)
        (void)Start();
    // Cleared before StopIfIdle, which does nothing while a selection is under way.
    mSelecting.store(false);
    CheckConnection();
    StopIfIdle();
    return result;
}

int32_t LRootModuleEngine::DisconnectDevice()
{
    int32_t result = -1;
    {
        QS::MutexGuard guard(mLock);
        // Both targets are forgotten along with the selection, so that neither the check below nor
        // the worker brings the device back.
        mConnectPending = false;
        mReconnectDevice.Clear();
        mSelectedDevice.Clear();
        if (mCommunicationRCPtr)
            result = mCommunicationRCPtr->Disconnect();
    }
    if (!mSelecting.load()) {
        CheckConnection();
        StopIfIdle();
    }
    return result;
}

void LRootModuleEngine::GetSelectedDevice(QS::Variant& outIdentifier)
{
    QS::MutexGuard guard(mLock);
    outIdentifier = mSelectedDevice;
}

LRootModuleEngine::DeviceConnectionState LRootModuleEngine::GetConnectionState()
{
    QS::MutexGuard guard(mLock);
    return mConnectionState;
}

// The caller must hold mLock, so that the comparison, the change and the post cannot mix with
// those of another thread. An unchanged state posts nothing.
void LRootModuleEngine::SetConnectionStateLocked(DeviceConnectionState state)
{
    if (state == mConnectionState)
        return;
    mConnectionState = state;
    Post(kNidDeviceConnectionStateChange, QS::RCPtr<ConnectionStateHolder>(new ConnectionStateHolder(state)));
}

void LRootModuleEngine::CheckConnection()
{
    QS::MutexGuard guard(mLock);
    DeviceConnectionState state = kNotConnected;
    if (mCommunicationRCPtr && mCommunicationRCPtr->IsDeviceConnected(true, kConnectionCheckTimeoutMs)) {
        state = kConnected;
    } else if (mConnectPending) {
        state = kConnectPending;
    } else if (mAutoReconnect.load() && IsDeviceKnown(mSelectedDevice)) {
        // mConnectionState still holds the previous result, so kConnected here means that the link
        // has just been lost, and the device is remembered as the target. On later checks that
        // target keeps the state at kReconnectPending. A device that was never connected leaves
        // the target empty and the state at kNotConnected.
        if (mConnectionState == kConnected)
            mReconnectDevice = mSelectedDevice;
        state = mReconnectDevice.IsEmpty() ? kNotConnected : kReconnectPending;
    }
    SetConnectionStateLocked(state);
}

int32_t LRootModuleEngine::EnableRemoteDiscovery(bool on)
{
    if (on == mRemoteDiscovery.load())
        return 0;
    mRemoteDiscovery.store(on);
    if (!on) {
        StopIfIdle();
        return 0;
    }
    // The first search decides for good whether the library can search at all.
    if (!mRemoteDiscoveryInitialized) {
        // The outcome is stored for later calls, so Initialize has to come first: without a link
        // the stored answer would be -1.
        QS::Array<QS::Variant> found;
        mRemoteDiscoveryResult = mCommunicationRCPtr
                                     ? mCommunicationRCPtr->FindRemoteDevices({}, found, 0, 0, 1, 1, 0, 0)
                                     : -1;
        mRemoteDiscoveryInitialized = true;
    }
    if (mRemoteDiscoveryResult < 0) {
        // The flag went up before the outcome was known and is taken back here, so the worker does
        // not go on searching in vain.
        mRemoteDiscovery.store(false);
        return mRemoteDiscoveryResult;
    }
    (void)Start();
    return mRemoteDiscoveryResult;
}

void LRootModuleEngine::EnableAutoReconnect(bool on)
{
    if (on) {
        mAutoReconnect.store(true);
        return;
    }
    // The exchange reads the old setting and clears it in one step, so the target is dropped only
    // if reconnecting was on and a worker is busy.
    if (mAutoReconnect.exchange(false) && mWorkerThreader.IsBusy()) {
        QS::MutexGuard guard(mLock);
        mReconnectDevice.Clear();
    }
}

// ---------------------------------------------------------------------------------------
// The worker

int32_t LRootModuleEngine::Start()
{
    // A loop that is meant to go on is left alone and answered with 1. One that was told to stop
    // must end first, because the stop flag and the event are shared with its successor.
    if (mWorkerThreader.IsBusy()) {
        if (!mStopRequested.load())
            return 1;
        if (!Stop())
            return QS::QS_E_FAIL;
    }
    // Reset only after the old loop has ended; otherwise that loop could miss its own stop
    // request.
    mStopRequested.store(false);
    (void)mPauseEndRCPtr->Reset();
    // While a loop may run the engine holds itself, counted as internal: the last
    // outside release then always reaches ReleaseInternalReferences, which waits for
    // the loop, also when it comes before the thread ran or while the loop is ending.
    if (!mSelfWhileLoopingRCPtr) {
        mSelfWhileLoopingRCPtr = QS::ThreadWorkerRCPtr(this);
        AddInternalReferenceLocked(); // only now, so the temporary's release is an outside one
    }
    if (QS::Failed(mWorkerThreader.Trigger(mLoopRunnerRCPtr, nullptr, Platform::kThreadPriorityNormal)))
        mStopRequested.store(true);
    return 0;
}

bool LRootModuleEngine::Stop()
{
    if (!mWorkerThreader.IsBusy())
        return true;
    mStopRequested.store(true);
    (void)mPauseEndRCPtr->Set();
    // Looks once per millisecond of sleep, at most kStopWaitMs times. If the loop is still busy
    // after that, the answer is false, and the engine must stay alive for it.
    for (uint32_t waited = 0; waited < kStopWaitMs; ++waited) {
        if (!mWorkerThreader.IsBusy())
            return true;
        Platform::SleepMilliseconds(1);
    }
    return !mWorkerThreader.IsBusy();
}

void LRootModuleEngine::StopIfIdle()
{
    if (!mWorkerThreader.IsBusy() || mStopRequested.load() || mRemoteDiscovery.load() || mSelecting.load())
        return;
    const DeviceConnectionState state = GetConnectionState();
    // Pending states keep the worker running. A connected device that the library does not list
    // gives it nothing to do, since the loop attends only to listed devices. Unlike Stop, this
    // does not wait for the end.
    if (state == kNotConnected || (state == kConnected && !IsSelectedDeviceKnown())) {
        mStopRequested.store(true);
        (void)mPauseEndRCPtr->Set();
    }
}

void LRootModuleEngine::Pause(uint32_t milliseconds)
{
    // A stop sets the flag before the event, so a request that falls between this test and the
    // wait still ends the wait at once.
    if (!mStopRequested.load())
        (void)mPauseEndRCPtr->Wait(milliseconds);
}

int32_t LRootModuleEngine::DoWork(QS::RefCountedObjectRCPtr*)
{
    // The thread's entry: nothing may escape it.
    try {
        if (QS::GetApplicationNotificationCenter()) {
            // These live across passes and belong to this thread alone, so SearchRemoteDevices
            // uses them without the lock.
            bool refresh = false;
            uint32_t passCounter = 0;
            QS::Array<QS::Variant> localList;
            while (!mStopRequested.load()) {
                if (IsSelectedDeviceKnown()) {
                    // This takes and releases mLock itself. The state is read again below under a
                    // second lock, which also spans the connect and the change of state.
                    CheckConnection();
                    QS::MutexGuard guard(mLock);
                    if (mConnectionState == kConnectPending || mConnectionState == kReconnectPending) {
                        const bool reconnect = mConnectionState == kReconnectPending;
                        const QS::Variant identifier = reconnect ? mReconnectDevice : mSelectedDevice;
                        // A failed connect changes nothing: the next pass tries again.
                        if (!identifier.IsEmpty() && mRootRCPtr->Connect(identifier) >= 0) {
                            if (reconnect)
                                mReconnectDevice.Clear();
                            else
                                mConnectPending = false;
                            // Set directly, so that listeners hear of the connection without
                            // waiting for the next check.
                            SetConnectionStateLocked(kConnected);
                        }
                    }
                }
                // The lock has been released by now, so a pause or a long search does not hold up
                // other callers.
                if (!mRemoteDiscovery.load())
                    Pause(mWorkerPassIntervalMs);
                else
                    SearchRemoteDevices(localList, passCounter, refresh);
            }
        }
    } catch (const std::exception& failure) {
        Platform::WriteDebugOutput(std::string("The parameter engine's worker stopped: ") + failure.what() + "\n");
    }
    // Also reached after a caught exception, so that Start does not take the ending loop for one
    // that will go on.
    mStopRequested.store(true);
    return 0;
}

void LRootModuleEngine::SearchRemoteDevices(QS::Array<QS::Variant>& localList, uint32_t& passCounter, bool& refresh)
{
    // Passes normally search, and after kRemoteSearchesPerRefresh of them one refresh follows.
    // With a limit of 3, passes 1 to 3 search, while pass 4 refreshes and sets the counter back to
    // 0. As long as refresh is set, the searches are skipped.
    if (!refresh && passCounter < kRemoteSearchesPerRefresh) {
        ++passCounter;
        {
            QS::MutexGuard guard(mLock);
            localList.Assign(mRemoteDevices);
        }
        // The search itself waits for a change: no pause after it.
        const int32_t result =
            mCommunicationRCPtr->FindRemoteDevices({}, localList, kRemoteSearchWaitMs, 0, 1, 1, 0, 0);
        // Only a result of 0 replaces the shared list, and one that comes in after a stop request
        // is dropped.
        if (!mStopRequested.load() && result == 0) {
            uint32_t count = 0;
            {
                QS::MutexGuard guard(mLock);
                mRemoteDevices.Assign(localList);
                count = mRemoteDevices.GetCount();
            }
            Post(kNidRemoteDeviceListChange, QS::RCPtr<RemoteDeviceCountHolder>(new RemoteDeviceCountHolder(count)));
        }
        return;
    }
    passCounter = 0;
    localList.RemoveAll();
    const int32_t result = mCommunicationRCPtr->RefreshRemoteDevices({}, localList);
    if (mStopRequested.load())
        return;
    if (result >= 0) {
        // A result of 1 brings another refresh on the next pass; other successes go back to
        // searching. A failure leaves the flag as it was.
        refresh = result == 1;
        QS::MutexGuard guard(mLock);
        // A refresh may find nothing new, so only a list that differs is stored and posted.
        if (!QS::AreEqualVariantLists(localList, mRemoteDevices)) {
            mRemoteDevices.Assign(localList);
            Post(kNidRemoteDeviceListChange,
                 QS::RCPtr<RemoteDeviceCountHolder>(new RemoteDeviceCountHolder(mRemoteDevices.GetCount())));
        }
    }
    // Reached after a failure too, so that repeated refreshes are spaced out.
    Pause(mWorkerPassIntervalMs);
}

QS::Result LRootModuleEngine::ReleaseInternalReferences()
{
    // A loop that does not end keeps its engine rather than losing it under its thread.
    if (Stop() && mSelfWhileLoopingRCPtr) {
        // The reverse of the order in Start: the internal mark goes first, then the pointer it
        // stood for.
        RemoveInternalReferenceLocked();
        mSelfWhileLoopingRCPtr = nullptr;
    }
    Uninitialize();
    (void)UnregisterAll();
    // Success means that a single reference is left and that it is not the engine's own. If Stop
    // gave up, the self-reference is still counted and the answer is a failure.
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? QS::QS_S_OK : QS::QS_E_FAIL;
}
