#pragma once
// The served device: the server's module tree (root module) joined to the device
// instance store, which is at once the tree's parameter cache and its device side.
// Client gets and sets enter the tree at the root; device values enter it through the
// store; every change goes to the one receiver once initialisation is over.
//
//   RCPtr<LConnectedDevice> deviceRCPtr = CreateServedDevice(identifier, &connectionManager);
//   deviceRCPtr->SetParamValue(ParamDescriptor(2), bufferSize);
//
// Threading: all calls are serialised by the root's module lock.
#include <atomic>

#include "Pardune/Middleware/CommonMiddleware/RootModule.h"
#include "Pardune/ServerApp/ConnectedDevice.h"
#include "Pardune/ServerApp/DeviceInstancePersistentStore.h"

class LEngineInterface : public LConnectedDevice {
public:
    // The store refuses to start without a record it may write (Runtime Error).
    LEngineInterface(const QS::DeviceIdentifier& identifier, IDeviceNotificationReceiver* receiver);
    ~LEngineInterface() override;

    // Builds the tree, loads the persisted values and opens the driver when attached.
    int32_t Initialize();

    int32_t CollectParamValues(int32_t firstID, int32_t count) override;
    int32_t GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue) override;
    int32_t SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value) override;
    bool IsConnected() override;
    bool IsMeterParam(int32_t id) override;
    uint32_t GetNotifyDelay() override;
    int32_t SetNotifyDelay(uint32_t delay) override;
    int32_t GetDeviceIdentifier(QS::DeviceIdentifier& outIdentifier) override;
    QS::WString GetUserDefinedName() override;

private:
    static void ChangeCallback(void* context, const QS::ParamValues& changes, int32_t kind);

    std::atomic<bool> mInitialized{false};
    IDeviceNotificationReceiver* mReceiver; // not owned
    QS::RCPtr<LDeviceInstancePersistentStore> mStore;
    QS::RCPtr<QS::LRootModule> mRoot;
};

// The served device for an identifier, whatever its initialisation answered.
QS::RCPtr<LConnectedDevice> CreateServedDevice(const QS::DeviceIdentifier& identifier,
                                               IDeviceNotificationReceiver* receiver);
