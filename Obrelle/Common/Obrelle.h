#pragma once
// The monitor service: follows the mixer's control filters as they arrive and go, and
// the machine's power and session changes, keeps one registry record per device
// instance (the registry is its whole state) and starts a device control server for
// every attached mixer. The display units get records but never a server.
//
//   Obrelle::Obrelle service;      // the process's one Service
//   return Obrelle::RunServiceProgram(service, hasArguments, arguments);
//
// Threading: the start-up runs on the service-main thread while the dispatcher may
// already deliver device events; every piece of record work holds one lock, so the
// two never interleave their writes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Lissek/Common/GuidBytes.h"
#include "Obrelle/Common/Service.h"
#include "Platform/DeviceInterfaces.h"
#include "Platform/ServiceHost.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/RegistryKey.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace Obrelle {

// Interface classes the service follows.
inline constexpr Platform::InterfaceClass kTopologyClass{0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};
inline constexpr Platform::InterfaceClass kAudioClass{0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Platform::InterfaceClass kUsbDeviceClass{0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// The service's own control code that detaches every record.
inline constexpr uint32_t kDetachAllControl = 128;

class Obrelle : public Service {
public:
    Obrelle();
    ~Obrelle() override;

    std::string GetName() const override { return "KOLDIVANT Obrelle"; }
    std::string GetDisplayName() const override { return "KOLDIVANT Audio Device Monitor"; }
    std::string GetDescription() const override
    {
        return "Manages device settings and hot plugging for Vosk KOLDIVANT devices.";
    }

    void OnStart() override;
    void OnStop() override;
    void OnControl(const Platform::ServiceControlRequest& request) override;

    void OnDeviceEvent(uint32_t eventType, const Platform::InterfaceClass& interfaceClass, const QS::WString& path);
    void OnDeviceArrival(const Platform::InterfaceClass& interfaceClass, const QS::WString& path);
    void OnDeviceRemoval(const Platform::InterfaceClass& interfaceClass, const QS::WString& path);
    void AttachDevice(const QS::WString& path);
    void DetachDevice(const QS::WString& path);
    void DetachAll();
    void ScanPresentInterfaces(const Platform::InterfaceClass& interfaceClass, bool asRemoval);
    void OnSessionChange(uint32_t eventType);
    bool GetActiveConsoleSession(uint32_t* sessionId);

    // Launches.
    // "SoftwarePath" (trailing separators dropped), a separator and the named value,
    // both from the drivers key; QS_E_FAIL and `path` unchanged when either is missing.
    QS::Result GetServerPath(bool otherView, QS::WString& path, const char* valueName);
    void StartServer(const QS::GuidBytes& productGuid, QS::LRegistryKey& instanceKey, const QS::WString& interfacePath);
    // The argument lists begin with the program as the program sees itself.
    virtual void LaunchApp(const QS::WString& application, const std::vector<QS::WString>& arguments);
    virtual void LaunchAppInActiveConsoleSessionElevated(const QS::WString& application,
                                                         const std::vector<QS::WString>& arguments);
    void OnAudioInterfaceArrival(const QS::WString& path);
    void OnUsbDeviceArrival(const QS::WString& path);
    void LaunchDriverNotBoundReplacer(const QS::WString& hardwareId, const QS::WString& infPath);
    void ReadCandidateLists();

    const std::vector<QS::WString>& GetReplacerIds() const { return mReplacerIds; }
    const std::vector<QS::WString>& GetNotBoundIds() const { return mNotBoundIds; }

protected:
    // The name of the driver service bound to the device of an interface; QS_E_FAIL
    // when none is known. Linux binds no class drivers that could be replaced.
    virtual QS::Result GetDeviceServiceName(const Platform::InterfaceClass& interfaceClass, const QS::WString& path,
                                            QS::WString& serviceName);
    // The folder of the service's own program, where the server is looked for last.
    virtual QS::WString OwnProgramFolder() const;

private:
    // Starts the program after its texts and its file are checked; logs any refusal or
    // failure under the caller's name.
    void LaunchChecked(const char* caller, const char* startFailure, const QS::WString& application,
                       const std::vector<QS::WString>& arguments);

    // Every piece of record work holds it: start-up and the dispatcher's handlers.
    QS::Mutex mRecordsLock;
    Platform::ServiceHost::NotificationId mTopologyNotification = 0;
    Platform::ServiceHost::NotificationId mAudioNotification = 0;
    Platform::ServiceHost::NotificationId mUsbNotification = 0;
    std::vector<QS::WString> mReplacerIds;
    std::vector<QS::WString> mReplacerInfs;
    std::vector<QS::WString> mNotBoundIds;
    std::vector<QS::WString> mNotBoundInfs;
    // Services run in a session of their own, apart from the console's.
    bool mIsVistaOrLater = true;
};

} // namespace Obrelle
