// Conditions and keyboard focus of a control: the condition mask and its announcement,
// the focus chain along the ancestors, enabling, showing and Tab navigation.
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {

namespace {
const RCPtr<LControl>& NullControlRef()
{
    static const RCPtr<LControl> null;
    return null;
}
} // namespace

bool LControl::IsVisible(bool) const { return !mLayoutRCPtr || mLayoutRCPtr->visible; }
bool LControl::IsEnabled(bool) const { return !mLayoutRCPtr || mLayoutRCPtr->enabled; }
bool LControl::IsNotFocusable(bool) const { return mNotFocusable; }
uint32_t LControl::GetConditions() const { return 0; }
void LControl::NotifyConditionChanges() {}
void LControl::SetHighlighted(bool highlighted) { mConditions.highlighted = highlighted; }
void LControl::OnConditionsChanged(const RCPtr<LConditionsParam>&) {}
bool LControl::CanTakeFocus() { return false; }
bool LControl::HasFocusableDescendant() { return false; }
const RCPtr<LControl>& LControl::GetFocusedChild() const { return NullControlRef(); }
const RCPtr<LControl>& LControl::GetFirstFocusableChild() { return NullControlRef(); }
const RCPtr<LControl>& LControl::GetLastFocusableChild() { return NullControlRef(); }
const RCPtr<LControl>& LControl::GetNextTabStop(const RCPtr<LControl>&, bool) { return NullControlRef(); }
Result LControl::SetFocus(bool) { return 1; }
bool LControl::OnChildFocused(const RCPtr<LControl>&) { return false; }
bool LControl::KillFocus() { return false; }
void LControl::SetFocusable(bool notFocusable)
{
    if (mNotFocusable == notFocusable)
        return;
    mNotFocusable = notFocusable;
    if (mParentRCPtr)
        mParentRCPtr->mChildren.MarkChanged();
}
Result LControl::GetNextFocusInChain(const RCPtr<LControl>&) { return 0; }
Result LControl::HandleFocusNavigationKey(const RCPtr<LKeyParam>&) { return 1; }
Result LControl::SetEnabled(bool enabled)
{
    if (mLayoutRCPtr)
        mLayoutRCPtr->enabled = enabled;
    return QS_S_OK;
}
bool LControl::SetVisible(bool visible)
{
    if (mLayoutRCPtr)
        mLayoutRCPtr->visible = visible;
    return IsVisible(true);
}

} // namespace QS
