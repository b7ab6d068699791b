#pragma once
// The scrolling container: a client area that shows a window onto a larger content
// area (the client extent), with optional bars ("hBar", "vBar") and a corner piece
// ("corner") from its own skin children. It keeps three things in step: the client
// extent, the scroll offset, and each bar's value, range, steps and thumb.
//
//   viewRCPtr->SetClientExtent({400.0, 300.0}); // bars shown as needed, ranges set
//   viewRCPtr->SetScrollOffset({0.0, 50.0});    // the thumb follows, without an echo
//
// A bar moved by the user scrolls the view through its NID_VALUE_CHANGE; an offset set
// by the program moves the thumbs with that registration suspended, so the bar's answer
// does not scroll a second time. The bar sizes come from the corner's size records, or
// from the bars' own, unscaled; the view shows and hides a bar by writing the size of
// the corner (or of the bar itself without one), and the skin lays the bars against it.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/Scrollbar.h"

namespace QS {

class LScrollView : public LControl {
public:
    LScrollView(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LScrollView() override;

    // Its own handlers first; an answer other than NH_FORWARD_TO_BASE ends the delivery.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the control's entry and registration.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The view's own table (null before Initialize); the echo suppression reaches it here.
    const RCPtr<LNotificationHandler<LScrollView>>& GetNotificationHandler() const { return mScrollViewHandlerRCPtr; }

    // Binds the parts, reads the bar sizes, listens to the bars and lays them out once.
    // QS_E_FAIL for a corner whose width is measured against anything but itself or a
    // sibling's width or height; the view then has no bar registrations.
    Result Initialize() override;
    // The base's, then AUTO_CLIENT_EXTENT_X and _Y (lower-cased and trimmed, "true"),
    // then the automatic extent.
    Result ReadCreateParams() override;
    // On a made view (a skin change): the bar sizes read again without a second
    // registration, the automatic extent taken up again and the bar placements
    // rewritten.
    Result ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr) override;

    Result BeginUpdateScrollCache() override;
    // The batch ends: the automatic extent and the bars follow what changed.
    Result EndUpdateScrollCache() override;
    // The thumbs follow the new offset without scrolling the view again.
    Result ScrollCache(const DoublePoint& delta) override;
    void OnChildRectChanged(const RCPtr<LControl>& childRCPtr) override;
    void OnChildRemoved(const RCPtr<LControl>& childRCPtr, int32_t index) override;
    const DoublePoint& SetScrollOffset(const DoublePoint& offset) override;
    // {0, 0, extent - client size} per axis, at least 0; 2^52 on an axis whose extent
    // is not set.
    DoubleRect GetScrollExtent(const RCPtr<LControl>& controlRCPtr) override;
    // The look's client size less the space of each visible bar.
    DoubleRect GetClientRect() const override;
    // From the offset (at least 0), as far as the undocked children reach within the
    // client size; at least one pixel each way.
    DoubleRect GetScrollCacheRect() const override;
    // The size the view may take on an axis: its children's extent when its maximum
    // follows them, else the maximum's absolute size.
    double GetMinimumExtent(uint32_t axis) override;
    // One step of the bar the wheel moves; 1 (bubble on) when no bar is usable.
    Result OnMouseWheelVertical(const RCPtr<LMouseWheelParam>& wheelRCPtr) override;
    Result OnMouseWheelHorizontal(const RCPtr<LMouseWheelParam>& wheelRCPtr) override;

    // New hooks. After a new client extent, before NID_CLIENT_EXTENT_CHANGE goes out.
    virtual void OnClientExtentChanged();
    // The client rectangle changed during UpdateScrollBars.
    virtual void OnClientAreaChanged() {}
    // A bar (0 horizontal, 1 vertical) was shown or hidden by UpdateScrollBars.
    virtual void OnScrollBarVisibilityChanged(int32_t) {}

    // 0 off, 1 the width follows the children, 2 the height, 3 both; the margins are
    // added to the children's extent. Always 0.
    Result SetAutoClientExtent(int32_t mode, int32_t marginX, int32_t marginY);
    // 1 when both coordinates differ from the current ones by less than 2.2e-15;
    // otherwise 0, after the bars followed and NID_CLIENT_EXTENT_CHANGE went out.
    Result SetClientExtent(const DoublePoint& extent);
    const DoublePoint& GetClientExtent() const { return mClientExtent; }
    // The extent from the children and the margins on the axes of the mode:
    // SetClientExtent's answer; 1 with the mode off, 0 for an unknown mode.
    Result ApplyAutoClientExtent();
    // The far right and bottom edges of the children not docked on that axis, in whole
    // pixels, never below 0.
    IntPoint GetChildrenExtent() const;
    using LControl::GetChildrenExtent;
    // Shows the bars the extent needs (a bar taking room may make the other needed),
    // then their ranges. 1 when called from inside itself, else 0.
    Result UpdateScrollBars();
    // Ranges, steps and thumbs of both bars from the extent and the client size, and
    // the offset derived from the bars again.
    void UpdateScrollBarRanges();
    // Shows (hides) a bar (0 horizontal, 1 vertical) by giving the corner, or the bar
    // itself without a corner, the bar's thickness (0) on the bar's cross axis.
    void SetScrollBarShown(int32_t axis, bool show);
    // The width the vertical bar takes and the height the horizontal bar takes.
    DoublePoint GetScrollBarSpace() const;
    // The bar thicknesses the skin gives, unscaled.
    double GetVerticalBarWidth() const { return mVerticalBarWidth; }
    double GetHorizontalBarHeight() const { return mHorizontalBarHeight; }
    const RCPtr<LScrollbar>& GetHorizontalBar() const { return mHorizontalBarRCPtr; }
    const RCPtr<LScrollbar>& GetVerticalBar() const { return mVerticalBarRCPtr; }
    const RCPtr<LControl>& GetCorner() const { return mCornerRCPtr; }

    // The handler of a bar's NID_VALUE_CHANGE: the offset on the bar's axis follows.
    NHRESULT OnScrollBarValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr);

protected:
    RCPtr<LNotificationHandler<LScrollView>> mScrollViewHandlerRCPtr;
    // Item mode (non-zero) scrolls that axis by items of the item size; a size below 1
    // scrolls by pixels whatever the mode, so an unset size never divides.
    int32_t mHorizontalItemMode = 0;
    int32_t mVerticalItemMode = 0;
    int32_t mHorizontalItemSize = 0;
    int32_t mVerticalItemSize = 0;

private:
    // The bar sizes from the corner or the bars; with registerBars, the view listens to
    // the bars. Ends with a first UpdateScrollBars. QS_E_FAIL for an unsupported
    // corner width.
    Result ReadScrollBarMetrics(bool registerBars);
    // Sets the bar's value, with the view deaf to it when it listens to that bar.
    void SetBarValueQuietly(const RCPtr<LScrollbar>& barRCPtr, double value);
    bool ScrollsByItems(int32_t axis) const;
    bool AnyGuardSet() const { return mInUpdateScrollBars || mInSetScrollOffset || mScrollCacheBatchDepth > 0; }

    bool mInUpdateScrollBars = false;
    bool mInSetScrollOffset = false;
    // Begin and end pairs nest (a rectangle change inside a batch).
    int32_t mScrollCacheBatchDepth = 0;
    bool mApplyingDescriptor = false;
    RCPtr<LScrollbar> mHorizontalBarRCPtr;
    RCPtr<LScrollbar> mVerticalBarRCPtr;
    RCPtr<LControl> mCornerRCPtr;
    DoublePoint mClientExtent;
    double mVerticalBarWidth = 0.0;
    double mHorizontalBarHeight = 0.0;
    int32_t mAutoClientExtentMode = 0;
    int32_t mAutoClientExtentMarginX = 0;
    int32_t mAutoClientExtentMarginY = 0;
};

} // namespace QS
