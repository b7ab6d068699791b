#pragma once
// A control that is the root of its own dialog window and ends that window's modal run
// with a result code. Listeners of "NID_DIALOG_CLOSING" get an LCancelArgs and may keep
// the dialog open.
//
//   dialogRCPtr->EndDialog(1);   // false when a listener cancelled
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/ScrollView.h"

namespace QS {

// The payload of a closing notification: a listener that sets the flag vetoes it.
class LCancelArgs : public virtual LRefCountedObject {
public:
    bool IsCancelled() const { return mCancel; }
    void SetCancel(bool cancel) { mCancel = cancel; }

private:
    bool mCancel = false;
};

class LDialog : public LScrollView {
public:
    LDialog(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LDialog() override;

    // Keeps the result and asks the closing listeners; unless one cancelled, the modal
    // loop of the dialog's root window ends with the result. True when the dialog ends.
    bool EndDialog(int32_t result);
    // The result of the last EndDialog.
    int32_t GetResult() const { return mResult; }

    // Its own handlers first, then the scroll view's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the scroll view's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    Result Initialize() override;

protected:
    RCPtr<LNotificationHandler<LDialog>> mDialogHandlerRCPtr;

private:
    int32_t mResult = 0;
};

} // namespace QS
