#pragma once
// The main window's status line. Its text shows on the child "label1"; a text may be
// shown at once, with an immediate repaint of the window, or posted and shown at the
// status bar's next idle pass, which lets busy code hand texts over without drawing
// from inside itself.
//
//   statusBarRCPtr->PostText(QSW("Loading..."));   // shown at the next idle pass
//   statusBarRCPtr->SetTextNow(QSW("Ready"));      // shown and painted now
//
// Posted texts are drained by the status bar's idle passes, which only a control made
// through the factory gets.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Notification/NotificationQueue.h"

namespace QS {

class LLabel;

class LStatusBar : public LControl, public LNotificationQueue {
public:
    LStatusBar(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LStatusBar() override;

    void GetText(WString& text) const { text = mText; }
    // Queues NID_SET_STATUS_TEXT with the text on the status bar's own queue. The
    // queue's length after the post, or the queue's failure.
    Result PostText(const WString& text);
    // Shows the text on "label1" and repaints the whole root window now. QS_S_OK.
    Result SetTextNow(const WString& text);

    // Its own texts; then its own handlers, then the control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the control's entry and registration.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds "label1".
    Result Initialize() override;
    // The last outside reference: the queue lets go of the status bar.
    Result ReleaseInternalReferences() override;

protected:
    // Drains the posted texts.
    void OnIdle() override;

    // Declared in reverse of the order in which the destructor releases them: the text,
    // the label, the handler table; the queue base goes after them and the control last.
    RCPtr<LNotificationHandler<LStatusBar>> mStatusBarHandlerRCPtr;
    RCPtr<LLabel> mLabelRCPtr;

private:
    // Binds the queue to the status bar and registers for its own texts, once.
    void BindQueue();

    WString mText;
    bool mBoundToSelf = false;
    bool mIdleClient = false;
};

} // namespace QS
