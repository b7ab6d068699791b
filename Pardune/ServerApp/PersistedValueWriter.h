#pragma once
// Writes the values of one instance record behind the changes that make them: a value
// is taken at once and written within kCoalesceMs, together with whatever else changed
// meanwhile, one write per value however often it changed. A set therefore never waits
// for the disk, and a crash loses at most the changes of the last kCoalesceMs; each
// value file is still replaced whole, so none is ever corrupted.
//
// Every value the registry refused (on a full disk, say) is kept until a write of it
// succeeds, so that the value in use and the value on disk meet again without anyone
// setting it anew: it is tried with the next changes, and every kRetryIntervalMs while
// nothing else changes. The first refusal of an episode (it ends when a write of
// everything pending succeeds) goes to the event log once, with the key's folder and
// the reason; the stop writes what is pending once more and logs whatever it still
// could not save.
//
//   PersistedValueWriter writer(instanceKeyRCPtr);
//   writer.WriteNow(QS::WString("Version"), version);      // on disk (or pending) when it returns
//   writer.Write(QS::WString("Param00002"), bufferSize);   // taken; on disk within kCoalesceMs
//   writer.Flush();   // the device detaching: on disk now
//   writer.Stop();    // the orderly end: one last try, and a word about what is lost
//
// Pending values keep the order in which they were first taken, so "Version" (written
// first when a record starts afresh) reaches the disk before the values it describes.
//
// The writer holds the record's key open from its first write: writes go straight to
// the key's folder instead of finding it again, name by name, for every one.
//
// Threading: any thread. The writer's lock is never held over the disk; it may be
// taken under the store's and the root module's locks and takes no other lock but the
// key's.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Registry.h"
#include "Platform/Thread.h"
#include "QSFramework/System/RegistryKey.h"

class PersistedValueWriter {
public:
    // The longest a taken value waits before its write starts.
    static constexpr uint32_t kCoalesceMs = 100;
    static constexpr uint32_t kRetryIntervalMs = 1000;
    // Where the server's entries appear in the event log.
    static constexpr const char* kLogSource = "Pardune";

    // Writes the values of the key at `keyRCPtr`'s root and path, through a key object
    // of its own.
    explicit PersistedValueWriter(const QS::RegistryKeyRCPtr& keyRCPtr);
    ~PersistedValueWriter();
    PersistedValueWriter(const PersistedValueWriter&) = delete;
    PersistedValueWriter& operator=(const PersistedValueWriter&) = delete;

    // Takes `value` as the one to store under `name`, in place of any earlier one still
    // waiting: QS_S_OK. After the stop the value is written at once, and the result is
    // that write's.
    QS::Result Write(const QS::WString& name, const QS::Variant& value);
    // Takes `value` and writes it, with everything pending, before it returns: the
    // write's result. A refused value stays pending as ever.
    QS::Result WriteNow(const QS::WString& name, const QS::Variant& value);
    // Writes everything pending now, after any write in progress; a refused value stays
    // pending as ever.
    void Flush();
    // Ends the writes behind, writes what is pending once more and logs what still could
    // not be saved. Later writes are made at once, without retries.
    void Stop();

private:
    using Clock = std::chrono::steady_clock;

    struct Pending {
        QS::WString name;
        QS::Variant value;
        uint64_t generation = 0; // which take of the name this value is
        Platform::RegistryStatus status = Platform::RegistryStatus::Ok;
    };

    // Writes a copy of what is pending with the lock let go, then keeps what was refused
    // or taken anew meanwhile. Waits for a write in progress first, so writes of one
    // name never cross. Logs an episode's first refusal. Called and returns with the lock.
    void WritePendingLocked(std::unique_lock<std::mutex>& lock);
    std::vector<Pending>::iterator FindLocked(const QS::WString& name);
    // `value` in place of any taken earlier under `name`, keeping its place.
    void TakeLocked(const QS::WString& name, const QS::Variant& value);
    // Writes what is pending now: the result for `name`.
    QS::Result WriteTakenLocked(std::unique_lock<std::mutex>& lock, const QS::WString& name);
    // Brings the next write forward to `due`, never later.
    void ScheduleLocked(Clock::time_point due);
    Platform::RegistryStatus WriteOne(const QS::WString& name, const QS::Variant& value);
    bool StartWriterLocked();
    void WriteBehind();
    std::string DescribeLocked(Platform::RegistryStatus reason);

    QS::RegistryKeyRCPtr mKeyRCPtr; // held open from the first write; only the writing side uses it
    std::mutex mLock;
    std::condition_variable mWake;    // the thread: something to write, or the stop
    std::condition_variable mWritten; // a write of what was pending ended
    std::vector<Pending> mPending;
    uint64_t mGenerations = 0;
    // When the next write is due; none while nothing waits.
    std::optional<Clock::time_point> mDue;
    bool mWriting = false;
    Platform::RegistryStatus mLastRefusal = Platform::RegistryStatus::Ok;
    bool mInEpisode = false;
    bool mStopping = false;
    bool mNoThread = false;
    // Made at the first write behind or refusal: a record that is only written at start
    // owns no thread.
    std::unique_ptr<Platform::Thread> mThread;
};
