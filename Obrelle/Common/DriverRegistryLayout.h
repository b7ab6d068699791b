#pragma once
// Where the programs of the suite find each other's installation and the devices'
// persistent state: one subtree of the machine registry.
//
//   HKLM\Software\Trevoxa\Audio\Drivers\{6e9aac96-...}      installation values
//       <product GUID digits>                               "HardwareName"
//           Instances\<instance GUID digits>                one record per device instance
//               "Initialized", "LastPath", "LastAttachTime", "LastDetachTime",
//               the server's "Version" and "Param00000".."Param00011"
//               Attached\(default)                           the attached flag
//               UserDefinedName\(default)                    the user's name for the unit
//
// On Linux the machine root belongs to the service's user: only that user (and so the
// servers the service starts) writes the records; everyone else may read them.
#include <cstdint>

#include "Lissek/Common/GuidBytes.h"
#include "QSFramework/System/RegistryKey.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace Obrelle {

inline constexpr int32_t kRecordsRoot = QS::LRegistryKey::kLocalMachine;
// The records live in the registry view of the 32-bit programs.
inline constexpr bool kRecordsView64 = false;

inline constexpr const char* kDriversKeyPath = "Software\\Trevoxa\\Audio\\Drivers";
inline constexpr const char* kDriversGuid = "{6e9aac96-aeda-4f9a-b222-13ea83facee8}";

// Value and subkey names of the records.
inline constexpr const char* kHardwareNameValue = "HardwareName";
inline constexpr const char* kInstancesKey = "Instances";
inline constexpr const char* kAttachedKey = "Attached";
inline constexpr const char* kUserDefinedNameKey = "UserDefinedName";
inline constexpr const char* kInitializedValue = "Initialized";
inline constexpr const char* kLastPathValue = "LastPath";
inline constexpr const char* kLastAttachTimeValue = "LastAttachTime";
inline constexpr const char* kLastDetachTimeValue = "LastDetachTime";
inline constexpr const char* kVersionValue = "Version";
inline constexpr const char* kParamValuePrefix = "Param";

struct ProductInfo {
    const char* hardwareName;
    uint32_t vendorId;
    uint32_t productId;
    bool startsServer;
};

// Index 0 is the mixer; the display units get records but no server.
inline constexpr ProductInfo kProducts[] = {
    {"KOLDIVANT", 0x2F6B, 0x0025, true},
    {"KOLDIVANT LCD Left", 0x2F6B, 0x1025, false},
    {"KOLDIVANT LCD Right", 0x2F6B, 0x2025, false},
};

// "Software\Trevoxa\Audio\Drivers\{6e9aac96-...}".
QS::WString DriversGuidKeyPath();
QS::WString ProductKeyPath(const QS::GuidBytes& productGuid);
QS::WString InstancesKeyPath(const QS::GuidBytes& productGuid);
QS::WString InstanceKeyPath(const QS::GuidBytes& productGuid, const QS::GuidBytes& instanceGuid);

// A closed key object for a path below the machine root, in the records' view.
QS::RegistryKeyRCPtr RecordKey(const QS::WString& path);
// A closed key object for a named subkey of a record key (which need not exist).
QS::RegistryKeyRCPtr ChildKey(const QS::LRegistryKey& key, const char* name);

} // namespace Obrelle
