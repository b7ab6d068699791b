#pragma once
// The service's operations on the device-instance records: choosing the record of an
// arriving control filter, marking arrival and removal, and the start-up reset. The
// server reads these records and adds its own values (its instance store).
//
//   QS::RegistryKeyRCPtr instanceRCPtr = Obrelle::AttachInstance(*productRCPtr, interfacePath);
//   ... later, at removal:
//   Obrelle::DetachInstance(*instanceRCPtr);
//
// Flags are serialised bool values; a missing flag reads false. Times are the UTC
// system time as a 64-bit count of 100 ns intervals since 1601. Failed writes are not
// reported: the next event writes the values again.
#include <cstdint>

#include "Lissek/Common/GuidBytes.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/System/RegistryKey.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace Obrelle {

// The most instance records one product can have: the ordinal is one byte.
inline constexpr uint32_t kMaxInstances = 255;

// True when the value exists and its variant is true.
bool ReadFlag(QS::LRegistryKey& key, const char* valueName);
QS::Result WriteFlag(QS::LRegistryKey& key, const char* valueName, bool flag);
// The "Attached" subkey's default value.
bool ReadAttached(const QS::LRegistryKey& instanceKey);
QS::Result WriteAttached(const QS::LRegistryKey& instanceKey, bool attached);

int64_t CurrentFileTime();

// Whether the record's "LastPath" is `path`, ignoring case.
bool LastPathMatches(QS::LRegistryKey& instanceKey, const QS::WString& path);

// Chooses the record for a control filter arriving on `path` (a record whose
// "LastPath" matches ignoring case, else the first detached one, else a new one), marks
// it attached and stamps the attach time. Null when every ordinal is taken or the
// records cannot be written.
QS::RegistryKeyRCPtr AttachInstance(QS::LRegistryKey& productKey, const QS::WString& path);
// "Attached" false, "Initialized" false, "LastDetachTime" now.
void DetachInstance(QS::LRegistryKey& instanceKey);
// Clears "Initialized" and then "Attached" where they read true. QS_S_OK when nothing
// had to be written, QS_E_FAIL when something was reset.
QS::Result ResetInstanceFlags(QS::LRegistryKey& instanceKey);
// A new record named by the GUID's digits, detached and not initialised.
QS::RegistryKeyRCPtr CreateInstanceKey(QS::LRegistryKey& instancesKey, const QS::GuidBytes& instanceGuid);

} // namespace Obrelle
