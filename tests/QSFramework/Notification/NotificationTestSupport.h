#pragma once
// Receivers that record what reaches them, for the notification tests.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Support/EntryLog.h"

namespace QS::Testing {

inline std::string Narrow(const WChar* text)
{
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text)
        narrow.push_back(static_cast<char>(*text));
    return narrow;
}

// What several receivers (and threads) delivered, in order.
using DeliveryLog = TestSupport::EntryLog;

// Logs "name:id" for each delivery, then runs its action, if any.
class RecordingClient : public LNotificationClient {
public:
    using Action = std::function<void(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)>;

    RecordingClient(std::string name, DeliveryLog* log, std::atomic<bool>* destroyed = nullptr)
        : mName(std::move(name)), mLog(log), mDestroyed(destroyed)
    {
    }
    ~RecordingClient() override
    {
        if (mDestroyed != nullptr)
            mDestroyed->store(true);
    }

    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override
    {
        if (mLog != nullptr)
            mLog->Add(mName + ":" + Narrow(notificationRCPtr->GetId()));
        if (mAction)
            mAction(distributorRCPtr, notificationRCPtr);
    }

    void SetAction(Action action) { mAction = std::move(action); }

private:
    std::string mName;
    DeliveryLog* mLog;
    std::atomic<bool>* mDestroyed;
    Action mAction;
};

using RecordingClientRCPtr = RCPtr<RecordingClient>;

} // namespace QS::Testing
