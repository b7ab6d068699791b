/*
 * Copies backed-up device-instance records over the live ones in the registry, then deletes the
 * backup. RestoreSettingsBackup lists the products in the backup and hands each one's instance
 * tree to CopyTree, which calls itself for every subkey. A failed copy does not stop the rest; it
 * is carried in a flag up to the final result.
 */
#include "Obrelle/Common/SettingsBackup.h"

#include <string>
#include <vector>

#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Platform/Registry.h"

namespace Obrelle {

namespace {

using Platform::RegistryAccess;
using Platform::RegistryKey;
using Platform::RegistryStatus;

constexpr auto kRoot = Platform::RegistryRoot::LocalMachine;

std::u16string Utf16(const QS::WString& text) { return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength())); }

// Widens char by char, which is right only for plain ASCII text.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// Subkeys first (each filled the same way), then the values, each with its own type.
bool CopyTree(const std::u16string& from, const std::u16string& to)
{
    RegistryKey source;
    RegistryKey target;
    if (RegistryKey::Open(kRoot, from, RegistryAccess::Read, source) != RegistryStatus::Ok ||
        RegistryKey::Open(kRoot, to, RegistryAccess::Write, target) != RegistryStatus::Ok)
        return false;
    bool copied = true;
    std::vector<std::u16string> names;
    if (source.ListSubKeys(names) != RegistryStatus::Ok)
        copied = false;
    // The recursive call stands left of the &&, so an earlier failure does not short-circuit the
    // remaining subkeys.
    for (const std::u16string& name : names)
        copied = CopyTree(from + u"\\" + name, to + u"\\" + name) && copied;
    if (source.ListValues(names) != RegistryStatus::Ok)
        copied = false;
    for (const std::u16string& name : names) {
        Platform::RegistryValue value;
        // A value that cannot be read is not written, so the live one keeps its content.
        if (source.GetValue(name, value) != RegistryStatus::Ok || target.SetValue(name, value) != RegistryStatus::Ok)
            copied = false;
    }
    return copied;
}

} // namespace

QS::Result RestoreSettingsBackup()
{
    const std::u16string driversPath = Ascii(kDriversKeyPath);
    const std::u16string backupName = u"SettingsBackup_" + Ascii(kDriversGuid);
    const std::u16string backupPath = driversPath + u"\\" + backupName;
    RegistryKey backup;
    // Any failure to open the key is answered as no backup, with nothing changed.
    if (RegistryKey::Open(kRoot, backupPath, RegistryAccess::Read, backup) != RegistryStatus::Ok)
        return QS::QS_S_FALSE;

    bool restored = true;
    std::vector<std::u16string> products;
    if (backup.ListSubKeys(products) != RegistryStatus::Ok)
        restored = false;
    // Only the names are needed from here on, and the key is closed before its tree is deleted
    // below.
    backup.Close();
    const std::u16string instances = Ascii(kInstancesKey);
    for (const std::u16string& product : products) {
        const std::u16string from = backupPath + u"\\" + product + u"\\" + instances;
        RegistryKey probe;
        // A product without this tree is skipped and does not count as a failure.
        if (RegistryKey::Open(kRoot, from, RegistryAccess::Read, probe) != RegistryStatus::Ok)
            continue; // nothing of this product is restored
        probe.Close();
        restored = CopyTree(from, Utf16(DriversGuidKeyPath()) + u"\\" + product + u"\\" + instances) && restored;
    }

    // Deleted even when a copy failed: a backup that half-restores every start would
    // undo the user's later changes each time.
    RegistryKey drivers;
    // The backup is deleted by name through its parent key, which is why the parent is opened for
    // writing.
    if (RegistryKey::Open(kRoot, driversPath, RegistryAccess::Write, drivers) != RegistryStatus::Ok ||
        drivers.DeleteSubKeyTree(backupName) != RegistryStatus::Ok)
        return QS::QS_E_FAIL;
    return restored ? QS::QS_S_OK : QS::QS_E_FAIL;
}

} // namespace Obrelle
