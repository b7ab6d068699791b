#pragma once
// Everything the server keeps about the one device instance it serves, besides the
// module tree: the instance's registry record (persisted parameter values and the
// user-defined name), the watch on the record's "Attached" flag that the service
// writes, and the driver object, opened while the device is attached. It is at once the
// root module's parameter cache and its device side: device parameters (-255..-235)
// become driver codes on the way down, and driver reports become device parameters on
// the way up.
//
//   RCPtr<LDeviceInstancePersistentStore> storeRCPtr(new LDeviceInstancePersistentStore(identifier));
//   root->Initialize(callback, context, storeRCPtr, storeRCPtr, 0);   // loads, then opens if attached
//
// Only the service's user writes the records: a store that cannot write its record
// refuses to start (Runtime Error), before anything is written. Changed values are
// written behind the change (PersistedValueWriter): within 100 ms, at once when the
// device detaches, and at the store's release. A value the registry refuses (a full
// disk) stays in use, is logged, and is saved as soon as the disk takes it; the
// release tries a last time.
//
// A driver whose connection broke for good (its host ended while the record still says
// "Attached") counts as closed: clients hear that the device is not connected, and the
// next change of the record (the device's next arrival) opens the driver again.
//
// Threading: the watch thread runs the attach and detach reactions under the attach
// lock, and so does the thread that closes a driver whose connection broke; driver
// reports are turned into records under the notification lock and handed to the root
// after it is released, so a client thread that holds the root's lock and reaches the
// driver never waits on a reaction that waits on the root. Lock order: attach lock,
// driver's lock, notification lock, root's module lock.
#include <atomic>
#include <cstdint>
#include <memory>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "Lissek/Common/DeviceIdentifier.h"
#include "Pardune/Middleware/CommonMiddleware/ServerCommunication.h"
#include "Pardune/ServerApp/Driver.h"
#include "Pardune/ServerApp/PersistedValueWriter.h"
#include "QSFramework/System/EventGatedThreader.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/RegistryKey.h"

class LDeviceInstancePersistentStore : public LParamCache,
                                       public LDeviceCommunicationInterfaceT<2>,
                                       private IDriverNotificationReceiver {
public:
    // The firmware-version check after an open: tries and the pause between them.
    static constexpr uint32_t kOpenRetries = 50;
    static constexpr uint32_t kOpenRetryPauseMs = 100;

    explicit LDeviceInstancePersistentStore(const QS::DeviceIdentifier& identifier);
    ~LDeviceInstancePersistentStore() override;

    void LoadPersistedValues(int32_t expectedVersion) override;
    int32_t StorePersistedValue(int32_t id, const QS::Variant& value) override;

    bool IsAvailable() override;
    void OpenDriverIfAttached() override;
    int32_t GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue) override;
    int32_t SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value) override;
    int32_t CheckConnected(QS::Variant& outIdentifier) override;
    // Stops the watch and closes the driver without announcing anything.
    int32_t Disconnect() override;
    int32_t GetLocalParamValue(QS::Variant& outValue) override;
    int32_t SetLocalParamValue(const QS::Variant& value) override;
    QS::Result ReleaseInternalReferences() override;

    static int32_t DeviceParamIdToDriverCode(int32_t id, int32_t& outCode);
    static int32_t DriverCodeToDeviceParamId(int32_t code, QS::ParamDescriptor& outDescriptor);

    const QS::LRegistryKey& GetInstanceKey() const { return *mInstanceKey; }

private:
    class LAttachedStateMonitor;
    class LDriverLossMonitor;

    int32_t OnDriverNotification(int32_t code, const uint8_t* bytes, uint32_t length) override;
    void OnAttachedStateNotification();
    void OnAttachedChanged(bool attached);
    // Closes the current driver when its connection broke.
    void OnDriverLost();
    // Stops, detaches and releases the current driver; with `announce`, its reset
    // values first and "not connected" after.
    void CloseDriver(bool announce);
    void ReplaceDriver(const QS::RCPtr<LDriver>& driverRCPtr);
    QS::RCPtr<LDriver> CurrentDriver();
    QS::RCPtr<LDriver> OpenDriver();
    bool ReadAttached();
    QS::WString ReadLastPath();
    // The firmware answers through the current driver, reopening it while the device
    // stays attached.
    bool CheckFirmwareAnswers();

    QS::DeviceIdentifier mIdentifier;
    QS::RegistryKeyRCPtr mInstanceKey;
    QS::RegistryKeyRCPtr mAttachedKey;
    std::unique_ptr<PersistedValueWriter> mValueWriter;
    QS::Mutex mNotificationLock;
    QS::Mutex mAttachLock;
    QS::Mutex mDriverLock; // guards the driver reference only
    QS::RCPtr<QS::LEvent> mGate;
    QS::RCPtr<QS::LEventGatedThreader> mWatchThreader;
    // The driver reports its loss on a thread of its own, which closing it joins: the
    // close runs here instead.
    QS::RCPtr<QS::LEvent> mLossGate;
    QS::RCPtr<QS::LEventGatedThreader> mLossThreader;
    std::atomic<bool> mDriverOpen{false};
    bool mDisconnected = false;
    QS::RCPtr<LDriver> mDriver;
};
