/*
 * Turns each delivered notification into an entry of plain strings and a bare sender pointer, then
 * appends it to a list guarded by a mutex. Registration goes through the client base class, and
 * readers get copies of the list.
 */
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/TestText.h"

namespace TestSupport {

using namespace QS;

namespace {

using TestSupport::Utf8;
} // namespace

NotificationRecorder::~NotificationRecorder()
{
    // Done in this body, while the list and the lock that ReceiveNotification uses still exist.
    UnregisterAll();
}

bool NotificationRecorder::Listen(const NotificationDistributorRCPtr& distributorRCPtr,
                                  std::initializer_list<const WChar*> ids)
{
    bool allTaken = true;
    for (const WChar* id : ids) {
        // A refused id doesn't end the loop, so the ids after it are still registered.
        if (RegisterForNotification(distributorRCPtr, id, 0) == nullptr)
            allTaken = false;
    }
    return allTaken;
}

std::vector<NotificationRecorder::Entry> NotificationRecorder::Entries() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mEntries;
}

std::vector<std::string> NotificationRecorder::Ids() const
{
    std::vector<std::string> ids;
    // Entries() takes the lock itself and releases it before the loop runs over the copy.
    for (const Entry& entry : Entries())
        ids.push_back(entry.id);
    return ids;
}

void NotificationRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(mLock);
    mEntries.clear();
}

void NotificationRecorder::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                               const ConstNotificationRCPtr& notificationRCPtr)
{
    Entry entry;
    entry.id = Utf8(WString(notificationRCPtr->GetId()));
    entry.sender = distributorRCPtr.Get();
    if (const RCPtr<LRefCountedObject>& payloadRCPtr = notificationRCPtr->GetPayload())
        entry.payload = Utf8(payloadRCPtr->ToString());
    // Locked only for the append; the text conversions above run outside the lock.
    std::lock_guard<std::mutex> guard(mLock);
    mEntries.push_back(std::move(entry));
}

std::ostream& operator<<(std::ostream& stream, const NotificationRecorder::Entry& entry)
{
    return stream << "{" << entry.id << ", " << static_cast<const void*>(entry.sender) << ", \"" << entry.payload << "\"}";
}

} // namespace TestSupport
