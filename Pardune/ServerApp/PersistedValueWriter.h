#pragma once
// Writes the values of one instance record and keeps every value the registry refused
// (on a full disk, say) until a write of it succeeds, so that the value in use and the
// value on disk meet again without anyone setting it anew: each later write tries the
// unsaved values first, and while any are left a thread of the writer's own tries them
// every kRetryIntervalMs. The first refusal of an episode (it ends when nothing is left
// unsaved) goes to the event log once, with the key's folder and the reason; the stop
// tries once more and logs whatever it still could not save.
//
//   PersistedValueWriter writer(instanceKeyRCPtr);
//   writer.Write(QS::WString("Param00002"), bufferSize);   // the write's result
//   ...
//   writer.Stop();   // the orderly end: one last try, and a word about what is lost
//
// Unsaved values keep the order of their first refusal, so "Version" (written first
// when a record starts afresh) reaches the disk before the values it describes.
//
// Threading: any thread. Writes are serialised by the writer's lock; it may be taken
// under the parameter cache's lock and takes no lock of the store's but the key's.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Registry.h"
#include "Platform/Thread.h"
#include "QSFramework/System/RegistryKey.h"

class PersistedValueWriter {
public:
    static constexpr uint32_t kRetryIntervalMs = 1000;
    // Where the server's entries appear in the event log.
    static constexpr const char* kLogSource = "Pardune";

    explicit PersistedValueWriter(QS::RegistryKeyRCPtr keyRCPtr);
    ~PersistedValueWriter();
    PersistedValueWriter(const PersistedValueWriter&) = delete;
    PersistedValueWriter& operator=(const PersistedValueWriter&) = delete;

    // Keeps `value` as the one to store under `name` and writes every unsaved value:
    // the result of this value's write. A refused value stays unsaved; a later value
    // of the same name takes its place.
    QS::Result Write(const QS::WString& name, const QS::Variant& value);
    // Ends the retries, tries the unsaved values once more and logs what still could not
    // be saved. Later writes are still made, without retries.
    void Stop();

private:
    struct Unsaved {
        QS::WString name;
        QS::Variant value;
        QS::Result result = QS::QS_E_FAIL;
    };

    // Writes what is unsaved, logs an episode's first refusal; under mLock.
    void WriteUnsavedLocked();
    void StartRetriesLocked();
    void RetryUnsaved();
    std::string DescribeLocked(Platform::RegistryStatus reason);

    QS::RegistryKeyRCPtr mKeyRCPtr;
    std::mutex mLock;
    std::condition_variable mWake;
    std::vector<Unsaved> mUnsaved;
    Platform::RegistryStatus mLastRefusal = Platform::RegistryStatus::Ok;
    bool mInEpisode = false;
    bool mStopping = false;
    // Made at the first refusal: a record that always saves owns no thread.
    std::unique_ptr<Platform::Thread> mRetryThread;
};
