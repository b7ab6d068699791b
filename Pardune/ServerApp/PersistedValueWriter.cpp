/*
 * Saves named values to a registry key behind the caller's back: a value is taken into a pending
 * list, and a thread writes the list once a short delay has passed. Entries leave the list only
 * when written, so refused ones stay and are tried again. The list and flags are guarded by one
 * lock, which is released during the registry writes themselves; a writing flag then keeps batches
 * from overlapping. Stop ends the thread and makes a last attempt on the calling thread.
 */
#include "Pardune/ServerApp/PersistedValueWriter.h"

#include <algorithm>

#include "Platform/DebugOutput.h"
#include "Platform/EventLog.h"

// Makes its own key object from the same root and path, because WriteOne closes and reopens it at
// will.
PersistedValueWriter::PersistedValueWriter(const QS::RegistryKeyRCPtr& keyRCPtr)
    : mKeyRCPtr(new QS::LRegistryKey(keyRCPtr->GetRootId(), keyRCPtr->GetPath(), false))
{
}

PersistedValueWriter::~PersistedValueWriter()
{
    Stop();
}

// Success on the delayed path means only that the value was taken. A later refusal reaches the
// event log, not this caller.
QS::Result PersistedValueWriter::Write(const QS::WString& name, const QS::Variant& value)
{
    std::unique_lock lock(mLock);
    TakeLocked(name, value);
    if (!mStopping && StartWriterLocked()) {
        ScheduleLocked(Clock::now() + std::chrono::milliseconds(kCoalesceMs));
        return QS::QS_S_OK;
    }
    // Without a thread to write behind, the value is written now.
    return WriteTakenLocked(lock, name);
}

// Writes everything pending, not just this value, but answers for this name alone.
QS::Result PersistedValueWriter::WriteNow(const QS::WString& name, const QS::Variant& value)
{
    std::unique_lock lock(mLock);
    TakeLocked(name, value);
    return WriteTakenLocked(lock, name);
}

std::vector<PersistedValueWriter::Pending>::iterator PersistedValueWriter::FindLocked(const QS::WString& name)
{
    return std::find_if(mPending.begin(), mPending.end(),
                        [&](const Pending& pending) { return pending.name.Equals(name); });
}

// Keeps one entry per name, so only the newest value is written. Each take gets a fresh
// generation, by which WritePendingLocked sees whether an entry changed while its batch was being
// written.
void PersistedValueWriter::TakeLocked(const QS::WString& name, const QS::Variant& value)
{
    auto found = FindLocked(name);
    if (found != mPending.end()) {
        found->value = value;
        found->generation = ++mGenerations;
    } else {
        mPending.push_back({name, value, ++mGenerations});
    }
}

QS::Result PersistedValueWriter::WriteTakenLocked(std::unique_lock<std::mutex>& lock, const QS::WString& name)
{
    WritePendingLocked(lock);
    auto found = FindLocked(name);
    return found == mPending.end() || found->status == Platform::RegistryStatus::Ok ? QS::QS_S_OK : QS::QS_E_FAIL;
}

void PersistedValueWriter::ScheduleLocked(Clock::time_point due)
{
    // The earlier time wins. With a write due at 100 ms, a request for 150 changes nothing, so a
    // steady stream of sets can't push the write off forever; a new set does bring a distant retry
    // forward.
    if (mDue && *mDue <= due)
        return;
    mDue = due;
    mWake.notify_one();
}

void PersistedValueWriter::Flush()
{
    std::unique_lock lock(mLock);
    WritePendingLocked(lock);
}

bool PersistedValueWriter::StartWriterLocked()
{
    if (mThread)
        return true;
    // One refusal is final for this object: later writes go out on the caller's thread without
    // trying for a thread again.
    if (mNoThread)
        return false;
    auto thread = std::make_unique<Platform::Thread>([this] { WriteBehind(); });
    if (!thread->IsValid()) {
        mNoThread = true;
        Platform::WriteDebugOutput("Pardune: no thread to write settings behind; they are written as they change\n");
        return false;
    }
    // The caller holds the lock, so WriteBehind blocks on its first line until mThread has been
    // stored.
    thread->Resume();
    mThread = std::move(thread);
    return true;
}

// Every wake-up goes back through the checks, so a spurious one does no harm. WritePendingLocked
// clears the due time, which keeps the loop from spinning. On stop it leaves without writing; Stop
// does that after the join.
void PersistedValueWriter::WriteBehind()
{
    std::unique_lock lock(mLock);
    while (!mStopping) {
        if (!mDue)
            mWake.wait(lock);
        else if (Clock::now() >= *mDue)
            WritePendingLocked(lock);
        else
            mWake.wait_until(lock, *mDue);
    }
}

Platform::RegistryStatus PersistedValueWriter::WriteOne(const QS::WString& name, const QS::Variant& value)
{
    // Held open from here on; when it cannot be, the write below opens it for itself
    // and says why it could not.
    if (!mKeyRCPtr->IsOpen())
        (void)mKeyRCPtr->Open(false);
    Platform::RegistryStatus status = Platform::RegistryStatus::Ok;
    if (QS::Succeeded(mKeyRCPtr->SetValue(name, value, status)))
        return Platform::RegistryStatus::Ok;
    // The folder held open is gone (the record was deleted, and perhaps made anew):
    // the key is found again by its path, as every write found it before.
    if (status == Platform::RegistryStatus::NotFound && mKeyRCPtr->IsOpen()) {
        (void)mKeyRCPtr->Close();
        (void)mKeyRCPtr->Open(false);
        if (QS::Succeeded(mKeyRCPtr->SetValue(name, value, status)))
            return Platform::RegistryStatus::Ok;
    }
    // A write can fail with the status still Ok; it is turned into Failed so that the caller
    // doesn't take it for a success.
    return status == Platform::RegistryStatus::Ok ? Platform::RegistryStatus::Failed : status;
}

// Enters and leaves with the lock held but releases it in between, so callers must look entries up
// again afterwards.
void PersistedValueWriter::WritePendingLocked(std::unique_lock<std::mutex>& lock)
{
    // Waits out another thread's batch, since WriteOne uses the key without the lock.
    mWritten.wait(lock, [this] { return !mWriting; });
    mDue.reset();
    if (mPending.empty())
        return;
    mWriting = true;
    // A copy, so the entries stay in the list where TakeLocked can replace them during the write.
    std::vector<Pending> batch = mPending;
    lock.unlock();
    for (Pending& pending : batch)
        pending.status = WriteOne(pending.name, pending.value);
    lock.lock();
    mWriting = false;
    mWritten.notify_all();

    Platform::RegistryStatus reason = Platform::RegistryStatus::Ok;
    for (const Pending& written : batch) {
        // Results count only for the generation written. If a value goes out as generation 1 and a
        // set makes it 2 meanwhile, the success of 1 leaves 2 pending, and a failure of 1 doesn't
        // mark it.
        auto found = FindLocked(written.name);
        if (found == mPending.end())
            continue;
        if (written.status != Platform::RegistryStatus::Ok) {
            if (reason == Platform::RegistryStatus::Ok)
                reason = written.status;
            if (found->generation == written.generation)
                found->status = written.status;
        } else if (found->generation == written.generation) {
            mPending.erase(found); // a value taken meanwhile waits for its own write
        }
    }
    // A batch without refusals ends the episode, so the next refusal is logged again.
    if (reason == Platform::RegistryStatus::Ok) {
        mInEpisode = false;
        return;
    }
    mLastRefusal = reason;
    // Retried by the thread, made now if the writes so far needed none; after the stop,
    // by the next write.
    if (!mStopping && StartWriterLocked())
        ScheduleLocked(Clock::now() + std::chrono::milliseconds(kRetryIntervalMs));
    if (mInEpisode)
        return;
    // Once per episode: a disk that stays full would otherwise fill the log with every set.
    mInEpisode = true;
    Platform::WriteEventLog(kLogSource, Platform::EventLogType::Error,
                            "The device's settings could not be saved in " + DescribeLocked(reason) +
                                "; they stay in use and are saved as soon as a write succeeds");
}

void PersistedValueWriter::Stop()
{
    std::unique_ptr<Platform::Thread> thread;
    {
        std::lock_guard guard(mLock);
        if (mStopping)
            return;
        mStopping = true;
        // The thread is moved out under the lock but joined without it, because WriteBehind needs
        // the lock to see the flag and return. A second Stop, such as the destructor's, returns
        // early.
        thread = std::move(mThread);
    }
    mWake.notify_all();
    if (thread)
        thread->Join();

    // The last attempt also covers values whose delay had not yet run out. Whatever is still
    // pending afterwards is named in the log.
    std::unique_lock lock(mLock);
    WritePendingLocked(lock);
    if (mPending.empty())
        return;
    std::string names;
    for (const Pending& pending : mPending)
        names += (names.empty() ? "" : ", ") + std::string(QS::NString(pending.name).GetString());
    Platform::WriteEventLog(kLogSource, Platform::EventLogType::Error,
                            "Stopped without saving the device's settings " + names + " in " +
                                DescribeLocked(mLastRefusal));
}

std::string PersistedValueWriter::DescribeLocked(Platform::RegistryStatus reason)
{
    return std::string(mKeyRCPtr->GetLocation().GetString()) + ": " + Platform::RegistryStatusText(reason);
}
