// The hot-key manager: a bound key reaches the receiver as its notification, handed
// over without a distributor; an unbound key reaches no one.
#include "QSFramework/Application/GlobalHotKeyManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/Notification/NotificationDistributor.h"

namespace QS {
namespace GlobalHotKeyManagerTests {

// Keeps what it was handed.
class LRecordingReceiver : public LNotificationReceiver {
public:
    // Holds the payload by reference count, so a test can still examine it after Dispatch has
    // returned. The id is kept as a bare pointer.
    struct Received {
        const WChar* id;
        bool withDistributor;
        RCPtr<LRefCountedObject> payloadRCPtr;
    };

    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override
    {
        received.push_back({notificationRCPtr->GetId(), static_cast<bool>(distributorRCPtr),
                            notificationRCPtr->GetPayload()});
    }
    Result Detach(const NotificationDistributorRCPtr&, const WChar*) override { return QS_E_FAIL; }

    std::vector<Received> received;
};

TEST(GlobalHotKeyManager, DispatchesABoundKeyToItsReceiver)
{
    RCPtr<LRecordingReceiver> receiverRCPtr(new LRecordingReceiver);
    RCPtr<LGlobalHotKeyManager> managerRCPtr(new LGlobalHotKeyManager(receiverRCPtr));
    ASSERT_EQ(managerRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(QSW("Alt+VKEY_F4")), QSW("NID_APP_EXIT_REQ")), QS_S_OK);

    // Ctrl+F4 is not bound: nothing goes out.
    EXPECT_EQ(managerRCPtr->Dispatch(KeyCode::FromKeyMessage(0x73, true, false, 0x0001)), QS_S_FALSE);
    EXPECT_TRUE(receiverRCPtr->received.empty());

    // The binding was written as plain Alt, yet this key carries side bits and still matches, so
    // the side plays no part in the lookup.
    const KeyCode pressed = KeyCode::FromKeyMessage(0x73, true, false, 0x0040 | 0x0080);
    EXPECT_EQ(managerRCPtr->Dispatch(pressed), QS_S_OK);
    ASSERT_EQ(receiverRCPtr->received.size(), 1u);
    const LRecordingReceiver::Received& got = receiverRCPtr->received[0];
    // This compares addresses, not text: interning yields the same pointer for the same id.
    EXPECT_EQ(got.id, InternNotificationId(QSW("NID_APP_EXIT_REQ")));
    EXPECT_FALSE(got.withDistributor);
    // The payload arrives as its base type; the check below stops the test if it is not an
    // LKeyParam.
    RCPtr<LKeyParam> paramRCPtr = RCPtr<LKeyParam>::Downcast(got.payloadRCPtr);
    ASSERT_TRUE(paramRCPtr);
    EXPECT_EQ(std::string(paramRCPtr->ToString().ToUtf8().GetString()), "Alt+VKEY_F4");
    EXPECT_TRUE(paramRCPtr->IsFromInput());
    // The payload is the key pressed, side bits and all.
    EXPECT_EQ(paramRCPtr->GetKeyCode().code, 0x24730000u);
    EXPECT_EQ(paramRCPtr->GetKeyCode().sideBits, 0x10u);
}

TEST(GlobalHotKeyManager, WithoutAReceiverABoundKeyStillCounts)
{
    // A null receiver is allowed: the result of Dispatch tells whether the key is bound, not
    // whether anyone was notified.
    RCPtr<LGlobalHotKeyManager> managerRCPtr(new LGlobalHotKeyManager(nullptr));
    ASSERT_EQ(managerRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(QSW("x")), QSW("NID_X")), QS_S_OK);
    // The binding is a plain "x" and the key arrives with the Shift flag, yet it matches: for this
    // character Shift does not count as a difference.
    EXPECT_EQ(managerRCPtr->Dispatch(KeyCode::FromCharMessage(u'x', KeyCode::kFlagShift)), QS_S_OK);
    EXPECT_EQ(managerRCPtr->Dispatch(KeyCode::FromCharMessage(u'y', 0)), QS_S_FALSE);
}

} // namespace GlobalHotKeyManagerTests
} // namespace QS
