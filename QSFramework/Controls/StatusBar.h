#pragma once
// The main window's status line. Its text shows on the label child "label1"; a text may
// be shown at once, with an immediate repaint of the whole window, or posted and shown
// at the status bar's next idle pass, which lets busy code hand texts over without
// drawing from inside itself. Of several texts posted between two idle passes only the
// latest is shown.
//
//   statusBarRCPtr->PostText(QSW("Loading..."));   // shown at the next idle pass
//   statusBarRCPtr->SetTextNow(QSW("Ready"));      // shown and painted now
//
// The bar's own text (GetText) is the one its skin gives "label1", the text to come
// back to after a temporary message; a skin change shows the new skin's text. A skin
// without a label "label1" leaves a bar that takes texts and shows none.
//
// The bar is its own queue's distributor and a client of itself; those links are cut
// when its last outside reference goes, so dropping that reference frees it.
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

    // The skin's text of "label1", not the one shown now; empty without that label.
    void GetText(WString& text) const { text = mDefaultText; }
    // Queues NID_SET_STATUS_TEXT with the text on the status bar's own queue. The
    // queue's length after the post, or the queue's failure (QS_E_FAIL before
    // Initialize).
    Result PostText(const WString& text);
    // Delivers what was posted, then shows the text and repaints the whole root window
    // now. QS_S_OK.
    Result SetTextNow(const WString& text);

    // Its own handlers first, then the control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the control's entry and registration.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds the queue to the bar, listens for its own texts (the latest only), takes
    // idle passes for good, binds "label1" and reads its skin text. The control base's
    // result.
    Result Initialize() override;
    // The bar refuses the focus, after every skin applied. 0.
    int32_t OnInitialized() override;
    // The control base's; on an initialized bar (a skin change) then binds "label1"
    // again, reads its new skin text and shows it.
    Result ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr) override;
    // The last outside reference: the queue lets go of the status bar, then the
    // control's own links go.
    Result ReleaseInternalReferences() override;

protected:
    // Drains the posted texts.
    void OnIdle() override;

    // Declared in reverse of the order in which the destructor releases them: the text,
    // the label, the handler table; the queue base goes after them and the control last.
    RCPtr<LNotificationHandler<LStatusBar>> mStatusBarHandlerRCPtr;
    RCPtr<LLabel> mLabelRCPtr;

private:
    // Binds "label1" and reads the text its skin gives it.
    void BindLabel();
    NHRESULT OnSetStatusText(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);

    WString mDefaultText;
    // The queue's reference to its own control, counted as internal while it lasts.
    bool mHoldsQueueReference = false;
};

} // namespace QS
