#include "QSFramework/ControlBase/Control.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Renderer/RenderContextInfo.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS {

namespace {

const RCPtr<LControl>& NullControl()
{
    static const RCPtr<LControl> null;
    return null;
}

bool ClipsOrHasNoLayout(const LControl& control)
{
    const RCPtr<LLayoutDescriptor>& layoutRCPtr = control.GetLayout();
    return !layoutRCPtr || layoutRCPtr->clip;
}

// The keys of the two derived orders, read once per sort.
struct OrderKeys {
    bool nonClipping = false;
    int32_t dockedAxes = 0;
    int32_t zOrder = 0;
    int32_t tabStop = 0;
};

OrderKeys KeysOf(const LControl& control)
{
    OrderKeys keys;
    if (const RCPtr<LLayoutDescriptor>& layoutRCPtr = control.GetLayout()) {
        keys.nonClipping = !layoutRCPtr->clip;
        keys.dockedAxes = layoutRCPtr->GetDockedAxisCount();
        keys.zOrder = layoutRCPtr->zOrder;
        keys.tabStop = layoutRCPtr->tabStop;
    }
    return keys;
}

} // namespace

// --- The child list ----------------------------------------------------------------------

Result LControl::ChildControlList::Add(const RCPtr<LControl>& childRCPtr)
{
    return AddControl(childRCPtr.Get());
}

Result LControl::ChildControlList::AddControl(LControl* child)
{
    if (child == nullptr)
        return QS_E_INVALIDARG;
    for (uint32_t i = mElements.GetCount(); i-- > 0;) {
        if (mElements[i]->mName.Equals(child->mName))
            return QS_E_FAIL;
    }
    // The owner and its ancestors count every non-clipping control below them.
    mOwner->AddNonClippingCount(child->mNonClippingCount + (ClipsOrHasNoLayout(*child) ? 0 : 1));
    child->mParentRCPtr = mOwner;
    mOwner->AddInternalReferenceLocked();
    // Taken only once the child is accepted: a refused control under construction
    // stays unreferenced, as its creator expects.
    mElements.Add(RCPtr<LControl>(child));
    MarkChanged();
    return QS_S_OK;
}

int32_t LControl::ChildControlList::RemoveAt(uint32_t index)
{
    // Held until the owner has been told: the list's reference may be the last one.
    RCPtr<LControl> childRCPtr = mElements[index];
    LControl* child = childRCPtr.Get();
    mOwner->AddNonClippingCount(-(child->mNonClippingCount + (ClipsOrHasNoLayout(*child) ? 0 : 1)));
    // The link stops counting as internal before it goes, so its release is judged as
    // an outside holder's.
    mOwner->RemoveInternalReferenceLocked();
    child->mParentRCPtr = nullptr;
    mElements.RemoveCount(index, 1);
    MarkChanged();
    mOwner->OnChildRemoved(childRCPtr, static_cast<int32_t>(index));
    return static_cast<int32_t>(index);
}

int32_t LControl::ChildControlList::Remove(const RCPtr<LControl>& childRCPtr)
{
    for (uint32_t i = mElements.GetCount(); i-- > 0;) {
        if (mElements[i].Get() == childRCPtr.Get())
            return RemoveAt(i);
    }
    return -1;
}

int32_t LControl::ChildControlList::RemoveAllChildren()
{
    const uint32_t count = mElements.GetCount();
    if (count == 0)
        return 1;
    // Last first; a removal hook that removes further children only shortens the walk.
    for (uint32_t i = count; i-- > 0;) {
        if (i < mElements.GetCount())
            RemoveAt(i);
    }
    return 0;
}

Result LControl::ChildControlList::SortOrders() const
{
    const uint32_t count = mElements.GetCount();
    if (mTabOrder.SetCount(count) != static_cast<int32_t>(count) ||
        mLayerOrder.SetCount(count) != static_cast<int32_t>(count))
        QS_THROW(OutOfRange, "");
    // Each order's keys packed into one unsigned number, paired with the insertion
    // index, which decides last: the order is total, so an unstable sort gives the one
    // answer, and comparing plain pairs keeps the sort quick.
    std::vector<std::pair<uint64_t, uint32_t>> tab(count);
    std::vector<std::pair<uint64_t, uint32_t>> layer(count);
    constexpr uint32_t kSignFlip = 0x80000000u; // signed order as unsigned
    for (uint32_t i = 0; i < count; ++i) {
        const OrderKeys keys = KeysOf(*mElements[i]);
        tab[i] = {static_cast<uint32_t>(keys.tabStop) ^ kSignFlip, i};
        layer[i] = {(static_cast<uint64_t>(keys.nonClipping) << 34) | (static_cast<uint64_t>(keys.dockedAxes) << 32) |
                        (static_cast<uint32_t>(keys.zOrder) ^ kSignFlip),
                    i};
    }
    std::sort(tab.begin(), tab.end());
    std::sort(layer.begin(), layer.end());
    for (uint32_t i = 0; i < count; ++i) {
        mTabOrder[i] = tab[i].second;
        mLayerOrder[i] = layer[i].second;
    }
    mSortedAt = mChangeCounter;
    return QS_S_OK;
}

int32_t LControl::ChildControlList::IndexOf(const LControl* child, uint32_t order) const
{
    if (order > kTabOrder)
        QS_THROW(RuntimeError, "");
    for (uint32_t i = mElements.GetCount(); i-- > 0;) {
        if (GetAt(i, order).Get() == child)
            return static_cast<int32_t>(i);
    }
    return -1;
}

Result LControl::ChildControlList::RenameChild(const RCPtr<LControl>& childRCPtr, const WString& newName)
{
    LControl* child = childRCPtr.Get();
    if (child == nullptr)
        return QS_E_INVALIDARG;
    const WString oldName = child->mName;
    if (oldName.Equals(newName))
        return 1;
    int32_t childIndex = -1;
    for (uint32_t i = mElements.GetCount(); i-- > 0;) {
        LControl* sibling = mElements[i].Get();
        if (sibling == child)
            childIndex = static_cast<int32_t>(i);
        else if (sibling->mName.Equals(newName))
            return QS_E_FAIL;
    }
    if (childIndex < 0)
        return QS_E_INVALIDARG;
    child->mName = newName;
    // Only later siblings can refer to this one: a placement refers to siblings laid out
    // before it.
    for (uint32_t i = static_cast<uint32_t>(childIndex) + 1; i < mElements.GetCount(); ++i) {
        LLayoutDescriptor* layout = mElements[i]->mLayoutRCPtr.Get();
        if (layout == nullptr)
            continue;
        for (int axis = 0; axis < 2; ++axis) {
            if (layout->position[axis].name.Equals(oldName))
                layout->position[axis].name = newName;
            if (layout->size[axis].name.Equals(oldName))
                layout->size[axis].name = newName;
        }
    }
    return QS_S_OK;
}

// --- Construction and life -----------------------------------------------------------------

LControl::LControl(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : mName(name), mConditionsParamRCPtr(new LConditionsParam), mChildren(this)
{
    if (parentRCPtr)
        SetParent(parentRCPtr);
}

LControl::~LControl() = default;

Result LControl::ReleaseInternalReferences()
{
    DetachAllClients();
    if (mMenuItemUpdaterRCPtr) {
        mMenuItemUpdaterRCPtr->ClearControl();
        RemoveInternalReferenceLocked();
        mMenuItemUpdaterRCPtr = nullptr;
    }
    mChildren.RemoveAllChildren();
    UnregisterAll();
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? QS_S_OK : QS_E_FAIL;
}

Result LControl::SetParent(const RCPtr<LControl>& parentRCPtr)
{
    if (parentRCPtr.Get() == mParentRCPtr.Get())
        return 1;
    // A control still being constructed has no reference yet: holding one here would
    // free it when the hold ends.
    RCPtr<LControl> holdRCPtr = GetRefCount() > 0 ? this : nullptr;
    if (mParentRCPtr) {
        Invalidate({0, 0, mRect.width, mRect.height}, ClipsOrHasNoLayout(*this));
        RCPtr<LControl> oldParentRCPtr = mParentRCPtr;
        oldParentRCPtr->mChildren.Remove(holdRCPtr);
    } else {
        mRootWindowRCPtr = nullptr;
    }
    // A name a sibling has already keeps the control out; the caller is not told.
    if (parentRCPtr)
        parentRCPtr->mChildren.AddControl(this);
    return QS_S_OK;
}

Result LControl::SetRootWindow(const RCPtr<LRootWindow>& rootWindowRCPtr)
{
    if (mParentRCPtr)
        return QS_E_FAIL;
    mRootWindowRCPtr = rootWindowRCPtr;
    if (!rootWindowRCPtr)
        return QS_S_OK;
    if (IWindowOSServices* services = rootWindowRCPtr->GetWindowServices())
        services->SetTitle(mLabelText.GetString());
    OnAttachedToRootWindow();
    return QS_S_OK;
}

RCPtr<LRootWindow> LControl::GetRootWindow() const
{
    const LControl* control = this;
    while (control->mParentRCPtr)
        control = control->mParentRCPtr.Get();
    return control->mRootWindowRCPtr;
}

// --- The tree ------------------------------------------------------------------------------

template <class Name>
const RCPtr<LControl>& LControl::FindChildNamed(const Name& name) const
{
    for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
        const RCPtr<LControl>& childRCPtr = mChildren.mElements[i];
        if (childRCPtr->mName.Equals(name))
            return childRCPtr;
    }
    return NullControl();
}

const RCPtr<LControl>& LControl::GetChild(const WString& name) const
{
    return FindChildNamed(name);
}

const RCPtr<LControl>& LControl::GetChild(const WChar* name) const
{
    return FindChildNamed(name);
}

int32_t LControl::GetChildIndex(const RCPtr<LControl>& childRCPtr, uint32_t order) const
{
    return mChildren.IndexOf(childRCPtr.Get(), order);
}

RCPtr<LControl> LControl::GetRootControl()
{
    LControl* control = this;
    while (control->mParentRCPtr)
        control = control->mParentRCPtr.Get();
    return RCPtr<LControl>(control);
}

void LControl::AddNonClippingCount(int32_t delta)
{
    if (delta == 0)
        return;
    for (LControl* control = this; control != nullptr; control = control->mParentRCPtr.Get())
        control->mNonClippingCount += delta;
}

void LControl::OnChildRemoved(const RCPtr<LControl>&, int32_t) {}

void LControl::OnDetachingFromRootWindow()
{
    for (uint32_t i = mChildren.GetCount(); i-- > 0;) {
        if (i < mChildren.GetCount()) {
            RCPtr<LControl> childRCPtr = mChildren.mElements[i];
            childRCPtr->OnDetachingFromRootWindow();
        }
    }
}

void LControl::OnAttachedToRootWindow()
{
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        RCPtr<LControl> childRCPtr = mChildren.mElements[i];
        childRCPtr->OnAttachedToRootWindow();
    }
}

// --- Notifications -------------------------------------------------------------------------

void LControl::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr)
{
    // Nothing reaches the handlers before the control is fully made.
    if (!mInitialized || !mNotificationHandlerRCPtr)
        return;
    mNotificationHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr);
}

Result LControl::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mNotificationHandlerRCPtr)
        mNotificationHandlerRCPtr->Unregister(distributorRCPtr, id);
    return UnregisterForNotification(distributorRCPtr, id);
}

// --- Texts and value -----------------------------------------------------------------------

Result LControl::SetLabelText(const WString& text, bool)
{
    if (mLabelText.Equals(text))
        return 1;
    mLabelText = text;
    return QS_S_OK;
}

Result LControl::SetText(const WString& text)
{
    return SetLabelText(text, true);
}

double LControl::SetValue(double value)
{
    // NaN is no value at all: it changes nothing, so the value stays within 0..1.
    if (std::isnan(value))
        return mNormalizedValue;
    const double clamped = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    if (clamped == mNormalizedValue)
        return clamped;
    mNormalizedValue = clamped;
    OnValueChanged();
    return clamped;
}

Result LControl::SetValueRange(double minValue, double maxValue, int32_t taper)
{
    if (taper != 0 && taper != 1)
        return QS_E_INVALIDARG;
    if (taper == 1 && !(minValue > 0.0 && maxValue > 0.0))
        return QS_E_INVALIDARG;
    mMinValue = minValue;
    mMaxValue = maxValue;
    mTaper = taper;
    return QS_S_OK;
}

const RCPtr<LStringTable>& LControl::GetStringTable() const
{
    return mStringTableRCPtr;
}

// --- Edit commands -------------------------------------------------------------------------

RCPtr<LControl> LControl::GetEditTarget()
{
    for (LControl* control = this; control != nullptr; control = control->mParentRCPtr.Get()) {
        if (control->SupportsEditCommands())
            return RCPtr<LControl>(control);
    }
    return nullptr;
}

bool LControl::CanPerformEdit(int32_t) const
{
    return false;
}

Result LControl::PerformEdit(int32_t)
{
    QS_THROW(LogicError, "LControl::PerformEdit must be overridden");
}

// --- Looks ---------------------------------------------------------------------------------

WString LControl::GetLookName(uint32_t index) const
{
    if (index < mLooks.GetCount())
        return WString::Format(QSW("Look Index %02u:"), index);
    return WString::Format(QSW("Undefined Look Index %02u:"), index);
}

void LControl::SelectLook(uint32_t index)
{
    SetLookWeight(index, 1.0f, true);
}

int32_t LControl::AddLook(const RCPtr<LLook>& lookRCPtr)
{
    const int32_t index = mLooks.Add(lookRCPtr);
    if (index < 0)
        return index;
    while (mLookWeights.GetCount() < mLooks.GetCount())
        mLookWeights.Add(0.0f);
    return index;
}

Result LControl::SetLookWeight(uint32_t index, float weight, bool exclusive)
{
    if (index >= mLooks.GetCount())
        return QS_E_INVALIDARG;
    // NaN counts as no weight.
    const float clamped = !(weight > 0.0f) ? 0.0f : (weight > 1.0f ? 1.0f : weight);
    if (exclusive) {
        for (uint32_t i = 0; i < mLookWeights.GetCount(); ++i)
            mLookWeights[i] = 0.0f;
    }
    mLookWeights[index] = clamped;
    return QS_S_OK;
}

// --- Geometry ------------------------------------------------------------------------------

DoubleRect LControl::GetLookClientRect(int32_t) const
{
    return {0.0, 0.0, mRect.width, mRect.height};
}

DoubleRect LControl::GetClientRect() const
{
    const DoubleRect client = GetLookClientRect(-1);
    return {0.0, 0.0, client.width, client.height};
}

bool LControl::UsesScaling(bool recursive) const
{
    for (const LControl* control = this; control != nullptr; control = control->mParentRCPtr.Get()) {
        // The control's own copy stands in for a descriptor's layout it does not have:
        // the copy carries the same flag.
        const LLayoutDescriptor* layout = control->mLayoutRCPtr.Get();
        if (layout != nullptr && !layout->isScaled)
            return false;
        if (!recursive)
            break;
    }
    return true;
}

float LControl::GetScale() const
{
    RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow();
    if (!rootWindowRCPtr || !UsesScaling(true))
        return 1.0f;
    return rootWindowRCPtr->GetScale();
}

double LControl::GetPreferredExtent(uint32_t axis)
{
    return axis == 0 ? mRect.width : mRect.height;
}

DoublePoint LControl::GetPreferredSize()
{
    return {GetPreferredExtent(0), GetPreferredExtent(1)};
}

double LControl::GetMinimumExtent(uint32_t)
{
    return 0.0;
}

DoublePoint LControl::GetMinimumSize()
{
    return {GetMinimumExtent(0), GetMinimumExtent(1)};
}

DoubleRect LControl::GetScrollExtent() const
{
    constexpr double kUnbounded = 4503599627370496.0; // 2^52: every whole double below it
    return {0.0, 0.0, kUnbounded, kUnbounded};
}

bool LControl::SetClip(bool clip)
{
    if (!mLayoutRCPtr || mLayoutRCPtr->clip == clip)
        return clip;
    if (clip)
        Invalidate({0, 0, mRect.width, mRect.height}, false);
    mLayoutRCPtr->clip = clip;
    if (mParentRCPtr) {
        mParentRCPtr->mChildren.MarkChanged();
        // Only this control moves between the counts: its descendants are counted
        // already, whatever it does.
        mParentRCPtr->AddNonClippingCount(clip ? -1 : 1);
    }
    if (!clip)
        Invalidate({0, 0, mRect.width, mRect.height}, false);
    return clip;
}

// --- Hooks whose behaviour arrives with scrolling, dragging, focus, painting and input ----
// Until then each answers as an idle control would: nothing happens, nothing is handled.

Result LControl::BeginUpdateScrollCache() { return QS_S_OK; }
Result LControl::EndUpdateScrollCache() { return QS_S_OK; }
Result LControl::ScrollCache(const DoublePoint&) { return QS_S_OK; }
void LControl::OnChildRectChanged(const RCPtr<LControl>&) {}
Result LControl::SetScrollOffset(const DoublePoint& offset)
{
    mScrollOffset = offset;
    return QS_S_OK;
}
void LControl::SetDragMode(int32_t mode, int32_t parameter)
{
    mDragMode = mode;
    mDragModeParam = parameter;
}
Result LControl::BeginDragMove() { return QS_S_OK; }
void LControl::UpdateDragOrigin() {}
Result LControl::DragMove(const RCPtr<LPointWithModifiersParam>&) { return QS_S_OK; }
void LControl::OnDragMoved(const RCPtr<LPointWithModifiersParam>&) {}
Result LControl::EndDragMove() { return QS_S_OK; }
RCPtr<LControl> LControl::FindAcceptingAncestor(const RCPtr<LControl>&, const DoublePoint&) { return nullptr; }
bool LControl::AcceptsDraggedControl(const RCPtr<LControl>&) { return false; }
int32_t LControl::GetDragAutoScrollEdges(const RCPtr<LControl>&) { return 0; }
void LControl::ConstrainDragRect(DoubleRect&) {}
void LControl::OnDraggedControlEnter(const RCPtr<LControl>&) {}
void LControl::OnDraggedControlOver(const RCPtr<LControl>&, const DoublePoint&) {}
void LControl::OnDraggedControlLeave(const RCPtr<LControl>&) {}
Result LControl::DropDraggedControl(const RCPtr<LControl>&) { return QS_E_FAIL; }
Result LControl::SetFocus(bool) { return 1; }
void LControl::SetFocusable(bool notFocusable)
{
    if (mNotFocusable == notFocusable)
        return;
    mNotFocusable = notFocusable;
    if (mParentRCPtr)
        mParentRCPtr->mChildren.MarkChanged();
}
bool LControl::HasFocusableDescendant() { return false; }
void LControl::OnConditionsChanged(const RCPtr<LConditionsParam>&) {}
Result LControl::Destroy()
{
    if (!mParentRCPtr)
        OnDetachingFromRootWindow();
    SetVisible(false);
    SetClip(true);
    if (mParentRCPtr)
        return SetParent(nullptr);
    SetRootWindow(nullptr);
    return QS_S_OK;
}
Result LControl::SetVisible(bool visible)
{
    if (mLayoutRCPtr)
        mLayoutRCPtr->visible = visible;
    return QS_S_OK;
}
bool LControl::IsTransparentAtPoint(const DoublePoint&) { return true; }
uint32_t LControl::GetColorAtPoint(const DoublePoint&, int32_t) { return 0x00FFFFFFu; }
Result LControl::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const WString&, int32_t&) { return 1; }
const RCPtr<LMenuDescriptor>& LControl::GetContextMenuDescriptor() const { return mContextMenuDescriptorRCPtr; }
void LControl::PrepareContextMenu(const RCPtr<LPopupMenu>&) {}
int32_t LControl::OnDescriptorApplied(DoubleRect&) { return 0; }
Result LControl::SetEnabled(bool enabled)
{
    if (mLayoutRCPtr)
        mLayoutRCPtr->enabled = enabled;
    return QS_S_OK;
}
Result LControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    mDescriptorRCPtr = descriptorRCPtr;
    return QS_S_OK;
}
Result LControl::DrawChildren(LRenderer&, const LRegion&, RCPtrArray<LControl>&, bool) { return QS_S_OK; }
void LControl::InvalidateParentRect(const DoubleRect&) {}
void LControl::Invalidate(const DoubleRect&, bool) {}
RCPtr<LControl> LControl::HitTest(const DoublePoint&, DoublePoint&, bool, int32_t&) { return nullptr; }
RCPtr<LControl> LControl::GetNextFocusInChain(bool) { return nullptr; }
Result LControl::OnMouseWheelVertical(const RCPtr<LMouseWheelParam>&) { return 1; }
Result LControl::OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>&) { return 1; }
Result LControl::DispatchClick(const RCPtr<LMouseButtonParam>&) { return 1; }
Result LControl::OnLeftClick(const RCPtr<LMouseButtonParam>&) { return 1; }
Result LControl::OnMiddleClick(const RCPtr<LMouseButtonParam>&) { return 1; }
Result LControl::OnRightClick(const RCPtr<LMouseButtonParam>&) { return 1; }
bool LControl::ContainsPoint(const IntPoint& point)
{
    return point.x >= 0 && point.y >= 0 && point.x < mRect.width && point.y < mRect.height;
}
RCPtr<LControl> LControl::GetNextTabStop(const RCPtr<LControl>&, bool) { return nullptr; }
void LControl::RefreshFont()
{
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i) {
        RCPtr<LControl> childRCPtr = mChildren.mElements[i];
        childRCPtr->RefreshFont();
    }
}
void LControl::OnScaleChanged(float, float) {}
Result LControl::HandleKey(const RCPtr<LKeyParam>&) { return 1; }
NHRESULT LControl::OnSiblingKey(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) { return 1; }
Result LControl::ProcessHotKey(const RCPtr<LKeyParam>&) { return 1; }
Result LControl::HandleFocusNavigationKey(const RCPtr<LKeyParam>&) { return 1; }
void LControl::SortByTabOrder(RCPtrArray<LNotificationReceiver>&) {}
void LControl::OnParentLayoutChanged(const DoublePoint&, const DoublePoint&) {}
Result LControl::RequestLayout(const RCPtr<LControl>& childRCPtr)
{
    OnChildRectChanged(childRCPtr);
    return QS_S_OK;
}
Result LControl::CreateChildren(const RCPtr<LControlDescriptor>&) { return QS_S_OK; }
Result LControl::Initialize()
{
    mNotificationCenterRCPtr = GetApplicationNotificationCenter();
    mNotificationHandlerRCPtr = new LNotificationHandler<LControl>(this);
    return ReadCreateParams();
}
Result LControl::ReadCreateParams() { return QS_S_OK; }
Result LControl::CreateOrApplyChild(const RCPtr<LControl>&, const RCPtr<LControlDescriptor>&) { return 1; }
void LControl::ShowToolTip(bool) {}
DoubleRect LControl::GetScrollCacheRect() const { return mScrollCacheRect; }

void LControl::OnMouseEnter() {}
Result LControl::OnMouseMove(const RCPtr<LPointWithModifiersParam>&) { return 1; }
Result LControl::OnMouseDown(const RCPtr<LMouseButtonParam>&) { return 1; }
Result LControl::OnMouseUp(const RCPtr<LMouseButtonParam>&) { return 1; }
void LControl::OnMouseLeave() {}
void LControl::BeginMouseDrag(int32_t, int32_t, int32_t) {}
void LControl::OnCaptureLost() {}
Result LControl::OnKeyEvent(const RCPtr<LKeyParam>&) { return 1; }
Result LControl::OnMouseWheel(const RCPtr<LMouseWheelParam>&) { return 1; }
void LControl::OnParentSizeChanged(const IntPoint&) {}
void LControl::KillFocus() {}

bool LControl::CanAcceptFiles()
{
    return mParentRCPtr ? mParentRCPtr->CanAcceptFiles() : false;
}

Result LControl::OnFilesDropped(const RCPtr<DroppedFiles>& filesRCPtr, const DoublePoint& point)
{
    if (!mParentRCPtr)
        return 1;
    return mParentRCPtr->OnFilesDropped(filesRCPtr, point);
}

} // namespace QS
