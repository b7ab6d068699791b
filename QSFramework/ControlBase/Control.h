#pragma once
// The base of every element of the skinned user interface. A control is a node of a
// tree: a name unique among its siblings, a parent, children kept in insertion, layer
// and tab order, a rectangle in its parent's client coordinates, a layout that places
// it, looks that paint it, a normalised value, condition flags, and its own
// notification distributor through which listeners hear what happened to it.
//
//   RCPtr<LControl> panelRCPtr(new LControl(nullptr, WString(QSW("panel"))));
//   RCPtr<LControl> knobRCPtr(new LControl(panelRCPtr, WString(QSW("knob"))));
//   panelRCPtr->GetChild(WString(QSW("knob")));      // knobRCPtr
//   panelRCPtr = nullptr;                             // the whole tree goes
//
// A child's link to its parent counts as an internal reference of the parent, so
// releasing the last outside reference to a tree's top control takes every child out
// and frees the tree.
//
// The virtual operations are the hooks derived controls override; an operation whose
// behaviour belongs to painting, input, focus or the skin answers neutrally here until
// that code arrives.
//
// Threading: the user-interface thread only. The distributor has its own lock, and
// internal-reference counts change with locked arithmetic because the counting base is
// shared with objects of other threads.
#include <cstdint>

#include "QSFramework/Application/KeyBindingMap.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/UITarget.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Notification/NotificationDistributor.h"
#include "QSFramework/Notification/NotificationHandler.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Graphics/Region.h"
#include "QSFramework/Utilities/Storage/ArrayBuffer.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LControlDescriptor;
class LFont;
class LLook;
class LMenuDescriptor;
class LMenuItemUpdater;
class LNotificationCenter;
class LPopupMenu;
class LRenderContextInfo;
class LRenderer;
class LRootWindow;
class LStringTable;

class LControl : public LNotificationClient,
                 public UITarget,
                 public LNotificationDistributor,
                 public LTaggableObject,
                 public virtual LRefCountedObject {
public:
    // The three orders a child can be asked for by.
    static constexpr uint32_t kInsertionOrder = 0;
    static constexpr uint32_t kLayerOrder = 1;
    static constexpr uint32_t kTabOrder = 2;

    // A control's children in insertion order, with the layer and tab orders derived
    // from their layouts on demand: every change that can move a child in either order
    // advances the change counter, and the next ordered access sorts again.
    class ChildControlList {
    public:
        explicit ChildControlList(LControl* owner) : mOwner(owner) {}
        virtual ~ChildControlList() = default;
        ChildControlList(const ChildControlList&) = delete;
        ChildControlList& operator=(const ChildControlList&) = delete;

        // QS_E_INVALIDARG for a null child, QS_E_FAIL when a child has its name already.
        Result Add(const RCPtr<LControl>& childRCPtr);
        // The child's insertion index, or -1 when it is not a child.
        int32_t Remove(const RCPtr<LControl>& childRCPtr);
        // 1 when there was nothing to remove, else 0.
        int32_t RemoveAllChildren();
        // The child at a position of an order. Runtime Error for a position past the
        // count or an unknown order.
        // Inline: painting and hit testing walk the layer order on every frame.
        const RCPtr<LControl>& GetAt(uint32_t index, uint32_t order) const
        {
            if (index >= mElements.GetCount())
                QS_THROW(RuntimeError, "");
            if (order == kInsertionOrder)
                return mElements[index];
            if (order != kLayerOrder && order != kTabOrder)
                QS_THROW(RuntimeError, "");
            if (!IsSorted())
                SortOrders();
            return mElements[order == kLayerOrder ? mLayerOrder[index] : mTabOrder[index]];
        }
        RCPtr<LControl>& GetAt(uint32_t index, uint32_t order)
        {
            return const_cast<RCPtr<LControl>&>(static_cast<const ChildControlList&>(*this).GetAt(index, order));
        }
        Result SortOrders() const;
        // Renames the child and rewrites the placement references of the siblings after
        // it. 1 when the name is the child's already, QS_E_FAIL when a sibling has it,
        // QS_E_INVALIDARG when the control is not a child.
        Result RenameChild(const RCPtr<LControl>& childRCPtr, const WString& newName);

        uint32_t GetCount() const { return mElements.GetCount(); }
        // Called by whatever changes a key of the derived orders.
        void MarkChanged() { ++mChangeCounter; }
        bool IsSorted() const { return mSortedAt == mChangeCounter; }

    private:
        friend class LControl;
        Result AddControl(LControl* child);
        int32_t RemoveAt(uint32_t index);
        // The position of the child in the order, or -1.
        int32_t IndexOf(const LControl* child, uint32_t order) const;

        RCPtrArray<LControl> mElements;
        mutable ArrayBuffer<uint32_t> mTabOrder;
        mutable ArrayBuffer<uint32_t> mLayerOrder;
        int32_t mChangeCounter = 1;
        mutable int32_t mSortedAt = 0;
        LControl* mOwner;
    };

    // Attaches the new control to the parent, when one is given, as its last child.
    LControl(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LControl() override;
    LControl(const LControl&) = delete;
    LControl& operator=(const LControl&) = delete;

    // --- Receiving notifications -------------------------------------------------------
    // Dispatches through the handler map once the control is initialised.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Drops the handler-map entry, then the registration.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;

    // --- Texts and value ---------------------------------------------------------------
    // 0 when the label changed, 1 when it was current already.
    virtual Result SetText(const WString& text);
    virtual double SetValue(double value);
    virtual void OnValueChanged() {}
    // QS_E_INVALIDARG for a taper other than 0 (linear) and 1 (logarithmic).
    virtual Result SetValueRange(double minValue, double maxValue, int32_t taper);

    // --- Scroll cache, extents and clipping --------------------------------------------
    virtual Result BeginUpdateScrollCache();
    virtual Result EndUpdateScrollCache();
    virtual Result ScrollCache(const DoublePoint& delta);
    virtual void OnChildRectChanged(const RCPtr<LControl>& childRCPtr);
    virtual double GetPreferredExtent(uint32_t axis);
    virtual DoublePoint GetPreferredSize();
    virtual double GetMinimumExtent(uint32_t axis);
    virtual DoublePoint GetMinimumSize();
    // Whether the control is clipped to its parent; answers the flag now in force.
    virtual bool SetClip(bool clip);
    virtual Result SetScrollOffset(const DoublePoint& offset);
    virtual const RCPtr<LStringTable>& GetStringTable() const;

    // --- Edit commands -----------------------------------------------------------------
    virtual bool SupportsEditCommands() const { return false; }
    // This control or the nearest ancestor that supports edit commands, else null.
    virtual RCPtr<LControl> GetEditTarget();
    virtual bool CanPerformEdit(int32_t command) const;
    // Logic Error: a control that answers edit commands must override it.
    virtual Result PerformEdit(int32_t command);

    // --- Dragging a control ------------------------------------------------------------
    virtual void SetDragMode(int32_t mode, int32_t parameter);
    virtual Result BeginDragMove();
    virtual void UpdateDragOrigin();
    virtual Result DragMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr);
    virtual void OnDragMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr);
    virtual Result EndDragMove();
    virtual RCPtr<LControl> FindAcceptingAncestor(const RCPtr<LControl>& draggedRCPtr, const DoublePoint& point);
    virtual bool AcceptsDraggedControl(const RCPtr<LControl>& draggedRCPtr);
    // Edge flags (4 right, 8 left, 0x10 top, 0x20 bottom) along which this drop target
    // scrolls while a control is dragged over it.
    virtual int32_t GetDragAutoScrollEdges(const RCPtr<LControl>& draggedRCPtr);
    virtual DoubleRect GetScrollExtent() const;
    virtual DoubleRect GetClientRect() const;
    virtual void ConstrainDragRect(DoubleRect& rect);
    virtual void OnDraggedControlEnter(const RCPtr<LControl>& draggedRCPtr);
    virtual void OnDraggedControlOver(const RCPtr<LControl>& draggedRCPtr, const DoublePoint& point);
    virtual void OnDraggedControlLeave(const RCPtr<LControl>& draggedRCPtr);
    virtual Result DropDraggedControl(const RCPtr<LControl>& draggedRCPtr);

    // --- Focus, conditions and life ----------------------------------------------------
    virtual Result SetFocus(bool takeFocus);
    virtual void SetFocusable(bool notFocusable);
    virtual bool HasFocusableDescendant();
    virtual void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr);
    virtual Result Destroy();
    // Tell every child, last first.
    virtual void OnDetachingFromRootWindow();
    // Tell every child, in insertion order.
    virtual void OnAttachedToRootWindow();
    virtual void OnChildRemoved(const RCPtr<LControl>& childRCPtr, int32_t index);
    virtual Result SetVisible(bool visible);
    virtual bool IsTransparentAtPoint(const DoublePoint& point);
    // 0xAARRGGBB; alpha 0 for transparent or outside.
    virtual uint32_t GetColorAtPoint(const DoublePoint& point, int32_t lookIndex);

    // --- Menus and looks ---------------------------------------------------------------
    // 1: not handled.
    virtual Result UpdateMenuItem(const RCPtr<LMenuDescriptor>& menuRCPtr, int32_t itemIndex, const WString& itemId,
                                  int32_t& itemState);
    virtual const RCPtr<LMenuDescriptor>& GetContextMenuDescriptor() const;
    virtual void PrepareContextMenu(const RCPtr<LPopupMenu>& popupRCPtr);
    // "Look Index %02u:", or "Undefined Look Index %02u:" past the looks.
    virtual WString GetLookName(uint32_t index) const;
    virtual void SelectLook(uint32_t index);
    // Appends the look with weight 0; its index.
    virtual int32_t AddLook(const RCPtr<LLook>& lookRCPtr);
    virtual int32_t OnDescriptorApplied(DoubleRect& windowRect);
    virtual Result SetEnabled(bool enabled);
    virtual Result ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr);

    // --- Painting and hit testing ------------------------------------------------------
    virtual Result DrawChildren(LRenderer& renderer, const LRegion& dirtyRegion, RCPtrArray<LControl>& deferred,
                                bool deferredPass);
    virtual void InvalidateParentRect(const DoubleRect& rect);
    virtual void Invalidate(const DoubleRect& rect, bool clip);
    // The control under a point of this control's coordinates, with the point in that
    // control's coordinates; null when none.
    virtual RCPtr<LControl> HitTest(const DoublePoint& point, DoublePoint& localPoint, bool mayHitSelf,
                                    int32_t& bestLayer);
    virtual void OnFontChanged() {}
    virtual RCPtr<LControl> GetNextFocusInChain(bool backwards);

    // --- Mouse -------------------------------------------------------------------------
    virtual void OnLeftButtonDown(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnLeftButtonUp(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnMiddleButtonDown(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnMiddleButtonUp(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnRightButtonDown(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnRightButtonUp(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnMouseMoved(const RCPtr<LPointWithModifiersParam>&) {}
    // 1: not handled.
    virtual Result OnMouseWheelVertical(const RCPtr<LMouseWheelParam>& wheelRCPtr);
    virtual Result OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>& wheelRCPtr);
    virtual Result DispatchClick(const RCPtr<LMouseButtonParam>& buttonRCPtr);
    virtual Result OnLeftClick(const RCPtr<LMouseButtonParam>& buttonRCPtr);
    virtual Result OnMiddleClick(const RCPtr<LMouseButtonParam>& buttonRCPtr);
    virtual Result OnRightClick(const RCPtr<LMouseButtonParam>& buttonRCPtr);
    virtual void HandleLeftClick(const RCPtr<LMouseButtonParam>&) {}
    virtual void HandleMiddleClick(const RCPtr<LMouseButtonParam>&) {}
    virtual void HandleRightClick(const RCPtr<LMouseButtonParam>&) {}
    // The point is in this control's coordinates.
    virtual bool ContainsPoint(const IntPoint& point);
    virtual RCPtr<LControl> GetNextTabStop(const RCPtr<LControl>& childRCPtr, bool backwards);
    virtual void RefreshFont();
    virtual void OnScaleChanged(float oldScale, float newScale);

    // --- Keys --------------------------------------------------------------------------
    // 1: not handled.
    virtual Result HandleKey(const RCPtr<LKeyParam>& keyRCPtr);
    virtual NHRESULT OnSiblingKey(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr);
    virtual Result ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr);
    virtual Result HandleFocusNavigationKey(const RCPtr<LKeyParam>& keyRCPtr);
    // Orders notification clients by their controls' places in this control's tab order.
    virtual void SortByTabOrder(RCPtrArray<LNotificationReceiver>& clients);

    // --- Layout, idle, drawing hooks and creation --------------------------------------
    virtual void OnParentLayoutChanged(const DoublePoint& oldOffset, const DoublePoint& newOffset);
    virtual Result RequestLayout(const RCPtr<LControl>& childRCPtr);
    virtual void OnIdle() {}
    virtual Result DrawClientContent(LRenderer&) { return QS_S_OK; }
    virtual Result DrawOverChildren(LRenderer&) { return QS_S_OK; }
    virtual Result CreateChildren(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    virtual Result Initialize();
    virtual Result ReadCreateParams();
    virtual Result CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                                      const RCPtr<LControlDescriptor>& descriptorRCPtr);
    virtual int32_t OnInitialized() { return 0; }
    virtual WString GetToolTipText() const { return mToolTipText; }
    virtual void ShowToolTip(bool show);
    virtual DoubleRect GetScrollCacheRect() const;

    // --- UITarget ----------------------------------------------------------------------
    void OnMouseEnter() override;
    Result OnMouseMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override;
    Result OnMouseDown(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
    Result OnMouseUp(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
    void OnMouseLeave() override;
    void BeginMouseDrag(int32_t button, int32_t x, int32_t y) override;
    void OnCaptureLost() override;
    Result OnKeyEvent(const RCPtr<LKeyParam>& keyRCPtr) override;
    Result OnMouseWheel(const RCPtr<LMouseWheelParam>& wheelRCPtr) override;
    void OnParentSizeChanged(const IntPoint& parentSize) override;
    bool CanLoseFocus() override { return true; }
    void KillFocus() override;
    // Asks the parent; false at the top.
    bool CanAcceptFiles() override;
    // Passes to the parent; 1 (not handled) at the top.
    Result OnFilesDropped(const RCPtr<DroppedFiles>& filesRCPtr, const DoublePoint& point) override;

    // --- Reference counting ------------------------------------------------------------
    // The last outside reference: listeners detached, the menu updater's link cut,
    // every child removed, every registration dropped.
    Result ReleaseInternalReferences() override;

    // --- The tree ----------------------------------------------------------------------
    // Moves the control under another parent (null: none). 1 when it is the parent
    // already. A name a new sibling has already keeps the control out of that list.
    Result SetParent(const RCPtr<LControl>& parentRCPtr);
    // Makes the control the top control of a window; QS_E_FAIL for a control with a
    // parent.
    Result SetRootWindow(const RCPtr<LRootWindow>& rootWindowRCPtr);
    // The child of that name, or the shared null pointer.
    const RCPtr<LControl>& GetChild(const WString& name) const;
    const RCPtr<LControl>& GetChild(const WChar* name) const;
    // The child's position in an order, or -1. Runtime Error for an unknown order.
    int32_t GetChildIndex(const RCPtr<LControl>& childRCPtr, uint32_t order) const;
    // The top-most ancestor; the control itself without a parent.
    RCPtr<LControl> GetRootControl();
    // 1 when there was nothing to remove, else 0.
    int32_t RemoveAllChildren() { return mChildren.RemoveAllChildren(); }
    uint32_t GetChildCount() const { return mChildren.GetCount(); }
    const RCPtr<LControl>& GetChildAt(uint32_t index) const { return mChildren.GetAt(index, kInsertionOrder); }
    ChildControlList& GetChildren() { return mChildren; }
    const ChildControlList& GetChildren() const { return mChildren; }

    // --- State -------------------------------------------------------------------------
    const WString& GetName() const { return mName; }
    const RCPtr<LControl>& GetParent() const { return mParentRCPtr; }
    // The root window of the tree: the control's own, or its top ancestor's.
    RCPtr<LRootWindow> GetRootWindow() const;
    const RCPtr<LControlDescriptor>& GetDescriptor() const { return mDescriptorRCPtr; }
    const RCPtr<LLayoutDescriptor>& GetLayout() const { return mLayoutRCPtr; }
    const DoubleRect& GetRect() const { return mRect; }
    const DoublePoint& GetScrollOffset() const { return mScrollOffset; }
    int32_t GetNonClippingCount() const { return mNonClippingCount; }
    double GetValue() const { return mNormalizedValue; }
    double GetMinValue() const { return mMinValue; }
    double GetMaxValue() const { return mMaxValue; }
    int32_t GetTaper() const { return mTaper; }
    float GetOpacity() const { return mOpacity; }
    int32_t GetDragThreshold() const { return mDragThreshold; }
    double GetAutoScrollAcceleration() const { return mAutoScrollAcceleration; }
    bool IsFocusable() const { return !mNotFocusable; }
    bool IsInitialized() const { return mInitialized; }
    const WString& GetLabelText() const { return mLabelText; }
    // Overflow modes of the label text: 0 clip, 1 expand, 2 wrap.
    int32_t GetTextOverflow(uint32_t axis) const { return axis < 2 ? mTextOverflow[axis] : 0; }
    const RCPtrArray<LLook>& GetLooks() const { return mLooks; }
    float GetLookWeight(uint32_t index) const { return index < mLookWeights.GetCount() ? mLookWeights[index] : 0.0f; }
    const RCPtr<LConditionsParam>& GetConditionsParam() const { return mConditionsParamRCPtr; }
    const KeyBindingMap& GetLocalHotKeys() const { return mLocalHotKeys; }

    // Stores the label; 0 when it changed, 1 when it was current already.
    Result SetLabelText(const WString& text, bool relayout);
    // Sets a look's blend weight (clamped to 0..1); exclusive gives every other look 0.
    Result SetLookWeight(uint32_t index, float weight, bool exclusive);

    // --- Geometry ----------------------------------------------------------------------
    // A look's client area: {client x, y, width, height}; {0, 0, width, height} without
    // that look. Index -1 is the current look.
    DoubleRect GetLookClientRect(int32_t lookIndex) const;
    // The display scale: the tree's root window's when scaling applies, else 1.0.
    float GetScale() const;
    // Whether the control's layout follows the display scale (with recursive, only when
    // every ancestor's does too).
    bool UsesScaling(bool recursive) const;
    // The far edge of a range of the children on one axis plus this control's far
    // non-client margin; 0 for an empty or reversed range.
    double GetChildrenExtent(int32_t first, int32_t last, bool vertical) const;

protected:
    // Adds to the non-clipping count of this control and of every ancestor.
    void AddNonClippingCount(int32_t delta);

    RCPtr<LNotificationHandler<LControl>> mNotificationHandlerRCPtr;
    WString mName;
    RCPtr<LControlDescriptor> mDescriptorRCPtr;
    RCPtr<LLayoutDescriptor> mLayoutRCPtr;
    bool mFollowsParent = true;
    bool mSizedByContent = true;
    DoubleRect mRect;
    DoublePoint mScrollOffset;
    int32_t mNonClippingCount = 0;
    RCPtr<LConditionsParam> mConditionsParamRCPtr;

    // Condition flags, in this order.
    struct Conditions {
        bool hasFocus = false;
        bool containsFocus = false;
        bool hover = false;
        bool captured = false;
        bool leftPressed = false;
        bool middlePressed = false;
        bool rightPressed = false;
        bool leftDrag = false;
        bool middleDrag = false;
        bool rightDrag = false;
        bool highlighted = false;
        // Set on a dragged control and its descendants while a drop target is sought.
        bool hitTestExcluded = false;
    };
    Conditions mConditions;

    RCPtr<LMouseButtonParam> mHeldButtonParamRCPtr;
    DoublePoint mPressPoint;
    DoublePoint mDragStartParentScroll;
    int32_t mDragMode = 0;
    int32_t mDragModeParam = 0;
    DoublePoint mDragStartSize;
    double mDragStartPlacement[4] = {};
    bool mDragWasNonClipping = false;
    bool mDragWasDocked[2] = {false, false};
    RCPtr<LControl> mDropTargetRCPtr;
    DoublePoint mDragDelta;
    int32_t mDragThreshold = 1;
    int32_t mLastMoveTime = 0;
    int32_t mPreviousMoveTime = 0;
    double mNormalizedValue = 0.0;
    double mMinValue = 0.0;
    double mMaxValue = 0.0;
    int32_t mTaper = 0;
    RCPtrArray<LLook> mLooks;
    ArrayBuffer<float> mLookWeights;
    float mOpacity = 1.0f;
    RCPtr<LControl> mParentRCPtr;
    RCPtr<LRootWindow> mRootWindowRCPtr;
    RCPtr<LStringTable> mStringTableRCPtr;
    bool mWantsTab = false;
    KeyBindingMap mLocalHotKeys;
    bool mNotFocusable = true;
    bool mFocusScope = false;
    bool mDrawing = false;

    // Font inheritance, in this order.
    struct FontFlags {
        bool inheritsFromParent = false;
        bool nameInherited = false;
        bool sizeInherited = false;
        bool styleInherited = false;
        bool sizeIsRelative = false;
        float sizeFactor = 0.0f;
    };
    FontFlags mFontFlags;
    RCPtr<LFont> mFontRCPtr;
    int32_t mTextOverflow[2] = {0, 0};
    WString mLabelText;
    RCPtr<LMenuDescriptor> mContextMenuDescriptorRCPtr;
    RCPtr<LNotificationReceiver> mNotificationTargetRCPtr;
    WString mToolTipText;
    bool mUseParentToolTip = false;
    bool mInitialized = false;
    bool mInLayoutUpdate = false;
    int32_t mIdleClientCount = 0;

    // Auto-scroll and the expand, collapse and move animations, per axis.
    struct AxisAnimation {
        uint32_t autoScrollStartTime = 0;
        uint32_t animationStartTime = 0;
        bool autoScrolling = false;
        bool animating = false;
        double autoScrollSpeed = 0.0;
        double animationFrom = 0.0;
        double animationTo = 0.0;
        double animationDuration = 0.0;
    };
    AxisAnimation mAxisAnimation[2];
    RCPtr<LControl> mAutoScrollTargetRCPtr;

    int32_t mPressTime = 0;
    int32_t mReleaseTime = 0;
    bool mKineticScroll[2] = {false, false};
    DoublePoint mDragVelocity;
    double mAutoScrollAcceleration = 1000.0;
    CursorHandle mCursor = nullptr;
    CursorHandle mSavedCursor = nullptr;
    RCPtrArray<LControl> mPendingDestroyChildren;
    RCPtr<LMenuItemUpdater> mMenuItemUpdaterRCPtr;
    RCPtr<LNotificationCenter> mNotificationCenterRCPtr;
    ChildControlList mChildren;

    // The offscreen scroll cache and what it must redraw.
    bool mScrollCacheEnabled = false;
    bool mScrollCacheStale = true;
    RCPtr<LRenderContextInfo> mScrollCacheRCPtr;
    DoubleRect mScrollCacheRect;
    DoublePoint mScrollCacheOrigin;
    LRegion mScrollCacheDirty;
    LRegion mScrollCachePendingDirty;
    bool mScrollCacheUpdating = false;
    bool mScrollCacheSavedClip = false;
    bool mScrollCacheSavedDocked = false;
    DoubleRect mScrollCacheSavedClientRect;

private:
    friend class ChildControlList;
    template <class Name>
    const RCPtr<LControl>& FindChildNamed(const Name& name) const;
};

using ControlRCPtr = RCPtr<LControl>;

} // namespace QS
