#include <gtest/gtest.h>

#include "Pardune/ServerApp/ServerProcess.h"

namespace {

std::string Narrow(const QS::WString& text) { return QS::NString(text).GetString(); }

TEST(ServerCommandLine, TheIdIsWhatTheFirstQuotedArgumentHolds)
{
    struct Case {
        const QS::WChar* line;
        bool found;
        const QS::WChar* id;
    };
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
        SCOPED_TRACE(Narrow(QS::WString(c.line)));
        QS::WString id;
        EXPECT_EQ(QS::ExtractDeviceId(QS::WString(c.line), id), c.found);
        if (c.found) {
            EXPECT_EQ(Narrow(id), Narrow(QS::WString(c.id)));
        }
    }
}

} // namespace
