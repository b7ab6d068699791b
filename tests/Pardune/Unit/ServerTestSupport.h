#pragma once
// A device instance record as the service leaves it, for the server's tests.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Common/DeviceIdentifier.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Pardune/ServerApp/ConnectedDevice.h"
#include "Platform/Time.h"
#include "QSFramework/System/Event.h"

namespace TestSupport {

inline QS::DeviceIdentifier MixerIdentifier(uint8_t ordinal = 1)
{
    return QS::DeviceIdentifier::FromGuids(QS::MakeProductGuid(0x2F6B, 0x0025), QS::MakeInstanceGuid(ordinal));
}

// Creates the record of instance `ordinal`, detached, and answers its key.
inline QS::RegistryKeyRCPtr MakeInstanceRecord(uint8_t ordinal = 1)
{
    QS::RegistryKeyRCPtr instances = Obrelle::RecordKey(Obrelle::InstancesKeyPath(QS::MakeProductGuid(0x2F6B, 0x0025)));
    return Obrelle::CreateInstanceKey(*instances, QS::MakeInstanceGuid(ordinal));
}

// The record's value `name` read as an int32; -1 when it cannot be read.
inline int32_t StoredInt32(QS::LRegistryKey& record, const char* name)
{
    QS::Variant value;
    return QS::Succeeded(record.GetValue(QS::WString(name), value)) ? value.ToInt32() : -1;
}

// Waits (bounded) until the record holds `expected` under `name`; woken by the
// record's own changes, never by a clock.
inline bool WaitForStoredInt32(QS::LRegistryKey& record, const char* name, int32_t expected, uint32_t timeoutMs)
{
    const QS::RegistryKeyRCPtr watched = Obrelle::RecordKey(record.GetPath());
    QS::RCPtr<QS::LEvent> changed(new QS::LEvent);
    if (QS::Failed(watched->Open(true)))
        return false;
    const uint64_t deadline = Platform::MonotonicMilliseconds() + timeoutMs;
    for (;;) {
        (void)watched->NotifyChange(changed, false); // armed before the look: no change slips between
        if (StoredInt32(record, name) == expected)
            return true;
        const uint64_t now = Platform::MonotonicMilliseconds();
        if (now >= deadline)
            return false;
        changed->Wait(static_cast<uint32_t>(deadline - now));
    }
}

// Collects what the served device hands to its receiver.
class ChangeRecorder : public IDeviceNotificationReceiver {
public:
    struct Change {
        int32_t id;
        QS::Variant value;
    };
    void OnParamValuesChanged(LConnectedDevice*, const QS::ParamValues& changes, int32_t) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (uint32_t i = 0; i < changes.GetArrayCount(); ++i) {
            Change change;
            QS::Variant subAddress;
            changes.GetAt(i, change.value, change.id, subAddress);
            mChanges.push_back(change);
        }
        mChanged.notify_all();
    }
    std::vector<Change> Changes()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mChanges;
    }
    // Waits (bounded) for a change of `id` that satisfies `test`.
    template <class Test>
    bool WaitFor(int32_t id, Test test, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> guard(mLock);
        return mChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (const Change& change : mChanges)
                if (change.id == id && test(change.value))
                    return true;
            return false;
        });
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Change> mChanges;
};

} // namespace TestSupport
