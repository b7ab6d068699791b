#pragma once
// Keeps, in order, the notifications of the ids a test names as a distributor
// delivers them: each one's id, its sender (the delivering distributor, null for a
// notification handed over directly) and its payload's text form (empty without a
// payload). Expected sequences are tables of entries.
//
//   auto recorderRCPtr = NotificationRecorder::Create();
//   recorderRCPtr->Listen(centerRCPtr, {QSW("NID_APP_EXIT_REQ"), QSW("NID_IDLE")});
//   ...
//   EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
//       {"NID_APP_EXIT_REQ", centerRCPtr.Get(), ""}}));
//
// It drops its registrations when its last outside reference goes, or at StopListening.
//
// Threading: it records on whichever thread delivers, under a lock; read it once
// delivery has stopped.
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "QSFramework/Notification/NotificationClient.h"

namespace TestSupport {

class NotificationRecorder : public QS::LNotificationClient {
public:
    struct Entry {
        std::string id;
        const QS::LNotificationDistributor* sender = nullptr;
        std::string payload;
        bool operator==(const Entry&) const = default;
    };

    static QS::RCPtr<NotificationRecorder> Create() { return QS::RCPtr<NotificationRecorder>(new NotificationRecorder); }
    ~NotificationRecorder() override;

    // Registers for each id with the distributor; false when one was refused.
    bool Listen(const QS::NotificationDistributorRCPtr& distributorRCPtr,
                std::initializer_list<const QS::WChar*> ids);
    void StopListening() { UnregisterAll(); }

    std::vector<Entry> Entries() const;
    // Only the ids, in order.
    std::vector<std::string> Ids() const;
    void Clear();

    void ReceiveNotification(const QS::NotificationDistributorRCPtr& distributorRCPtr,
                             const QS::ConstNotificationRCPtr& notificationRCPtr) override;

private:
    NotificationRecorder() = default;

    mutable std::mutex mLock;
    std::vector<Entry> mEntries;
};

// For failure messages: {id, sender, payload}.
std::ostream& operator<<(std::ostream& stream, const NotificationRecorder::Entry& entry);

using NotificationRecorderRCPtr = QS::RCPtr<NotificationRecorder>;

} // namespace TestSupport
