#include "Pardune/ServerApp/PersistedValueWriter.h"

#include <algorithm>
#include <chrono>

#include "Platform/DebugOutput.h"
#include "Platform/EventLog.h"

PersistedValueWriter::PersistedValueWriter(QS::RegistryKeyRCPtr keyRCPtr) : mKeyRCPtr(std::move(keyRCPtr)) {}

PersistedValueWriter::~PersistedValueWriter()
{
    Stop();
}

QS::Result PersistedValueWriter::Write(const QS::WString& name, const QS::Variant& value)
{
    std::lock_guard guard(mLock);
    auto named = [&](const Unsaved& unsaved) { return unsaved.name.Equals(name); };
    auto found = std::find_if(mUnsaved.begin(), mUnsaved.end(), named);
    if (found != mUnsaved.end())
        found->value = value;
    else
        mUnsaved.push_back({name, value});
    WriteUnsavedLocked();
    if (mUnsaved.empty())
        return QS::QS_S_OK;
    StartRetriesLocked();
    found = std::find_if(mUnsaved.begin(), mUnsaved.end(), named);
    return found == mUnsaved.end() ? QS::QS_S_OK : found->result;
}

void PersistedValueWriter::WriteUnsavedLocked()
{
    std::vector<Unsaved> refused;
    Platform::RegistryStatus reason = Platform::RegistryStatus::Ok;
    for (Unsaved& unsaved : mUnsaved) {
        Platform::RegistryStatus status = Platform::RegistryStatus::Ok;
        unsaved.result = mKeyRCPtr->SetValue(unsaved.name, unsaved.value, status);
        if (QS::Succeeded(unsaved.result))
            continue;
        if (refused.empty())
            reason = status;
        refused.push_back(std::move(unsaved));
    }
    mUnsaved = std::move(refused);
    if (mUnsaved.empty()) {
        mInEpisode = false;
        return;
    }
    mLastRefusal = reason;
    if (mInEpisode)
        return;
    // Once per episode: a disk that stays full would otherwise fill the log with every set.
    mInEpisode = true;
    Platform::WriteEventLog(kLogSource, Platform::EventLogType::Error,
                            "The device's settings could not be saved in " + DescribeLocked(reason) +
                                "; they stay in use and are saved as soon as a write succeeds");
}

void PersistedValueWriter::StartRetriesLocked()
{
    if (mStopping || mRetryThread) {
        mWake.notify_one();
        return;
    }
    auto thread = std::make_unique<Platform::Thread>([this] { RetryUnsaved(); });
    // Without the thread the values are still tried at every write and at the stop.
    if (!thread->IsValid()) {
        Platform::WriteDebugOutput("Pardune: no thread to retry unsaved settings\n");
        return;
    }
    thread->Resume();
    mRetryThread = std::move(thread);
}

void PersistedValueWriter::RetryUnsaved()
{
    std::unique_lock lock(mLock);
    while (!mStopping) {
        if (mUnsaved.empty())
            mWake.wait(lock, [this] { return mStopping || !mUnsaved.empty(); });
        else if (!mWake.wait_for(lock, std::chrono::milliseconds(kRetryIntervalMs), [this] { return mStopping; }))
            WriteUnsavedLocked();
    }
}

void PersistedValueWriter::Stop()
{
    std::unique_ptr<Platform::Thread> thread;
    {
        std::lock_guard guard(mLock);
        if (mStopping)
            return;
        mStopping = true;
        thread = std::move(mRetryThread);
    }
    mWake.notify_all();
    if (thread)
        thread->Join();

    std::lock_guard guard(mLock);
    if (mUnsaved.empty())
        return;
    WriteUnsavedLocked();
    if (mUnsaved.empty())
        return;
    std::string names;
    for (const Unsaved& unsaved : mUnsaved)
        names += (names.empty() ? "" : ", ") + std::string(QS::NString(unsaved.name).GetString());
    Platform::WriteEventLog(kLogSource, Platform::EventLogType::Error,
                            "Stopped without saving the device's settings " + names + " in " +
                                DescribeLocked(mLastRefusal));
}

std::string PersistedValueWriter::DescribeLocked(Platform::RegistryStatus reason)
{
    return std::string(mKeyRCPtr->GetLocation().GetString()) + ": " + Platform::RegistryStatusText(reason);
}
