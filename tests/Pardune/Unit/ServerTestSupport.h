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
