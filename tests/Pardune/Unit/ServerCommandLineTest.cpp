/*
 * Two table-driven tests check how the server's start-up input is read: the device id taken from a
 * command line, and the number of clients allowed per user taken from the machine's registry. Each
 * row runs under a SCOPED_TRACE, so a failure names the line or setting that caused it. The
 * registry rows share one key and run in order, each setting or deleting the value before reading
 * it back.
 */
#include <gtest/gtest.h>

#include <optional>

#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Pardune/ServerApp/ConnectionManager.h"
#include "Pardune/ServerApp/ServerProcess.h"
#include "Platform/Registry.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/TestText.h"

namespace ServerCommandLineTests {

using TestSupport::Utf8;

TEST(ServerCommandLine, TheIdIsWhatTheFirstQuotedArgumentHolds)
{
    struct Case {
        const QS::WChar* line;
        bool found;
        const QS::WChar* id;
    };
    // The first of two ids wins. Empty quotes count as no id, as do a missing closing quote,
    // missing quotes and a lower-case name.
    const Case cases[] = {
        {QSW("\"C:\\Pardune.exe\" DeviceID=\"DeviceIDAB\""), true, QSW("DeviceIDAB")},
        {QSW("x DeviceID=\"first\" DeviceID=\"second\" tail"), true, QSW("first")},
        {QSW("DeviceID=\"\""), false, QSW("")},
        {QSW("DeviceID=\"unterminated"), false, QSW("")},
        {QSW("DeviceID=DeviceIDAB"), false, QSW("")},
        {QSW("deviceid=\"DeviceIDAB\""), false, QSW("")},
        {QSW(""), false, QSW("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(QS::WString(c.line)));
        QS::WString id;
        EXPECT_EQ(QS::ExtractDeviceId(QS::WString(c.line), id), c.found);
        // After a failed lookup the content of id is not checked, so the empty id in those rows is
        // only a filler.
        if (c.found) {
            EXPECT_EQ(Utf8(id), Utf8(QS::WString(c.id)));
        }
    }
}

TEST(ServerSettings, TheClientsOfOneUserAreBoundByTheMachinesSetting)
{
    TestSupport::TempRoots roots;
    const QS::WString path = Obrelle::DriversGuidKeyPath();
    const std::u16string keyPath(reinterpret_cast<const char16_t*>(path.GetString()), static_cast<size_t>(path.GetLength()));
    struct Case {
        const char* name;
        std::optional<Platform::RegistryValue> value;
        uint32_t bound;
    };
    // Zero is a real bound and must not fall back to the default, while a value of the wrong type
    // does, even when its text is a number.
    const Case cases[] = {
        {"no value", std::nullopt, QS::LConnectionManager::kDefaultClientsPerUser},
        {"a number", Platform::RegistryValue::Dword(3), 3},
        {"none at all", Platform::RegistryValue::Dword(0), 0},
        {"a number written as text", Platform::RegistryValue::String(u"5"), QS::LConnectionManager::kDefaultClientsPerUser},
    };
    // Without the drivers key the default holds too.
    EXPECT_EQ(QS::ReadClientsPerUser(), QS::LConnectionManager::kDefaultClientsPerUser);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::RegistryKey key;
        ASSERT_EQ(Platform::RegistryKey::Open(Platform::RegistryRoot::LocalMachine, keyPath, Platform::RegistryAccess::Write, key),
                  Platform::RegistryStatus::Ok);
        if (c.value)
            ASSERT_EQ(key.SetValue(QS::kClientsPerUserValue, *c.value), Platform::RegistryStatus::Ok);
        else
            key.DeleteValue(QS::kClientsPerUserValue);
        EXPECT_EQ(QS::ReadClientsPerUser(), c.bound);
    }
}

} // namespace ServerCommandLineTests
