#include "QSFramework/Notification/Notification.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QSFramework/Notification/NoDestructor.h"
#include "QSFramework/System/Mutex.h"

namespace QS {

namespace {

using IdText = std::basic_string_view<WChar>;

// The id table and the shared recycling pool, under one lock.
struct NotificationState {
    Mutex lock;
    Array<WString> ids;
    // Each interned text to its interned id, so that interning does not compare
    // against every id there is. The keys view the interned characters.
    std::unordered_map<IdText, const WChar*> byText;
    // Recycled notifications, each holding the one reference that the pool owns.
    std::vector<LNotification*> pool;
};

NotificationState& State()
{
    static Detail::NoDestructor<NotificationState> state;
    return *state;
}

// Read without the lock on the common path of a Create or a release; changed under it.
constinit std::atomic<bool> gPoolingEnabled{false};

// Caller holds the lock.
const WChar* InternLocked(NotificationState& state, const WChar* idText)
{
    const IdText text(idText);
    auto found = state.byText.find(text);
    if (found != state.byText.end())
        return found->second;
    state.ids.Add(WString(idText));
    const WChar* id = state.ids[state.ids.GetCount() - 1].GetString();
    state.byText.emplace(IdText(id, text.size()), id);
    return id;
}

// Whether a text is the interned id of `length` characters. Each character of the text
// is read only once the one before it matched the id's, which is never 0, so nothing
// past the text's end is read. Four at a step: a post by text compares its whole id
// here, and the loop's own count and test cost as much as the comparisons.
bool IsTextOfId(const WChar* text, const WChar* id, size_t length)
{
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        if (text[i] != id[i] || text[i + 1] != id[i + 1] || text[i + 2] != id[i + 2] || text[i + 3] != id[i + 3])
            return false;
    }
    for (; i <= length; ++i) {
        if (text[i] != id[i])
            return false;
    }
    return true;
}

// The text this thread interned last and its id: code that makes one kind of
// notification over and over finds its id without the lock. The text is compared,
// never trusted by its address alone, since a buffer may hold another text later.
struct LastInterned {
    const WChar* text = nullptr;
    const WChar* id = nullptr;
    size_t length = 0;
};
thread_local LastInterned tLastInterned;

// Kept apart from the lookup of the last id, which stays small enough to inline.
[[gnu::noinline]] const WChar* InternUnderLock(const WChar* idText)
{
    const WChar* id = nullptr;
    {
        NotificationState& state = State();
        MutexGuard guard(state.lock);
        id = InternLocked(state, idText);
    }
    tLastInterned = LastInterned{idText, id, IdText(id).size()};
    return id;
}

// A counted pointer that takes over a reference its maker already owns, instead of
// counting one more: a recycled notification leaves the pool with the pool's reference,
// a new one with the first reference its maker took.
class AdoptedNotificationRCPtr : public NotificationRCPtr {
public:
    explicit AdoptedNotificationRCPtr(LNotification* notification) { this->mObject = notification; }
};

// The recycled notifications this thread keeps in front of the shared pool, each with
// the reference that the pool would own. Plain data, so that it needs no destruction
// order of its own; the thread's end hands its content over (ThreadCacheCloser).
struct ThreadCache {
    static constexpr uint32_t kSlots = 64;
    // What a full or an empty cache trades with the shared pool at once.
    static constexpr uint32_t kBatch = kSlots / 2;

    LNotification* slots[kSlots];
    uint32_t count;
    bool closerRegistered;
    // The thread is ending: recycling goes to the shared pool directly.
    bool closed;
};
thread_local ThreadCache tThreadCache;

// Lets go of notifications that the caller took out of a pool, outside every lock.
// Recycling decides again for each: with it off they end.
void ReleaseAll(LNotification* const* notifications, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        notifications[i]->Release();
}

// Hands the thread's notifications to the shared pool while recycling is on, and lets
// go of them otherwise (or when the pool cannot take them).
void ReturnToPool(LNotification* const* notifications, size_t count)
{
    {
        NotificationState& state = State();
        MutexGuard guard(state.lock);
        if (gPoolingEnabled.load()) {
            try {
                state.pool.insert(state.pool.end(), notifications, notifications + count);
                return;
            } catch (...) {
                // No room: they are let go below instead.
            }
        }
    }
    ReleaseAll(notifications, count);
}

struct ThreadCacheCloser {
    ThreadCacheCloser() = default;
    ThreadCacheCloser(const ThreadCacheCloser&) = delete;
    ThreadCacheCloser& operator=(const ThreadCacheCloser&) = delete;
    ~ThreadCacheCloser()
    {
        ThreadCache& cache = tThreadCache;
        // Releases during the thread's last destructors go to the shared pool.
        cache.closed = true;
        const uint32_t count = std::exchange(cache.count, 0);
        ReturnToPool(cache.slots, count);
    }
};

[[gnu::noinline]] void RegisterThreadCacheCloser()
{
    thread_local ThreadCacheCloser closer;
    tThreadCache.closerRegistered = true;
}

// Recycling went off after this thread kept notifications: they go now.
[[gnu::noinline]] void EmptyThreadCache(ThreadCache& cache)
{
    LNotification* taken[ThreadCache::kSlots];
    const uint32_t count = std::exchange(cache.count, 0);
    std::copy(cache.slots, cache.slots + count, taken);
    ReleaseAll(taken, count);
}

// A recycled notification from the thread's cache, which refills from the shared pool
// when empty; null when there is none.
LNotification* TakeRecycled()
{
    ThreadCache& cache = tThreadCache;
    if (cache.count != 0)
        return cache.slots[--cache.count];
    // A thread that only takes still hands what it holds back when it ends.
    if (!cache.closed && !cache.closerRegistered)
        RegisterThreadCacheCloser();
    NotificationState& state = State();
    MutexGuard guard(state.lock);
    if (state.pool.empty())
        return nullptr;
    if (!cache.closed) {
        const uint32_t taken = static_cast<uint32_t>(std::min<size_t>(state.pool.size() - 1, ThreadCache::kBatch));
        std::copy(state.pool.end() - taken - 1, state.pool.end() - 1, cache.slots);
        cache.count = taken;
        state.pool.erase(state.pool.end() - taken - 1, state.pool.end() - 1);
    }
    LNotification* notification = state.pool.back();
    state.pool.pop_back();
    return notification;
}

// Takes over the caller's last reference to the notification; false when it must end
// instead (its thread is ending and the shared pool cannot take it).
bool Recycle(LNotification* notification)
{
    ThreadCache& cache = tThreadCache;
    if (cache.closed) {
        NotificationState& state = State();
        MutexGuard guard(state.lock);
        if (!gPoolingEnabled.load())
            return false;
        try {
            state.pool.push_back(notification);
        } catch (...) {
            return false;
        }
        return true;
    }
    if (cache.count == ThreadCache::kSlots) {
        // Full: the older half goes to the shared pool, for threads that create more
        // notifications than they let go of.
        LNotification* handed[ThreadCache::kBatch];
        std::copy(cache.slots, cache.slots + ThreadCache::kBatch, handed);
        std::copy(cache.slots + ThreadCache::kBatch, cache.slots + ThreadCache::kSlots, cache.slots);
        cache.count -= ThreadCache::kBatch;
        ReturnToPool(handed, ThreadCache::kBatch);
    }
    if (!cache.closerRegistered)
        RegisterThreadCacheCloser();
    cache.slots[cache.count++] = notification;
    return true;
}

} // namespace

const WChar* InternNotificationId(const WChar* idText)
{
    if (idText == nullptr || *idText == 0)
        return nullptr;
    const LastInterned& last = tLastInterned;
    // An interned id's characters never change: its address alone names it.
    if (idText == last.id)
        return last.id;
    if (idText == last.text && IsTextOfId(idText, last.id, last.length))
        return last.id;
    return InternUnderLock(idText);
}

Array<WString> GetNotificationIdTable()
{
    NotificationState& state = State();
    MutexGuard guard(state.lock);
    return state.ids;
}

LNotification::LNotification(const WChar* internedId, const RCPtr<LRefCountedObject>& payloadRCPtr)
    : mId(internedId), mPayloadRCPtr(payloadRCPtr)
{
}

NotificationRCPtr LNotification::Allocate(const WChar* idText, const RCPtr<LRefCountedObject>& payloadRCPtr)
{
    const WChar* id = InternNotificationId(idText);
    if (id == nullptr)
        return nullptr;
    return NotificationRCPtr(new LNotification(id, payloadRCPtr));
}

NotificationRCPtr LNotification::Create(const WChar* idText, const RCPtr<LRefCountedObject>& payloadRCPtr)
{
    return Make(InternNotificationId(idText), payloadRCPtr);
}

NotificationRCPtr LNotification::Create(const NotificationId& id, const RCPtr<LRefCountedObject>& payloadRCPtr)
{
    return Make(id.Get(), payloadRCPtr);
}

NotificationRCPtr LNotification::Make(const WChar* internedId, const RCPtr<LRefCountedObject>& payloadRCPtr)
{
    if (internedId == nullptr)
        return nullptr;
    if (gPoolingEnabled.load()) {
        if (LNotification* recycled = TakeRecycled()) {
            recycled->mId = internedId;
            recycled->mPayloadRCPtr = payloadRCPtr;
            return AdoptedNotificationRCPtr(recycled);
        }
    } else if (tThreadCache.count != 0) {
        EmptyThreadCache(tThreadCache);
    }
    auto* notification = new LNotification(internedId, payloadRCPtr);
    notification->TakeFirstReference();
    return AdoptedNotificationRCPtr(notification);
}

void LNotification::SetPoolingEnabled(bool enabled)
{
    NotificationState& state = State();
    std::vector<LNotification*> released;
    {
        MutexGuard guard(state.lock);
        gPoolingEnabled.store(enabled);
        if (!enabled)
            released.swap(state.pool);
    }
    // Let go outside the lock: recycling is off now, so nothing comes back.
    ReleaseAll(released.data(), released.size());
    if (!enabled && tThreadCache.count != 0)
        EmptyThreadCache(tThreadCache);
}

int32_t LNotification::Release() const
{
    // Only the holder of the last reference can see a count of 1; nobody else can take
    // a new reference to the object at that moment, so the flag needs no exchange.
    if (GetRefCount() != 1 || GetInternalRefCount() != 0 || mRecycling.load(std::memory_order_relaxed))
        return LRefCountedObject::Release();
    auto* self = const_cast<LNotification*>(this);
    // A notification that a queue still marks as its own is never recycled: it would
    // come back from Create with its old id and payload while still queued.
    if (!mQueued.load() && gPoolingEnabled.load()) {
        mRecycling.store(true, std::memory_order_relaxed);
        self->mPayloadRCPtr = nullptr;
        // The pool takes over the last reference as it is.
        const bool recycled = Recycle(self);
        mRecycling.store(false, std::memory_order_relaxed);
        if (recycled)
            return 1;
    } else if (tThreadCache.count != 0 && !gPoolingEnabled.load()) {
        EmptyThreadCache(tThreadCache);
    }
    // The last reference and no internal one: the base's release would find nothing
    // for its hook to do, and the count of an object about to end need not change.
    delete self;
    return 0;
}

} // namespace QS
