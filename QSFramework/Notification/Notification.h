#pragma once
// A notification: an interned id ("NID_…") and an optional payload object. Ids are
// interned once per process and compared by pointer everywhere else, so sending and
// matching a notification never compares text.
//
//   ConstNotificationRCPtr notificationRCPtr =
//       LNotification::Create(QSW("NID_SET_STATUS_TEXT"), textRCPtr);
//   distributorRCPtr->Distribute(notificationRCPtr);
//
// With recycling switched on, a notification whose last reference goes is kept in a
// process-wide pool (its payload dropped) and handed out again by the next Create, so
// the steady stream of user-interface notifications does not touch the heap. Each
// thread keeps a few recycled notifications of its own in front of the pool and trades
// with the pool in batches, so a Create or a last release seldom takes its lock.
//
// Threading: Create, interning and recycling may be used from any thread; they share
// one process-wide lock. A notification sitting in a queue is marked queued and is
// neither posted a second time nor recycled until the queue has let go of it. A
// thread's own recycled notifications go back to the pool when the thread ends, and
// are let go by its next Create or release once recycling is off.
#include <atomic>
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LNotification;
class LNotificationQueue;
using NotificationRCPtr = RCPtr<LNotification>;
using ConstNotificationRCPtr = ConstRCPtr<LNotification>;

// The interned form of an id text: the same pointer for every equal text (case
// matters). Null for a null or empty text. Interned ids live until the process ends.
const WChar* InternNotificationId(const WChar* idText);
inline const WChar* InternNotificationId(const WString& idText)
{
    return InternNotificationId(idText.GetString());
}

// An id interned once, for code that makes notifications of it often: Create then
// neither looks the text up nor takes the id table's lock.
//
//   static const NotificationId kValueChanged(QSW("NID_VALUE_CHANGED"));
//   queueRCPtr->Post(LNotification::Create(kValueChanged, payloadRCPtr));
class NotificationId {
public:
    explicit NotificationId(const WChar* idText) : mId(InternNotificationId(idText)) {}
    // The interned id; null for an empty text.
    const WChar* Get() const { return mId; }

private:
    const WChar* mId;
};

// A snapshot of the interned ids, in the order they were first interned. Each entry
// shares its characters with the interned id, so GetString() of an entry is that id.
Array<WString> GetNotificationIdTable();

class LNotification : public virtual LRefCountedObject {
public:
    // A notification with the interned id and the payload, taken from the recycling
    // pool when recycling is on and the pool holds one. Null when the id is empty.
    static NotificationRCPtr Create(const WChar* idText, const RCPtr<LRefCountedObject>& payloadRCPtr = nullptr);
    static NotificationRCPtr Create(const NotificationId& id, const RCPtr<LRefCountedObject>& payloadRCPtr = nullptr);
    // The same, but always a new object.
    static NotificationRCPtr Allocate(const WChar* idText, const RCPtr<LRefCountedObject>& payloadRCPtr = nullptr);
    // Off empties the pool and the calling thread's own recycled notifications.
    static void SetPoolingEnabled(bool enabled);

    const WChar* GetId() const { return mId; }
    const RCPtr<LRefCountedObject>& GetPayload() const { return mPayloadRCPtr; }
    bool IsQueued() const { return mQueued.load(); }

    // The last release puts the notification into the recycling pool instead of
    // destroying it while recycling is on.
    int32_t Release() const override;

protected:
    LNotification(const WChar* internedId, const RCPtr<LRefCountedObject>& payloadRCPtr);

private:
    friend class LNotificationQueue;

    // A notification of an interned id: recycled, or new.
    static NotificationRCPtr Make(const WChar* internedId, const RCPtr<LRefCountedObject>& payloadRCPtr);

    // Claims the queued mark; false when another queue holds the notification already.
    // Every queue claims marks under the one lock all queues share, so the test and the
    // set need not be one atomic step; the clear may come from anywhere.
    bool MarkQueuedLocked() const
    {
        if (mQueued.load(std::memory_order_acquire))
            return false;
        mQueued.store(true, std::memory_order_relaxed);
        return true;
    }
    // Release: whatever the queue's owner did with the notification comes before a
    // post that claims it again.
    void ClearQueued() const { mQueued.store(false, std::memory_order_release); }

    const WChar* mId;
    RCPtr<LRefCountedObject> mPayloadRCPtr;
    mutable std::atomic<bool> mQueued{false};
    mutable std::atomic<bool> mRecycling{false};
};

} // namespace QS
