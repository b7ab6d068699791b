/*
 * Runs the service that mirrors device arrivals and removals in registry records and starts device
 * control servers for some products. OnStart resets old records and scans what is present,
 * OnControl routes later events, and both end in AttachDevice or MarkDetached. Refused writes wait
 * in two pending lists that a retry thread, and at the stop FinishStop, work through. mRecordsLock
 * guards records, lists and mStopping, and nested methods take it again, so it must be re-entrant.
 * mRetryLock guards the retry thread's state and may be taken under mRecordsLock, not the other
 * way round.
 */
#include "Obrelle/Common/Obrelle.h"

#include <algorithm>
#include <chrono>

#include "Lissek/Common/DeviceIdString.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Obrelle/Common/ProgramLaunches.h"
#include "Obrelle/Common/SettingsBackup.h"
#include "Platform/DebugOutput.h"
#include "Platform/Time.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace Obrelle {

namespace {

QS::RegistryKeyRCPtr ProductKey(uint32_t vendorId, uint32_t productId)
{
    return RecordKey(ProductKeyPath(QS::MakeProductGuid(vendorId, productId)));
}

// The driver's control filter carries the drivers GUID as its reference string; every
// other topology filter is some other device's.
bool IsControlFilterPath(const QS::WString& path)
{
    // Both sides are lowered, so case does not matter. Find gives a position, and 0 is a match
    // too.
    return path.ToLower().Find(QS::WString(kDriversGuid).ToLower()) >= 0;
}

} // namespace

Obrelle::Obrelle()
    : mServers([this](uint32_t processId, int exitCode, int endSignal) {
          // A signal takes precedence, and the exit code is then not logged. Without one, exit
          // code 0 is logged as information and any other as an error.
          if (endSignal != 0)
              Log(Platform::EventLogType::Error, "The device control server (process %u) was ended by signal %d",
                  static_cast<unsigned>(processId), endSignal);
          else
              Log(exitCode == 0 ? Platform::EventLogType::Information : Platform::EventLogType::Error,
                  "The device control server (process %u) ended with exit code %d", static_cast<unsigned>(processId),
                  exitCode);
      })
{
}

Obrelle::~Obrelle()
{
    // The retry thread works on this object's members, so it has to be joined before they are
    // destroyed. After OnStop there is no thread left and the call does nothing more.
    StopRetries();
    StopServerWatch();
}

void Obrelle::OnStart()
{
    (void)RestoreSettingsBackup(); // a backup that cannot be restored is tried again next start
    ReadCandidateLists();
    // Registered before the scan below, so a device that arrives in between is not missed. If it
    // is seen twice, the second attach finds the same record by its path. Without a host there are
    // no notifications, but the scan still runs.
    if (Platform::ServiceHost* host = GetHost()) {
        mTopologyNotification = host->RegisterDeviceNotification(kTopologyClass);
        if (!mReplacerIds.empty())
            mAudioNotification = host->RegisterDeviceNotification(kAudioClass);
        if (!mNotBoundIds.empty())
            mUsbNotification = host->RegisterDeviceNotification(kUsbDeviceClass);
    }

    // Device events may arrive from here on; they wait until the records are reset.
    QS::MutexGuard guard(mRecordsLock);
    QS::Variant driverName;
    driverName.SetString(kProducts[0].hardwareName);
    (void)RecordKey(DriversGuidKeyPath())->SetValue(QS::WString("DriverName"), driverName);

    for (const ProductInfo& product : kProducts) {
        QS::RegistryKeyRCPtr instancesRCPtr = RecordKey(InstancesKeyPath(QS::MakeProductGuid(product.vendorId, product.productId)));
        QS::RCPtrArray<QS::LRegistryKey> instances;
        (void)instancesRCPtr->GetSubKeys(instances); // creates the product and its "Instances"
        // On a first start the product gets one detached record with ordinal 1, and there is
        // nothing to reset.
        if (instances.GetCount() == 0) {
            (void)CreateInstanceKey(*instancesRCPtr, QS::MakeInstanceGuid(1));
            continue;
        }
        // Records still attached from an earlier run lose only "Attached" here. "Initialized" and
        // the detach time stay as they were; AttachInstance clears "Initialized" when it takes the
        // record again.
        for (uint32_t i = 0; i < instances.GetCount(); ++i)
            if (ReadAttached(*instances.GetAt(i)))
                MarkDetached(instances.GetAt(i), false);
    }

    // Runs after the reset, so that afterwards the records of the listed products read attached
    // only for devices found present, as far as the writes succeed.
    ScanPresentInterfaces(kTopologyClass, false);
    if (!mNotBoundIds.empty())
        ScanPresentInterfaces(kUsbDeviceClass, false);
    // Without an active console session the audio scan is left to OnSessionChange, which makes it
    // at logon.
    if (GetActiveConsoleSession(nullptr))
        ScanPresentInterfaces(kAudioClass, false);
}

// The order matters: notifications end first, then the retry thread, then the records are detached
// and the servers asked to end. StopRetries must be called without mRecordsLock, because it joins
// a thread that may be waiting for that lock.
void Obrelle::OnStop()
{
    if (Platform::ServiceHost* host = GetHost()) {
        // An id of 0 means not registered. Setting it back to 0 keeps a second stop from
        // unregistering it again.
        for (Platform::ServiceHost::NotificationId* id : {&mTopologyNotification, &mAudioNotification, &mUsbNotification}) {
            if (*id != 0)
                host->UnregisterDeviceNotification(*id);
            *id = 0;
        }
    }
    // The stop tries the refused writes itself, and more often, from here on.
    StopRetries();
    {
        // From here on no server is started.
        QS::MutexGuard guard(mRecordsLock);
        // Set under the lock, so an attach already in progress finishes first and its server is
        // among those asked to end below.
        mStopping = true;
        // Once mStopping is set, AttachDevice returns before it takes a path off this list.
        // Entries left here would make RetryRecordWrites report a refusal every time, and
        // FinishStop would wait until its deadline.
        mPendingAttaches.clear();
        DetachAll();
    }
    // Whatever the records say: a server whose record could not be marked detached
    // would otherwise keep the device open and run on.
    mServers.RequestEndAll();
    FinishStop();
}

// Waits for the servers and the refused writes together, for at most about kStopWaitMs, and logs
// what is left over. Called without mRecordsLock, so that removals can still be handled between
// the rounds.
void Obrelle::FinishStop()
{
    const uint64_t deadline = Platform::MonotonicMilliseconds() + kStopWaitMs;
    for (;;) {
        // A timeout of 0 only asks. Both results are fetched before the test, so the writes are
        // tried in each round even while servers still run.
        const bool running = !mServers.WaitUntilNoneRuns(0);
        const bool refused = RetryRecordWrites();
        if (!running && !refused)
            return;
        const uint64_t now = Platform::MonotonicMilliseconds();
        if (now >= deadline)
            break;
        // The deadline has not been reached here, so the subtraction cannot wrap. If the interval
        // were 200 ms with 50 ms left, the pause would be 50 ms.
        const auto pause = static_cast<uint32_t>(std::min<uint64_t>(kStopRetryIntervalMs, deadline - now));
        // With a server running, the wait can end as soon as the last one does. With none running
        // it would return at once and the loop would spin, so a plain sleep takes its place.
        if (running)
            (void)mServers.WaitUntilNoneRuns(pause);
        else
            Platform::SleepMilliseconds(pause);
    }
    QS::MutexGuard guard(mRecordsLock);
    for (const PendingDetach& pending : mPendingDetaches)
        Log(Platform::EventLogType::Error, "Device Detach Error - the service stopped with the record in %s still attached: %s",
            pending.failure.location.c_str(), pending.failure.reason.c_str());
    for (uint32_t server : mServers.RunningIds())
        Log(Platform::EventLogType::Error, "The device control server (process %u) did not end within %u ms of the stop",
            static_cast<unsigned>(server), static_cast<unsigned>(kStopWaitMs));
}

// The lock is held for the whole dispatch, so events are handled one after another and wait while
// OnStart resets the records.
void Obrelle::OnControl(const Platform::ServiceControlRequest& request)
{
    {
        QS::MutexGuard guard(mRecordsLock);
        switch (request.control) {
        case Platform::ServiceControlCode::Stop:
        case Platform::ServiceControlCode::Pause:
        case Platform::ServiceControlCode::Continue:
        case Platform::ServiceControlCode::Interrogate: break; // the base handles the stop
        // Present devices are treated as removed, so their records read detached when the system
        // goes down; Suspend does the same.
        case Platform::ServiceControlCode::Shutdown: ScanPresentInterfaces(kTopologyClass, true); break;
        case Platform::ServiceControlCode::DeviceEvent:
            OnDeviceEvent(request.eventType, request.interfaceClass, QS::WString(request.interfacePath.c_str()));
            break;
        case Platform::ServiceControlCode::PowerEvent:
            switch (request.eventType) {
            case Platform::PowerEventType::Suspend: ScanPresentInterfaces(kTopologyClass, true); break;
            // Does not count on a Suspend having marked the records: all records of the listed
            // products are detached first, then the devices present are attached again.
            case Platform::PowerEventType::ResumeCritical:
                DetachAll();
                ScanPresentInterfaces(kTopologyClass, false);
                break;
            case Platform::PowerEventType::ResumeSuspend: ScanPresentInterfaces(kTopologyClass, false); break;
            default: break;
            }
            break;
        case Platform::ServiceControlCode::SessionChange: OnSessionChange(request.eventType); break;
        case kDetachAllControl: DetachAll(); break;
        default: Log(Platform::EventLogType::Error, "Bad service request"); break;
        }
    }
    // Outside the lock on purpose: the base handles the stop, and OnStop joins the retry thread,
    // which may need mRecordsLock to finish.
    Service::OnControl(request);
}

// Event types other than arrival and completed removal are ignored.
void Obrelle::OnDeviceEvent(uint32_t eventType, const Platform::InterfaceClass& interfaceClass, const QS::WString& path)
{
    if (eventType == Platform::DeviceEventType::Arrival)
        OnDeviceArrival(interfaceClass, path);
    else if (eventType == Platform::DeviceEventType::RemoveComplete)
        OnDeviceRemoval(interfaceClass, path);
}

void Obrelle::OnDeviceArrival(const Platform::InterfaceClass& interfaceClass, const QS::WString& path)
{
    QS::MutexGuard guard(mRecordsLock);
    if (interfaceClass == kTopologyClass)
        AttachDevice(path);
    else if (interfaceClass == kAudioClass)
        OnAudioInterfaceArrival(path);
    else if (interfaceClass == kUsbDeviceClass)
        OnUsbDeviceArrival(path);
}

// Only topology interfaces are acted on; a removal in the audio or USB class changes nothing here.
void Obrelle::OnDeviceRemoval(const Platform::InterfaceClass& interfaceClass, const QS::WString& path)
{
    QS::MutexGuard guard(mRecordsLock);
    if (interfaceClass == kTopologyClass)
        DetachDevice(path);
}

// Reached from arrivals, scans and the retry thread. It may run repeatedly for one path, since
// AttachInstance finds the same record again through its "LastPath".
void Obrelle::AttachDevice(const QS::WString& path)
{
    QS::MutexGuard guard(mRecordsLock);
    if (!IsControlFilterPath(path) || mStopping)
        return;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    QS::ParseVidPid(path, vendorId, productId);
    const QS::GuidBytes productGuid = QS::MakeProductGuid(vendorId, productId);
    // The display units are told apart by product number alone; anything else is a mixer.
    size_t index = 0;
    if (productId == kProducts[2].productId)
        index = 2;
    else if (productId == kProducts[1].productId)
        index = 1;

    // The key comes from the parsed ids and not from the table row. A product outside the table
    // thus gets a key of its own, under the hardware name of kProducts[0].
    QS::RegistryKeyRCPtr productRCPtr = RecordKey(ProductKeyPath(productGuid));
    QS::Variant hardwareName;
    hardwareName.SetString(kProducts[index].hardwareName);
    (void)productRCPtr->SetValue(QS::WString(kHardwareNameValue), hardwareName);
    RecordWriteFailure failure;
    QS::RegistryKeyRCPtr instanceRCPtr = AttachInstance(*productRCPtr, path, &failure);
    if (instanceRCPtr.IsNull()) {
        // Once per arrival: the retries that follow are refused alike until there is room.
        if (std::find_if(mPendingAttaches.begin(), mPendingAttaches.end(), [&](const QS::WString& pending) {
                // Compared without case, as the records' paths are, so one device is listed only
                // once.
                return pending.Compare(path, false) == 0;
            }) == mPendingAttaches.end()) {
            mPendingAttaches.push_back(path);
            Log(Platform::EventLogType::Error,
                "Device Attach Error - no instance record could be written in %s: %s; it is tried again until it is",
                failure.location.c_str(), failure.reason.c_str());
        }
        // Scheduled for a path already listed as well, because the retry thread clears its due
        // mark before each try.
        ScheduleRetry();
        return;
    }
    (void)DropPendingAttach(path);
    DropPendingDetach(instanceRCPtr->GetPath()); // attached again: an older detach must not follow
    // The server starts only after the record is marked attached, since it reads that record.
    if (kProducts[index].startsServer)
        StartServer(productGuid, *instanceRCPtr, path);
}

// Not held back by mStopping, so a device that goes away during the stop is still marked.
void Obrelle::DetachDevice(const QS::WString& path)
{
    QS::MutexGuard guard(mRecordsLock);
    if (!IsControlFilterPath(path))
        return;
    // Gone before its record could be written: nothing more to try.
    (void)DropPendingAttach(path);
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    QS::ParseVidPid(path, vendorId, productId);
    QS::RegistryKeyRCPtr instancesRCPtr = ChildKey(*ProductKey(vendorId, productId), kInstancesKey);
    QS::RCPtrArray<QS::LRegistryKey> instances;
    (void)instancesRCPtr->GetSubKeys(instances, true);
    for (uint32_t i = 0; i < instances.GetCount(); ++i) {
        // The first record with this path is taken and the search ends; the others are left alone.
        if (LastPathMatches(*instances.GetAt(i), path)) {
            MarkDetached(instances.GetAt(i), true);
            return;
        }
    }
    Platform::WriteDebugOutput("Device Removal Error - DevicePath not Found!!\n");
}

// Records that already read detached are written as well, so their "LastDetachTime" moves to now.
void Obrelle::DetachAll()
{
    QS::MutexGuard guard(mRecordsLock);
    for (const ProductInfo& product : kProducts) {
        QS::RegistryKeyRCPtr instancesRCPtr = RecordKey(InstancesKeyPath(QS::MakeProductGuid(product.vendorId, product.productId)));
        QS::RCPtrArray<QS::LRegistryKey> instances;
        (void)instancesRCPtr->GetSubKeys(instances, true);
        for (uint32_t i = 0; i < instances.GetCount(); ++i)
            MarkDetached(instances.GetAt(i), true);
    }
}

// With wholeRecord, "Attached", "Initialized" and the detach time are written; without it only
// "Attached". A refusal is kept in mPendingDetaches, one entry per record, and logged only when
// the entry is new.
void Obrelle::MarkDetached(const QS::RegistryKeyRCPtr& instanceRCPtr, bool wholeRecord)
{
    QS::MutexGuard guard(mRecordsLock);
    RecordWriteFailure failure;
    bool written = wholeRecord ? DetachInstance(*instanceRCPtr, &failure)
                               : QS::Succeeded(WriteAttached(*instanceRCPtr, false, &failure));
    // A record that already reads detached owes nothing but its time, which the next
    // detach writes again: a full disk does not make it an error.
    if (!written)
        written = !ReadAttached(*instanceRCPtr) && (!wholeRecord || !ReadFlag(*instanceRCPtr, kInitializedValue));
    // Matched by key path, because two key objects can stand for the same record.
    auto found = std::find_if(mPendingDetaches.begin(), mPendingDetaches.end(), [&](const PendingDetach& pending) {
        return pending.instanceRCPtr->GetPath().Compare(instanceRCPtr->GetPath(), false) == 0;
    });
    if (written) {
        // A smaller success does not settle a larger debt: if the pending entry asks for the whole
        // record and only "Attached" was written now, the entry stays.
        if (found != mPendingDetaches.end() && (wholeRecord || !found->wholeRecord))
            mPendingDetaches.erase(found);
        return;
    }
    if (found != mPendingDetaches.end()) {
        // Merging can only widen the request. A pending whole-record detach stays one even when
        // the newer call asked for "Attached" alone.
        found->wholeRecord = found->wholeRecord || wholeRecord;
        found->failure = failure;
    } else {
        mPendingDetaches.push_back({instanceRCPtr, wholeRecord, failure});
        Log(Platform::EventLogType::Error,
            "Device Detach Error - the record in %s could not be marked detached: %s; it is tried again until it is",
            failure.location.c_str(), failure.reason.c_str());
    }
    ScheduleRetry();
}

void Obrelle::DropPendingDetach(const QS::WString& instancePath)
{
    QS::MutexGuard guard(mRecordsLock);
    std::erase_if(mPendingDetaches, [&](const PendingDetach& pending) {
        return pending.instanceRCPtr->GetPath().Compare(instancePath, false) == 0;
    });
}

bool Obrelle::DropPendingAttach(const QS::WString& interfacePath)
{
    QS::MutexGuard guard(mRecordsLock);
    return std::erase_if(mPendingAttaches,
                         [&](const QS::WString& pending) { return pending.Compare(interfacePath, false) == 0; }) > 0;
}

// Returns whether anything is still refused. Detaches go first because they can free a record:
// with all 255 in use and one detach pending, that write lets a waiting attach take the record in
// the same pass.
bool Obrelle::RetryRecordWrites()
{
    QS::MutexGuard guard(mRecordsLock);
    // Copies: each try changes the lists.
    const std::vector<PendingDetach> detaches = mPendingDetaches;
    for (const PendingDetach& pending : detaches)
        MarkDetached(pending.instanceRCPtr, pending.wholeRecord);
    const std::vector<QS::WString> attaches = mPendingAttaches;
    for (const QS::WString& path : attaches)
        AttachDevice(path);
    return !mPendingDetaches.empty() || !mPendingAttaches.empty();
}

// The thread is made at the first refusal and then kept. If it cannot be made, mRetryDue stays set
// and the next refusal tries again to create it.
void Obrelle::ScheduleRetry()
{
    std::lock_guard<std::mutex> guard(mRetryLock);
    if (mRetryQuit)
        return; // the stop tries them itself
    mRetryDue = true;
    if (!mRetryThread) {
        auto thread = std::make_unique<Platform::Thread>([this] { RetryBehind(); });
        if (!thread->IsValid()) {
            Platform::WriteDebugOutput("Obrelle: no thread to retry record writes; the next device event writes them\n");
            return;
        }
        // The new thread begins by taking mRetryLock, which is held here, so it sees no state
        // before mRetryThread is stored.
        thread->Resume();
        mRetryThread = std::move(thread);
    }
    mRetryWake.notify_one();
}

void Obrelle::RetryBehind()
{
    std::unique_lock<std::mutex> lock(mRetryLock);
    while (!mRetryQuit) {
        // Nothing is due, so it sleeps until notified; going round the loop again also covers a
        // spurious wake.
        if (!mRetryDue) {
            mRetryWake.wait(lock);
            continue;
        }
        // A pause first: the disk that has just refused is not asked again at once.
        if (mRetryWake.wait_for(lock, std::chrono::milliseconds(kRetryIntervalMs), [this] { return mRetryQuit; }))
            break;
        // Cleared before the try, so that a refusal reported by another thread meanwhile sets it
        // anew and is not lost; the "or" below keeps that mark.
        mRetryDue = false;
        // The lock must be free during the try: RetryRecordWrites takes mRecordsLock and can come
        // back into ScheduleRetry, which takes mRetryLock on this same thread.
        lock.unlock();
        const bool stillRefused = RetryRecordWrites();
        lock.lock();
        mRetryDue = mRetryDue || stillRefused;
    }
}

// Ends the thread for good: mRetryQuit is not reset, so ScheduleRetry makes no new one. The caller
// must not hold mRecordsLock.
void Obrelle::StopRetries()
{
    std::unique_ptr<Platform::Thread> thread;
    {
        std::lock_guard<std::mutex> guard(mRetryLock);
        mRetryQuit = true;
        // Taken out under the lock but joined outside it, since the thread needs mRetryLock to see
        // the quit mark and leave its loop.
        thread = std::move(mRetryThread);
    }
    mRetryWake.notify_all();
    if (thread)
        thread->Join();
}

// Sends each present interface through the handlers for real events, so scans and notifications
// follow the same path.
void Obrelle::ScanPresentInterfaces(const Platform::InterfaceClass& interfaceClass, bool asRemoval)
{
    QS::MutexGuard guard(mRecordsLock);
    for (const std::string& path : Platform::ListDeviceInterfaces(interfaceClass)) {
        if (asRemoval)
            OnDeviceRemoval(interfaceClass, QS::WString(path.c_str()));
        else
            OnDeviceArrival(interfaceClass, QS::WString(path.c_str()));
    }
}

// Logon makes up for the audio scan that OnStart skips without a console session. Other numbers
// from 1 to 9 pass silently, while 0 and anything from 10 up is logged.
void Obrelle::OnSessionChange(uint32_t eventType)
{
    if (eventType == Platform::SessionEventType::Logon)
        ScanPresentInterfaces(kAudioClass, false);
    else if (eventType == 0 || eventType >= 10)
        Log(Platform::EventLogType::Error, "OnSessionChange: ERROR unrecognized session change event");
}

bool Obrelle::GetActiveConsoleSession(uint32_t* sessionId)
{
    uint32_t id = 0;
    const bool active = GetActiveConsoleSessionId(mIsVistaOrLater, id);
    // The id is stored even when the answer is false, so a caller has to check the result before
    // using it. A null pointer asks only for the answer.
    if (sessionId != nullptr)
        *sessionId = id;
    return active;
}

} // namespace Obrelle
