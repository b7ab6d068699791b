#pragma once
// The base of every element of the skinned user interface. A control is a node of a
// tree: a name unique among its siblings, a parent, children kept in insertion, layer
// and tab order, a rectangle in its parent's client coordinates, a layout that places
// it, looks that paint it, a normalised value, condition flags, and its own
// notification distributor through which listeners hear what happened to it.
//
//   factoryRCPtr->RegisterControlClass(QSW("Framework.Knob"), &LControl::Create<LKnob>);
//   RCPtr<LControl> panelRCPtr;
//   factoryRCPtr->CreateControl(panelRCPtr, panelDescriptorRCPtr, rootWindowRCPtr);
//   panelRCPtr->GetChild(QSW("knob"));          // made from the panel's skin
//   panelRCPtr->ApplyDescriptor(otherSkinRCPtr); // children that stay keep their objects
//   panelRCPtr = nullptr;                        // the whole tree goes
//
// Applying a new skin to a control that is already made keeps the children it names
// again, takes the new string table with its label and tooltip (texts the program set
// stay), and then runs OnInitialized again: a control's own rules (such as never taking
// the focus) belong there, so that they hold after every skin applied.
//
// A control is made in a fixed order of steps (Create), each a hook of its own. A
// child's link to its parent counts as an internal reference of the parent, so
// releasing the last outside reference to a tree's top control takes every child out
// and frees the tree.
//
// The virtual operations are the hooks derived controls override. The root window hands
// input to a control through its UITarget operations; what the control does with it
// (conditions and focus, mouse and dragging, keys and hot keys, idle work, context
// menus) lives in one source file per concern.
//
// Threading: the user-interface thread only. The distributor has its own lock, and
// internal-reference counts change with locked arithmetic because the counting base is
// shared with objects of other threads.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Floors each edge of the rectangle to a whole pixel (a value less than one relative
// epsilon below a whole number counts as that number); a negative width or height is
// turned round first.
void SnapRectToPixels(DoubleRect& rect);

class LControlDescriptor;
class LBitmap;
class LFont;
class LLook;
class LLookTextDescriptor;
class LMenuDescriptor;
struct MenuItemInfo;
class LMenuItemUpdater;
class LNotificationCenter;
class LPopupMenu;
class LRenderContextInfo;
class LRenderer;
class LRootWindow;
class LStringTable;
class LVisualPart;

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

        using NameView = std::basic_string_view<WChar>;
        // The insertion index of the child with the name, or -1.
        int32_t FindName(NameView name) const;
        // Enters the children from `first` on into the index by name at their indices.
        void IndexFrom(uint32_t first);
        void Unindex(const WString& name);

        RCPtrArray<LControl> mElements;
        // Insertion indices by name, kept once the list has kIndexedFrom children and
        // until it is empty: layouts refer to siblings by name, and a panel of hundreds
        // of children would otherwise search the list at every reference and every add.
        static constexpr uint32_t kIndexedFrom = 16;
        struct NameHash {
            using is_transparent = void;
            size_t operator()(NameView name) const { return std::hash<NameView>{}(name); }
        };
        std::unordered_map<std::basic_string<WChar>, uint32_t, NameHash, std::equal_to<>> mIndexByName;
        mutable ArrayBuffer<uint32_t> mTabOrder;
        mutable ArrayBuffer<uint32_t> mLayerOrder;
        int32_t mChangeCounter = 1;
        mutable int32_t mSortedAt = 0;
        LControl* mOwner;
    };

    // A position record of one axis as callers read and write it: the layout's record
    // with the axis's docked flag. Names count in comparisons only for a sibling
    // reference.
    struct PositionRecord {
        float anchor = 0.0f;
        PositionReference reference = PositionReference::Client;
        WString name;
        float relOffset = 0.0f;
        double absOffset = 0.0;
        bool docked = false;
        bool operator==(const PositionRecord& other) const;
    };
    using SizeRecord = LLayoutDescriptor::SizeRecord;
    using SizeLimitRecord = LLayoutDescriptor::LimitRecord;
    // Equal records: every field, the name only where the reference kind uses it (a
    // sibling size, a child limit).
    static bool SameSize(const SizeRecord& a, const SizeRecord& b);
    static bool SameLimit(const SizeLimitRecord& a, const SizeLimitRecord& b);

    // The creation function a class registers with the control factory. The steps run
    // in this order, each a hook of its own: construction under the parent, the root
    // window, the string table, the descriptor, the children, Initialize, OnInitialized;
    // only then does the control take notifications.
    template <class T>
    static RCPtr<LControl>& Create(RCPtr<LControl>& place, const RCPtr<LControl>& parentRCPtr,
                                   const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                   const RCPtr<LRootWindow>& rootWindowRCPtr);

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
    // Clamps to 0..1; a change is told to the control's listeners as NID_VALUE_CHANGE
    // with the value normalised and in range units. The value now held.
    virtual double SetValue(double value);
    virtual void OnValueChanged() {}
    // QS_E_INVALIDARG for a taper other than 0 (linear) and 1 (logarithmic), and for a
    // logarithmic range with a bound not above 0. The value stays as it is.
    virtual Result SetValueRange(double minValue, double maxValue, int32_t taper);
    // Between normalised and range units through the taper. The normalised side is not
    // clamped; a range value is clamped into the range first.
    double NormalizedToValue(double normalized) const;
    double ValueToNormalized(double value) const;
    // A value in range units, clamped into the range, through the virtual SetValue (a
    // slider being dragged keeps it pending). The value now held, in range units.
    double SetValueInRange(double value);

    // --- Scroll cache, extents and clipping --------------------------------------------
    virtual Result BeginUpdateScrollCache();
    virtual Result EndUpdateScrollCache();
    virtual Result ScrollCache(const DoublePoint& delta);
    virtual void OnChildRectChanged(const RCPtr<LControl>& childRCPtr);
    // No control switches the offscreen cache on, so the base answers false and its
    // rebuild only marks the cache drawn; both stay hooks for a control that would.
    virtual bool IsScrollCacheEnabled() const { return mScrollCacheEnabled; }
    virtual Result RebuildScrollCache();
    // The extent the control would take with only its minimum size (and text) deciding.
    virtual double GetPreferredExtent(uint32_t axis);
    virtual DoublePoint GetPreferredSize();
    // The current extent, or the absolute maximum when the maximum is absolute.
    virtual double GetMinimumExtent(uint32_t axis);
    virtual DoublePoint GetMinimumSize();
    // Whether the control is clipped to its parent; answers the flag now in force.
    virtual bool SetClip(bool clip);
    // Rounds half away from zero and moves the content; children docked on an axis stay
    // in place. Told as NID_SCROLL_OFFSET_CHANGE. The offset now held.
    virtual const DoublePoint& SetScrollOffset(const DoublePoint& offset);
    virtual const RCPtr<LStringTable>& GetStringTable() const;

    // --- Edit commands -----------------------------------------------------------------
    virtual bool SupportsEditCommands() const { return false; }
    // This control or the nearest ancestor that supports edit commands, else null.
    virtual RCPtr<LControl> GetEditTarget();
    virtual bool CanPerformEdit(int32_t command) const;
    // Logic Error: a control that answers edit commands must override it.
    virtual Result PerformEdit(int32_t command);

    // --- Dragging a control ------------------------------------------------------------
    // What a left drag does (0 nothing, 1 move and drop, 2 move inside the parent, 3 as
    // 2 with edge auto-scroll, 4 resize, 5 as 4 with edge auto-scroll, 6 drag-scroll with
    // a kinetic release, above 6 drag-scroll) and its axes and edges (1 x, 2 y, 4 right,
    // 8 left, 0x10 top, 0x20 bottom). A left press resets the mode to 0. Always 0.
    virtual Result SetDragMode(int32_t mode, int32_t parameter);
    int32_t GetDragMode() const { return mDragMode; }
    int32_t GetDragModeParam() const { return mDragModeParam; }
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
    // What a scroll offset of this control is limited to when `controlRCPtr` scrolls it:
    // {x, y, width, height}; unbounded (2^52) in the base.
    virtual DoubleRect GetScrollExtent(const RCPtr<LControl>& controlRCPtr);
    virtual DoubleRect GetClientRect() const;
    virtual void ConstrainDragRect(DoubleRect& rect);
    virtual void OnDraggedControlEnter(const RCPtr<LControl>& draggedRCPtr);
    virtual void OnDraggedControlOver(const RCPtr<LControl>& draggedRCPtr, const DoublePoint& point);
    virtual void OnDraggedControlLeave(const RCPtr<LControl>& draggedRCPtr);
    virtual Result DropDraggedControl(const RCPtr<LControl>& draggedRCPtr);

    // --- Conditions ----------------------------------------------------------------------
    // Bits of the condition mask.
    static constexpr uint32_t kConditionHasFocus = 0x1;
    static constexpr uint32_t kConditionContainsFocus = 0x2;
    static constexpr uint32_t kConditionHover = 0x4;
    static constexpr uint32_t kConditionCaptured = 0x8;
    static constexpr uint32_t kConditionLeftPressed = 0x10;
    static constexpr uint32_t kConditionMiddlePressed = 0x20;
    static constexpr uint32_t kConditionRightPressed = 0x40;
    static constexpr uint32_t kConditionLeftDrag = 0x80;
    static constexpr uint32_t kConditionMiddleDrag = 0x100;
    static constexpr uint32_t kConditionRightDrag = 0x200;
    static constexpr uint32_t kConditionEnabled = 0x400;
    static constexpr uint32_t kConditionVisible = 0x800;
    static constexpr uint32_t kConditionHoverOrHighlighted = 0x1000;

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
        // Set only for the length of one hit test that must pass the control over.
        bool hitTestExcluded = false;
    };
    const Conditions& GetConditionFlags() const { return mConditions; }
    void SetHitTestExcluded(bool excluded) { mConditions.hitTestExcluded = excluded; }

    // The layout's flag and a positive width and height; with recursive, every ancestor
    // too.
    bool IsVisible(bool recursive) const;
    // The layout's flag; with recursive, every ancestor's too.
    bool IsEnabled(bool recursive) const;
    // With recursive: the control's flag or an ancestor's, up to the first control with
    // a focus scope or no parent (whose own flag still counts).
    bool IsNotFocusable(bool recursive) const;
    // The mask of the kCondition bits as they stand now.
    uint32_t GetConditions() const;
    // Announces the difference from the mask last announced: the cursor, the drag move,
    // OnConditionsChanged, NID_CONDITION_CHANGE and one notification per changed
    // condition, the hover refresh, the children after an enabled or visible change.
    void NotifyConditionChanges();
    // Shown as hovered on the program's request.
    void SetHighlighted(bool highlighted);
    // Called with the control's conditions parameter after every change of the mask,
    // before any notification goes out.
    virtual void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr);

    // --- Keyboard focus -----------------------------------------------------------------
    bool HasOrContainsFocus() const { return mConditions.hasFocus || mConditions.containsFocus; }
    // Visible and enabled with its ancestors, focusable, and with no focusable
    // descendant to pass the focus on to.
    bool CanTakeFocus();
    virtual bool HasFocusableDescendant();
    // CanTakeFocus or HasFocusableDescendant.
    bool IsFocusCandidate() { return CanTakeFocus() || HasFocusableDescendant(); }
    // The last child in insertion order that has or contains the focus; the shared null
    // pointer for none.
    const RCPtr<LControl>& GetFocusedChild() const;
    // The first (last) child in tab order that is a focus candidate, walking the tab
    // stops; the shared null pointer for none.
    const RCPtr<LControl>& GetFirstFocusableChild();
    const RCPtr<LControl>& GetLastFocusableChild();
    // The next (previous) visible and enabled child after the child in tab order,
    // wrapping; the shared null pointer when there is none or it is not a child.
    virtual const RCPtr<LControl>& GetNextTabStop(const RCPtr<LControl>& childRCPtr, bool backward);
    // Gives the focus to the control or, for a container, to its focused, first
    // (forward) or last focusable descendant. QS_E_FAIL when the focus control refuses
    // to let go or nothing can take it; 0 or 1 otherwise.
    virtual Result SetFocus(bool forward);
    // The parent side of SetFocus: the chain of containsFocus grows up to the old one,
    // whose branch below the meeting point gives the focus up.
    bool OnChildFocused(const RCPtr<LControl>& childRCPtr);
    bool KillFocus() override;
    bool CanLoseFocus() override { return true; }
    // True makes the control unfocusable (and its tab stop negative); false focusable.
    virtual void SetFocusable(bool notFocusable);
    // True shields the control and what lies below it from its ancestors' not-focusable
    // flags, as a menu bar's entries are.
    void SetFocusScope(bool scope) { mFocusScope = scope; }
    // A child that cannot take the focus itself hands a request up through this. 0.
    virtual Result GetNextFocusInChain(const RCPtr<LControl>& childRCPtr);
    // Moves the focus for a Tab key that the child at the end of the key's route did not
    // use: among this control's children, wrapping; Ctrl+Tab leaves for the siblings.
    virtual Result HandleFocusNavigationKey(const RCPtr<LKeyParam>& keyRCPtr);

    // --- Life ---------------------------------------------------------------------------
    virtual Result Destroy();
    // Tell every child, last first.
    virtual void OnDetachingFromRootWindow();
    // Tell every child, in insertion order.
    virtual void OnAttachedToRootWindow();
    virtual void OnChildRemoved(const RCPtr<LControl>& childRCPtr, int32_t index);
    // IsVisible(true) after the change (also when nothing changed).
    virtual bool SetVisible(bool visible);

    // --- Menus and looks ---------------------------------------------------------------
    // The state query a popup makes for an item before it shows: the control may change
    // the item's enabled and checked flags and label. 1: not handled.
    virtual Result UpdateMenuItem(const RCPtr<LMenuDescriptor>& menuRCPtr, int32_t itemIndex, const WString& itemId,
                                  MenuItemInfo& info);
    virtual const RCPtr<LMenuDescriptor>& GetContextMenuDescriptor() const;
    // Null for none. The hot-key handlers of the old menu's items go and the new one's
    // come. 0.
    Result SetContextMenuDescriptor(const RCPtr<LMenuDescriptor>& menuRCPtr);
    // Opens the menu as a popup child made from the application's "contextMenu"
    // descriptor, at the mouse, sending to the control's notification target. 0.
    Result ShowContextMenu(const RCPtr<LMenuDescriptor>& menuRCPtr);
    // Called with the popup before it is shown.
    virtual void PrepareContextMenu(const RCPtr<LPopupMenu>& popupRCPtr);
    // Registers (or removes) ForwardMenuCommand for every leaf item whose id is bound to a
    // hot key of the window or the application. QS_E_INVALIDARG for null; else 0.
    Result RegisterMenuItemHandlers(const RCPtr<LMenuDescriptor>& menuRCPtr, bool registerHandlers);
    // The menus the string table's "CONTEXT_MENU" keys describe, appended to `out`.
    // Always 1.
    Result CreateMenuDescriptorsFromStrings(RCPtrArray<LMenuDescriptor>& out);
    // The shared handle through which menu items reach this control; made on first use.
    const RCPtr<LMenuItemUpdater>& GetMenuItemUpdater();
    // "Look Index %02u:", or "Undefined Look Index %02u:" past the looks.
    virtual WString GetLookName(uint32_t index) const;
    // Shows the look alone: SetLookWeight's answer (QS_E_INVALIDARG without that look).
    virtual Result SelectLook(uint32_t index);
    // Appends the look with weight 0; its index.
    virtual int32_t AddLook(const RCPtr<LLook>& lookRCPtr);

    // --- Looks and fonts ---------------------------------------------------------------
    // The look at a valid index (null for an empty entry); past the looks (-1 is the
    // usual way) the first present look of positive weight, else the first present
    // look, else the shared null pointer.
    const RCPtr<LLook>& GetLook(int32_t index) const;
    // The first present look of positive weight; -1 for none.
    int32_t GetCurrentLookIndex() const;
    // A look draws only inside its region (control coordinates; empty: everywhere).
    // QS_E_INVALIDARG without that look (GetLook).
    Result SetLookRegion(int32_t index, const LRegion& region);
    // Look a draws where look b does not. QS_E_INVALIDARG unless both looks exist.
    Result CombineLookRegions(int32_t indexA, int32_t indexB);
    void InvalidateLookCache(int32_t index);
    // Every look draws everywhere again.
    void InvalidateLookCaches();
    // Puts a bitmap into a look in place of its client part (null takes it out):
    // QS_E_FAIL without that look, else the look's SetBitmapPart answer.
    Result SetLookBitmap(const RCPtr<LBitmap>& bitmapRCPtr, int32_t resizeType, int32_t lookIndex);
    // The same for every present look, last first, stopping at a failure; the last answer.
    Result SetLookBitmapAll(const RCPtr<LBitmap>& bitmapRCPtr, int32_t resizeType);
    // Replaces a look's label colour part. QS_E_FAIL without that look, QS_E_INVALIDARG
    // for a null part.
    Result SetLookPart(const RCPtr<LVisualPart>& partRCPtr, int32_t lookIndex);
    const RCPtr<LFont>& GetFont() const { return mFontRCPtr; }
    // Gives every look the font; 1 when it is the control's font already (same face,
    // size and style), QS_E_INVALIDARG for null, else 0 after the children refreshed
    // theirs and a layout was asked for.
    Result SetFont(const RCPtr<LFont>& fontRCPtr);
    // A font from the base font (the parent's when the font inherits, else the one the
    // root control's descriptor resolves to): an empty face, a size of 0 or less (or a
    // relative one, as a factor) and style -1 take the base's. An absolute size is in
    // points at display scale 1. SetFont's answer.
    Result SetFontByName(const WString& face, float size, int32_t style, bool sizeIsRelative);
    // The label's look as the current state shows it: the rectangle and colour part of
    // the highest weighted look with text, its font merged over the control's; null
    // when no look with text and colour part is shown.
    RCPtr<LLookTextDescriptor> GetLabelTextStyle() const;
    // Whether the current look's label is wider than its text box.
    bool IsLabelTextClipped();
    virtual int32_t OnDescriptorApplied(DoubleRect& windowRect);
    // Disabling moves the focus out to the parent; a change repaints. 0.
    virtual Result SetEnabled(bool enabled);
    virtual Result ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr);

    // --- Painting and hit testing ------------------------------------------------------
    // Draws the control, its looks and its clipping subtree inside the dirty region (root
    // coordinates); the renderer's origin is the parent's content origin. Non-clipping
    // descendants are not drawn here but appended to `deferred`, for the root window to
    // draw on top with `deferredPass` set. QS_E_INVALIDARG when the pass does not fit the
    // control (a clipping control in the deferred pass, a non-clipping one in tree order).
    // The renderer's state stack is as it was afterwards. A look or hook of the control
    // that throws leaves the control's own picture out for the frame, reported once on
    // the debug output; the rest of the tree still draws.
    virtual Result DrawChildren(LRenderer& renderer, const LRegion& dirtyRegion, RCPtrArray<LControl>& deferred,
                                bool deferredPass);
    // Marks an area of the control's own coordinates (grown by a pixel on every side) for
    // repainting; with `clip`, cut to the areas of the clipping ancestors on the way.
    // InvalidateParentRect's answer.
    virtual Result Invalidate(const DoubleRect& rect, bool clip);
    // One step of an invalidation up the tree: `rootRect` is the area in root coordinates,
    // `localRect` the same area in this control's coordinates. 0 when it reached the root
    // window or the tree has none; 1 when a hidden or empty control or a clipping ancestor
    // swallowed it.
    virtual Result InvalidateParentRect(const DoubleRect& rootRect, bool clip, const DoubleRect& localRect);
    // Invalidates the areas of the control and of its visible non-clipping descendants,
    // which may lie outside the parent.
    void InvalidateNonClipping();
    // Appends the non-clipping controls of the subtree, depth-first with parents before
    // children: the control itself only with `includeSelf`, and with `visibleOnly` none
    // that is hidden or empty, nor anything below such a control. How many were appended.
    uint32_t CollectNonClippingDescendants(RCPtrArray<LControl>& list, bool visibleOnly, bool includeSelf);
    // The control under a point of this control's coordinates, or null. Higher layers win;
    // a control is passed over where its looks are transparent. `hitPoint` is the point in
    // the hit control's coordinates; `bestLayer` (start with INT32_MIN) is raised to the
    // hit control's layer.
    virtual RCPtr<LControl> HitTest(const IntPoint& point, bool mayHitSelf, IntPoint& hitPoint, int32_t& bestLayer);
    // Whether every look of positive weight is transparent at the point (own coordinates).
    virtual bool IsTransparentAtPoint(const IntPoint& point);
    // 0xAARRGGBB of a look at a point of the control; 0x00FFFFFF without that look.
    virtual uint32_t GetColorAtPoint(const IntPoint& point, int32_t lookIndex);
    // The largest zOrder among the control and its non-clipping ancestors; INT32_MIN when
    // all of them clip.
    int32_t GetLayer() const;
    virtual void OnFontChanged() {}

    // --- Mouse -------------------------------------------------------------------------
    virtual void OnLeftButtonDown(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnLeftButtonUp(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnMiddleButtonDown(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnMiddleButtonUp(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnRightButtonDown(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnRightButtonUp(const RCPtr<LMouseButtonParam>&) {}
    virtual void OnMouseMoved(const RCPtr<LPointWithModifiersParam>&) {}
    // Offers the wheel to this control and up its parents; past a floating control, to
    // the control under it. The first answer other than 1; 1 when no one took it, -1
    // for null.
    Result OnMouseWheelBubble(const RCPtr<LMouseWheelParam>& wheelRCPtr);
    // Pixels from the press point before a press becomes a drag. QS_E_INVALIDARG when
    // negative, else 0.
    Result SetDragThreshold(int32_t pixels);
    // The cursor shown while the mouse is over the control (null: the arrow).
    void SetCursor(CursorHandle cursor);
    CursorHandle GetCursor() const { return mCursor; }
    // Hands the control's cursor (or the arrow) to the root window.
    void ApplyCursor();
    // Empties `out`, then appends every descendant in pre-order. The count.
    uint32_t CollectDescendants(RCPtrArray<LControl>& out);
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
    virtual void RefreshFont();
    virtual void OnScaleChanged(float oldScale, float newScale);

    // --- Keys --------------------------------------------------------------------------
    // 1: not handled.
    virtual Result HandleKey(const RCPtr<LKeyParam>& keyRCPtr);
    // Offers the key to the local hot keys of the children registered here for
    // NID_SIBLING_KEY, never to the sender. 0 when one used it, else 1.
    virtual Result OnSiblingKey(const RCPtr<LKeyParam>& keyRCPtr);
    // The NID_SIBLING_KEY handler: a bound local hot key marks the key used and sends its
    // id to the control itself.
    NHRESULT OnSiblingKeyNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr);
    // The siblings' local hot keys, then the window's and the application's hot keys.
    virtual Result ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr);
    // The order (indexes into `clients`) in which OnSiblingKey asks its clients; `order`
    // is emptied first.
    virtual void SortByTabOrder(const RCPtr<LKeyParam>& keyRCPtr, const RCPtrArray<LNotificationReceiver>& clients,
                                ArrayBuffer<uint32_t>& order);
    // The first key bound to the id among the local hot keys; KeyCode::kNone for none.
    KeyCode GetLocalHotKey(const WChar* id) const;
    // The handler of menu commands bound to hot keys: the id goes on, without payload,
    // to the hot-key manager that binds it. 1.
    NHRESULT ForwardMenuCommand(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);

    // --- Layout, idle, drawing hooks and creation --------------------------------------
    virtual void OnParentLayoutChanged(const DoublePoint& oldOffset, const DoublePoint& newOffset);
    // A child's rectangle changed: a control sized by its content lays itself out again,
    // through the root window's pending layouts when the tree has a window.
    virtual Result RequestLayout(const RCPtr<LControl>& childRCPtr);
    // Solves the layout and applies the rectangle: SetRect's answer, or QS_E_FAIL
    // without a layout, for a made top control without a window, and for a top control
    // when the application has no window at all. Virtual, so that a subclass can watch
    // the cascades that call it.
    virtual Result UpdateLayout();
    virtual void OnIdle() {}
    virtual Result CreateChildren(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    virtual Result Initialize();
    virtual Result ReadCreateParams();
    virtual Result CreateOrApplyChild(const RCPtr<LControl>& existingRCPtr,
                                      const RCPtr<LControlDescriptor>& descriptorRCPtr);
    virtual int32_t OnInitialized() { return 0; }
    // Re-applies the descriptor to an existing child, or makes a new one from it: the
    // existing child's SetParent answer; 1 with a child and no descriptor (it stays out
    // of the tree); QS_E_FAIL with neither.
    virtual WString GetToolTipText() const { return mToolTipText; }
    // Shows the tooltip made from the skin's "toolTip" descriptor as a child, or hides
    // it. 0.
    virtual Result ShowToolTip(bool show);
    virtual DoubleRect GetScrollCacheRect() const;

    // --- UITarget ----------------------------------------------------------------------
    Result OnMouseEnter() override;
    Result OnMouseMove(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override;
    Result OnMouseDown(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
    Result OnMouseUp(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
    Result OnMouseLeave() override;
    Result BeginMouseDrag(int32_t button, int32_t x, int32_t y) override;
    Result OnCaptureLost() override;
    Result OnKeyEvent(const RCPtr<LKeyParam>& keyRCPtr) override;
    Result OnMouseWheel(const RCPtr<LMouseWheelParam>& wheelRCPtr) override;
    void OnParentSizeChanged(const IntPoint& parentSize) override;
    // Asks the parent; false at the top.
    bool CanAcceptFiles(const RCPtr<DroppedFiles>& filesRCPtr) override;
    // Passes to the parent; 1 (not handled) at the top.
    Result OnFilesDropped(const RCPtr<DroppedFiles>& filesRCPtr, const DoublePoint& point) override;

    // --- Creation and destruction ----------------------------------------------------
    // Whether a child descriptor asks to be made only on first use by name
    // (DEFER_CREATE true).
    static bool IsDeferredChild(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    // The child of that name, made first from the descriptor's children when there is
    // none yet; the shared null pointer when nothing of that name can be made.
    const RCPtr<LControl>& FindOrCreateChild(const WString& name);
    // Hides the child now and destroys it on the next idle pass. QS_E_INVALIDARG for a
    // control that is not a child.
    Result ScheduleDestroyChild(const RCPtr<LControl>& childRCPtr);
    // Destroys the queued children, as many as were queued when it began.
    Result DestroyPendingChildren();
    // The reasons the control needs idle passes. The root window's idle notification
    // reaches the control while there is one.
    Result AddIdleClient();
    Result RemoveIdleClient();
    int32_t GetIdleClientCount() const { return mIdleClientCount; }
    uint32_t GetPendingDestroyCount() const { return mPendingDestroyChildren.GetCount(); }
    // The idle pass: queued children are destroyed, then the OnIdle hook runs.
    NHRESULT OnIdleNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                const ConstNotificationRCPtr& notificationRCPtr);
    // Scrolls an axis (0 x, 1 y) at a signed speed in px/s on the idle passes, kept in
    // [minOffset, maxOffset]; the target, when given, gets a drag step after each step.
    // A restart while running keeps the step timing. 0.
    Result StartAutoScroll(uint32_t axis, double speed, double maxOffset, double minOffset,
                           const RCPtr<LControl>& targetRCPtr);
    // 0 when it was running, 1 when not; the target is dropped either way.
    Result StopAutoScroll(uint32_t axis);
    bool IsAutoScrolling(uint32_t axis) const { return axis < 2 && mAutoScrollRunning[axis]; }
    double GetAutoScrollSpeed(uint32_t axis) const { return axis < 2 ? mAutoScrollSpeed[axis] : 0.0; }
    bool IsKineticScrolling(uint32_t axis) const { return axis < 2 && mKineticScroll[axis]; }
    // Grows (shrinks) the layout's absolute size on the axis by one unit per millisecond
    // until the size limits stop it. 0 started, 1 running already, QS_E_FAIL when the
    // layout does not allow it or for another axis.
    Result StartExpandAnimation(uint32_t axis);
    Result StartCollapseAnimation(uint32_t axis);
    bool IsExpanding(uint32_t axis) const { return axis < 2 && mExpanding[axis]; }
    bool IsCollapsing(uint32_t axis) const { return axis < 2 && mCollapsing[axis]; }

    // --- Create parameters, notifications and texts --------------------------------
    // The text with every leading and trailing unit of the set removed.
    static WString TrimCharacters(const WString& text, const WChar* set);
    // Trimmed of blanks, tabs, CR and LF.
    static WString TrimCreateParamText(const WString& text);
    // A create parameter's Boolean: lower-cased and trimmed, exactly "true".
    static bool IsTrueText(const WString& text);
    // False, output untouched, without a create-parameter table or that parameter.
    bool GetParamText(const WChar* id, WString& value) const;
    // The table through which the control binds its member operations to
    // notifications; null until Initialize.
    const RCPtr<LNotificationHandler<LControl>>& GetNotificationHandler() const { return mNotificationHandlerRCPtr; }
    // Hands a notification straight to the receiver, with no distributor: it reaches
    // the handlers the receiver registered for direct notifications.
    void SendNotificationTo(const NotificationReceiverRCPtr& receiverRCPtr, const WChar* id,
                            const RCPtr<LRefCountedObject>& payloadRCPtr);
    // Where the control's menus send their commands. Always 0.
    Result SetNotificationTarget(const NotificationReceiverRCPtr& receiverRCPtr);
    const NotificationReceiverRCPtr& GetNotificationTarget() const { return mNotificationTargetRCPtr; }
    // The control's own copy of the descriptor's string table (English as fallback);
    // without a table in the descriptor the control keeps its own.
    void SetStringTableFromDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    // The text of the control's string table for the key; empty without one.
    WString GetString(const WChar* key) const;
    bool HasLocalHotKey(const WChar* id) const { return mLocalHotKeys.IsBound(id); }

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
    // Whether the control is clipped to its parent and drawn in tree order; a control
    // without a layout is placed as a default layout would be, so it clips.
    bool Clips() const { return !mLayoutRCPtr || mLayoutRCPtr->clip; }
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

    // Makes the text the label, the window title of a top control, and (with relayout)
    // lays the control out again when the text may size it. False when it was the
    // label already.
    bool SetLabelText(const WString& text, bool relayout);
    bool IsWantsTab() const { return mWantsTab; }
    bool UsesParentToolTip() const { return mUseParentToolTip; }
    // Controls that make children at run time (a list's rows) set what a create
    // parameter would have.
    void SetUseParentToolTip(bool use) { mUseParentToolTip = use; }
    // Sets a look's blend weight (one outside 0..1 is ignored); exclusive gives every
    // other look 0. A change repaints the control. QS_E_INVALIDARG past the weights.
    Result SetLookWeight(uint32_t index, float weight, bool exclusive);

    // --- Geometry ----------------------------------------------------------------------
    // Applies a rectangle and what follows from it: children that follow the parent,
    // later siblings up to the first that moved, the parent's content layout, the OS
    // window of a root control. 0 applied; 1 when it is the rectangle already.
    Result SetRect(const DoubleRect& rect);
    // The records of one axis (0 x, 1 y) in display pixels; the layout keeps them
    // unscaled. QS_E_INVALIDARG for another axis, QS_E_FAIL without a layout.
    Result GetPlacement(uint32_t axis, PositionRecord& position, SizeRecord& size) const;
    // Stores and lays out again; 0 when the layout holds what was given afterwards.
    Result SetPlacement(uint32_t axis, const PositionRecord& position, const SizeRecord& size);
    Result SetPlacements(const PositionRecord& xPosition, const SizeRecord& xSize, const PositionRecord& yPosition,
                         const SizeRecord& ySize);
    Result GetSizeLimits(uint32_t axis, SizeLimitRecord& minimum, SizeLimitRecord& maximum) const;
    // 0 stored; 1 for another axis, nothing stored.
    Result SetSizeLimits(uint32_t axis, const SizeLimitRecord& minimum, const SizeLimitRecord& maximum);
    // The union of the undocked children's rectangles in whole pixels; all zero without
    // such a child.
    DoubleRect GetChildrenBounds() const;
    // The control's origin in the root window's client coordinates.
    DoublePoint GetRootPosition() const;
    // Moves a point of the other control's coordinates into this control's.
    void ConvertPointFromControl(const LControl& other, IntPoint& point) const;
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
    Conditions mConditions;

    RCPtr<LMouseButtonParam> mHeldButtonParamRCPtr;
    DoublePoint mPressPoint;
    DoublePoint mDragStartParentScroll;
    int32_t mDragMode = 0;
    int32_t mDragModeParam = 0;
    DoublePoint mDragStartSize;
    double mDragStartPlacement[4] = {};
    // The display scale the drag's start values were taken at; a drag step under
    // another scale restarts the drag from where the control now is.
    float mDragStartScale = 1.0f;
    bool mDragWasNonClipping = false;
    bool mDragWasDocked[2] = {false, false};
    RCPtr<LControl> mDropTargetRCPtr;
    DoublePoint mDragDelta;
    int32_t mDragThreshold = 1;
    // Millisecond clock readings; compared by unsigned difference read as signed, which
    // stays right across the clock's wrap.
    uint32_t mLastMoveTime = 0;
    uint32_t mPreviousMoveTime = 0;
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
    // Set by a text control whose label moves with its scroll offset.
    bool mLabelScrolls = false;
    // Set once a failure of the control's own drawing has been reported.
    bool mPaintFailureReported = false;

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

    // Auto-scroll and the size animations, per axis (0 x, 1 y).
    bool mAutoScrollRunning[2] = {false, false};
    double mAutoScrollTime[2] = {0.0, 0.0}; // seconds clock
    double mAutoScrollSpeed[2] = {0.0, 0.0};
    double mAutoScrollMin[2] = {0.0, 0.0};
    double mAutoScrollMax[2] = {0.0, 0.0};
    // The part of a step below a whole pixel, carried into the next step so that slow
    // speeds still move.
    double mAutoScrollRemainder[2] = {0.0, 0.0};
    RCPtr<LControl> mAutoScrollTarget[2];
    bool mExpanding[2] = {false, false};
    bool mCollapsing[2] = {false, false};
    uint32_t mExpandTime[2] = {0, 0};
    uint32_t mCollapseTime[2] = {0, 0};

    uint32_t mPressTime = 0;
    uint32_t mReleaseTime = 0;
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
    // Drawing hooks for derived controls: inside the control's area, clipped to one dirty
    // rectangle at a time, with the origin at the control's top-left. The base versions
    // draw nothing. They are private so that no override can call them: reaching one
    // shows that the control's class has no hook of its own, and the painting calls it
    // (and clips for it) no more.
    virtual Result DrawClientContent(LRenderer&);
    virtual Result DrawOverChildren(LRenderer&);
    // Calls a hook once per dirty rectangle that shows inside the control, clipped to it;
    // nothing once the hook is known to be the base's.
    void DrawHookPerDirtyRect(LRenderer& renderer, const LRegion& dirtyRegion, bool overChildren);
    // The hooks that may be the class's own: a bit each, cleared when the base version is
    // reached.
    static constexpr uint8_t kClientContentHook = 1;
    static constexpr uint8_t kOverChildrenHook = 2;
    uint8_t mOwnPaintHooks = kClientContentHook | kOverChildrenHook;
    // The notification target is this control or an ancestor, and its reference counts
    // as the target's internal one.
    bool mTargetCountedInternal = false;
    // Registers OnIdleNotification for NID_IDLE with the root window, when there is one
    // with a root control and the control has its handler table; QS_S_OK otherwise too.
    Result RegisterForIdle();
    void StorePlacement(uint32_t axis, const PositionRecord& position, const SizeRecord& size, double scale);
    bool PlacementStored(uint32_t axis, const PositionRecord& position, const SizeRecord& size, double scale) const;
    // After losing the focus: clears containsFocus up the ancestors that no longer hold it.
    void ClearContainsFocusAbove();
    // Takes up the focusability the descriptor states: NOT_FOCUSABLE, else the tab stop;
    // without a create-parameter table only when asked to.
    void ApplyFocusability(bool withoutTable);
    // On a skin change: the new skin's string table (none when it has none), and its
    // label and tooltip texts in place of those the old table gave.
    void TakeSkinTexts(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    // Ends the window's capture when this control or a descendant holds it: a subtree
    // that leaves the window would otherwise keep every later mouse event.
    void ReleaseCaptureWithin();
    // A notification target that is this control or one of its ancestors holds the tree
    // that holds this control: that reference counts as the target's internal one while
    // the target stays at or above it, so the target's last outside release still takes
    // the tree down. Counts it when it is so now, or stops counting it when it is not.
    void CountTargetAsInternal();
    void UncountTargetUnlessWithin(const LControl* top);
    // Both over a subtree that has just joined a tree, or is about to leave the part of
    // it above `top`.
    void CountTargetsBelow();
    void UncountTargetsAbove(const LControl* top);
    // GetFirstFocusableChild's walk, from the last child in tab order when backward.
    const RCPtr<LControl>& FindFocusableChild(bool backward);
    static WString NameFromDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    // The descriptor's looks, one per look-list entry (null for an empty entry).
    void CreateLooks(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    // The descriptor's font through SetFontByName.
    void ApplyDescriptorFont(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    // Every present look at the control's scale and size.
    void SizeLooks();
    // Through the application's factory, as a child of this control; a class the
    // factory does not know is reported and leaves the child missing.
    void CreateChildFromDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr);
    // The label's consequences: window title, looks, a layout the text may size, the
    // repaint.
    void ApplyLabelText(bool relayout);
    // A top control's position and size as absolute placements: the window's origin
    // and the control's current size.
    void WriteTopPlacements(double x, double y);
    const RCPtr<LControl>& FindChildNamed(std::basic_string_view<WChar> name) const;
};

template <class T>
RCPtr<LControl>& LControl::Create(RCPtr<LControl>& place, const RCPtr<LControl>& parentRCPtr,
                                  const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                  const RCPtr<LRootWindow>& rootWindowRCPtr)
{
    RCPtr<LControl> controlRCPtr(new T(parentRCPtr, NameFromDescriptor(descriptorRCPtr)));
    LControl& control = *controlRCPtr;
    // Directly: the factory attaches a top control to its window once it is made.
    control.mRootWindowRCPtr = rootWindowRCPtr;
    control.SetStringTableFromDescriptor(descriptorRCPtr);
    control.ApplyDescriptor(descriptorRCPtr);
    control.CreateChildren(descriptorRCPtr);
    control.Initialize();
    control.OnInitialized();
    control.mInitialized = true;
    place = controlRCPtr;
    return place;
}

using ControlRCPtr = RCPtr<LControl>;

} // namespace QS
