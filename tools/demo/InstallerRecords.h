#pragma once
// The records the suite's installer leaves in the machine's registry that the panel
// reads the package's version from: the product code under the drivers key and the
// version in that product's uninstall record. The demonstration's set-up writes them,
// and its tour writes the same into the panel it lays out in memory, so that both
// panels show the same version.
#include <string>

#include "DeviceControl/GeneratedCode/Engine/Inc/LissekInterface.h"
#include "QSFramework/System/RegistryKey.h"

namespace Demo {

// The installer's own product code: any braced GUID of its making.
inline constexpr const char* kProductCode = "{3F9B2E64-81C7-4D25-9A0E-5C4B7D1E2F08}";
// The project's version, as the build gives it.
inline constexpr const char* kDisplayVersion = KOLDIVANT_VERSION;

inline QS::WString DriversKeyPath()
{
    QS::WString path(QS::LissekInterface::kDriversKeyPath);
    path.Append(QS::WString(QSW("\\")));
    path.Append(QS::WString(QS::LissekInterface::kDriversGuidKey));
    return path;
}

inline QS::WString UninstallKeyPath()
{
    QS::WString path(QSW("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"));
    path.Append(QS::WString(kProductCode));
    return path;
}

// Writes a text value under the machine root in force; whether it was written.
inline bool SetMachineText(const QS::WString& keyPath, const QS::WChar* name, const std::string& text)
{
    QS::RegistryKeyRCPtr keyRCPtr(new QS::LRegistryKey(QS::LRegistryKey::kLocalMachine, keyPath, false));
    QS::Variant value;
    value.SetString(text.c_str());
    return keyRCPtr->SetValue(QS::WString(name), value) == QS::QS_S_OK;
}

inline bool WriteVersionRecords()
{
    return SetMachineText(DriversKeyPath(), QSW("ProductCode"), kProductCode) &&
           SetMachineText(UninstallKeyPath(), QSW("DisplayVersion"), kDisplayVersion);
}

} // namespace Demo
