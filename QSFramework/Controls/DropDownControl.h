#pragma once
// The base of the controls that open a part of their own under or above themselves:
// combo boxes, the combo view and the combo slider. Each derived class says what its
// part is and how it opens.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LDropDownControl : public LControl {
public:
    LDropDownControl(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LDropDownControl() override;

    // Its own handlers first, then the control's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the control's entry and registration.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The control's, then its own table with NID_MOUSE_DOWN on its own distributor.
    Result Initialize() override;
    // The press cycle. A press first takes the focus, which closes an open drop-down and
    // remembers that; NID_MOUSE_DOWN then turns that into "skip the next opening"; the
    // left button's going down opens the drop-down unless it is to be skipped. So a
    // click opens, and a second click on the open control closes without reopening.
    Result SetFocus(bool forward) override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // Losing the keyboard focus always closes the drop-down.
    bool KillFocus() override;

    // Whether the drop-down part exists and is shown with an area. Every class with a
    // part answers for it; a class that has none yet is closed.
    virtual bool IsDropDownVisible() const { return false; }
    // Opens (true) or closes the part. QS_E_FAIL without it, as here.
    virtual Result ShowDropDown(bool) { return QS_E_FAIL; }

    // Sets the skip flag when the focus step of this press closed the drop-down.
    NHRESULT OnMouseDownNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr);

protected:
    // The dispatch the combo classes share: the class's own handlers, then the drop-down
    // control's.
    template <class T>
    void DispatchThenDropDown(const RCPtr<LNotificationHandler<T>>& handlerRCPtr,
                              const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr)
    {
        if (IsInitialized() && handlerRCPtr &&
            handlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
            return;
        LDropDownControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
    }
    template <class T>
    Result DetachThenDropDown(const RCPtr<LNotificationHandler<T>>& handlerRCPtr,
                              const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
    {
        if (handlerRCPtr)
            handlerRCPtr->Unregister(distributorRCPtr, id);
        return LDropDownControl::Detach(distributorRCPtr, id);
    }
    // The open test of the combo classes: the part exists and is shown with an area.
    static bool IsPartOpen(const RCPtr<LControl>& partRCPtr) { return partRCPtr && partRCPtr->IsVisible(false); }
    // The keys of a combo with focus: closed, plain Down or Enter opens (0); open, plain
    // Escape closes (0); 1 for every other key.
    Result HandleOpenCloseKey(const RCPtr<LKeyParam>& keyRCPtr);
    // A key that what the combo holds left unhandled: plain Escape closes; every other one
    // is dropped (0), so it never reaches the window's hot keys.
    Result CloseOnEscapeOnly(const RCPtr<LKeyParam>& keyRCPtr);
    // Shows or hides the part; opening first tells the control's listeners
    // (NID_DROPDOWN_OPENING) so that they can fill it. QS_E_FAIL without the part.
    Result ShowPart(const RCPtr<LControl>& partRCPtr, bool show);

    RCPtr<LNotificationHandler<LDropDownControl>> mDropDownHandlerRCPtr;
    // Taking the focus closed an open drop-down: the same press must not open it again.
    bool mClosedByFocus = false;
    bool mSkipNextOpen = false;
};

} // namespace QS
