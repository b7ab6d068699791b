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
// system time as a 64-bit count of 100 ns intervals since 1601. A refused write of a
// flag is told to the caller where it asks (RecordWriteFailure), so that the service can
// say where and why and try again; a refused time is not: the next event writes it again.
#include <cstdint>
#include <string>

#include "Lissek/Common/GuidBytes.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/System/RegistryKey.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace Obrelle {

// The most instance records one product can have: the ordinal is one byte.
inline constexpr uint32_t kMaxInstances = 255;

// Where a record write was refused and why, for an entry that sends an administrator
// there: the key's folder and the store's words for the reason.
struct RecordWriteFailure {
    std::string location;
    std::string reason;
};

// True when the value exists and its variant is true.
bool ReadFlag(QS::LRegistryKey& key, const char* valueName);
QS::Result WriteFlag(QS::LRegistryKey& key, const char* valueName, bool flag, RecordWriteFailure* failure = nullptr);
// The "Attached" subkey's default value.
bool ReadAttached(const QS::LRegistryKey& instanceKey);
QS::Result WriteAttached(const QS::LRegistryKey& instanceKey, bool attached, RecordWriteFailure* failure = nullptr);

int64_t CurrentFileTime();

// Whether the record's "LastPath" is `path`, ignoring case.
bool LastPathMatches(QS::LRegistryKey& instanceKey, const QS::WString& path);

// Chooses the record for a control filter arriving on `path` (a record whose
// "LastPath" matches ignoring case, else the first detached one, else a new one), marks
// it attached and stamps the attach time. Null when every ordinal is taken or the
// records cannot be written (`failure` then says where and why, for the latter).
QS::RegistryKeyRCPtr AttachInstance(QS::LRegistryKey& productKey, const QS::WString& path,
                                    RecordWriteFailure* failure = nullptr);
// "Attached" false, "Initialized" false, "LastDetachTime" now. False when either flag
// could not be written; every write is tried all the same.
bool DetachInstance(QS::LRegistryKey& instanceKey, RecordWriteFailure* failure = nullptr);
// Clears "Initialized" and then "Attached" where they read true. QS_S_OK when nothing
// had to be written, QS_E_FAIL when something was reset.
QS::Result ResetInstanceFlags(QS::LRegistryKey& instanceKey);
// A new record named by the GUID's digits, detached and not initialised.
QS::RegistryKeyRCPtr CreateInstanceKey(QS::LRegistryKey& instancesKey, const QS::GuidBytes& instanceGuid,
                                       RecordWriteFailure* failure = nullptr);

} // namespace Obrelle
