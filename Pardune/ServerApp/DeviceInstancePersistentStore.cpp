/*
 * Serves one device's parameters from two sources: values persisted in its registry record, and
 * live ones asked of its driver by driver code. Driver reports take the opposite way:
 * OnDriverNotification turns the code into a parameter and hands it to the receiver. A change of
 * the "Attached" key wakes the watch thread, which opens or closes the driver, and a broken
 * connection wakes a second thread that closes it. mAttachLock puts these reactions in a row,
 * mDriverLock guards just the driver pointer, and mNotificationLock covers the making of a report.
 * Disconnect ends both threads before the driver goes.
 */
#include "Pardune/ServerApp/DeviceInstancePersistentStore.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Pardune/Middleware/CommonMiddleware/ServerParamIds.h"
#include "Pardune/ServerApp/DriverCodes.h"
#include "Platform/Thread.h"
#include "Platform/Time.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/System/ThreadWorker.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace {

struct CodePair {
    int32_t deviceID;
    int32_t driverCode;
};

// Searched in both directions, and the first match wins, so an id or a code must not appear twice.
// An id without an entry is left to the base class in GetParamValue and SetParamValue.
constexpr CodePair kCodePairs[] = {
    {ServerParamIds::kDriverVersion, DriverCodes::kDriverVersion},
    {ServerParamIds::kFirmwareVersion, DriverCodes::kFirmwareVersion},
    {ServerParamIds::kStreaming, DriverCodes::kStreaming},
    {ServerParamIds::kStatusFlag, DriverCodes::kStatusFlag},
    {ServerParamIds::kSampleRate, DriverCodes::kSampleRate},
    {ServerParamIds::kSampleRateList, DriverCodes::kSampleRateList},
    {ServerParamIds::kClockSource, DriverCodes::kClockSource},
    {ServerParamIds::kClockSourceList, DriverCodes::kClockSourceList},
    {ServerParamIds::kClockStatus, DriverCodes::kClockStatus},
    {ServerParamIds::kBufferSize, DriverCodes::kBufferSize},
    {ServerParamIds::kBufferSizeRange, DriverCodes::kBufferSizeRange},
    {ServerParamIds::kLatencies, DriverCodes::kLatencies},
    {ServerParamIds::kAudioStatus, DriverCodes::kAudioStatus},
    {ServerParamIds::kUsbStateFlag, DriverCodes::kUsbStateFlag},
    {ServerParamIds::kDeviceRequest, DriverCodes::kDeviceRequest},
    {ServerParamIds::kDeviceTable, DriverCodes::kDeviceTable},
    {ServerParamIds::kQueue1, DriverCodes::kQueue1},
    {ServerParamIds::kQueue2, DriverCodes::kQueue2},
};

const QS::WString kParamPrefix(Obrelle::kParamValuePrefix);

bool IsParamValueName(const QS::WString& name)
{
    // The prefix alone passes too; ParamIdOf then finds no digits and gives id 0.
    return name.GetLength() >= kParamPrefix.GetLength() &&
           name.Mid(0, kParamPrefix.GetLength()).Compare(kParamPrefix, false) == 0;
}

// The id after "Param" read as the C runtime reads a decimal integer: white space, a
// sign, the leading digits; 0 without digits; saturating where it overflows.
int32_t ParamIdOf(const QS::WString& name)
{
    // The name must have passed IsParamValueName, or this pointer could start beyond its end.
    const QS::WChar* text = name.GetString() + kParamPrefix.GetLength();
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    int64_t value = 0;
    // Capping at 2147483648 after each digit keeps the 64-bit value from overflowing, however many
    // digits follow. The cap is one above INT32_MAX so that "-2147483648" is still read exactly;
    // without the sign, the clamp below brings it down to 2147483647.
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::min<int64_t>(value * 10 + (*text - '0'), int64_t(INT32_MAX) + 1);
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

QS::WString ParamValueName(int32_t id)
{
    // Pads to five digits by keeping the last five characters: 7 gives "00007", and 123 gives
    // "0000123" and then "00123".
    QS::WString digits = QS::WString("0000") + QS::WString(id, 0);
    return kParamPrefix + digits.Mid(-5, 5);
}

bool IsIntegerType(QS::VariantType type)
{
    // Relies on the integer types lying between Int8 and UInt64 in the enum; the two floating
    // types are excluded by name.
    return type >= QS::VariantType::Int8 && type <= QS::VariantType::UInt64 && type != QS::VariantType::Float &&
           type != QS::VariantType::Double;
}

} // namespace

// Runs the attached-state reaction each time the record's "Attached" key changes.
class LDeviceInstancePersistentStore::LAttachedStateMonitor : public QS::LThreadWorker {
public:
    explicit LAttachedStateMonitor(LDeviceInstancePersistentStore* store) : mStore(store) {}
    int32_t DoWork(QS::RefCountedObjectRCPtr*) override
    {
        mStore->OnAttachedStateNotification();
        return 0;
    }

private:
    LDeviceInstancePersistentStore* mStore; // the store outlives its watch
};

// Closes a driver whose connection broke, on a thread that is not the driver's own.
class LDeviceInstancePersistentStore::LDriverLossMonitor : public QS::LThreadWorker {
public:
    explicit LDriverLossMonitor(LDeviceInstancePersistentStore* store) : mStore(store) {}
    int32_t DoWork(QS::RefCountedObjectRCPtr*) override
    {
        mStore->OnDriverLost();
        return 0;
    }

private:
    LDeviceInstancePersistentStore* mStore; // the store outlives its watch
};

LDeviceInstancePersistentStore::LDeviceInstancePersistentStore(const QS::DeviceIdentifier& identifier)
    : LParamCache(kTreeParamCount), mIdentifier(identifier)
{
    // The steps that can throw come before the two threaders, whose workers hold a plain pointer
    // to this store. The watch gate is not armed here but in OpenDriverIfAttached.
    mInstanceKey = Obrelle::RecordKey(Obrelle::InstanceKeyPath(identifier.GetProductGuid(), identifier.GetInstanceGuid()));
    mAttachedKey = mInstanceKey->GetSubKey(QS::WString(Obrelle::kAttachedKey));
    // The record is the service's: without it there is nothing to serve, and a server
    // that may not write it must stop here rather than half-write it later.
    if (mAttachedKey.IsNull() || QS::Failed(mInstanceKey->Open(false)))
        QS_THROW(RuntimeError, "Access Denied when opening device attached registry key.");
    (void)mInstanceKey->Close();
    mValueWriter = std::make_unique<PersistedValueWriter>(mInstanceKey);
    mGate = QS::RCPtr<QS::LEvent>(new QS::LEvent);
    mWatchThreader = QS::RCPtr<QS::LEventGatedThreader>(new QS::LEventGatedThreader(
        mGate, QS::ThreadWorkerRCPtr(new LAttachedStateMonitor(this)), nullptr, Platform::kThreadPriorityNormal));
    mLossGate = QS::RCPtr<QS::LEvent>(new QS::LEvent);
    mLossThreader = QS::RCPtr<QS::LEventGatedThreader>(new QS::LEventGatedThreader(
        mLossGate, QS::ThreadWorkerRCPtr(new LDriverLossMonitor(this)), nullptr, Platform::kThreadPriorityNormal));
}

// Disconnect may have run already through ReleaseInternalReferences; a second run finds no driver
// to close.
LDeviceInstancePersistentStore::~LDeviceInstancePersistentStore()
{
    (void)Disconnect();
}

QS::Result LDeviceInstancePersistentStore::ReleaseInternalReferences()
{
    (void)Disconnect();
    // Comes after Disconnect, when no attached-state reaction can still call Flush on the writer.
    mValueWriter->Stop(); // the server's orderly end: the last try for unsaved values
    return LParamCache::ReleaseInternalReferences();
}

int32_t LDeviceInstancePersistentStore::Disconnect()
{
    {
        // The lock is released before the threads are joined. A reaction that waits for it must be
        // able to get it, see mDisconnected and return; holding it across the join would block
        // both for good.
        QS::MutexGuard attach(mAttachLock);
        mDisconnected = true;
        if (!mAttachedKey.IsNull())
            (void)mAttachedKey->Close();
    }
    mWatchThreader.Reset(); // joins a reaction in progress
    mLossThreader.Reset();
    mDriverOpen.store(false);
    // Last, since no reaction is left that could open another driver. It closes without
    // announcing, so the receiver gets no "closed" report.
    CloseDriver(false);
    return QS::QS_S_OK;
}

int32_t LDeviceInstancePersistentStore::DeviceParamIdToDriverCode(int32_t id, int32_t& outCode)
{
    for (const CodePair& pair : kCodePairs)
        if (pair.deviceID == id) {
            outCode = pair.driverCode;
            return QS::QS_S_OK;
        }
    // The output stays untouched on failure, so callers must look at the result first.
    return QS::QS_E_FAIL;
}

int32_t LDeviceInstancePersistentStore::DriverCodeToDeviceParamId(int32_t code, QS::ParamDescriptor& outDescriptor)
{
    for (const CodePair& pair : kCodePairs)
        if (pair.driverCode == code) {
            outDescriptor = QS::ParamDescriptor(pair.deviceID);
            return QS::QS_S_OK;
        }
    return QS::QS_E_FAIL;
}

// ---------------------------------------------------------------------------------------
// Persisted values

void LDeviceInstancePersistentStore::LoadPersistedValues(int32_t expectedVersion)
{
    // There are three cases. Without a usable version, all parameter values are deleted and the
    // expected version is written. With the expected version, they are loaded as they are. With
    // another one, they are taken out of the record, converted by the receiver and put into the
    // cache.
    const QS::WString versionName(Obrelle::kVersionValue);
    QS::StringArrayT<QS::WChar, char> names;
    QS::Variant version;
    // Starts as the expected version, so a record without a version skips the conversion below.
    int32_t storedVersion = expectedVersion;
    // A version that is no number counts as none: the values are of no known format.
    if (QS::Failed(mInstanceKey->GetValue(versionName, version)) || !IsIntegerType(version.GetType())) {
        (void)mInstanceKey->GetValueNames(names);
        for (uint32_t i = names.GetCount(); i-- > 0;)
            if (IsParamValueName(names[i]))
                (void)mInstanceKey->DeleteValue(names[i]);
        QS::Variant expected;
        expected.SetInt32(expectedVersion);
        (void)mValueWriter->WriteNow(versionName, expected); // when refused, kept and written later
    } else {
        storedVersion = version.ToInt32();
    }

    // Listed again, because the branch above may have filled the list with names it then deleted.
    names.RemoveAll();
    (void)mInstanceKey->GetValueNames(names); // the store lists them sorted already
    std::vector<QS::ParamValue> records;
    // Runs from the last name to the first, as does the storing loop at the end, so unconverted
    // values reach the cache in the order of the list.
    for (uint32_t i = names.GetCount(); i-- > 0;) {
        if (!IsParamValueName(names[i]))
            continue;
        QS::Variant value;
        if (QS::Succeeded(mInstanceKey->GetValue(names[i], value)))
            records.push_back(QS::ParamValue(QS::ParamDescriptor(ParamIdOf(names[i])), value));
        // Values of another version go, readable or not: what stays is of this one.
        if (storedVersion != expectedVersion)
            (void)mInstanceKey->DeleteValue(names[i]);
    }

    if (storedVersion != expectedVersion) {
        QS::ParamValues oldValues;
        if (!records.empty())
            oldValues.Set(records.data(), static_cast<uint32_t>(records.size()));
        // Cleared before converting: without a receiver, or when the conversion fails, none of the
        // old values reaches the cache.
        records.clear();
        QS::ParamValues converted;
        DeviceCommunicationReceiver* receiver = GetReceiver();
        if (receiver != nullptr && QS::Succeeded(receiver->ConvertPersistedValues(oldValues, storedVersion, converted))) {
            QS::ParamValuesCursor cursor(converted);
            for (;;) {
                QS::ParamValue record;
                const int32_t result = cursor.Next(record.mValue, record.mDescriptor.mID, record.mDescriptor.mSubAddress);
                if (result == QS::kParamMissing)
                    break;
                // A result that is neither "missing" nor 0 skips just this record; the cursor goes
                // on.
                if (result == 0)
                    records.push_back(std::move(record));
            }
        }
        // The version follows the deletions. If the server ends in between, the record still
        // carries the old version, and the next load treats what is left as old values.
        QS::Variant expected;
        expected.SetInt32(expectedVersion);
        (void)mValueWriter->WriteNow(versionName, expected);
    }

    // Ids outside the cache are refused by it and so dropped.
    for (size_t i = records.size(); i-- > 0;)
        (void)Store(QS::ParamDescriptor(records[i].mDescriptor.mID), records[i].mValue, false);
}

int32_t LDeviceInstancePersistentStore::StorePersistedValue(int32_t id, const QS::Variant& value)
{
    // Goes through the writer, not straight to the record; OnAttachedChanged flushes it when the
    // device is detached.
    return mValueWriter->Write(ParamValueName(id), value);
}

// ---------------------------------------------------------------------------------------
// User-defined name

int32_t LDeviceInstancePersistentStore::GetLocalParamValue(QS::Variant& outValue)
{
    QS::RegistryKeyRCPtr nameKey = mInstanceKey->GetSubKey(QS::WString(Obrelle::kUserDefinedNameKey));
    QS::Variant name;
    if (!nameKey.IsNull() && QS::Succeeded(nameKey->GetValue(QS::WString(), name)) &&
        name.GetType() == QS::VariantType::String) {
        outValue = name;
        return QS::QS_S_OK;
    }
    // No usable name is stored, so the identifier's name is given, and QS_S_FALSE tells the caller
    // so.
    outValue.SetString(QS::NString(mIdentifier.name).GetString());
    return QS::QS_S_FALSE;
}

int32_t LDeviceInstancePersistentStore::SetLocalParamValue(const QS::Variant& value)
{
    // The type is not checked here, but GetLocalParamValue passes over anything that is not a
    // string and falls back to the identifier's name.
    QS::RegistryKeyRCPtr nameKey = mInstanceKey->GetSubKey(QS::WString(Obrelle::kUserDefinedNameKey));
    return nameKey.IsNull() ? QS::QS_E_FAIL : nameKey->SetValue(QS::WString(), value);
}

int32_t LDeviceInstancePersistentStore::CheckConnected(QS::Variant& outIdentifier)
{
    // Answered from memory, with or without a driver; IsAvailable is what follows the driver's
    // state.
    outIdentifier = mIdentifier;
    return QS::QS_S_OK;
}

// ---------------------------------------------------------------------------------------
// Driver-backed parameters

bool LDeviceInstancePersistentStore::IsAvailable()
{
    // Becomes true shortly before the driver is opened, so true does not promise that
    // CurrentDriver returns one.
    return mDriverOpen.load();
}

QS::RCPtr<LDriver> LDeviceInstancePersistentStore::CurrentDriver()
{
    // The lock covers just the copying of the reference, so a slow driver request holds up neither
    // other requests nor ReplaceDriver.
    QS::MutexGuard guard(mDriverLock);
    return mDriver;
}

int32_t LDeviceInstancePersistentStore::GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue)
{
    int32_t code = 0;
    if (QS::Failed(DeviceParamIdToDriverCode(descriptor.mID, code)))
        return LDeviceCommunicationInterfaceT<2>::GetParamValue(descriptor, outValue);
    // A counted reference: a detach on the watch thread cannot free it under us.
    QS::RCPtr<LDriver> driver = CurrentDriver();
    if (driver.IsNull())
        return QS::QS_E_FAIL;
    uint8_t bytes[LDriver::kValueRoom];
    // Carries the room in and the number of bytes out.
    uint32_t length = sizeof bytes;
    const int32_t result = driver->GetValue(code, nullptr, 0, bytes, length);
    // A success without bytes also returns here, with outValue unchanged.
    if (result < 0 || length == 0)
        return result;
    outValue.SetBlock(bytes, length);
    return result;
}

int32_t LDeviceInstancePersistentStore::SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value)
{
    int32_t code = 0;
    if (QS::Failed(DeviceParamIdToDriverCode(descriptor.mID, code)))
        return LDeviceCommunicationInterfaceT<2>::SetParamValue(descriptor, value);
    QS::RCPtr<LDriver> driver = CurrentDriver();
    if (driver.IsNull())
        return QS::QS_E_FAIL;
    size_t size = 0;
    const uint8_t* data = value.GetConstData(size);
    // The driver takes a 32-bit length: a size of 4294967296 would otherwise be cut to 0.
    if (size > UINT32_MAX)
        return QS::QS_E_INVALIDARG;
    return driver->SetValue(code, nullptr, 0, data, static_cast<uint32_t>(size));
}

// ---------------------------------------------------------------------------------------
// Attached state and the driver's life

bool LDeviceInstancePersistentStore::ReadAttached()
{
    return Obrelle::ReadFlag(*mAttachedKey, "");
}

QS::WString LDeviceInstancePersistentStore::ReadLastPath()
{
    // OnDriverNotification already holds this lock when CheckFirmwareAnswers opens the driver
    // again on the same thread, so the mutex has to let its owner in twice.
    QS::MutexGuard guard(mNotificationLock);
    QS::Variant path;
    if (QS::Failed(mInstanceKey->GetValue(QS::WString(Obrelle::kLastPathValue), path)) ||
        path.GetType() != QS::VariantType::String)
        return QS::WString();
    return QS::WString(path.GetString());
}

QS::RCPtr<LDriver> LDeviceInstancePersistentStore::OpenDriver()
{
    return QS::RCPtr<LDriver>(new LDriver(ReadLastPath(), this));
}

// Callers pass OpenDriver's result, so the new driver is made before the previous one is stopped.
void LDeviceInstancePersistentStore::ReplaceDriver(const QS::RCPtr<LDriver>& driverRCPtr)
{
    QS::RCPtr<LDriver> previous;
    {
        QS::MutexGuard guard(mDriverLock);
        previous = mDriver;
        mDriver = driverRCPtr;
    }
    if (!previous.IsNull()) {
        // Done outside mDriverLock, so CurrentDriver is not blocked while the old driver stops. A
        // request in progress may keep that driver alive a little longer, hence the cleared
        // receiver.
        previous->Stop();
        previous->SetReceiver(nullptr);
    }
}

void LDeviceInstancePersistentStore::CloseDriver(bool announce)
{
    // Without a driver there is no report either, so a second close does not announce the same end
    // again.
    QS::RCPtr<LDriver> driver = CurrentDriver();
    if (driver.IsNull())
        return;
    // The reset is announced while the driver is still the current one. The "closed" report comes
    // after the replacement, so a receiver that reacts to it finds no driver.
    if (announce)
        driver->AnnounceReset();
    ReplaceDriver(nullptr);
    driver.Reset();
    if (announce)
        (void)OnDriverNotification(DriverCodes::kDriverClosed, nullptr, 0);
}

void LDeviceInstancePersistentStore::OpenDriverIfAttached()
{
    QS::MutexGuard attach(mAttachLock);
    // The key stays open from here on; OnAttachedStateNotification does nothing once it is closed.
    if (mDisconnected || QS::Failed(mAttachedKey->Open(false)))
        return;
    (void)mAttachedKey->NotifyChange(mGate, false);
    OnAttachedChanged(ReadAttached());
}

void LDeviceInstancePersistentStore::OnAttachedStateNotification()
{
    QS::MutexGuard attach(mAttachLock);
    if (mDisconnected || !mAttachedKey->IsOpen())
        return;
    // Armed again before the read, so a change that comes meanwhile is not missed.
    (void)mAttachedKey->NotifyChange(mGate, false);
    // Acts on the state as it is now, not on each change. A quick detach and attach may arrive as
    // one "attached", which still replaces the driver with a new one.
    OnAttachedChanged(ReadAttached());
}

// Called with mAttachLock held.
void LDeviceInstancePersistentStore::OnAttachedChanged(bool attached)
{
    if (!attached) {
        // Cleared first, so IsAvailable already says no during the flush and the close.
        mDriverOpen.store(false);
        // The device's last settings are on disk before anyone hears that it is gone.
        mValueWriter->Flush();
        CloseDriver(true);
        return;
    }
    // Set before the report below, so IsAvailable is already true while the receiver handles it.
    mDriverOpen.store(true);
    ReplaceDriver(OpenDriver());
    // This fails when no receiver is set or the firmware does not answer.
    if (OnDriverNotification(DriverCodes::kDriverOpened, nullptr, 0) == QS::QS_S_OK) {
        (void)Obrelle::WriteFlag(*mInstanceKey, Obrelle::kInitializedValue, true);
        return;
    }
    // A device that never answered is not served: without the flag and the driver the
    // server can stop once its clients are gone.
    mDriverOpen.store(false);
    ReplaceDriver(nullptr);
    (void)OnDriverNotification(DriverCodes::kDriverClosed, nullptr, 0);
}

void LDeviceInstancePersistentStore::OnDriverLost()
{
    // Runs on the loss thread and so may have to wait for an attached-state reaction, which may
    // have replaced the driver by then.
    QS::MutexGuard attach(mAttachLock);
    QS::RCPtr<LDriver> driver = CurrentDriver();
    // A report of a driver that is closed or replaced already changes nothing.
    if (mDisconnected || driver.IsNull() || !driver->IsLost())
        return;
    driver.Reset();
    mDriverOpen.store(false);
    // The "Attached" key is left as it is, so the driver is not reopened here but by the next
    // change of that key that reads as attached.
    CloseDriver(true);
}

bool LDeviceInstancePersistentStore::CheckFirmwareAnswers()
{
    // The first attempt asks the driver already in place; each later one follows a pause and a
    // fresh open. If kOpenRetries were 3, that would make up to four questions and three pauses.
    // The version itself is dropped, as only the answer counts.
    for (uint32_t attempt = 0;; ++attempt) {
        QS::RCPtr<LDriver> driver = CurrentDriver();
        uint8_t version[64];
        uint32_t length = sizeof version;
        if (!driver.IsNull() && driver->GetValue(DriverCodes::kFirmwareVersion, nullptr, 0, version, length) == QS::QS_S_OK)
            return true;
        if (attempt == kOpenRetries)
            return false;
        Platform::SleepMilliseconds(kOpenRetryPauseMs);
        // Ends the retries early when the device has been detached meanwhile.
        if (!ReadAttached())
            return false;
        ReplaceDriver(OpenDriver());
    }
}

int32_t LDeviceInstancePersistentStore::OnDriverNotification(int32_t code, const uint8_t* bytes, uint32_t length)
{
    // Handled before any lock is taken: this thread only sets the gate, and the loss thread does
    // the closing.
    if (code == DriverCodes::kDriverLost) {
        (void)mLossGate->Set();
        return QS::QS_S_OK;
    }
    DeviceCommunicationReceiver* receiver = nullptr;
    QS::ParamValues list;
    {
        // Held while the report is made, including the firmware retries, but released before the
        // receiver is called, so the receiver's work does not run under it.
        QS::MutexGuard guard(mNotificationLock);
        receiver = GetReceiver();
        if (receiver == nullptr)
            return QS::QS_E_FAIL;
        QS::ParamDescriptor descriptor;
        QS::Variant value;
        if (QS::Succeeded(DriverCodeToDeviceParamId(code, descriptor))) {
            // An owned copy: the bytes are the driver's and only valid during this call.
            if (bytes != nullptr && length > 0)
                value.SetBlock(bytes, length);
        } else if (code == DriverCodes::kDriverOpened) {
            if (!CheckFirmwareAnswers())
                return QS::QS_E_FAIL;
            descriptor = QS::ParamDescriptor(kParamDeviceAvailable);
            value.SetBool(true);
        } else if (code == DriverCodes::kDriverClosed) {
            descriptor = QS::ParamDescriptor(kParamDeviceAvailable);
            value.SetBool(false);
        } else {
            return QS::QS_E_FAIL;
        }
        list.SetSingle(descriptor, value);
    }
    // Nobody is told, yet the result is success, so OnAttachedChanged keeps the driver open.
    if (!IsReceiving())
        return QS::QS_S_OK;
    receiver->ReceiveParamValues(list);
    if (code == DriverCodes::kDriverOpened) {
        // Fetched only now, because the firmware check may have replaced the driver. It is marked
        // ready after the receiver has heard that the device is available.
        QS::RCPtr<LDriver> driver = CurrentDriver();
        if (!driver.IsNull())
            driver->MarkReady();
    }
    return QS::QS_S_OK;
}
