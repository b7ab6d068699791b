/*
 * Passes client gets and sets to the root module and hands changes back to the receiver through a
 * static callback that carries the object as its context. Questions about connection, identity and
 * user-defined name go straight to the store and don't touch the tree. The root exists only once
 * Initialize has run, so it must come before any call that reads or sets a parameter.
 */
#include "Pardune/ServerApp/EngineInterface.h"

#include "QSFramework/ObjectBase/Result.h"

LEngineInterface::LEngineInterface(const QS::DeviceIdentifier& identifier, IDeviceNotificationReceiver* receiver)
    : mReceiver(receiver), mStore(new LDeviceInstancePersistentStore(identifier))
{
}

LEngineInterface::~LEngineInterface()
{
    // Drops only this object's reference; the root was given the store as well.
    mStore.Reset();
    // The flag falls before Disconnect, so ChangeCallback keeps quiet about changes raised while
    // the tree comes apart. After a failed Initialize it was never set, and Disconnect is skipped.
    if (mInitialized.exchange(false)) {
        (void)mRoot->Disconnect();
    }
    mRoot.Reset();
}

int32_t LEngineInterface::Initialize()
{
    mRoot = QS::RCPtr<QS::LRootModule>(new QS::LRootModule);
    // The flag ChangeCallback tests is set only after this call succeeds, so a device whose
    // initialisation failed never reports a change through it.
    const int32_t result = mRoot->Initialize(&LEngineInterface::ChangeCallback, this, mStore, mStore, 0);
    if (result >= 0)
        mInitialized.store(true);
    return result;
}

void LEngineInterface::ChangeCallback(void* context, const QS::ParamValues& changes, int32_t kind)
{
    auto* self = static_cast<LEngineInterface*>(context);
    // Changes made while the persisted values load reach nobody: no client can be there.
    if (self->mInitialized.load() && self->mReceiver != nullptr)
        self->mReceiver->OnParamValuesChanged(self, changes, kind);
}

// Asks for the half-open range of ids: firstID 10 and count 3 read 10, 11 and 12. An id whose
// value stays empty is left out, whatever its get answered. The receiver is called directly, not
// through ChangeCallback, and hears even an empty list.
int32_t LEngineInterface::CollectParamValues(int32_t firstID, int32_t count)
{
    std::vector<QS::ParamValue> values;
    for (int32_t id = firstID; id < firstID + count; ++id) {
        QS::Variant value;
        (void)GetParamValue(QS::ParamDescriptor(id), value);
        if (!value.IsEmpty())
            values.push_back(QS::ParamValue(QS::ParamDescriptor(id), value));
    }
    QS::ParamValues list;
    if (!values.empty())
        list.Set(values.data(), static_cast<uint32_t>(values.size()));
    if (mReceiver != nullptr)
        mReceiver->OnParamValuesChanged(this, list, QS::kParamValueNotificationOrdinary);
    return 0;
}

int32_t LEngineInterface::GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue)
{
    return mRoot->GetParamValueFromClient(descriptor, outValue);
}

int32_t LEngineInterface::SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value)
{
    return mRoot->SetParamValueFromClient(descriptor, value);
}

bool LEngineInterface::IsConnected()
{
    return mStore->IsAvailable();
}

bool LEngineInterface::IsMeterParam(int32_t id)
{
    return mRoot->IsMeterParam(id);
}

uint32_t LEngineInterface::GetNotifyDelay()
{
    return mRoot->GetNotifyDelay();
}

int32_t LEngineInterface::SetNotifyDelay(uint32_t delay)
{
    mRoot->SetNotifyDelay(delay);
    return 0;
}

int32_t LEngineInterface::GetDeviceIdentifier(QS::DeviceIdentifier& outIdentifier)
{
    QS::Variant value;
    (void)mStore->CheckConnected(value);
    outIdentifier = QS::DeviceIdentifier(value);
    return 0;
}

QS::WString LEngineInterface::GetUserDefinedName()
{
    // The lookup's result is ignored because the type check covers it: anything but a string gives
    // an empty name.
    QS::Variant name;
    (void)mStore->GetLocalParamValue(name);
    return name.GetType() == QS::VariantType::String ? QS::WString(name.GetString()) : QS::WString();
}

QS::RCPtr<LConnectedDevice> CreateServedDevice(const QS::DeviceIdentifier& identifier, IDeviceNotificationReceiver* receiver)
{
    QS::RCPtr<LEngineInterface> deviceRCPtr(new LEngineInterface(identifier, receiver));
    (void)deviceRCPtr->Initialize();
    return deviceRCPtr;
}
