#pragma once
// Turns a bound key into a notification for its owner: the application and each root
// window have one, handed a key that no control took. Its owner fills the binding map
// (from the "GHK" entries of a string table) and gives it a receiver that queues the
// notification for the user-interface thread's next drain.
//
//   RCPtr<LGlobalHotKeyManager> managerRCPtr(new LGlobalHotKeyManager(queueRCPtr->GetPostingReceiver()));
//   managerRCPtr->GetKeyBindingMap().LoadFromProperties(tableRCPtr, QSW("GHK"));
//   managerRCPtr->Dispatch(keyParam.GetKeyCode());   // 0: NID_APP_EXIT_REQ posted
//
// Threading: the user-interface thread only.
#include "QSFramework/Application/KeyBindingMap.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Notification/NotificationReceiver.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"

namespace QS {

class LGlobalHotKeyManager : public virtual LRefCountedObject {
public:
    // An empty map; the receiver may be null, and then bound keys reach no one.
    explicit LGlobalHotKeyManager(const NotificationReceiverRCPtr& receiverRCPtr);
    ~LGlobalHotKeyManager() override;

    // For the owner to load and bind keys.
    KeyBindingMap& GetKeyBindingMap() { return mKeyBindingMap; }
    const KeyBindingMap& GetKeyBindingMap() const { return mKeyBindingMap; }
    // Where bound keys go; menu commands bound to a key are sent there too.
    const NotificationReceiverRCPtr& GetReceiver() const { return mReceiverRCPtr; }

    // QS_S_FALSE when no binding matches the key. Otherwise the bound id with a key
    // payload (marked as a key from input) goes to the receiver, handed over without a
    // distributor, and QS_S_OK.
    Result Dispatch(const KeyCode& key);

private:
    KeyBindingMap mKeyBindingMap;
    NotificationReceiverRCPtr mReceiverRCPtr;
};

using GlobalHotKeyManagerRCPtr = RCPtr<LGlobalHotKeyManager>;

} // namespace QS
