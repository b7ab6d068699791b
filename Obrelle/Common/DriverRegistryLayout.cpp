/*
 * Builds each registry path from the one above it, adding one level at a time, so a change to an
 * upper level moves everything below; key objects all get the records' root and view in one place.
 */
#include "Obrelle/Common/DriverRegistryLayout.h"

#include "Lissek/Common/DeviceIdString.h"

namespace Obrelle {

namespace {
const QS::WString kSeparator("\\");
} // namespace

QS::WString DriversGuidKeyPath()
{
    return QS::WString(kDriversKeyPath) + kSeparator + QS::WString(kDriversGuid);
}

QS::WString ProductKeyPath(const QS::GuidBytes& productGuid)
{
    return DriversGuidKeyPath() + kSeparator + QS::BytesToHex32(productGuid);
}

QS::WString InstancesKeyPath(const QS::GuidBytes& productGuid)
{
    return ProductKeyPath(productGuid) + kSeparator + QS::WString(kInstancesKey);
}

QS::WString InstanceKeyPath(const QS::GuidBytes& productGuid, const QS::GuidBytes& instanceGuid)
{
    return InstancesKeyPath(productGuid) + kSeparator + QS::BytesToHex32(instanceGuid);
}

QS::RegistryKeyRCPtr RecordKey(const QS::WString& path)
{
    return QS::RegistryKeyRCPtr(new QS::LRegistryKey(kRecordsRoot, path, kRecordsView64));
}

// Only the path of `key` carries over: the root and view come from RecordKey, so `key` must itself
// be a record key.
QS::RegistryKeyRCPtr ChildKey(const QS::LRegistryKey& key, const char* name)
{
    return RecordKey(key.GetPath() + kSeparator + QS::WString(name));
}

} // namespace Obrelle
