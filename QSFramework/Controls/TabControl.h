#pragma once
// A panel of pages, one shown at a time, chosen by a row of tab buttons. The buttons are
// the children of the child "buttonHolder", the pages the children of "pageHolder", and
// a tab's page is the page of the tab button's name (exact comparison), made on first
// lookup when the skin defers it. Tab indexes count the button holder's children in
// insertion order; SelectTabAt alone counts in its tab order.
//
// A change of tab asks the owner first: "NID_TAB_BECOMING_UNSELECTED" carries an
// LTabBecomingUnselectedParams whose NewIndex a receiver may set to another tab (a
// redirect, selected through SelectTabAt) or to an index without a tab (a refusal).
// "NID_TAB_SELECTED" then announces the page shown. A click on a tab button also sends
// "NID_TAB_BUTTON_CLICKED" with the button first.
//
//   tabsRCPtr->SelectTab(QSW("colours"));   // QS_E_FAIL when no tab has the name
//
// Threading: the user-interface thread only; the notifications go out synchronously.
#include <cstdint>
#include <vector>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Panel.h"

namespace QS {

// The question put to the owner before the selected tab changes. Both are tab indexes
// (insertion order); a receiver may overwrite NewIndex.
class LTabBecomingUnselectedParams : public virtual LRefCountedObject {
public:
    LTabBecomingUnselectedParams(int32_t oldIndex, int32_t newIndex) : OldIndex(oldIndex), NewIndex(newIndex) {}
    ~LTabBecomingUnselectedParams() override = default;

    int32_t OldIndex;
    int32_t NewIndex;
};

class LTabControl : public LPanel {
public:
    LTabControl(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LTabControl() override;

    // Its own handlers (once initialised) first, then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The panel's (QS_E_FAIL when that fails), the holders bound, the first tab in tab
    // order selected, and, when that worked, the click handlers of the tab buttons there
    // are now. The selection's result.
    Result Initialize() override;
    // The panel's; once initialised, the stored tab selected again, since the new skin
    // brings the pages' own visibility back. The panel's result.
    Result ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr) override;
    // A top-level tab control that becomes visible gives the focus to its selected page.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;

    // The number of tab buttons; 0 without a button holder.
    virtual uint32_t GetTabCount() const;
    // The index of the tab of that name; -1 for none or without a button holder.
    virtual int32_t GetTabIndex(const WString& name) const;
    // The name of the tab at the index; empty without a button holder or such a tab.
    virtual void GetTabName(WString& name, int32_t index) const;
    virtual int32_t GetSelectedTabIndex() const;
    // The page of the selected tab's name; null without one.
    virtual RCPtr<LControl> GetSelectedPage();
    virtual const WString& GetSelectedTabName() const { return mSelectedTabName; }
    // The page holder's child of the name, made when the skin defers it; null when no tab
    // has the name or there is no page holder.
    virtual RCPtr<LControl> GetPage(const WString& name);
    virtual RCPtr<LControl> GetPageAt(int32_t index);
    virtual RCPtr<LControl> GetTabButton(const WString& name) const;
    virtual RCPtr<LControl> GetTabButtonAt(int32_t index) const;
    // Asks the owner (when another tab was selected), hides the other pages, stores the
    // name, shows the page and reports it. 0; QS_E_FAIL without both holders, for a name
    // that no tab has, or when the owner refused; a redirect's own result otherwise.
    virtual Result SelectTab(const WString& name);
    // SelectTab of the button at that position of the tab order. QS_E_FAIL without a
    // button holder, past its children, or when that child is no button.
    virtual Result SelectTabAt(int32_t index);
    // After the stored name changed, before the page is shown.
    virtual void OnTabSelected(int32_t) {}

    const RCPtr<LControl>& GetButtonHolder() const { return mButtonHolderRCPtr; }
    const RCPtr<LControl>& GetPageHolder() const { return mPageHolderRCPtr; }

protected:
    // "NID_LEFT_CLICK" of a tab button: reported, selected, the button of the tab that is
    // selected afterwards switched on again when that is another one, and its page
    // focused. Handled (1).
    NHRESULT OnTabButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);

    RCPtr<LNotificationHandler<LTabControl>> mNotificationHandler;
    RCPtr<LControl> mButtonHolderRCPtr;
    RCPtr<LControl> mPageHolderRCPtr;
    WString mSelectedTabName;

private:
    // The tab button at a position of the holder's tab order; null when there is none.
    RCPtr<LButton> TabButtonInTabOrder(int32_t index) const;
    // "NID_TAB_BECOMING_UNSELECTED" for a change from the old to the new tab. False
    // when the owner let it be; true when it redirected or refused, with the outcome in
    // the result: a redirect's own, or QS_E_FAIL for an index without a tab or a tab
    // this request has asked for already.
    bool AskOwner(const WString& name, int32_t oldIndex, int32_t newIndex, Result& result);

    // The names one request has asked for so far, through its redirects: a receiver
    // that sends it back to one of them would otherwise keep it going round for ever.
    std::vector<WString> mRequestPath;
};

} // namespace QS
