#pragma once
// A control that is the root of its own dialog window and ends that window's modal run
// with a result code. Standard buttons among its children end it with a fixed code
// when clicked; listeners of "NID_DIALOG_CLOSING" get an LCancelArgs and may keep the
// dialog open; "NID_DIALOG_CLOSED" follows an end that went through. The window's close
// box ends it as Cancel does.
//
//   RCPtr<LDialog> dialogRCPtr = CreateDialogWindow(WString(QSW("dialogCalibrateFader")));
//   if (dialogRCPtr && dialogRCPtr->RunModal() == LDialog::kResultOK) ...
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
    // The codes the standard buttons end a dialog with.
    static constexpr int32_t kResultOK = 1;
    static constexpr int32_t kResultCancel = 2;
    static constexpr int32_t kResultAbort = 3;
    static constexpr int32_t kResultRetry = 4;
    static constexpr int32_t kResultIgnore = 5;
    static constexpr int32_t kResultYes = 6;
    static constexpr int32_t kResultNo = 7;

    LDialog(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LDialog() override;

    // Keeps the result and asks the closing listeners; unless one cancelled, the modal
    // loop of the dialog's root window is told to end with the result, then
    // "NID_DIALOG_CLOSED" goes out and OnDialogEnded runs. True when the dialog ends.
    bool EndDialog(int32_t result);
    // The result of the last EndDialog.
    int32_t GetResult() const { return mResult; }

    // Its own handlers first, then the scroll view's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the scroll view's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The scroll view's, then a click handler on each standard button that exists; the
    // scroll view's answer.
    Result Initialize() override;

    // Runs the dialog's window modally over the window that owns it, moved inside the
    // owner's area first, and answers the code that ended it (-1 when the program was
    // asked to quit meanwhile). QS_E_FAIL, showing nothing, when the dialog is not the
    // root control of a window.
    virtual int32_t RunModal();
    // After an end went through and "NID_DIALOG_CLOSED" was sent; nothing here.
    virtual void OnDialogEnded() {}

protected:
    RCPtr<LNotificationHandler<LDialog>> mDialogHandlerRCPtr;

private:
    NHRESULT OnStandardButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr);

    int32_t mResult = 0;
};

// A window of its own for the application's control descriptor of that name: a popup
// with a caption and a system menu (so a close box), fixed in size, without minimise and
// maximise boxes, owned by the active window. Its root control when that is a dialog;
// otherwise null, and a window made for another control is closed again. A name the
// application has no descriptor for raises the application's runtime error.
RCPtr<LDialog> CreateDialogWindow(const WString& name);

} // namespace QS
