// The monitor's launches: the server for every attached mixer, and the driver
// replacement for listed devices that came up with the system's class driver.
#include "Lissek/Common/DeviceIdString.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/Obrelle.h"
#include "Obrelle/Common/ProgramLaunches.h"
#include "Platform/Directory.h"
#include "Platform/Process.h"
#include "QSFramework/Utilities/Storage/File.h"

namespace Obrelle {

namespace {

// Builds two parallel lists from one key under the drivers key: the value's name is the device id,
// its text the INF, and entry i of one belongs to entry i of the other. Both are cleared first, so
// a key that is gone leaves no entries from an earlier read.
void ReadCandidates(const char* keyName, bool hashForBackslash, std::vector<QS::WString>& ids, std::vector<QS::WString>& infs)
{
    ids.clear();
    infs.clear();
    QS::RegistryKeyRCPtr keyRCPtr = RecordKey(DriversGuidKeyPath() + QS::WString("\\") + QS::WString(keyName));
    QS::StringArrayT<QS::WChar, char> names;
    if (QS::Failed(keyRCPtr->GetValueNames(names)))
        return; // no list
    for (uint32_t i = 0; i < names.GetCount(); ++i) {
        QS::WString inf;
        // Skipping happens before either push; an id without its INF would shift each later pair.
        if (names[i].IsEmpty() || !ReadRegistryText(*keyRCPtr, names[i], inf))
            continue;
        QS::WString id = names[i].ToLower();
        // Device paths carry '#' where ids carry a backslash: "USB\VID_1234&PID_5678" becomes
        // "usb#vid_1234&pid_5678" and can then be found in a lower-cased path.
        if (hashForBackslash)
            id.ReplaceAny(QSW("\\"), u'#');
        ids.push_back(id);
        infs.push_back(inf);
    }
}

QS::WString Decimal(uint32_t value) { return QS::WString::Format(QSW("%u"), value); }

} // namespace

// The second list keeps its backslashes because its ids are also handed on as the /hardwareid:
// argument; OnUsbDeviceArrival converts a copy for its search.
void Obrelle::ReadCandidateLists()
{
    ReadCandidates("DriverReplacerCandidates", true, mReplacerIds, mReplacerInfs);
    ReadCandidates("DriverNotBoundCandidates", false, mNotBoundIds, mNotBoundInfs);
}

// Says nothing about whether the file exists, so callers check that themselves. `path` is assigned
// only after both values were read.
QS::Result Obrelle::GetServerPath(bool otherView, QS::WString& path, const char* valueName)
{
    QS::RegistryKeyRCPtr keyRCPtr(new QS::LRegistryKey(kRecordsRoot, DriversGuidKeyPath(), otherView));
    QS::WString folder;
    QS::WString file;
    if (!ReadRegistryText(*keyRCPtr, QS::WString("SoftwarePath"), folder) ||
        !ReadRegistryText(*keyRCPtr, QS::WString(valueName), file))
        return QS::QS_E_FAIL;
    path = JoinInstallPath(folder, file);
    return QS::QS_S_OK;
}

// Cuts at the last separator and drops it: "/opt/app/monitor" gives "/opt/app". A program directly
// in the root gives an empty text, to which JoinInstallPath adds the separator again.
QS::WString Obrelle::OwnProgramFolder() const
{
    const QS::WString program(Platform::CurrentProgramPath().c_str());
    const QS::WChar* units = program.GetString();
    for (int32_t i = program.GetLength() - 1; i >= 0; --i)
        if (units[i] == QS::WChar(Platform::kPathSeparator))
            return program.Mid(0, i);
    return QS::WString();
}

void Obrelle::StartServer(const QS::GuidBytes& productGuid, QS::LRegistryKey& instanceKey, const QS::WString& /*interfacePath*/)
{
    // The record key's name, read as hexadecimal, supplies the instance part of the id, so the
    // server's DeviceID depends on how that key is named.
    const QS::WString id = QS::MakeDeviceIdString(productGuid, QS::ParseHex16(instanceKey.GetName()));
    QS::WString path;
    // The fallback covers a missing registry value and also a registered file that is no longer
    // there. The file test runs only after a successful lookup, when `path` has been filled.
    if (QS::Failed(GetServerPath(false, path, "DriverInterface")) || !QS::File::FileExists(path))
        path = JoinInstallPath(OwnProgramFolder(), QS::WString(kServerProgramName) + QS::WString(Platform::kProgramFileSuffix));
    if (!QS::File::FileExists(path)) {
        Log(Platform::EventLogType::Information, "DriverInterface does not exist (%s)", QS::NString(path).GetString());
        return;
    }
    LaunchApp(path, {path, QS::WString("DeviceID=") + id});
}

// Null covers a refusal, a failed start and an untracked success alike, so only a caller that
// passes `tracked` can tell from the result whether the program runs.
std::unique_ptr<Platform::Process> Obrelle::LaunchChecked(const char* caller, const char* startFailure,
                                                          const QS::WString& application,
                                                          const std::vector<QS::WString>& arguments, bool tracked)
{
    // Checked before the file is opened: an INF path from the registry that holds a double quote
    // ends the launch here.
    if (!AreSafeLaunchTexts(application, arguments)) {
        Log(Platform::EventLogType::Information, "%s: refused to start %s: a quote or control character in its path or arguments",
            caller, QS::NString(application).GetString());
        return nullptr;
    }
    std::string reason;
    int errorNumber = 0;
    auto process = std::make_unique<Platform::Process>();
    switch (StartTrustedProgram(application, arguments, reason, errorNumber, process.get())) {
    // Untracked, the Process object goes at this return while the program runs on, and the service
    // will not ask it to end at the stop.
    case LaunchResult::Started: return tracked ? std::move(process) : nullptr;
    case LaunchResult::Untrusted:
        Log(Platform::EventLogType::Information, "%s: signature verification failed for file %s (%s)", caller,
            QS::NString(application).GetString(), reason.c_str());
        break;
    case LaunchResult::Failed: LogLastError(startFailure, errorNumber); break;
    }
    return nullptr;
}

// A null result needs no handling here, as LaunchChecked has already logged the cause. On success
// the watch takes ownership of the process.
void Obrelle::LaunchApp(const QS::WString& application, const std::vector<QS::WString>& arguments)
{
    std::unique_ptr<Platform::Process> server = LaunchChecked("LaunchApp()", "CreateProcess failed", application, arguments, true);
    // Collected and logged as soon as it ends; ended at the stop if it still runs.
    if (server)
        mServers.Add(std::move(server));
}

void Obrelle::LaunchAppInActiveConsoleSessionElevated(const QS::WString& application, const std::vector<QS::WString>& arguments)
{
    uint32_t sessionId = 0;
    // The session only decides whether to launch; its id is not passed on to the start. Without an
    // active session the launch is dropped, not kept for later.
    if (!GetActiveConsoleSession(&sessionId)) {
        Log(Platform::EventLogType::Information, "LaunchAppInActiveConsoleSessionElevated(): no active session (0x%08lX)",
            static_cast<unsigned long>(sessionId));
        return;
    }
    // The service's own rights are those the console's logon process would lend it.
    (void)LaunchChecked("LaunchAppInActiveConsoleSessionElevated()", "CreateProcessAsUser failed", application, arguments,
                        false);
}

// With this base version neither arrival handler reaches a launch, because both need a successful
// lookup. A derived class overrides it to enable them.
QS::Result Obrelle::GetDeviceServiceName(const Platform::InterfaceClass&, const QS::WString&, QS::WString&)
{
    return QS::QS_E_FAIL;
}

// Only the first listed id found in the path counts, and its index also picks the INF. Empty
// lists, as before ReadCandidateLists has run, end the search at once.
void Obrelle::OnAudioInterfaceArrival(const QS::WString& path)
{
    const QS::WString lowerPath = path.ToLower();
    size_t entry = 0;
    while (entry < mReplacerIds.size() && lowerPath.Find(mReplacerIds[entry]) < 0)
        ++entry;
    if (entry == mReplacerIds.size())
        return;
    QS::WString serviceName;
    // The cheap text test comes before the service lookup, and the name is compared only if the
    // lookup succeeded. "usbaudio" is the Windows class driver for USB audio; a device bound to
    // another driver is left alone.
    if (lowerPath.Find(QS::WString("\\global")) < 0 || QS::Failed(GetDeviceServiceName(kAudioClass, path, serviceName)) ||
        !serviceName.Equals(QSW("usbaudio")))
        return;
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    QS::ParseVidPid(path, vendorId, productId);
    Log(Platform::EventLogType::Information, "Replacing class driver for Vid: 0x%08X Pid: 0x%08X using INF %s\n", vendorId,
        productId, QS::NString(mReplacerInfs[entry]).GetString());
    QS::WString app;
    // StartServer looks in the service's own registry view; here a 32-bit service on 64-bit
    // Windows asks for the other one.
    if (QS::Failed(GetServerPath(QS::LRegistryKey::IsWow64(), app, "DriverReplacerApp"))) {
        Log(Platform::EventLogType::Error, "Error: couldn't find driver replacer app registry key");
        return;
    }
    if (!QS::File::FileExists(app)) {
        Log(Platform::EventLogType::Information, "DriverReplacer does not exist (%s)", QS::NString(app).GetString());
        return;
    }
    // The log shows the ids in hexadecimal but the program gets decimal: 0x1234 and 0x0010 go out
    // as "/vid:4660" and "/pid:16".
    LaunchAppInActiveConsoleSessionElevated(app, {app, QS::WString("/vid:") + Decimal(vendorId), QS::WString("/pid:") + Decimal(productId),
                                                  QS::WString("/infpath:") + mReplacerInfs[entry]});
}

// Unlike the audio handler this does not stop at the first match: two listed functions of one
// device, "&mi_00" and "&mi_03", each cause a launch.
void Obrelle::OnUsbDeviceArrival(const QS::WString& path)
{
    const QS::WString lowerPath = path.ToLower();
    for (size_t i = 0; i < mNotBoundIds.size(); ++i) {
        QS::WString fragment = mNotBoundIds[i];
        // The path of a composite device names no function, so that part is cut for the search:
        // "usb\vid_1234&pid_5678&mi_00" is looked for as "usb#vid_1234&pid_5678". The lower-case
        // "&mi_" matches because ReadCandidates lowered the ids.
        const int32_t function = fragment.Find(QS::WString("&mi_"));
        if (function >= 0)
            fragment = fragment.Mid(0, function);
        fragment.ReplaceAny(QSW("\\"), u'#');
        QS::WString serviceName;
        // "usbccgp" is the Windows parent driver for composite devices. The launch gets the full
        // listed id, not the shortened fragment, so the function to be replaced stays known.
        if (lowerPath.Find(fragment) >= 0 && QS::Succeeded(GetDeviceServiceName(kUsbDeviceClass, path, serviceName)) &&
            serviceName.Equals(QSW("usbccgp")))
            LaunchDriverNotBoundReplacer(mNotBoundIds[i], mNotBoundInfs[i]);
    }
}

// Runs the same program as the audio path, but names the device by hardware id instead of vendor
// and product numbers, and adds "/drivernotbound".
void Obrelle::LaunchDriverNotBoundReplacer(const QS::WString& hardwareId, const QS::WString& infPath)
{
    QS::WString app;
    if (QS::Failed(GetServerPath(QS::LRegistryKey::IsWow64(), app, "DriverReplacerApp"))) {
        Log(Platform::EventLogType::Error, "Error: couldn't find driver replacer app registry key");
        return;
    }
    if (!QS::File::FileExists(app)) {
        Log(Platform::EventLogType::Information, "DriverReplacer does not exist (%s)", QS::NString(app).GetString());
        return;
    }
    LaunchAppInActiveConsoleSessionElevated(app, {app, QS::WString("/hardwareid:") + hardwareId, QS::WString("/infpath:") + infPath,
                                                  QS::WString("/drivernotbound")});
}

} // namespace Obrelle
