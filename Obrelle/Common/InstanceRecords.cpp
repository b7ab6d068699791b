/*
 * Keeps the registry records of device instances: flags, the last interface path and attach and
 * detach times. AttachInstance picks or creates a record and marks it attached, and DetachInstance
 * undoes the marks; both go through the small flag and path helpers. A refused flag write travels
 * up through the optional RecordWriteFailure, while refused paths and times are passed over. No
 * lock is taken here, so callers have to serialise their calls for one product.
 */
#include "Obrelle/Common/InstanceRecords.h"

#include <chrono>

#include "Lissek/Common/DeviceIdString.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Platform/DebugOutput.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace Obrelle {

// A value that cannot be read looks the same as one that is false, so AttachInstance treats a
// record without a readable "Attached" as detached.
bool ReadFlag(QS::LRegistryKey& key, const char* valueName)
{
    QS::Variant value;
    return QS::Succeeded(key.GetValue(QS::WString(valueName), value)) && value.ToBool();
}

QS::Result WriteFlag(QS::LRegistryKey& key, const char* valueName, bool flag, RecordWriteFailure* failure)
{
    QS::Variant value;
    value.SetBool(flag);
    Platform::RegistryStatus status = Platform::RegistryStatus::Ok;
    const QS::Result result = key.SetValue(QS::WString(valueName), value, status);
    if (QS::Failed(result) && failure != nullptr) {
        failure->location = key.GetLocation().GetString();
        // SetValue can fail with the status still at its initial Ok; Failed is put in its place so
        // that the reason never reads like a success.
        failure->reason = Platform::RegistryStatusText(status == Platform::RegistryStatus::Ok ? Platform::RegistryStatus::Failed : status);
    }
    return result;
}

bool ReadAttached(const QS::LRegistryKey& instanceKey)
{
    return ReadFlag(*ChildKey(instanceKey, kAttachedKey), "");
}

// The flag lives in a subkey, so on a refusal the failure's location names that subkey and not the
// instance's key.
QS::Result WriteAttached(const QS::LRegistryKey& instanceKey, bool attached, RecordWriteFailure* failure)
{
    return WriteFlag(*ChildKey(instanceKey, kAttachedKey), "", attached, failure);
}

int64_t CurrentFileTime()
{
    // 100 ns intervals between 1601-01-01 and the Unix epoch.
    constexpr int64_t kEpochOffset = 116444736000000000LL;
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // Nanoseconds divided by 100 give the 100 ns units. One second after the Unix epoch,
    // 1000000000 / 100 = 10000000 is added, which makes 116444736010000000.
    return kEpochOffset + std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
}

namespace {

void WriteTime(QS::LRegistryKey& key, const char* valueName)
{
    QS::Variant value;
    value.SetInt64(CurrentFileTime());
    (void)key.SetValue(QS::WString(valueName), value); // the next event writes it again
}

void WriteLastPath(QS::LRegistryKey& key, const QS::WString& path)
{
    QS::Variant value;
    value.SetString(QS::NString(path).GetString());
    (void)key.SetValue(QS::WString(kLastPathValue), value);
}

} // namespace

bool LastPathMatches(QS::LRegistryKey& key, const QS::WString& path)
{
    QS::Variant value;
    // A new record has no "LastPath" until AttachInstance writes one. A value of another type is
    // not converted; it simply does not match.
    if (QS::Failed(key.GetValue(QS::WString(kLastPathValue), value)) || value.GetType() != QS::VariantType::String)
        return false;
    return QS::WString(value.GetString()).Compare(path, false) == 0;
}

QS::RegistryKeyRCPtr AttachInstance(QS::LRegistryKey& productKey, const QS::WString& path, RecordWriteFailure* failure)
{
    QS::RegistryKeyRCPtr instancesRCPtr = ChildKey(productKey, kInstancesKey);
    QS::RCPtrArray<QS::LRegistryKey> instances;
    (void)instancesRCPtr->GetSubKeys(instances); // creates "Instances" when missing

    QS::RegistryKeyRCPtr chosenRCPtr;
    QS::RegistryKeyRCPtr firstDetachedRCPtr;
    // One pass serves both choices: it ends at the first path match and remembers the first
    // detached record on the way. A match therefore wins even when a detached record stands before
    // it.
    for (uint32_t i = 0; i < instances.GetCount() && chosenRCPtr.IsNull(); ++i) {
        QS::RegistryKeyRCPtr instanceRCPtr = instances.GetAt(i);
        // The matching record may still read attached or initialized from an earlier arrival. Both
        // are cleared first, so the attach below starts from a clean state.
        if (LastPathMatches(*instanceRCPtr, path)) {
            (void)ResetInstanceFlags(*instanceRCPtr);
            chosenRCPtr = instanceRCPtr;
        } else if (firstDetachedRCPtr.IsNull() && !ReadAttached(*instanceRCPtr)) {
            firstDetachedRCPtr = instanceRCPtr;
        }
    }

    if (chosenRCPtr.IsNull() && !firstDetachedRCPtr.IsNull()) {
        chosenRCPtr = firstDetachedRCPtr;
        if (ReadFlag(*chosenRCPtr, kInitializedValue)) {
            Platform::WriteDebugOutput("Device Attach Error - Initialized is true!\n");
            (void)WriteFlag(*chosenRCPtr, kInitializedValue, false);
        }
        // The record changes hands here: from now on a removal is looked up under the new path.
        WriteLastPath(*chosenRCPtr, path);
    }

    if (chosenRCPtr.IsNull()) {
        // The ordinal is one byte: a product with every ordinal taken gets no record.
        if (instances.GetCount() >= kMaxInstances) {
            if (failure != nullptr) {
                failure->location = instancesRCPtr->GetLocation().GetString();
                failure->reason = "every record of the product is in use";
            }
            return nullptr;
        }
        // The next ordinal is the count plus one, which relies on records numbered from 1 without
        // gaps. With 254 records the new one gets 255, the last that fits the byte; with 255 the
        // check above has already returned.
        chosenRCPtr = CreateInstanceKey(*instancesRCPtr, QS::MakeInstanceGuid(static_cast<uint8_t>(instances.GetCount() + 1)), failure);
        if (chosenRCPtr.IsNull())
            return nullptr;
        WriteLastPath(*chosenRCPtr, path);
    }

    // Written after the path, so a reader that sees the flag turn true finds the path in place. If
    // this is refused, a new record stays behind, and the next try finds it by its path instead of
    // making another.
    if (QS::Failed(WriteAttached(*chosenRCPtr, true, failure)))
        return nullptr;
    WriteTime(*chosenRCPtr, kLastAttachTimeValue);
    return chosenRCPtr;
}

bool DetachInstance(QS::LRegistryKey& instanceKey, RecordWriteFailure* failure)
{
    // "Attached" first: the server watches it, and a refusal of it is the one to report.
    const bool attachedWritten = QS::Succeeded(WriteAttached(instanceKey, false, failure));
    // The failure is passed on only if "Attached" went through, so a second refusal cannot
    // overwrite the first.
    const bool initializedWritten = QS::Succeeded(WriteFlag(instanceKey, kInitializedValue, false, attachedWritten ? failure : nullptr));
    WriteTime(instanceKey, kLastDetachTimeValue);
    return attachedWritten && initializedWritten;
}

// The result tells what the flags read before, not whether clearing them worked; a refused write
// is not reported.
QS::Result ResetInstanceFlags(QS::LRegistryKey& instanceKey)
{
    QS::Result result = QS::QS_S_OK;
    if (ReadFlag(instanceKey, kInitializedValue)) {
        (void)WriteFlag(instanceKey, kInitializedValue, false);
        result = QS::QS_E_FAIL;
    }
    if (ReadAttached(instanceKey)) {
        (void)WriteAttached(instanceKey, false);
        result = QS::QS_E_FAIL;
    }
    return result;
}

// When a flag write is refused the key itself remains. Its "Attached" then reads false, so a later
// AttachInstance can take it as a detached record.
QS::RegistryKeyRCPtr CreateInstanceKey(QS::LRegistryKey& instancesKey, const QS::GuidBytes& instanceGuid,
                                       RecordWriteFailure* failure)
{
    QS::RegistryKeyRCPtr instanceRCPtr = instancesKey.MakeSubKey(QS::BytesToHex32(instanceGuid));
    if (instanceRCPtr.IsNull()) {
        if (failure != nullptr) {
            failure->location = instancesKey.GetLocation().GetString();
            failure->reason = "the record's key could not be made";
        }
        return nullptr;
    }
    // Readable by every user through the store's own permissions; no wider access is
    // granted, so only the service's user writes the record.
    if (QS::Failed(WriteAttached(*instanceRCPtr, false, failure)) ||
        QS::Failed(WriteFlag(*instanceRCPtr, kInitializedValue, false, failure)))
        return nullptr;
    return instanceRCPtr;
}

} // namespace Obrelle
