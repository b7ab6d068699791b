/*
 * Starts the firmware updater when a flag in the registry asks for it. Start opens the watched
 * key, hands the watcher to an event-gated thread and sets the change event. Each wake goes
 * through DoWork into Run, where CheckTrigger arms the watch again and reads the flag, and
 * LaunchFirmwareUpdater gathers the command line for LaunchInConsoleSession. mLock covers Start, a
 * whole run and the taking over of the thread in ReleaseInternalReferences, so the thread has to
 * be stopped with the lock free.
 */
#include "Obrelle/Common/FirmwareUpdateRegistryWatcher.h"

#include <string>

#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Obrelle/Common/ProgramLaunches.h"
#include "Platform/DebugOutput.h"
#include "Platform/Thread.h"
#include "QSFramework/Utilities/Storage/VariantEx.h"

namespace Obrelle {

// A null key is accepted here; it makes Start fail later.
LFirmwareUpdateRegistryWatcher::LFirmwareUpdateRegistryWatcher(const QS::RegistryKeyRCPtr& watchedKeyRCPtr)
    : mChangeEventRCPtr(new QS::LEvent), mWatchedKeyRCPtr(watchedKeyRCPtr)
{
}

LFirmwareUpdateRegistryWatcher::~LFirmwareUpdateRegistryWatcher() = default;

// Fails too when the thread already exists, so a second call neither reopens the key nor makes
// another thread.
QS::Result LFirmwareUpdateRegistryWatcher::Start()
{
    QS::MutexGuard guard(mLock);
    if (!mThreaderRCPtr.IsNull() || mWatchedKeyRCPtr.IsNull() || QS::Failed(mWatchedKeyRCPtr->Open(true)))
        return QS::QS_E_FAIL;
    // The thread holds a reference to this watcher; it is counted as internal, so the
    // last outside release still stops the thread and lets the watcher go.
    mThreaderRCPtr = QS::EventGatedThreaderRCPtr(
        new QS::LEventGatedThreader(mChangeEventRCPtr, QS::ThreadWorkerRCPtr(this), nullptr, Platform::kThreadPriorityNormal));
    AddInternalReference();
    // The first wake comes from here, not from a registry change. Only CheckTrigger ties the event
    // to the key, so without this Set the watch would never be armed.
    mChangeEventRCPtr->Set();
    return QS::QS_S_OK;
}

int32_t LFirmwareUpdateRegistryWatcher::DoWork(QS::RefCountedObjectRCPtr*) { return Run(); }

// The flag is read but not cleared, so a further change of the key while it still reads true
// launches the updater again.
int32_t LFirmwareUpdateRegistryWatcher::Run()
{
    QS::MutexGuard guard(mLock);
    // CheckTrigger has armed the watch for the next change already.
    if (CheckTrigger())
        (void)LaunchFirmwareUpdater();
    return 0;
}

bool LFirmwareUpdateRegistryWatcher::CheckTrigger()
{
    if (mWatchedKeyRCPtr.IsNull() || !mWatchedKeyRCPtr->IsOpen())
        return false;
    // Armed before the read, so a request written meanwhile (or a flag not yet there)
    // still wakes the watcher.
    (void)mWatchedKeyRCPtr->NotifyChange(mChangeEventRCPtr, false);
    QS::Variant flag;
    // A missing or unreadable flag counts as no request; the watch armed above stays in place.
    if (QS::Failed(mWatchedKeyRCPtr->GetValue(QS::WString(), flag)))
        return false;
    return flag.ToBool();
}

// A required value that cannot be read ends the attempt before anything is started. QS_S_OK means
// the launch was handed on, not that the program runs: LaunchInConsoleSession returns nothing.
QS::Result LFirmwareUpdateRegistryWatcher::LaunchFirmwareUpdater()
{
    QS::RegistryKeyRCPtr driversRCPtr = RecordKey(DriversGuidKeyPath());
    QS::WString folder;
    QS::WString updater;
    if (!ReadRegistryText(*driversRCPtr, QS::WString("SoftwarePath"), folder) ||
        !ReadRegistryText(*driversRCPtr, QS::WString("FirmwareUpdater"), updater))
        return QS::QS_E_FAIL;
    const QS::WString app = JoinInstallPath(folder, updater);

    QS::WString devicePath;
    if (!ReadRegistryText(*mWatchedKeyRCPtr, QS::WString("FirmwareUpdateDevicePath"), devicePath))
        return QS::QS_E_FAIL;
    QS::RegistryKeyRCPtr updateRCPtr = ChildKey(*driversRCPtr, "FirmwareUpdate");
    QS::WString estimate;
    QS::WString image;
    QS::WString version;
    if (!ReadRegistryText(*updateRCPtr, QS::WString("DFUTimeEstimate"), estimate) ||
        !ReadRegistryText(*updateRCPtr, QS::WString("ImagePath"), image) ||
        !ReadRegistryText(*updateRCPtr, QS::WString("FirmwareUpdateVersion"), version))
        return QS::QS_E_FAIL;
    // Each setting is one argument of its own, so none can run into the next.
    std::vector<QS::WString> arguments{app,
                                       QS::WString("-DEVICE_PATH=") + devicePath,
                                       QS::WString("-UPDATE_TIME_ESTIMATE=") + estimate,
                                       QS::WString("-FIRMWARE_IMAGE_NAME=") + image,
                                       QS::WString("-FIRMWARE_UPDATE_VERSION=") + version};
    // Optional: a missing value, 0 or a negative number leaves the argument out, while 1 adds it.
    QS::VariantEx automatic;
    if (QS::Succeeded(updateRCPtr->GetValue(QS::WString("DFUStartUpdateAutomatically"), automatic)) && automatic.ToInt32() > 0)
        arguments.push_back(QS::WString("-START_UPDATE_AUTOMATICALLY"));
    LaunchInConsoleSession(app, arguments);
    return QS::QS_S_OK;
}

void LFirmwareUpdateRegistryWatcher::LaunchInConsoleSession(const QS::WString& application, const std::vector<QS::WString>& arguments)
{
    uint32_t sessionId = 0;
    // With no active console session the request is dropped without a message.
    if (!GetActiveConsoleSessionId(mIsVistaOrLater, sessionId))
        return;
    if (!AreSafeLaunchTexts(application, arguments)) {
        Platform::WriteDebugOutput("LaunchAppInActiveConsoleSessionElevated(): refused a quote or control character in " +
                                   std::string(QS::NString(application).GetString()) + " or its arguments\n");
        return;
    }
    std::string reason;
    int errorNumber = 0;
    // All outcomes end here; a failed start is written to the debug output and not tried again.
    switch (StartTrustedProgram(application, arguments, reason, errorNumber)) {
    case LaunchResult::Started: break;
    case LaunchResult::Untrusted:
        Platform::WriteDebugOutput("LaunchAppInActiveConsoleSessionElevated(): signature verification failed for file " +
                                   std::string(QS::NString(application).GetString()) + " (" + reason + ")\n");
        break;
    case LaunchResult::Failed: Platform::WriteDebugOutput("CreateProcessAsUser failed\n"); break;
    }
}

QS::Result LFirmwareUpdateRegistryWatcher::ReleaseInternalReferences()
{
    QS::EventGatedThreaderRCPtr threaderRCPtr;
    {
        QS::MutexGuard guard(mLock);
        if (mThreaderRCPtr.IsNull())
            return QS::LThreadWorker::ReleaseInternalReferences();
        // The local reference keeps the thread object alive past the lock. Clearing the member
        // first means a later call takes the base class path above.
        threaderRCPtr = mThreaderRCPtr;
        mThreaderRCPtr = nullptr;
        RemoveInternalReference();
    }
    // Stopping joins a run in progress, which takes the lock: so outside it.
    threaderRCPtr = nullptr;
    // Closed after the thread has stopped, so a run in progress keeps its key open to the end.
    if (!mWatchedKeyRCPtr.IsNull())
        (void)mWatchedKeyRCPtr->Close();
    return QS::QS_S_OK;
}

} // namespace Obrelle
