/*
 * Turns the size limits of a layout into window styles, finds system cursor ids by name and fits
 * window rectangles into screen areas. Both style questions about a layout run through
 * ClassifyLimits and then IsFixedSize, so the main window style and the sizing border cannot
 * disagree on what is fixed. Rectangles come in by value and go back changed; their edges are
 * summed in 64 bits and narrowed at the end.
 */
#include "QSFramework/Application/ApplicationBaseHelpers.h"

#include <algorithm>
#include <string_view>

#include "QSFramework/ControlBase/LayoutDescriptor.h"

namespace QS {
namespace {

using Limit = LLayoutDescriptor::LimitRecord;

bool FollowsControls(const Limit& record)
{
    return record.reference == LimitReference::Child;
}

// A limit given as zero in both offsets cannot be told from one that was never set.
bool IsSet(const Limit& record)
{
    return record.absOffset != 0.0 || record.relOffset != 0.0f;
}

// Control names are not compared: a limit that follows some control is the same kind.
bool SameLimit(const Limit& a, const Limit& b)
{
    // The offsets are compared exactly, so a minimum of 300 and a maximum of 300.5 already make a
    // window that can be sized.
    return FollowsControls(a) == FollowsControls(b) && a.absOffset == b.absOffset && a.relOffset == b.relOffset;
}

struct SizingKind {
    // One axis is enough to raise minSet, while the other three start true and a single axis that
    // fails clears them for good.
    bool minSet = false;
    bool fixed = true;
    bool allToControls = true;
    bool noMaximum = true;
};

SizingKind ClassifyLimits(const LLayoutDescriptor* layout)
{
    // Two empty records, one for each axis, let a null layout take the same loop as a real one.
    static const Limit kEmpty[2];
    const Limit* minSize = layout != nullptr ? layout->minSize : kEmpty;
    const Limit* maxSize = layout != nullptr ? layout->maxSize : kEmpty;
    SizingKind kind;
    for (int axis = 0; axis < 2; ++axis) {
        kind.minSet = kind.minSet || IsSet(minSize[axis]);
        kind.fixed = kind.fixed && SameLimit(minSize[axis], maxSize[axis]);
        kind.allToControls = kind.allToControls && FollowsControls(minSize[axis]) && FollowsControls(maxSize[axis]);
        kind.noMaximum = kind.noMaximum && maxSize[axis].absOffset == 0.0 && !FollowsControls(maxSize[axis]);
    }
    return kind;
}

bool IsFixedSize(const SizingKind& kind)
{
    // Without minSet a layout with no limits would count as fixed, since its empty minimum equals
    // its empty maximum.
    return (kind.fixed && kind.minSet) || kind.allToControls;
}

struct NamedCursor {
    std::u16string_view name;
    uint32_t id;
};

// The framework's other cursor names (drop, split, rotate, magnifier) are the arrow here;
// the application maps the ones it has images for before it asks this table.
constexpr NamedCursor kSystemCursors[] = {
    {u"UI_CURSOR_ARROW", 32512},        {u"UI_CURSOR_IBEAM", 32513},     {u"UI_CURSOR_WAIT", 32514},
    {u"UI_CURSOR_CROSS", 32515},        {u"UI_CURSOR_UP_ARROW", 32516},  {u"UI_CURSOR_SIZE_ALL", 32646},
    {u"UI_CURSOR_SIZE_NWSE", 32642},    {u"UI_CURSOR_SIZE_NESW", 32643}, {u"UI_CURSOR_SIZE_WE", 32644},
    {u"UI_CURSOR_SIZE_NS", 32645},      {u"UI_CURSOR_NO_DROP", 32648},   {u"UI_CURSOR_HAND", 32649},
    {u"UI_CURSOR_APP_STARTING", 32650}, {u"UI_CURSOR_HELP", 32651},
};

// Edges in 64 bits: a rectangle near the ends of the 32-bit range still compares right.
int64_t Right(const Platform::WindowRect& r)
{
    return static_cast<int64_t>(r.x) + r.width;
}

int64_t Bottom(const Platform::WindowRect& r)
{
    return static_cast<int64_t>(r.y) + r.height;
}

int32_t Clamp32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

uint32_t GetMainWindowStyle(const LLayoutDescriptor* layout)
{
    const SizingKind kind = ClassifyLimits(layout);
    // Fixed is tested first because it can hold together with noMaximum, which ignores relOffset.
    // A minimum of 200 with no maximum ends up resizable; with a maximum of 400 it gets no
    // maximize box.
    if (IsFixedSize(kind))
        return kMainWindowStyleFixed;
    if (kind.noMaximum)
        return kMainWindowStyleResizable;
    return kMainWindowStyleNoMaximize;
}

bool HasSizingBorder(const LLayoutDescriptor* layout)
{
    return !IsFixedSize(ClassifyLimits(layout));
}

bool HasLimitFollowingControls(const LLayoutDescriptor* layout)
{
    if (layout == nullptr)
        return false;
    for (int axis = 0; axis < 2; ++axis) {
        // One following record out of the four is enough here, whereas allToControls needs all of
        // them.
        if (FollowsControls(layout->minSize[axis]) || FollowsControls(layout->maxSize[axis]))
            return true;
    }
    return false;
}

uint32_t GetRootWindowStyle(bool sizingBorder, bool systemMenu, bool minimizeBox, bool maximizeBox)
{
    uint32_t style = kRootWindowStyleBase;
    // Windows shows the minimize and maximize boxes only beside a system menu, so asking for
    // either box brings the menu along.
    if (systemMenu || minimizeBox || maximizeBox)
        style |= Platform::kStyleSystemMenu;
    if (maximizeBox)
        style |= Platform::kStyleMaximizeBox;
    if (minimizeBox)
        style |= Platform::kStyleMinimizeBox;
    if (sizingBorder)
        style |= Platform::kStyleSizingBorder;
    return style;
}

uint32_t GetRootWindowExStyle(bool topLevel)
{
    return topLevel ? 0 : Platform::kExStyleDialogModalFrame;
}

uint32_t GetSystemCursorId(const WChar* name)
{
    // A string view must not be built from null, so null skips the search and gets the arrow.
    if (name != nullptr) {
        const std::u16string_view text(name);
        for (const NamedCursor& cursor : kSystemCursors) {
            if (cursor.name == text)
                return cursor.id;
        }
    }
    return Platform::kCursorArrow;
}

Platform::WindowRect CutToArea(Platform::WindowRect rect, const Platform::WindowRect& area)
{
    // The size decides, not the position: a narrower window that hangs over the edge is left
    // alone. With an area from 0 to 1920, a window at 100 that is 2000 wide becomes 1820 wide.
    if (rect.width > area.width)
        rect.width = Clamp32(Right(area) - rect.x);
    if (rect.height > area.height)
        rect.height = Clamp32(Bottom(area) - rect.y);
    return rect;
}

Platform::WindowRect MoveIntoArea(Platform::WindowRect rect, const Platform::WindowRect& area)
{
    if (rect.x < area.x)
        rect.x = area.x;
    if (rect.y < area.y)
        rect.y = area.y;
    // Runs after the left edge is settled. In an area from 0 to 1920, a window at 1800 that is 400
    // wide moves to 1520.
    if (Right(rect) > Right(area))
        rect.x = rect.width > area.width ? area.x : Clamp32(Right(area) - rect.width);
    if (Bottom(rect) > Bottom(area))
        rect.y = rect.height > area.height ? area.y : Clamp32(Bottom(area) - rect.height);
    return rect;
}

Platform::WindowRect GetVirtualScreen(const std::vector<Platform::ScreenInfo>& screens)
{
    if (screens.empty())
        return {};
    // Starting from a real screen instead of zeros keeps the origin out of the result when no
    // screen covers it.
    int64_t left = screens.front().bounds.x;
    int64_t top = screens.front().bounds.y;
    int64_t right = Right(screens.front().bounds);
    int64_t bottom = Bottom(screens.front().bounds);
    for (const Platform::ScreenInfo& screen : screens) {
        left = std::min<int64_t>(left, screen.bounds.x);
        top = std::min<int64_t>(top, screen.bounds.y);
        right = std::max(right, Right(screen.bounds));
        bottom = std::max(bottom, Bottom(screen.bounds));
    }
    // Screens from -1920 to 0 and from 0 to 2560 give a left of -1920 and a width of 4480.
    return {Clamp32(left), Clamp32(top), Clamp32(right - left), Clamp32(bottom - top)};
}

} // namespace QS
