#pragma once
// Lets another program ask for a firmware update through the registry: the watcher
// waits for changes of a request key and, when the key's default value reads true,
// starts the firmware updater in the console user's session with the device path
// and the update's parameters from the registry. The service itself creates none.
//
//   QS::RCPtr<LFirmwareUpdateRegistryWatcher> watcherRCPtr(new LFirmwareUpdateRegistryWatcher(requestKeyRCPtr));
//   watcherRCPtr->Start();      // holds the key open and arms the watch
//   ...
//   watcherRCPtr = nullptr;     // the last outside reference stops the thread
//
// Request key: default value (the flag) and "FirmwareUpdateDevicePath". Drivers key:
// "SoftwarePath" and "FirmwareUpdater"; its "FirmwareUpdate" subkey: "DFUTimeEstimate",
// "ImagePath", "FirmwareUpdateVersion" and the optional "DFUStartUpdateAutomatically".
//
// Threading: Run runs on the watcher's thread under the watcher's lock, so two changes
// never start two updaters at once.
#include <vector>

#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/EventGatedThreader.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/System/RegistryKey.h"
#include "QSFramework/System/ThreadWorker.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace Obrelle {

class LFirmwareUpdateRegistryWatcher : public QS::LThreadWorker {
public:
    explicit LFirmwareUpdateRegistryWatcher(const QS::RegistryKeyRCPtr& watchedKeyRCPtr);
    ~LFirmwareUpdateRegistryWatcher() override;

    // Opens and holds the key, starts the thread and looks at the flag once, so a
    // request already standing is served. QS_E_FAIL when the key cannot be held open:
    // the watcher then stays silent.
    QS::Result Start();

    int32_t DoWork(QS::RefCountedObjectRCPtr* parameterRCPtr) override;
    int32_t Run();
    bool CheckTrigger();
    QS::Result LaunchFirmwareUpdater();
    // The argument list begins with the program as the program sees itself.
    virtual void LaunchInConsoleSession(const QS::WString& application, const std::vector<QS::WString>& arguments);

    QS::Result ReleaseInternalReferences() override;

private:
    QS::Mutex mLock;
    QS::RCPtr<QS::LEvent> mChangeEventRCPtr;
    QS::EventGatedThreaderRCPtr mThreaderRCPtr;
    QS::RegistryKeyRCPtr mWatchedKeyRCPtr;
    bool mIsVistaOrLater = true;
};

} // namespace Obrelle
