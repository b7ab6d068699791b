/*
 * Keeps a tree of controls and builds or rebuilds it from descriptors. A parent's list holds its
 * children while each child holds its parent, so those back links, and notification targets at or
 * above a control, are counted as internal references that must change in step with the links.
 * ApplyDescriptor copies the layout, makes looks and texts, and on re-application brings children
 * back by name. A control leaves through SetParent and the list's RemoveAt, with capture and focus
 * settled while the parent chain still stands. Values are stored normalized and converted on
 * request.
 */
#include "QSFramework/ControlBase/Control.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Platform/DebugOutput.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/MenuItemUpdater.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"
#include "QSFramework/Renderer/RenderContextInfo.h"
#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS {

namespace {

// The lookups return references, so a missing child needs a null pointer that outlives the call.
const RCPtr<LControl>& NullControl()
{
    static const RCPtr<LControl> null;
    return null;
}

// The keys of the two derived orders, read once per sort.
struct OrderKeys {
    bool nonClipping = false;
    int32_t dockedAxes = 0;
    int32_t zOrder = 0;
    int32_t tabStop = 0;
};

// A control without a layout keeps the defaults, so it sorts as a clipping, undocked control with
// z-order and tab stop 0.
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

// Both tests come before any change, so a refused child leaves counts, links and index as they
// were. The empty name is a name like any other: a second unnamed child is refused.
Result LControl::ChildControlList::AddControl(LControl* child)
{
    if (child == nullptr)
        return QS_E_INVALIDARG;
    if (FindName(NameView(child->mName.GetString(), static_cast<size_t>(child->mName.GetLength()))) >= 0)
        return QS_E_FAIL;
    // The owner and its ancestors count every non-clipping control below them.
    mOwner->AddNonClippingCount(child->mNonClippingCount + (child->Clips() ? 0 : 1));
    // The child's link is a strong reference from inside the tree. Counting it as internal lets
    // the owner's release tell it from an outside holder's.
    child->mParentRCPtr = mOwner;
    mOwner->AddInternalReferenceLocked();
    // Taken only once the child is accepted: a refused control under construction
    // stays unreferenced, as its creator expects.
    mElements.Add(RCPtr<LControl>(child));
    // The name index is built in one go when the count reaches kIndexedFrom; after that an added
    // child enters just its own last position. Shorter lists are searched directly.
    if (!mIndexByName.empty() || mElements.GetCount() == kIndexedFrom)
        IndexFrom(mIndexByName.empty() ? 0 : mElements.GetCount() - 1);
    // Targets of the subtree that are now its ancestors hold the tree that holds them.
    child->CountTargetsBelow();
    MarkChanged();
    return QS_S_OK;
}

int32_t LControl::ChildControlList::RemoveAt(uint32_t index)
{
    // Held until the owner has been told: the list's reference may be the last one.
    RCPtr<LControl> childRCPtr = mElements[index];
    LControl* child = childRCPtr.Get();
    // Mirrors AddControl: a non-clipping child with two non-clipping controls below it takes 3 off
    // the owner and off each ancestor. The child's count and clipping must still be what was
    // added.
    mOwner->AddNonClippingCount(-(child->mNonClippingCount + (child->Clips() ? 0 : 1)));
    // The link stops counting as internal before it goes, so its release is judged as
    // an outside holder's; so do the subtree's targets above it.
    child->UncountTargetsAbove(child);
    mOwner->RemoveInternalReferenceLocked();
    child->mParentRCPtr = nullptr;
    mElements.RemoveCount(index, 1);
    // Later children have moved down by one, so their entries are rewritten from the gap on. The
    // removed name needs its own step, because IndexFrom visits just the children that remain.
    if (!mIndexByName.empty()) {
        Unindex(child->mName);
        IndexFrom(index);
    }
    MarkChanged();
    // By now the child is out of the list and has no parent; the index tells the hook where it
    // stood.
    mOwner->OnChildRemoved(childRCPtr, static_cast<int32_t>(index));
    return static_cast<int32_t>(index);
}

// Matches the object itself, not its name. The result is the index it had, or -1 when it is not in
// this list.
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
        // With five children, a hook that removes two more during the first removal leaves two, so
        // indexes 3 and 2 are skipped and 1 and 0 still go.
        if (i < mElements.GetCount())
            RemoveAt(i);
    }
    return 0;
}

Result LControl::ChildControlList::SortOrders() const
{
    const uint32_t count = mElements.GetCount();
    // Both arrays must have room for every index before anything is written; otherwise the sort
    // stops here.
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
        // Flipping the top bit maps -1 to 0x7FFFFFFF, 0 to 0x80000000 and 1 to 0x80000001, so
        // comparing unsigned gives the signed order.
        tab[i] = {static_cast<uint32_t>(keys.tabStop) ^ kSignFlip, i};
        // Bit 34 holds non-clipping, bits 32 and 33 the docked-axis count, which must stay below
        // 4, and the low half the z-order. Non-clipping controls thus come after clipping ones
        // whatever their z-order: docked on one axis with z-order 0, such a control gets
        // 0x580000000.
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
    // Ties both orders to this state of the list, so that a later change can be recognised by a
    // different counter.
    mSortedAt = mChangeCounter;
    return QS_S_OK;
}

// The answer is a position within the requested order, which is the insertion index just for the
// plain order. An unknown order throws even on an empty list; an absent child gives -1.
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

// Once built, the index covers the whole list, so a miss there is final and needs no walk. Names
// are unique within a list, so the direction of the walk does not affect the answer.
int32_t LControl::ChildControlList::FindName(NameView name) const
{
    if (!mIndexByName.empty()) {
        const auto found = mIndexByName.find(name);
        return found == mIndexByName.end() ? -1 : static_cast<int32_t>(found->second);
    }
    for (uint32_t i = mElements.GetCount(); i-- > 0;) {
        const WString& own = mElements[i]->mName;
        if (NameView(own.GetString(), static_cast<size_t>(own.GetLength())) == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// A name already indexed gets its new position in place. A new name is stored as a copy of its
// text, because a view into the control's own name could dangle after a rename.
void LControl::ChildControlList::IndexFrom(uint32_t first)
{
    for (uint32_t i = first; i < mElements.GetCount(); ++i) {
        const WString& name = mElements[i]->mName;
        const NameView view(name.GetString(), static_cast<size_t>(name.GetLength()));
        if (const auto found = mIndexByName.find(view); found != mIndexByName.end())
            found->second = i;
        else
            mIndexByName.emplace(std::basic_string<WChar>(view), i);
    }
}

void LControl::ChildControlList::Unindex(const WString& name)
{
    const auto found = mIndexByName.find(NameView(name.GetString(), static_cast<size_t>(name.GetLength())));
    if (found != mIndexByName.end())
        mIndexByName.erase(found);
}

// The checks are finished before the first write, so a name held by a sibling, or a child from
// another list, changes nothing. An unchanged name returns 1 before membership is even looked at.
// The sorted orders stay valid, as names are not among their keys.
Result LControl::ChildControlList::RenameChild(const RCPtr<LControl>& childRCPtr, const WString& newName)
{
    LControl* child = childRCPtr.Get();
    if (child == nullptr)
        return QS_E_INVALIDARG;
    // A copy, because the child's name is overwritten below while the old text is still needed for
    // the index and for the siblings' placements.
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
    if (!mIndexByName.empty()) {
        Unindex(oldName);
        mIndexByName.emplace(std::basic_string<WChar>(newName.GetString(), static_cast<size_t>(newName.GetLength())),
                             static_cast<uint32_t>(childIndex));
    }
    // Only later siblings can refer to this one: a placement refers to siblings laid out
    // before it.
    for (uint32_t i = static_cast<uint32_t>(childIndex) + 1; i < mElements.GetCount(); ++i) {
        // ApplyDescriptor gives a control its own copy of the layout, so the new name does not
        // reach the descriptor. On both axes a position or size tied to the old name is
        // retargeted; otherwise it would refer to a sibling that no longer exists under that name.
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
    // A taken name makes SetParent fail, and a constructor has no result to pass that on: the
    // control then starts without a parent.
    if (parentRCPtr)
        SetParent(parentRCPtr);
}

LControl::~LControl()
{
    // Not expected (a control is held by whatever tree holds it), but a count left
    // raised would keep the target's hook from ever running.
    if (mTargetCountedInternal) {
        mTargetCountedInternal = false;
        if (auto* target = dynamic_cast<LControl*>(mNotificationTargetRCPtr.Get()))
            target->RemoveInternalReferenceLocked();
    }
}

// Takes apart what the control's own parts hold on it, so that the counts left at the end show
// whether somebody else still needs it.
Result LControl::ReleaseInternalReferences()
{
    DetachAllClients();
    // A control that is its own target holds itself.
    if (mTargetCountedInternal && mNotificationTargetRCPtr.Get() == static_cast<LNotificationReceiver*>(this)) {
        mTargetCountedInternal = false;
        RemoveInternalReferenceLocked();
        mNotificationTargetRCPtr = nullptr;
    }
    // The updater refers back to this control. ClearControl cuts that link before the updater is
    // let go, and the internal count is lowered to match.
    if (mMenuItemUpdaterRCPtr) {
        mMenuItemUpdaterRCPtr->ClearControl();
        RemoveInternalReferenceLocked();
        mMenuItemUpdaterRCPtr = nullptr;
    }
    // Each child removed gives up its link to this control together with the internal count for
    // it, without which the test below could not reach zero.
    mChildren.RemoveAllChildren();
    UnregisterAll();
    // Success means that no internal reference is left and exactly one ordinary one remains.
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? QS_S_OK : QS_E_FAIL;
}

// Leaves the old parent first and then joins the new one. If the new parent refuses, the control
// ends up with no parent and does not return to the old one. An unchanged parent gives 1.
Result LControl::SetParent(const RCPtr<LControl>& parentRCPtr)
{
    if (parentRCPtr.Get() == mParentRCPtr.Get())
        return 1;
    // A control still being constructed has no reference yet: holding one here would
    // free it when the hold ends.
    RCPtr<LControl> holdRCPtr = GetRefCount() > 0 ? this : nullptr;
    if (mParentRCPtr) {
        // Capture and focus are settled while the parent links still lead to the window; after the
        // removal GetRootWindow could no longer find it from here.
        ReleaseCaptureWithin();
        // The window's focus bookkeeping keeps nothing of a control that leaves its tree.
        if (const RCPtr<LRootWindow> windowRCPtr = GetRootWindow())
            windowRCPtr->ForgetFocusWithin(*this);
        // The area is invalidated while the control still has its place in the window, so that
        // what lies beneath it can be drawn again.
        Invalidate({0, 0, mRect.width, mRect.height}, Clips());
        // A handler the loss of focus ran may have taken it out already.
        if (RCPtr<LControl> oldParentRCPtr = mParentRCPtr)
            oldParentRCPtr->mChildren.Remove(holdRCPtr);
    } else {
        // This branch is reached just when a control without a parent is about to get one. It
        // gives up its own window link, and GetRootWindow then finds the window at the top of the
        // new tree.
        mRootWindowRCPtr = nullptr;
    }
    if (parentRCPtr) {
        // Children queued for destruction go before a new one comes.
        parentRCPtr->DestroyPendingChildren();
        // A name a sibling has already keeps the control out of the tree; the caller
        // learns it, so that nothing is applied to a control that is nowhere.
        if (parentRCPtr->mChildren.AddControl(this) != QS_S_OK)
            return QS_E_FAIL;
    }
    return QS_S_OK;
}

// The window link belongs to the top of a tree, so a control with a parent is refused. A null
// window merely clears the link and runs no hook, which is why Destroy calls
// OnDetachingFromRootWindow beforehand.
Result LControl::SetRootWindow(const RCPtr<LRootWindow>& rootWindowRCPtr)
{
    if (mParentRCPtr)
        return QS_E_FAIL;
    mRootWindowRCPtr = rootWindowRCPtr;
    if (!rootWindowRCPtr)
        return QS_S_OK;
    if (RCPtr<LControl> rootControlRCPtr = rootWindowRCPtr->GetRootControl())
        rootControlRCPtr->SetText(mLabelText);
    if (IWindowOSServices* services = rootWindowRCPtr->GetWindowServices())
        services->SetTitle(mLabelText.GetString());
    OnAttachedToRootWindow();
    return QS_S_OK;
}

RCPtr<LRootWindow> LControl::GetRootWindow() const
{
    // The link is read at the top of the tree, so moving a subtree to another window needs no
    // update in the controls below.
    const LControl* control = this;
    while (control->mParentRCPtr)
        control = control->mParentRCPtr.Get();
    return control->mRootWindowRCPtr;
}

// --- Creation, descriptor application and destruction --------------------------------------

WString LControl::NameFromDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    return descriptorRCPtr ? descriptorRCPtr->GetName() : WString();
}

void LControl::CreateChildFromDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr || !app->GetControlFactory())
        return;
    // A class the program never registered is the skin's fault, not the tree's: the
    // child is missing, the failure goes to the debug output and the next child is made.
    try {
        // This pointer ends with the block; a child that was accepted lives on because its
        // parent's list holds it.
        RCPtr<LControl> childRCPtr;
        app->GetControlFactory()->CreateChildControl(childRCPtr, descriptorRCPtr, RCPtr<LControl>(this));
    } catch (const RuntimeErrorException& failure) {
        Platform::WriteDebugOutput(std::string(failure.what()) + "\n");
    }
}

// CreateChildren passes over a deferred child, and FindOrCreateChild makes it when it is first
// asked for by name.
bool LControl::IsDeferredChild(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    if (!descriptorRCPtr || !descriptorRCPtr->GetCreateParams())
        return false;
    WString text;
    return descriptorRCPtr->GetCreateParams()->GetParamText(WString(QSW("DEFER_CREATE")), text) && IsTrueText(text);
}

// An entry in the create-parameter table decides if there is one, and a table without that entry
// leaves it to the layout's tab stop. With no table at all the setting is touched only when
// withoutTable is set, as on re-application, where the present setting may come from the previous
// descriptor.
void LControl::ApplyFocusability(bool withoutTable)
{
    WString text;
    if (mDescriptorRCPtr && mDescriptorRCPtr->GetCreateParams()) {
        if (GetParamText(QSW("NOT_FOCUSABLE"), text)) {
            SetFocusable(IsTrueText(text));
            return;
        }
    } else if (!withoutTable) {
        return;
    }
    SetFocusable(!mLayoutRCPtr || mLayoutRCPtr->tabStop < 0);
}

// The first application and later ones share this path, told apart by mInitialized. On the first,
// the children are not made here; on a later one the live children are matched by name, keeping
// their objects and whatever state the new descriptor does not replace.
Result LControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    if (!descriptorRCPtr)
        return QS_E_INVALIDARG;
    // Setters, hooks and child creation below run other code, which may let go of the last other
    // reference to this control.
    RCPtr<LControl> holdRCPtr(this);
    const bool reapplying = mInitialized;
    bool oldVisible = true;
    bool oldEnabled = true;
    if (reapplying) {
        if (mLayoutRCPtr) {
            oldVisible = mLayoutRCPtr->visible;
            oldEnabled = mLayoutRCPtr->enabled;
        }
        // Leaves the ancestors' non-clipping counts; the new layout decides afresh.
        SetClip(true);
    }

    // The control writes only its own copy of the layout.
    mDescriptorRCPtr = descriptorRCPtr;
    const RCPtr<LLayoutDescriptor>& sourceLayoutRCPtr = descriptorRCPtr->GetLayout();
    mLayoutRCPtr = sourceLayoutRCPtr ? LLayoutDescriptor::CreateCopy(*sourceLayoutRCPtr) : nullptr;
    // The new layout's orders are keys of the parent's layer and tab orders.
    if (mParentRCPtr)
        mParentRCPtr->mChildren.MarkChanged();

    if (mLayoutRCPtr) {
        const LLayoutDescriptor& layout = *mLayoutRCPtr;
        mFollowsParent = false;
        mSizedByContent = false;
        // One axis is enough to raise a flag: a control with a fixed height whose width refers to
        // the parent still follows the parent.
        for (int axis = 0; axis < 2; ++axis) {
            if (layout.position[axis].reference == PositionReference::Parent ||
                layout.position[axis].reference == PositionReference::Client ||
                layout.size[axis].reference == SizeReference::Parent ||
                layout.size[axis].reference == SizeReference::Client)
                mFollowsParent = true;
            if (layout.minSize[axis].reference == LimitReference::Child ||
                layout.maxSize[axis].reference == LimitReference::Child)
                mSizedByContent = true;
        }
    }

    if (!mParentRCPtr && mRootWindowRCPtr && mLayoutRCPtr) {
        // The layout of a top control with a window counts as visible, whatever the descriptor
        // says.
        mLayoutRCPtr->visible = true;
        if (reapplying) {
            RCPtr<LRootWindow> rootWindowRCPtr = mRootWindowRCPtr;
            const IntRect window = rootWindowRCPtr->GetWindowRect();
            // Position comes from the window, size from the control. The hook may change the
            // rectangle and answers 1 when the window is to take it over.
            DoubleRect windowRect{static_cast<double>(window.x), static_cast<double>(window.y), mRect.width,
                                  mRect.height};
            if (OnDescriptorApplied(windowRect) == 1)
                rootWindowRCPtr->SetWindowRect({RoundHalfAway<int32_t>(windowRect.x),
                                                RoundHalfAway<int32_t>(windowRect.y),
                                                RoundHalfAway<int32_t>(windowRect.width),
                                                RoundHalfAway<int32_t>(windowRect.height)});
            // Top layouts are placed against the virtual screen, origin included, so the
            // window's position is written from that origin: the control stays at the
            // client area's origin on a screen that starts left of or above 0.
            IntRect virtualScreen;
            if (LFrameworkApp* app = LFrameworkApp::GetInstance())
                app->GetVirtualScreenRect(virtualScreen);
            // A window at x = 100 on a virtual screen that starts at -1920 gets the offset 2020.
            WriteTopPlacements(static_cast<double>(window.x) - virtualScreen.x,
                               static_cast<double>(window.y) - virtualScreen.y);
        }
    }

    if (reapplying && mLayoutRCPtr) {
        // Put back what was shown, so that the setters see the change and handle it.
        const bool newVisible = mLayoutRCPtr->visible;
        if (newVisible != oldVisible) {
            mLayoutRCPtr->visible = oldVisible;
            SetVisible(newVisible);
        }
        const bool newEnabled = mLayoutRCPtr->enabled;
        if (newEnabled != oldEnabled) {
            mLayoutRCPtr->enabled = oldEnabled;
            SetEnabled(newEnabled);
        }
    }
    if (reapplying)
        ApplyFocusability(true);

    const RCPtr<LFontDescriptor>& fontRCPtr = descriptorRCPtr->GetFont();
    // Without a font descriptor the former overflow settings stay. They are set ahead of the texts
    // because ApplyLabelText reads them to decide whether the label may size the control.
    if (fontRCPtr) {
        mTextOverflow[0] = fontRCPtr->GetXOverflow();
        mTextOverflow[1] = fontRCPtr->GetYOverflow();
    }

    // The looks must exist before a label is applied, since ApplyLabelText hands the text to those
    // present at that moment.
    CreateLooks(descriptorRCPtr);
    ApplyDescriptorFont(descriptorRCPtr);
    const RCPtr<LSkinDescriptor>& controlSkinRCPtr = descriptorRCPtr->GetControlSkin();

    if (!reapplying) {
        // The first label asks for no layout of its own, because UpdateLayout runs further down in
        // any case.
        if (mStringTableRCPtr) {
            WString label;
            mStringTableRCPtr->GetString(QSW("LABEL"), label);
            SetLabelText(label, false);
        }
    } else {
        TakeSkinTexts(descriptorRCPtr);
        // In full, changed or not, so that the new looks carry it.
        ApplyLabelText(true);
    }

    // The clip setting arrived with the copied layout and not through SetClip, so the ancestors'
    // counts are raised here. On re-application the old contribution was already taken off by
    // SetClip(true).
    if (mLayoutRCPtr && !mLayoutRCPtr->clip && mParentRCPtr)
        mParentRCPtr->AddNonClippingCount(1);

    // Children come back by name below (re-application) or are made anew
    // (CreateChildren).
    RCPtrArray<LControl> keptChildren;
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
        keptChildren.Add(mChildren.mElements[i]);
    // The references in keptChildren carry the children over this; one without any other holder
    // would otherwise be destroyed.
    RemoveAllChildren();
    // The focus may have been on a child that has just left, so this control asks for it.
    if (mConditions.containsFocus)
        SetFocus(true);

    // With the rectangle cleared, the layout starts from no size instead of the previous one.
    mRect = {0.0, 0.0, 0.0, 0.0};
    UpdateLayout();

    if (!reapplying) {
        SelectLook(0);
        // The condition mask is all clear on a new control; the conditions parameter
        // holds that already.
    } else {
        // Raised while children are made or re-applied, and lowered before the one UpdateLayout
        // that then places them together.
        mInLayoutUpdate = true;
        if (controlSkinRCPtr) {
            // Held: the skin's list may be replaced while its children are made.
            RCPtr<ControlDescriptorList> childDescriptorsRCPtr = controlSkinRCPtr->GetChildrenList();
            const uint32_t count = childDescriptorsRCPtr ? childDescriptorsRCPtr->GetCount() : 0;
            for (uint32_t i = 0; i < count; ++i) {
                const RCPtr<LControlDescriptor> childDescriptorRCPtr = (*childDescriptorsRCPtr)[i];
                RCPtr<LControl> existingRCPtr;
                const WString& name = childDescriptorRCPtr->GetName();
                for (uint32_t k = 0; k < keptChildren.GetCount(); ++k) {
                    if (keptChildren[k]->mName.Equals(name)) {
                        // Taking the match out of the list keeps a second descriptor of the same
                        // name from claiming the same child, and leaves behind just those no
                        // descriptor asked for.
                        keptChildren.RemoveItem(k, existingRCPtr);
                        break;
                    }
                }
                CreateOrApplyChild(existingRCPtr, childDescriptorRCPtr);
            }
        }
        // Children no descriptor names stay out of the tree and go with the list.
        for (uint32_t k = 0; k < keptChildren.GetCount(); ++k)
            CreateOrApplyChild(keptChildren[k], nullptr);
        mInLayoutUpdate = false;
        if (mChildren.GetCount() > 0)
            UpdateLayout();
        // Condition changes are told to looks and listeners once conditions are kept.
    }

    if (reapplying) {
        // This hook runs again on each re-application, so an override must bear repeated calls.
        OnInitialized();
        mChildren.MarkChanged();
        if (!mParentRCPtr && mLayoutRCPtr) {
            PositionRecord xPosition;
            PositionRecord yPosition;
            SizeRecord xSize;
            SizeRecord ySize;
            GetPlacement(0, xPosition, xSize);
            GetPlacement(1, yPosition, ySize);
            SetPlacements(xPosition, xSize, yPosition, ySize);
            UpdateLayout();
            Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
        }
    }
    return QS_S_OK;
}

// Both axes are read before anything is written, so a failed read leaves the placements whole.
// Apart from the absolute offsets, the records go back as they were read.
void LControl::WriteTopPlacements(double x, double y)
{
    PositionRecord xPosition;
    PositionRecord yPosition;
    SizeRecord xSize;
    SizeRecord ySize;
    if (GetPlacement(0, xPosition, xSize) != QS_S_OK || GetPlacement(1, yPosition, ySize) != QS_S_OK)
        return;
    xPosition.absOffset = x;
    yPosition.absOffset = y;
    xSize.absOffset = mRect.width;
    ySize.absOffset = mRect.height;
    SetPlacements(xPosition, xSize, yPosition, ySize);
}

// Starting from an empty list means that a second call replaces the children and does not double
// them.
Result LControl::CreateChildren(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    RemoveAllChildren();
    if (descriptorRCPtr && descriptorRCPtr->GetControlSkin()) {
        RCPtr<ControlDescriptorList> childDescriptorsRCPtr = descriptorRCPtr->GetControlSkin()->GetChildrenList();
        const uint32_t count = childDescriptorsRCPtr ? childDescriptorsRCPtr->GetCount() : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const RCPtr<LControlDescriptor> childDescriptorRCPtr = (*childDescriptorsRCPtr)[i];
            if (!IsDeferredChild(childDescriptorRCPtr))
                CreateChildFromDescriptor(childDescriptorRCPtr);
        }
    }
    UpdateLayout();
    return QS_S_OK;
}

// With both arguments the child goes back into the tree and takes the new descriptor; a child
// alone is left untouched and gives 1; neither is a failure. For a descriptor alone the result is
// QS_S_OK even if no child came of it, because CreateChildFromDescriptor reports a failed class
// only to the debug output.
Result LControl::CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr, const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    if (existingRCPtr) {
        if (!descriptorRCPtr)
            return 1;
        const Result result = existingRCPtr->SetParent(RCPtr<LControl>(this));
        // A child whose name was refused has no place in the tree, so the descriptor is not
        // applied to it.
        if (result >= 0)
            existingRCPtr->ApplyDescriptor(descriptorRCPtr);
        return result;
    }
    if (!descriptorRCPtr)
        return QS_E_FAIL;
    CreateChildFromDescriptor(descriptorRCPtr);
    return QS_S_OK;
}

// The reference returned points into the child list, or to the shared null, so copy it before
// children are added or removed.
const RCPtr<LControl>& LControl::FindOrCreateChild(const WString& name)
{
    if (const RCPtr<LControl>& childRCPtr = GetChild(name))
        return childRCPtr;
    if (mDescriptorRCPtr && mDescriptorRCPtr->GetControlSkin()) {
        RCPtr<ControlDescriptorList> childDescriptorsRCPtr = mDescriptorRCPtr->GetControlSkin()->GetChildrenList();
        const uint32_t count = childDescriptorsRCPtr ? childDescriptorsRCPtr->GetCount() : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const RCPtr<LControlDescriptor> childDescriptorRCPtr = (*childDescriptorsRCPtr)[i];
            if (childDescriptorRCPtr->GetName().Equals(name))
                CreateChildFromDescriptor(childDescriptorRCPtr);
        }
    }
    // Looked up afresh because creation may have failed; the answer is then the null pointer.
    return GetChild(name);
}

// Expects the descriptor, the string table and the parent to be in place already. Tooltip and hot
// keys come from the string table, so without one the work ends after the create parameters.
Result LControl::Initialize()
{
    mNotificationCenterRCPtr = GetApplicationNotificationCenter();
    mNotificationHandlerRCPtr = new LNotificationHandler<LControl>(this);
    ReadCreateParams();
    if (!mStringTableRCPtr)
        return QS_S_OK;
    WString toolTip;
    if (mStringTableRCPtr->GetString(QSW("TOOLTIP"), toolTip))
        mToolTipText = toolTip;
    mLocalHotKeys.LoadFromProperties(mStringTableRCPtr, QSW("LHK"));
    if (mParentRCPtr && !mLocalHotKeys.IsEmpty()) {
        // Siblings offer their unhandled keys through the parent, or hand them over
        // directly.
        mNotificationHandlerRCPtr->RegisterForNotification(&LControl::OnSiblingKeyNotification, mParentRCPtr,
                                                           QSW("NID_SIBLING_KEY"), 0);
        mNotificationHandlerRCPtr->RegisterForAnyNotification(&LControl::OnSiblingKeyNotification, QSW("NID_SIBLING_KEY"));
    }
    return QS_S_OK;
}

// ApplyDescriptor does not call this, so applying a descriptor again keeps the control's current
// value and does not return it to the initial one.
Result LControl::ReadCreateParams()
{
    if (!mDescriptorRCPtr || !mDescriptorRCPtr->GetCreateParams())
        return QS_S_OK;
    WString text;
    // The initial value is normalized, not in the units of SetValueRange: SetValue turns 1.5 into
    // 1.
    if (GetParamText(QSW("INITIAL_VALUE"), text))
        SetValue(Text::ParseDouble(std::span<const WChar>(text.GetString(), static_cast<size_t>(text.GetLength()))));
    ApplyFocusability(false);
    if (GetParamText(QSW("USE_PARENT_TOOLTIP"), text))
        mUseParentToolTip = IsTrueText(text);
    if (GetParamText(QSW("WANTS_TAB"), text))
        mWantsTab = IsTrueText(text);
    return QS_S_OK;
}

// Detaching, hiding, clipping and capture all rely on links that SetParent or SetRootWindow cuts
// at the end, so those calls come last. The hold keeps the control alive once its parent has let
// it go.
Result LControl::Destroy()
{
    RCPtr<LControl> holdRCPtr(this);
    if (!mParentRCPtr)
        OnDetachingFromRootWindow();
    SetVisible(false);
    SetClip(true);
    ReleaseCaptureWithin();
    // Every registration still open is given back, whoever asked for it, so that none outlives the
    // control's place in the tree.
    while (mIdleClientCount > 0)
        RemoveIdleClient();
    if (mParentRCPtr)
        return SetParent(nullptr);
    SetRootWindow(nullptr);
    return QS_S_OK;
}

// The walk goes up from the capture holder, not down through the subtree. It meets this control
// exactly when the holder is this control or lies below it; a capture held elsewhere is left
// alone.
void LControl::ReleaseCaptureWithin()
{
    const RCPtr<LRootWindow> windowRCPtr = GetRootWindow();
    if (!windowRCPtr)
        return;
    const RCPtr<LControl> holderRCPtr = windowRCPtr->GetCaptureControl();
    for (const LControl* control = holderRCPtr.Get(); control != nullptr; control = control->mParentRCPtr.Get()) {
        if (control == this) {
            holderRCPtr->OnCaptureLost();
            // A holder that kept it after all still loses it: it is leaving.
            if (windowRCPtr->GetCaptureControl().Get() == holderRCPtr.Get())
                windowRCPtr->ReleaseCapture();
            return;
        }
    }
}

// The child loses capture and disappears from view at once, but is destroyed later, so one of its
// own handlers can ask for its removal while still running.
Result LControl::ScheduleDestroyChild(const RCPtr<LControl>& childRCPtr)
{
    if (!childRCPtr || childRCPtr->mParentRCPtr.Get() != this)
        return QS_E_INVALIDARG;
    childRCPtr->ReleaseCaptureWithin();
    childRCPtr->SetVisible(false);
    if (mPendingDestroyChildren.Add(childRCPtr) < 0)
        return QS_E_INVALIDARG;
    // The first entry takes one idle registration for the whole queue, and DestroyPendingChildren
    // gives it back when the queue is empty.
    if (mPendingDestroyChildren.GetCount() == 1)
        AddIdleClient();
    return QS_S_OK;
}

Result LControl::DestroyPendingChildren()
{
    if (mPendingDestroyChildren.GetCount() == 0)
        return QS_S_OK;
    RCPtr<LControl> holdRCPtr(this);
    // Only the entries queued when the pass began; a destruction may queue more.
    const uint32_t count = mPendingDestroyChildren.GetCount();
    for (uint32_t i = 0; i < count && mPendingDestroyChildren.GetCount() > 0; ++i) {
        // The entry stays in front until Destroy returns. A child queued meanwhile then brings the
        // count to 2, not 1, and ScheduleDestroyChild takes no second idle registration.
        RCPtr<LControl> childRCPtr = mPendingDestroyChildren[0];
        childRCPtr->Destroy();
        RCPtr<LControl> removedRCPtr;
        mPendingDestroyChildren.RemoveItem(0, removedRCPtr);
    }
    // If a destruction queued more children, the registration stays so that they get their turn.
    if (mPendingDestroyChildren.GetCount() == 0)
        RemoveIdleClient();
    return QS_S_OK;
}

// --- The tree ------------------------------------------------------------------------------

const RCPtr<LControl>& LControl::FindChildNamed(std::basic_string_view<WChar> name) const
{
    const int32_t index = mChildren.FindName(name);
    return index < 0 ? NullControl() : mChildren.mElements[static_cast<uint32_t>(index)];
}

const RCPtr<LControl>& LControl::GetChild(const WString& name) const
{
    return FindChildNamed(std::basic_string_view<WChar>(name.GetString(), static_cast<size_t>(name.GetLength())));
}

const RCPtr<LControl>& LControl::GetChild(const WChar* name) const
{
    // A null text names the empty name, as it equals the empty string.
    return FindChildNamed(name == nullptr ? std::basic_string_view<WChar>() : std::basic_string_view<WChar>(name));
}

int32_t LControl::GetChildIndex(const RCPtr<LControl>& childRCPtr, uint32_t order) const
{
    return mChildren.IndexOf(childRCPtr.Get(), order);
}

// A control without a parent is its own root.
RCPtr<LControl> LControl::GetRootControl()
{
    LControl* control = this;
    while (control->mParentRCPtr)
        control = control->mParentRCPtr.Get();
    return RCPtr<LControl>(control);
}

// The count covers what lies below a control and not the control itself, so callers start at the
// parent. The change is applied all the way up, which spares later readers a walk through the
// subtree.
void LControl::AddNonClippingCount(int32_t delta)
{
    if (delta == 0)
        return;
    for (LControl* control = this; control != nullptr; control = control->mParentRCPtr.Get())
        control->mNonClippingCount += delta;
}

void LControl::OnChildRemoved(const RCPtr<LControl>&, int32_t) {}

// Goes from last to first and tests the index again, because a child's hook may remove siblings.
// The window link at the top is still set, so the hooks can reach the window.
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
    // The idle registration follows the control to its new window.
    if (mIdleClientCount > 0)
        RegisterForIdle();
    // The count is read again on each turn, so a child appended by one of these hooks is told as
    // well.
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
    // The handler's table and the receiver's own registration are separate records, and both have
    // to go. The result is that of the second.
    if (mNotificationHandlerRCPtr)
        mNotificationHandlerRCPtr->Unregister(distributorRCPtr, id);
    return UnregisterForNotification(distributorRCPtr, id);
}

// --- Texts and value -----------------------------------------------------------------------

bool LControl::SetLabelText(const WString& text, bool relayout)
{
    // Comparing the pointers first spares the character comparison when both strings share their
    // storage. Equal text returns false, with no layout and no repaint.
    if (mLabelText.GetString() == text.GetString() || mLabelText.Equals(text))
        return false;
    mLabelText = text;
    ApplyLabelText(relayout);
    return true;
}

void LControl::ApplyLabelText(bool relayout)
{
    // The field is read directly, not through GetRootWindow, so the label of a child does not
    // become the window's title.
    if (mRootWindowRCPtr) {
        if (IWindowOSServices* services = mRootWindowRCPtr->GetWindowServices())
            services->SetTitle(mLabelText.GetString());
    }
    for (uint32_t i = 0; i < mLooks.GetCount(); ++i) {
        if (mLooks[i])
            mLooks[i]->SetLabelText(mLabelText);
    }
    if (relayout && mLayoutRCPtr) {
        // An absolute minimum is fitted to a text that does not clip, so the text may
        // size the control.
        if ((mTextOverflow[0] != 0 && mLayoutRCPtr->minSize[0].reference == LimitReference::Self) ||
            (mTextOverflow[1] != 0 && mLayoutRCPtr->minSize[1].reference == LimitReference::Self))
            UpdateLayout();
    }
    // Comes after the layout, so the area is the one the control has now.
    Invalidate({0.0, 0.0, mRect.width, mRect.height}, Clips());
}

// The answer 1 is still a success and says that the text was already this one.
Result LControl::SetText(const WString& text)
{
    return SetLabelText(text, true) ? QS_S_OK : 1;
}

// For " \ttrue\n" the limits move to 2 and 6, and Mid(2, 4) gives "true". If every character is in
// the set, the limits meet and the result is empty. The set must end with a zero character.
WString LControl::TrimCharacters(const WString& text, const WChar* set)
{
    const WChar* units = text.GetString();
    int32_t begin = 0;
    int32_t end = text.GetLength();
    auto inSet = [set](WChar unit) {
        for (const WChar* s = set; *s != 0; ++s) {
            if (*s == unit)
                return true;
        }
        return false;
    };
    while (begin < end && inSet(units[begin]))
        ++begin;
    while (end > begin && inSet(units[end - 1]))
        --end;
    if (begin == 0 && end == text.GetLength())
        return text;
    return text.Mid(begin, end - begin);
}

WString LControl::TrimCreateParamText(const WString& text)
{
    return TrimCharacters(text, QSW(" \t\r\n"));
}

// " True\r\n" counts as true; "1", "yes" and the empty text do not.
bool LControl::IsTrueText(const WString& text)
{
    return TrimCreateParamText(text.ToLower()).Equals(QSW("true"));
}

bool LControl::GetParamText(const WChar* id, WString& value) const
{
    if (!mDescriptorRCPtr || !mDescriptorRCPtr->GetCreateParams())
        return false;
    return mDescriptorRCPtr->GetCreateParams()->GetParamText(WString(id), value);
}

double LControl::SetValue(double value)
{
    // NaN is no value at all: it changes nothing, so the value stays within 0..1.
    if (std::isnan(value))
        return mNormalizedValue;
    const double clamped = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    // An unchanged value sends nothing, so a listener that writes the same value back does not
    // start a loop.
    if (clamped == mNormalizedValue)
        return clamped;
    // Stored before the hook and the notification run, so both find the new value in place.
    mNormalizedValue = clamped;
    OnValueChanged();
    static const NotificationId kValueChange(QSW("NID_VALUE_CHANGE"));
    RCPtr<LValueParam> valueRCPtr(new LValueParam(clamped, NormalizedToValue(clamped)));
    Distribute(LNotification::Create(kValueChange, valueRCPtr));
    return clamped;
}

// With taper 1 equal steps multiply: for 20 to 20000, 0.5 gives 20 * sqrt(1000), about 632.5.
// Otherwise the scale is linear: 0.25 of 0 to 200 is 50.
double LControl::NormalizedToValue(double normalized) const
{
    if (mTaper == 1)
        return mMinValue * std::pow(mMaxValue / mMinValue, normalized);
    return mMinValue + (mMaxValue - mMinValue) * normalized;
}

// The range may run downwards: from 10 to 0, the value 2.5 gives (2.5 - 10) / (0 - 10) = 0.75.
// Sorting the two ends first is what makes the limits work in that case.
double LControl::ValueToNormalized(double value) const
{
    const double low = std::min(mMinValue, mMaxValue);
    const double high = std::max(mMinValue, mMaxValue);
    const double clamped = value < low ? low : (value > high ? high : value);
    // A range of no width would divide by zero below, so every value in it counts as 0.
    if (mMinValue == mMaxValue)
        return 0.0;
    // The inverse of the power in NormalizedToValue: for 20 to 20000, the value 200 gives log(10)
    // / log(1000), one third.
    if (mTaper == 1)
        return std::log(clamped / mMinValue) / std::log(mMaxValue / mMinValue);
    return (clamped - mMinValue) / (mMaxValue - mMinValue);
}

// Returns the value actually in force, which differs from the argument when that lay outside the
// range: 250 in 0 to 200 comes back as 200.
double LControl::SetValueInRange(double value)
{
    SetValue(ValueToNormalized(value));
    return NormalizedToValue(mNormalizedValue);
}

Result LControl::SetValueRange(double minValue, double maxValue, int32_t taper)
{
    if (taper != 0 && taper != 1)
        return QS_E_INVALIDARG;
    // The taper needs a ratio and logarithms, so both ends must be above zero. Written as a
    // negated test, it refuses NaN too.
    if (taper == 1 && !(minValue > 0.0 && maxValue > 0.0))
        return QS_E_INVALIDARG;
    // The normalized value stays and no notification goes out, so the value in range units moves
    // with the range: 0.5 means 5 in 0 to 10 and 50 in 0 to 100.
    mMinValue = minValue;
    mMaxValue = maxValue;
    mTaper = taper;
    return QS_S_OK;
}

const RCPtr<LStringTable>& LControl::GetStringTable() const
{
    return mStringTableRCPtr;
}

// A descriptor without a table leaves the present one in place, which is why TakeSkinTexts clears
// it first.
void LControl::SetStringTableFromDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    if (!descriptorRCPtr || !descriptorRCPtr->GetStringTable())
        return;
    const LStringTable& source = *descriptorRCPtr->GetStringTable();
    // A private copy: the skin's locale setting and the editor change the skin's table,
    // never the control's.
    RCPtr<LStringTable> tableRCPtr = source.Clone();
    tableRCPtr->SetFallbackLocale(LStringTable::kEnglishLocale);
    mStringTableRCPtr = tableRCPtr;
}

// The old texts are read before the table is replaced, as they show where the current ones came
// from. If the old skin said "Gain" and the control still does, it takes the new label; if the
// program has set "Input", that stays. The label is written straight to its field because
// ApplyDescriptor calls ApplyLabelText right afterwards.
void LControl::TakeSkinTexts(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    WString oldLabel;
    WString oldToolTip;
    if (mStringTableRCPtr) {
        mStringTableRCPtr->GetString(QSW("LABEL"), oldLabel);
        mStringTableRCPtr->GetString(QSW("TOOLTIP"), oldToolTip);
    }
    mStringTableRCPtr = nullptr;
    SetStringTableFromDescriptor(descriptorRCPtr);
    WString label;
    WString toolTip;
    if (mStringTableRCPtr) {
        mStringTableRCPtr->GetString(QSW("LABEL"), label);
        mStringTableRCPtr->GetString(QSW("TOOLTIP"), toolTip);
    }
    // Only what the old skin gave is replaced: a text the program set is its own.
    if (mLabelText.Equals(oldLabel))
        mLabelText = label;
    if (mToolTipText.Equals(oldToolTip))
        mToolTipText = toolTip;
}

WString LControl::GetString(const WChar* key) const
{
    WString text;
    if (mStringTableRCPtr)
        mStringTableRCPtr->GetString(key, text);
    return text;
}

// Goes straight to one receiver without any distribution, so the receiver gets a null distributor
// and must cope with that.
void LControl::SendNotificationTo(const NotificationReceiverRCPtr& receiverRCPtr, const WChar* id,
                                  const RCPtr<LRefCountedObject>& payloadRCPtr)
{
    if (!receiverRCPtr)
        return;
    NotificationRCPtr notificationRCPtr = LNotification::Create(id, payloadRCPtr);
    if (notificationRCPtr)
        receiverRCPtr->ReceiveNotification(nullptr, notificationRCPtr);
}

// A null receiver clears the target. The new target is stored before it is counted, since
// CountTargetAsInternal works on the stored one.
Result LControl::SetNotificationTarget(const NotificationReceiverRCPtr& receiverRCPtr)
{
    if (receiverRCPtr.Get() == mNotificationTargetRCPtr.Get())
        return QS_S_OK;
    // The old target's count is made outside before its reference goes, so that release
    // is judged as an outside holder's.
    UncountTargetUnlessWithin(nullptr);
    mNotificationTargetRCPtr = receiverRCPtr;
    CountTargetAsInternal();
    return QS_S_OK;
}

// A target that is this control or an ancestor closes a cycle, because the tree holds this control
// and this control holds the target. That reference is counted as internal, at most once, with the
// flag as the record. A target elsewhere, or one that is not a control, counts as an ordinary
// holder.
void LControl::CountTargetAsInternal()
{
    auto* target = dynamic_cast<LControl*>(mNotificationTargetRCPtr.Get());
    if (mTargetCountedInternal || target == nullptr)
        return;
    for (const LControl* control = this; control != nullptr; control = control->mParentRCPtr.Get()) {
        if (control == target) {
            target->AddInternalReferenceLocked();
            mTargetCountedInternal = true;
            return;
        }
    }
}

// Suppose A holds B, B holds C, and B is being removed, so top is B. If C's target is A, the walk
// ends at B without meeting it and the count is taken back; if the target is B, the count stays. A
// null top skips the walk and always takes it back.
void LControl::UncountTargetUnlessWithin(const LControl* top)
{
    if (!mTargetCountedInternal)
        return;
    auto* target = dynamic_cast<LControl*>(mNotificationTargetRCPtr.Get());
    // Still this control or an ancestor up to `top`: the cycle stays within what moves.
    for (const LControl* control = this; top != nullptr && control != nullptr; control = control->mParentRCPtr.Get()) {
        if (control == target)
            return;
        if (control == top)
            break;
    }
    mTargetCountedInternal = false;
    if (target != nullptr)
        target->RemoveInternalReferenceLocked();
}

// Runs once a subtree is attached, because its new ancestors may be targets of controls anywhere
// in it, this one included. A target counted earlier is not counted twice, thanks to the flag.
void LControl::CountTargetsBelow()
{
    CountTargetAsInternal();
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
        mChildren.mElements[i]->CountTargetsBelow();
}

void LControl::UncountTargetsAbove(const LControl* top)
{
    UncountTargetUnlessWithin(top);
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
        mChildren.mElements[i]->UncountTargetsAbove(top);
}

// --- Edit commands -------------------------------------------------------------------------

RCPtr<LControl> LControl::GetEditTarget()
{
    // The search begins with this control and the nearest one that supports edit commands wins;
    // null means there is none up to the root.
    for (LControl* control = this; control != nullptr; control = control->mParentRCPtr.Get()) {
        if (control->SupportsEditCommands())
            return RCPtr<LControl>(control);
    }
    return nullptr;
}

// Refuses every command, while PerformEdit throws: a class that answers yes to
// SupportsEditCommands has to override both.
bool LControl::CanPerformEdit(int32_t) const
{
    return false;
}

Result LControl::PerformEdit(int32_t)
{
    QS_THROW(LogicError, "LControl::PerformEdit must be overridden");
}

// --- Geometry ------------------------------------------------------------------------------

DoubleRect LControl::GetClientRect() const
{
    // The look's offset is dropped: a client area of 80 by 20 at (10, 5) comes back as (0, 0, 80,
    // 20).
    const DoubleRect client = GetLookClientRect(-1);
    return {0.0, 0.0, client.width, client.height};
}

// Leaves the rectangle alone; any answer other than 1 keeps ApplyDescriptor from moving or
// resizing the window.
int32_t LControl::OnDescriptorApplied(DoubleRect&) { return 0; }

// The question climbs until an override answers it; if none does, the top of the tree says no.
bool LControl::CanAcceptFiles(const RCPtr<DroppedFiles>& filesRCPtr)
{
    return mParentRCPtr ? mParentRCPtr->CanAcceptFiles(filesRCPtr) : false;
}

Result LControl::OnFilesDropped(const RCPtr<DroppedFiles>& filesRCPtr, const DoublePoint& point)
{
    // At the top nobody is left to take the files, and 1 reports that without being an error.
    if (!mParentRCPtr)
        return 1;
    return mParentRCPtr->OnFilesDropped(filesRCPtr, point);
}

} // namespace QS
