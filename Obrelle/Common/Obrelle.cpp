#include "Obrelle/Common/Obrelle.h"

#include "Lissek/Common/DeviceIdString.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Obrelle/Common/ProgramLaunches.h"
#include "Obrelle/Common/SettingsBackup.h"
#include "Platform/DebugOutput.h"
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
    return path.ToLower().Find(QS::WString(kDriversGuid).ToLower()) >= 0;
}

} // namespace

Obrelle::Obrelle() = default;

Obrelle::~Obrelle() = default;

void Obrelle::OnStart()
{
    (void)RestoreSettingsBackup(); // a backup that cannot be restored is tried again next start
    ReadCandidateLists();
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
        if (instances.GetCount() == 0) {
            (void)CreateInstanceKey(*instancesRCPtr, QS::MakeInstanceGuid(1));
            continue;
        }
        for (uint32_t i = 0; i < instances.GetCount(); ++i)
            if (ReadAttached(*instances.GetAt(i)))
                (void)WriteAttached(*instances.GetAt(i), false);
    }

    ScanPresentInterfaces(kTopologyClass, false);
    if (!mNotBoundIds.empty())
        ScanPresentInterfaces(kUsbDeviceClass, false);
    if (GetActiveConsoleSession(nullptr))
        ScanPresentInterfaces(kAudioClass, false);
}

void Obrelle::OnStop()
{
    if (Platform::ServiceHost* host = GetHost()) {
        for (Platform::ServiceHost::NotificationId* id : {&mTopologyNotification, &mAudioNotification, &mUsbNotification}) {
            if (*id != 0)
                host->UnregisterDeviceNotification(*id);
            *id = 0;
        }
    }
    QS::MutexGuard guard(mRecordsLock);
    DetachAll();
}

void Obrelle::OnControl(const Platform::ServiceControlRequest& request)
{
    {
        QS::MutexGuard guard(mRecordsLock);
        switch (request.control) {
        case Platform::ServiceControlCode::Stop:
        case Platform::ServiceControlCode::Pause:
        case Platform::ServiceControlCode::Continue:
        case Platform::ServiceControlCode::Interrogate: break; // the base handles the stop
        case Platform::ServiceControlCode::Shutdown: ScanPresentInterfaces(kTopologyClass, true); break;
        case Platform::ServiceControlCode::DeviceEvent:
            OnDeviceEvent(request.eventType, request.interfaceClass, QS::WString(request.interfacePath.c_str()));
            break;
        case Platform::ServiceControlCode::PowerEvent:
            switch (request.eventType) {
            case Platform::PowerEventType::Suspend: ScanPresentInterfaces(kTopologyClass, true); break;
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
    Service::OnControl(request);
}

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

void Obrelle::OnDeviceRemoval(const Platform::InterfaceClass& interfaceClass, const QS::WString& path)
{
    QS::MutexGuard guard(mRecordsLock);
    if (interfaceClass == kTopologyClass)
        DetachDevice(path);
}

void Obrelle::AttachDevice(const QS::WString& path)
{
    QS::MutexGuard guard(mRecordsLock);
    if (!IsControlFilterPath(path))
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

    QS::RegistryKeyRCPtr productRCPtr = RecordKey(ProductKeyPath(productGuid));
    QS::Variant hardwareName;
    hardwareName.SetString(kProducts[index].hardwareName);
    (void)productRCPtr->SetValue(QS::WString(kHardwareNameValue), hardwareName);
    QS::RegistryKeyRCPtr instanceRCPtr = AttachInstance(*productRCPtr, path);
    if (instanceRCPtr.IsNull()) {
        Platform::WriteDebugOutput("Device Attach Error - no instance record could be written\n");
        return;
    }
    if (kProducts[index].startsServer)
        StartServer(productGuid, *instanceRCPtr, path);
}

void Obrelle::DetachDevice(const QS::WString& path)
{
    QS::MutexGuard guard(mRecordsLock);
    if (!IsControlFilterPath(path))
        return;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    QS::ParseVidPid(path, vendorId, productId);
    QS::RegistryKeyRCPtr instancesRCPtr = ChildKey(*ProductKey(vendorId, productId), kInstancesKey);
    QS::RCPtrArray<QS::LRegistryKey> instances;
    (void)instancesRCPtr->GetSubKeys(instances, true);
    for (uint32_t i = 0; i < instances.GetCount(); ++i) {
        if (LastPathMatches(*instances.GetAt(i), path)) {
            DetachInstance(*instances.GetAt(i));
            return;
        }
    }
    Platform::WriteDebugOutput("Device Removal Error - DevicePath not Found!!\n");
}

void Obrelle::DetachAll()
{
    QS::MutexGuard guard(mRecordsLock);
    for (const ProductInfo& product : kProducts) {
        QS::RegistryKeyRCPtr instancesRCPtr = RecordKey(InstancesKeyPath(QS::MakeProductGuid(product.vendorId, product.productId)));
        QS::RCPtrArray<QS::LRegistryKey> instances;
        (void)instancesRCPtr->GetSubKeys(instances, true);
        for (uint32_t i = 0; i < instances.GetCount(); ++i)
            DetachInstance(*instances.GetAt(i));
    }
}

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
    if (sessionId != nullptr)
        *sessionId = id;
    return active;
}

} // namespace Obrelle
