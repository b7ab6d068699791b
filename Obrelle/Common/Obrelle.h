#pragma once
// The monitor service: follows the mixer's control filters as they arrive and go, and
// the machine's power and session changes, keeps one registry record per device
// instance (the registry is its whole state) and starts a device control server for
// every attached mixer. The display units get records but never a server.
//
//   Obrelle::Obrelle service;      // the process's one Service
//   return Obrelle::RunServiceProgram(service, hasArguments, arguments);
//
// A record write that the disk refuses is logged once, with the folder and the reason,
// and tried again every kRetryIntervalMs until it is written: an arrival then gets its
// record and its server once there is room, without a replug. The stop detaches every
// record, asks every server it started to end whatever the records could take, and
// waits up to kStopWaitMs for them and for the refused writes. A server that ends
// before is collected at once, and how it ended logged (ServerWatch).
//
// Threading: the start-up runs on the service-main thread while the dispatcher may
// already deliver device events; every piece of record work holds one lock, so the
// two never interleave their writes. The retries run on a thread of their own, made at
// the first refusal, under the same lock.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Lissek/Common/GuidBytes.h"
#include "Obrelle/Common/InstanceRecords.h"
#include "Obrelle/Common/ProgramLaunches.h"
#include "Obrelle/Common/Service.h"
#include "Platform/DeviceInterfaces.h"
#include "Platform/Process.h"
#include "Platform/ServiceHost.h"
#include "Platform/Thread.h"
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
    // How often refused record writes are tried again while the service runs.
    static constexpr uint32_t kRetryIntervalMs = 1000;
    // How long the stop waits for its servers to end and its records to be written, and
    // how often it tries the records again meanwhile.
    static constexpr uint32_t kStopWaitMs = 10000;
    static constexpr uint32_t kStopRetryIntervalMs = 100;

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
    // Ends the retries of refused record writes and waits for one under way. They call
    // the overridable operations (launches, the log): a derived class that overrides
    // them calls this in its destructor.
    void StopRetries();
    // Ends the watch of the started servers, which logs each one's end from a thread of
    // its own: a derived class that overrides the log calls this in its destructor too.
    void StopServerWatch() { mServers.StopWatching(); }

private:
    // A record whose "Attached" false the disk refused: the whole detach, or only the
    // start-up's reset of the flag.
    struct PendingDetach {
        QS::RegistryKeyRCPtr instanceRCPtr;
        bool wholeRecord;
        RecordWriteFailure failure;
    };

    // Starts the program after its texts and its file are checked; logs any refusal or
    // failure under the caller's name. The started process when `tracked`, else null.
    std::unique_ptr<Platform::Process> LaunchChecked(const char* caller, const char* startFailure,
                                                     const QS::WString& application,
                                                     const std::vector<QS::WString>& arguments, bool tracked);
    // Marks the record detached, or keeps it to try again (logged the first time).
    void MarkDetached(const QS::RegistryKeyRCPtr& instanceRCPtr, bool wholeRecord);
    void DropPendingDetach(const QS::WString& instancePath);
    bool DropPendingAttach(const QS::WString& interfacePath);
    // Tries every refused write again; true when some are still refused.
    bool RetryRecordWrites();
    // Wakes (or makes) the retry thread; it waits kRetryIntervalMs before it tries.
    void ScheduleRetry();
    void RetryBehind();
    // Waits for the servers asked to end and the refused detaches, up to kStopWaitMs,
    // and logs what is left.
    void FinishStop();

    // Every piece of record work holds it: start-up, the dispatcher's handlers and the
    // retries. Taken before mRetryLock, never under it.
    QS::Mutex mRecordsLock;
    // Interface paths whose record could not be written, and records that could not be
    // marked detached.
    std::vector<QS::WString> mPendingAttaches;
    std::vector<PendingDetach> mPendingDetaches;
    // The servers this service started that may still run: each is collected and logged
    // as it ends, and those left are ended at the stop.
    ServerWatch mServers;
    // From the stop on, nothing is attached and no server started.
    bool mStopping = false;

    std::mutex mRetryLock;
    std::condition_variable mRetryWake;
    bool mRetryDue = false;
    bool mRetryQuit = false;
    std::unique_ptr<Platform::Thread> mRetryThread;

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
