/*
 * Checks that a recorder registered with a distributor stores the id, sender and payload text of
 * the notifications it asked for, in delivery order. It also checks that the recorder leaves the
 * distributor when told to stop or when its last outside reference goes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "QSFramework/Notification/NotificationDistributor.h"
#include "tests/Support/NotificationRecorder.h"

namespace TestSupport {
namespace NotificationRecorderTests {

using namespace QS;
using Entry = NotificationRecorder::Entry;

// Gives the payload a text that can be recognised in the recorded entry, which shows that the
// recorder stores what ToString returns.
class LNamedPayload : public LRefCountedObject {
public:
    WString ToString() const override { return QSW("seven"); }
};

TEST(NotificationRecorder, KeepsTheNamedIdsInDeliveryOrder)
{
    NotificationDistributorRCPtr distributorRCPtr(new LNotificationDistributor);
    NotificationRecorderRCPtr recorderRCPtr = NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(distributorRCPtr, {QSW("NID_KIT_A"), QSW("NID_KIT_B")}));

    distributorRCPtr->Distribute(LNotification::Create(QSW("NID_KIT_A"), RCPtr<LRefCountedObject>(new LNamedPayload)));
    distributorRCPtr->Distribute(LNotification::Create(QSW("NID_KIT_C"))); // not asked for
    distributorRCPtr->Distribute(LNotification::Create(QSW("NID_KIT_B")));
    distributorRCPtr->Distribute(LNotification::Create(QSW("NID_KIT_A")));
    // Handed over without a distributor: no sender.
    recorderRCPtr->ReceiveNotification(nullptr, LNotification::Create(QSW("NID_KIT_B")));

    const LNotificationDistributor* sender = distributorRCPtr.Get();
    // The id not asked for leaves no entry, and a notification without a payload is stored with an
    // empty text.
    const std::vector<Entry> expected = {
        {"NID_KIT_A", sender, "seven"},
        {"NID_KIT_B", sender, ""},
        {"NID_KIT_A", sender, ""},
        {"NID_KIT_B", nullptr, ""},
    };
    EXPECT_EQ(recorderRCPtr->Entries(), expected);
    recorderRCPtr->Clear();
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
}

TEST(NotificationRecorder, LeavesItsDistributorsWhenStoppedOrReleased)
{
    NotificationDistributorRCPtr distributorRCPtr(new LNotificationDistributor);
    NotificationRecorderRCPtr recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(distributorRCPtr, {QSW("NID_KIT_A")});
    recorderRCPtr->StopListening();
    // With the recorder gone nobody listens to this id, and Distribute reports that as QS_S_FALSE.
    EXPECT_EQ(distributorRCPtr->Distribute(LNotification::Create(QSW("NID_KIT_A"))), QS_S_FALSE);
    EXPECT_TRUE(recorderRCPtr->Entries().empty());

    // Registrations alone do not keep it alive: the last reference takes it off.
    recorderRCPtr->Listen(distributorRCPtr, {QSW("NID_KIT_A")});
    EXPECT_EQ(recorderRCPtr->GetRefCount(), 1 + 1); // ours and the registration's
    // Drops the count from 2 to 1. The registration's own reference must not hold the recorder
    // there, so the Distribute below finds no listener again.
    recorderRCPtr = nullptr;
    EXPECT_EQ(distributorRCPtr->Distribute(LNotification::Create(QSW("NID_KIT_A"))), QS_S_FALSE);
}

} // namespace NotificationRecorderTests
} // namespace TestSupport
