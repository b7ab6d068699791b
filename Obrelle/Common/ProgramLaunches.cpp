#include "Obrelle/Common/ProgramLaunches.h"

#include <cerrno>

#include "Platform/Directory.h"
#include "Platform/FileTrust.h"
#include "Platform/Process.h"
#include "Platform/ServiceHost.h"
#include "QSFramework/Utilities/Storage/VariantEx.h"

namespace Obrelle {

bool ReadRegistryText(QS::LRegistryKey& key, const QS::WString& name, QS::WString& text)
{
    QS::VariantEx value;
    if (QS::Failed(key.GetValue(name, value)))
        return false;
    text = value.GetType() == QS::VariantType::String ? QS::WString(value.GetString()) : value.ToString();
    return true;
}

QS::WString JoinInstallPath(QS::WString folder, const QS::WString& file)
{
    const QS::WChar separator = QS::WChar(Platform::kPathSeparator);
    while (!folder.IsEmpty()) {
        const QS::WChar last = folder.GetString()[folder.GetLength() - 1];
        if (last != u'\\' && last != separator)
            break;
        folder = folder.Mid(0, folder.GetLength() - 1);
    }
    return folder + QS::WString(separator) + file;
}

bool IsSafeLaunchText(const QS::WString& text)
{
    const QS::WChar* units = text.GetString();
    for (int32_t i = 0; i < text.GetLength(); ++i)
        if (units[i] == u'"' || units[i] < 0x20 || units[i] == 0x7F)
            return false;
    return true;
}

bool AreSafeLaunchTexts(const QS::WString& application, const std::vector<QS::WString>& arguments)
{
    bool safe = IsSafeLaunchText(application);
    for (const QS::WString& argument : arguments)
        safe = safe && IsSafeLaunchText(argument);
    return safe;
}

LaunchResult StartTrustedProgram(const QS::WString& application, const std::vector<QS::WString>& arguments,
                                 std::string& reason, int& errorNumber, Platform::Process* process)
{
    Platform::TrustedProgram program;
    if (Platform::OpenTrustedProgram(QS::NString(application).GetString(), program, reason) !=
        Platform::FileTrustStatus::Trusted)
        return LaunchResult::Untrusted;
    std::vector<std::string> list;
    for (const QS::WString& argument : arguments)
        list.emplace_back(QS::NString(argument).GetString());
    Platform::Process untracked;
    errno = 0;
    if (!(process != nullptr ? *process : untracked).Start(program, list)) {
        errorNumber = errno;
        return LaunchResult::Failed;
    }
    return LaunchResult::Started;
}

bool GetActiveConsoleSessionId(bool servicesHaveOwnSession, uint32_t& sessionId)
{
    if (!Platform::GetActiveConsoleSession(sessionId))
        sessionId = 0xFFFFFFFFu;
    return sessionId != 0xFFFFFFFFu && !(servicesHaveOwnSession && sessionId == 0);
}

} // namespace Obrelle
