#include "Pardune/ServerApp/ServerProcess.h"

#include <exception>
#include <mutex>
#include <string>
#include <string_view>

#include "Lissek/Common/DeviceIdString.h"
#include "Lissek/Common/DeviceIdentifier.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Pardune/ServerApp/ConnectionManager.h"
#include "Pardune/ServerApp/EngineInterface.h"
#include "Platform/CloseRequests.h"
#include "Platform/DebugOutput.h"
#include "Platform/NamedMutex.h"
#include "Platform/Registry.h"
#include "Platform/Time.h"

namespace QS {
namespace {

// How long the end of the server waits for the stopped clients' last jobs to let go
// of the served device, which must not outlive the manager it reports to.
constexpr uint64_t kClientDrainLimitMs = 60000;

void WaitForClientsToEnd()
{
    const uint64_t start = Platform::MonotonicMilliseconds();
    while (LClientConnection::GetLiveCount() > 0 && Platform::MonotonicMilliseconds() - start < kClientDrainLimitMs)
        Platform::SleepMilliseconds(10);
}

// Where close requests go: to the manager once it is made, and one that came before is
// kept for it. It holds the manager, so that a request on the watch's thread never
// finds it gone.
class CloseRequestTarget {
public:
    void Request()
    {
        std::lock_guard guard(mLock);
        mRequested = true;
        if (mManagerRCPtr)
            mManagerRCPtr->RequestStop();
    }
    void SetManager(const RCPtr<LConnectionManager>& managerRCPtr)
    {
        std::lock_guard guard(mLock);
        mManagerRCPtr = managerRCPtr;
        if (mRequested)
            mManagerRCPtr->RequestStop();
    }

private:
    std::mutex mLock;
    RCPtr<LConnectionManager> mManagerRCPtr;
    bool mRequested = false;
};

} // namespace

uint32_t ReadClientsPerUser()
{
    const WString path = Obrelle::DriversGuidKeyPath();
    Platform::RegistryKey key;
    Platform::RegistryValue value;
    if (Platform::RegistryKey::Open(Platform::RegistryRoot::LocalMachine,
                                    std::u16string_view(reinterpret_cast<const char16_t*>(path.GetString()),
                                                        static_cast<size_t>(path.GetLength())),
                                    Platform::RegistryAccess::Read, key) != Platform::RegistryStatus::Ok ||
        key.GetValue(kClientsPerUserValue, value) != Platform::RegistryStatus::Ok)
        return LConnectionManager::kDefaultClientsPerUser;
    uint32_t bound = 0;
    if (value.ReadDword(bound) != Platform::RegistryStatus::Ok) {
        Platform::WriteDebugOutput("Pardune: \"MaxClientsPerUser\" is not a dword; the default bound holds\n");
        return LConnectionManager::kDefaultClientsPerUser;
    }
    return bound;
}

bool ExtractDeviceId(const WString& commandLine, WString& deviceId)
{
    const WString marker(QSW("DeviceID=\""));
    const int32_t found = commandLine.Find(marker);
    if (found < 0)
        return false;
    const WString rest = commandLine.MidFrom(found + marker.GetLength());
    const int32_t quote = rest.Find(WString(QSW("\"")));
    if (quote <= 0)
        return false;
    deviceId = rest.Mid(0, quote);
    return true;
}

int32_t ServerMain(const WString& commandLine)
{
    WString deviceId;
    if (!ExtractDeviceId(commandLine, deviceId))
        return kServerExitBadDeviceId;
    return RunServer(deviceId);
}

int32_t RunServer(const WString& deviceId)
{
    // The id comes from whoever started us: only the exact form names a device.
    GuidBytes productGuid, instanceGuid;
    if (!ParseDeviceIdString(deviceId, productGuid, instanceGuid))
        return kServerExitBadDeviceId;
    // One device has one set of names, whatever case its digits were given in: clients
    // name the pipes with upper-case digits, and a second server must find the mutex.
    const WString canonicalId = MakeDeviceIdString(productGuid, instanceGuid);
    const WString sanitized = SanitizeDeviceId(canonicalId);
    Platform::NamedMutex single;
    if (single.Create(NString(WString(QSW("Global\\")) + sanitized).GetString()) != Platform::NamedMutexStatus::Created)
        return kServerExitAlreadyRunning;

    // A close request (the service manager's SIGTERM, Ctrl+C) ends the server as the
    // going of its last client does: clients stopped, unsaved values written or logged,
    // the driver closed. Watched before any thread is made, so that every thread holds
    // the requests back for the watch; and until the end, so that a second request
    // cannot cut that stop short. The target outlives the watch.
    CloseRequestTarget closeTarget;
    Platform::CloseRequestWatch closeRequests;
    if (!closeRequests.Start([&closeTarget] { closeTarget.Request(); }))
        Platform::WriteDebugOutput("Pardune: close requests cannot be watched; they end the server where it stands\n");

    RCPtr<LConnectionManager> managerRCPtr(new LConnectionManager(canonicalId));
    closeTarget.SetManager(managerRCPtr);
    try {
        MutexGuard guard(managerRCPtr->GetLock());
        const DeviceIdentifier identifier = DeviceIdentifier::FromGuids(productGuid, instanceGuid);
        managerRCPtr->SetServedDevice(CreateServedDevice(identifier, managerRCPtr.Get()));
    } catch (const std::exception& failure) {
        Platform::WriteDebugOutput(std::string("Pardune: the device could not be served: ") + failure.what() + "\n");
        return kServerExitStartFailed;
    }
    managerRCPtr->SetClientsPerUser(ReadClientsPerUser());
    const int32_t exitCode = managerRCPtr->Run();

    RCPtr<LConnectedDevice> deviceRCPtr = managerRCPtr->TakeServedDevice();
    WaitForClientsToEnd();
    deviceRCPtr = nullptr;
    managerRCPtr = nullptr;
    return exitCode;
}

} // namespace QS
