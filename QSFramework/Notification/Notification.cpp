#include "QSFramework/Notification/Notification.h"

#include <atomic>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QSFramework/Notification/NoDestructor.h"
#include "QSFramework/System/Mutex.h"

namespace QS {

namespace {

using IdText = std::basic_string_view<WChar>;

// The id table and the recycling pool, under one lock.
struct NotificationState {
    Mutex lock;
    Array<WString> ids;
    // Each interned text to its interned id, so that interning does not compare
    // against every id there is. The keys view the interned characters.
    std::unordered_map<IdText, const WChar*> byText;
    std::vector<NotificationRCPtr> pool;
    // Read without the lock on the common path of a release; changed under it.
    std::atomic<bool> poolingEnabled{false};
};

NotificationState& State()
{
    static Detail::NoDestructor<NotificationState> state;
    return *state;
}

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

bool SameText(const WChar* a, const WChar* b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The text this thread interned last and its id: code that makes one kind of
// notification over and over finds its id without the lock. The text is compared,
// never trusted by its address alone, since a buffer may hold another text later.
struct LastInterned {
    const WChar* text = nullptr;
    const WChar* id = nullptr;
};
thread_local LastInterned tLastInterned;

} // namespace

const WChar* InternNotificationId(const WChar* idText)
{
    if (idText == nullptr || *idText == 0)
        return nullptr;
    LastInterned& last = tLastInterned;
    if ((idText == last.text || idText == last.id) && SameText(idText, last.id))
        return last.id;
    const WChar* id = nullptr;
    {
        NotificationState& state = State();
        MutexGuard guard(state.lock);
        id = InternLocked(state, idText);
    }
    last = LastInterned{idText, id};
    return id;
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
    NotificationState& state = State();
    // With recycling off no lock is needed at all.
    if (state.poolingEnabled.load()) {
        NotificationRCPtr notificationRCPtr;
        {
            MutexGuard guard(state.lock);
            if (!state.pool.empty()) {
                notificationRCPtr = std::move(state.pool.back());
                state.pool.pop_back();
            }
        }
        if (notificationRCPtr) {
            notificationRCPtr->mId = internedId;
            notificationRCPtr->mPayloadRCPtr = payloadRCPtr;
            return notificationRCPtr;
        }
    }
    return NotificationRCPtr(new LNotification(internedId, payloadRCPtr));
}

void LNotification::SetPoolingEnabled(bool enabled)
{
    NotificationState& state = State();
    std::vector<NotificationRCPtr> released;
    {
        MutexGuard guard(state.lock);
        state.poolingEnabled.store(enabled);
        if (!enabled)
            released.swap(state.pool);
    }
    // Destroyed outside the lock: recycling is off now, so nothing comes back.
    released.clear();
}

int32_t LNotification::Release() const
{
    // Only the holder of the last reference can see a count of 1; nobody else can take
    // a new reference to the object at that moment, so the flag needs no exchange.
    if (GetRefCount() == 1 && !mRecycling.load(std::memory_order_relaxed)) {
        mRecycling.store(true, std::memory_order_relaxed);
        // A notification that a queue still marks as its own is never recycled: it
        // would come back from Create with its old id and payload while still queued.
        if (!mQueued.load()) {
            auto* self = const_cast<LNotification*>(this);
            self->mPayloadRCPtr = nullptr;
            NotificationState& state = State();
            if (state.poolingEnabled.load()) {
                MutexGuard guard(state.lock);
                if (state.poolingEnabled.load())
                    state.pool.push_back(NotificationRCPtr(self));
            }
        }
        mRecycling.store(false, std::memory_order_relaxed);
    }
    return LRefCountedObject::Release();
}

} // namespace QS
