/*
 * Keeps one page visible for the selected tab, which is stored by name and not by index.
 * Initialize binds the two holders, selects the first tab and then registers the button clicks, so
 * a click, a new skin and a call from outside end in the same SelectTab. That method asks the
 * owner through AskOwner, hides the other pages, stores the name and shows the new page. A
 * redirect re-enters SelectTab through SelectTabAt, and the shared request path stops such a chain
 * from returning to a name it already holds.
 */
#include "QSFramework/Controls/TabControl.h"

#include <algorithm>
#include <optional>

#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

const WChar* const kButtonHolderName = QSW("buttonHolder");
const WChar* const kPageHolderName = QSW("pageHolder");

// A name on the request's path for as long as the step lives, so that an exception
// leaves the path as it found it.
class PathStep {
public:
    // Holds a reference to the vector, which must outlive the step. The destructor pops whatever
    // is last, so steps must end in the reverse order of their creation, as nested scopes do.
    PathStep(std::vector<WString>& path, const WString& name) : mPath(path) { mPath.push_back(name); }
    ~PathStep() { mPath.pop_back(); }
    PathStep(const PathStep&) = delete;
    PathStep& operator=(const PathStep&) = delete;

private:
    std::vector<WString>& mPath;
};

} // namespace

LTabControl::LTabControl(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LTabControl::~LTabControl() = default;

void LTabControl::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    // The handler does not exist until Initialize has selected the first tab. Any answer other
    // than NH_FORWARD_TO_BASE ends the notification here, and the panel does not see it.
    if (IsInitialized() && mNotificationHandler &&
        mNotificationHandler->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LTabControl::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // Null when Initialize has not run or its first selection failed; the panel still has to
    // detach then.
    if (mNotificationHandler)
        mNotificationHandler->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LTabControl::Initialize()
{
    if (Failed(LPanel::Initialize()))
        return QS_E_FAIL;
    // Both holders must be bound before the selection below, since SelectTab fails without either
    // of them.
    mButtonHolderRCPtr = GetChild(kButtonHolderName);
    mPageHolderRCPtr = GetChild(kPageHolderName);
    const Result result = SelectTabAt(0);
    if (Failed(result))
        return result;
    mNotificationHandler = new LNotificationHandler<LTabControl>(this);
    const uint32_t count = mButtonHolderRCPtr->GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        const RCPtr<LControl>& childRCPtr = mButtonHolderRCPtr->GetChildAt(i);
        // A child that is not a button gets no click handler, though it still counts as a tab in
        // GetTabCount and GetTabIndex.
        if (dynamic_cast<LButton*>(childRCPtr.Get()) != nullptr)
            mNotificationHandler->RegisterForNotification(&LTabControl::OnTabButtonClick, childRCPtr,
                                                          QSW("NID_LEFT_CLICK"), 0);
    }
    return result;
}

Result LTabControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    // Receivers of the notifications sent below may release the last outside reference, so this
    // one keeps the control alive until the return.
    RCPtr<LControl> holdRCPtr(this);
    const Result result = LPanel::ApplyDescriptor(descriptorRCPtr);
    if (IsInitialized()) {
        // A copy: the selection stores the name again while it runs.
        const WString selected = mSelectedTabName;
        // Old and new index are the same here, so the owner is not asked again; the pages are just
        // hidden and shown anew. If the new skin has no such tab, the call changes nothing and its
        // failure is not passed on.
        SelectTab(selected);
    }
    return result;
}

void LTabControl::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    // Both masks are compared so that the focus moves on the change to visible, and not when some
    // other condition changes while the control is already showing.
    const uint32_t previous = conditionsRCPtr->GetPreviousMask();
    const uint32_t current = conditionsRCPtr->GetCurrentMask();
    // Only a window's own top control: a nested one leaves the focus to its window.
    if ((current & kConditionVisible) != 0 && (previous & kConditionVisible) == 0 && mRootWindowRCPtr) {
        if (const RCPtr<LControl> pageRCPtr = GetSelectedPage())
            pageRCPtr->SetFocus(true);
    }
    LPanel::OnConditionsChanged(conditionsRCPtr);
}

// --- Tabs and pages ----------------------------------------------------------------------------

uint32_t LTabControl::GetTabCount() const
{
    return mButtonHolderRCPtr ? mButtonHolderRCPtr->GetChildCount() : 0;
}

int32_t LTabControl::GetTabIndex(const WString& name) const
{
    if (!mButtonHolderRCPtr)
        return -1;
    // Runs from the end, so the last of several buttons with equal names wins: for a, b, a the
    // name a gives 2.
    for (int32_t i = static_cast<int32_t>(mButtonHolderRCPtr->GetChildCount()) - 1; i >= 0; --i) {
        if (mButtonHolderRCPtr->GetChildAt(static_cast<uint32_t>(i))->GetName() == name)
            return i;
    }
    return -1;
}

void LTabControl::GetTabName(WString& name, int32_t index) const
{
    const RCPtr<LControl> buttonRCPtr = GetTabButtonAt(index);
    name = buttonRCPtr ? buttonRCPtr->GetName() : WString();
}

int32_t LTabControl::GetSelectedTabIndex() const
{
    return GetTabIndex(mSelectedTabName);
}

RCPtr<LControl> LTabControl::GetSelectedPage()
{
    // By name, as every other page lookup: the skin need not order the pages as the tabs.
    return GetPage(mSelectedTabName);
}

RCPtr<LControl> LTabControl::GetPage(const WString& name)
{
    // The tab check comes before the lookup because FindOrCreateChild may make a page, which must
    // not happen for a name without a tab.
    if (!mPageHolderRCPtr || GetTabIndex(name) < 0)
        return RCPtr<LControl>();
    return mPageHolderRCPtr->FindOrCreateChild(name);
}

RCPtr<LControl> LTabControl::GetPageAt(int32_t index)
{
    WString name;
    GetTabName(name, index);
    return GetPage(name);
}

RCPtr<LControl> LTabControl::GetTabButton(const WString& name) const
{
    return GetTabButtonAt(GetTabIndex(name));
}

RCPtr<LControl> LTabControl::GetTabButtonAt(int32_t index) const
{
    // The sign is tested before the cast, as -1 from GetTabIndex would turn into a huge unsigned
    // number. A missing holder gives a count of 0, so the dereference below is not reached.
    if (index < 0 || static_cast<uint32_t>(index) >= GetTabCount())
        return RCPtr<LControl>();
    return mButtonHolderRCPtr->GetChildAt(static_cast<uint32_t>(index));
}

RCPtr<LButton> LTabControl::TabButtonInTabOrder(int32_t index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= GetTabCount())
        return RCPtr<LButton>();
    // The position counts in tab order, so the same number may mean another button here than in
    // GetTabButtonAt.
    return RCPtr<LButton>::Downcast(mButtonHolderRCPtr->GetChildren().GetAt(static_cast<uint32_t>(index), kTabOrder));
}

// --- Selection ---------------------------------------------------------------------------------

Result LTabControl::SelectTabAt(int32_t index)
{
    const RCPtr<LButton> buttonRCPtr = TabButtonInTabOrder(index);
    if (!buttonRCPtr)
        return QS_E_FAIL;
    // A copy: the button may be renamed or leave while the selection runs.
    const WString name = buttonRCPtr->GetName();
    return SelectTab(name);
}

Result LTabControl::SelectTab(const WString& name)
{
    if (!mButtonHolderRCPtr || !mPageHolderRCPtr)
        return QS_E_FAIL;
    const int32_t newIndex = GetTabIndex(name);
    // A name without a tab changes nothing, so the pages and the stored name stay as
    // they are.
    if (newIndex < 0)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    const int32_t oldIndex = GetSelectedTabIndex();
    // With no tab selected yet, or with the same tab selected again, there is nothing to leave and
    // the owner is not asked.
    if (oldIndex >= 0 && oldIndex != newIndex) {
        Result redirected = QS_S_OK;
        if (AskOwner(name, oldIndex, newIndex, redirected))
            return redirected;
    }

    // With three tabs and newIndex 1 this hides the pages of 2 and 0. GetPageAt looks up by name
    // and so also makes pages that the skin defers.
    for (int32_t i = static_cast<int32_t>(GetTabCount()) - 1; i >= 0; --i) {
        if (i == newIndex)
            continue;
        if (const RCPtr<LControl> pageRCPtr = GetPageAt(i))
            pageRCPtr->SetVisible(false);
    }
    // Stored before OnTabSelected and before the page shows, so code that runs from either already
    // reads the new selection.
    mSelectedTabName = name;
    OnTabSelected(newIndex);
    if (const RCPtr<LControl> pageRCPtr = GetPageAt(newIndex))
        pageRCPtr->SetVisible(true);
    static const NotificationId kTabSelected(QSW("NID_TAB_SELECTED"));
    Distribute(LNotification::Create(kTabSelected, RCPtr<LRefCountedObject>(GetSelectedPage())));
    return QS_S_OK;
}

bool LTabControl::AskOwner(const WString& name, int32_t oldIndex, int32_t newIndex, Result& result)
{
    // The request's first name; a redirect's call below finds the path begun.
    std::optional<PathStep> first;
    // The outermost request alone adds its own name here; for a redirect, the caller's step below
    // has added it. Asking for b and being sent to c gives the path b, c; being sent from c back
    // to b then fails.
    if (mRequestPath.empty())
        first.emplace(mRequestPath, name);

    RCPtr<LTabBecomingUnselectedParams> paramsRCPtr(new LTabBecomingUnselectedParams(oldIndex, newIndex));
    static const NotificationId kBecomingUnselected(QSW("NID_TAB_BECOMING_UNSELECTED"));
    Distribute(LNotification::Create(kBecomingUnselected, RCPtr<LRefCountedObject>(paramsRCPtr)));
    // Distribution is synchronous, so any change a receiver made to NewIndex is already there.
    const int32_t redirect = paramsRCPtr->NewIndex;
    if (redirect == newIndex)
        return false;
    // An index without a tab is a refusal.
    const RCPtr<LButton> targetRCPtr = TabButtonInTabOrder(redirect);
    if (!targetRCPtr) {
        result = QS_E_FAIL;
        return true;
    }
    const WString target = targetRCPtr->GetName();
    if (std::find(mRequestPath.begin(), mRequestPath.end(), target) != mRequestPath.end()) {
        result = QS_E_FAIL;
        return true;
    }
    // Lives until the redirected selection returns and is destroyed before the first name's step,
    // which leaves the path empty for the next request.
    PathStep step(mRequestPath, target);
    result = SelectTabAt(redirect);
    return true;
}

NHRESULT LTabControl::OnTabButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                       const ConstNotificationRCPtr&)
{
    const RCPtr<LControl> buttonRCPtr(dynamic_cast<LControl*>(distributorRCPtr.Get()));
    if (!buttonRCPtr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    const WString name = buttonRCPtr->GetName();
    const int32_t index = GetTabIndex(name);
    if (index >= 0) {
        static const NotificationId kButtonClicked(QSW("NID_TAB_BUTTON_CLICKED"));
        // Sent before the selection, so receivers still see the old tab as selected.
        Distribute(LNotification::Create(kButtonClicked, RCPtr<LRefCountedObject>(buttonRCPtr)));
    }
    SelectTab(name);
    // Read again because the owner may have refused or redirected the change, in which case it
    // differs from the clicked index.
    const int32_t selected = GetSelectedTabIndex();
    if (selected >= 0) {
        // Refused or redirected: the clicked button went on by itself, the tab that holds
        // the selection shows as on again.
        if (selected != index)
            mButtonHolderRCPtr->GetChildAt(static_cast<uint32_t>(selected))->SetValue(1.0);
        if (const RCPtr<LControl> pageRCPtr = GetSelectedPage())
            pageRCPtr->SetFocus(true);
    }
    return 1;
}

} // namespace QS
