#pragma once
// The plain container: a scroll view that routes keys through nested containers, so that
// local hot keys and Tab work across any depth of panels.
//
// - Local hot keys: a panel with a parent listens for NID_SIBLING_KEY on the parent and
//   offers such a key to its own children, so a key offered at the top reaches every
//   nested panel's children.
// - Unhandled keys climb panel by panel, each offering them to its children's local hot
//   keys, and reach the hot-key managers at the top.
// - Tab: a nested panel never wraps round; past its last (first) child the search goes on
//   in the parent after (before) the panel. Only the top container wraps.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/ScrollView.h"

namespace QS {

class LPanel : public LScrollView {
public:
    LPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LPanel() override;

    // Its own handlers first, then the scroll view's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the scroll view's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The control's answer, but null where a panel with a parent would wrap round. From
    // no child: the first (last) tab stop.
    const RCPtr<LControl>& GetNextTabStop(const RCPtr<LControl>& childRCPtr, bool backward) override;
    // The children's local hot keys, then the parent's ProcessHotKey; at the top, the
    // window's hot keys, then the application's. 0 when someone used the key, else 1.
    Result ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // The next focus candidate after the child the key came from, skipping hidden and
    // disabled children; else, and at once for Ctrl+Tab, the parent's search after this
    // panel. 0 when the focus moved here; the parent's answer; 1 at the top.
    Result HandleFocusNavigationKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // The scroll view's, then, with a parent, the NID_SIBLING_KEY registration on it:
    // QS_E_FAIL when that fails. A top panel registers nothing.
    Result Initialize() override;

    // The NID_SIBLING_KEY handler: the key goes on to this panel's children
    // (OnSiblingKey), whose answer becomes the payload's handled index. 1.
    NHRESULT OnSiblingKeyNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr);

protected:
    RCPtr<LNotificationHandler<LPanel>> mPanelHandlerRCPtr;
};

} // namespace QS
