// The text box's caret, looks, pointer handling, scrolling, tooltip and context menu.
#include "QSFramework/Controls/TextBox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/FontText.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "QSFramework/Utilities/Graphics/Region.h"
#include "QSFramework/Utilities/Storage/CharacterClasses.h"

namespace QS {

namespace {

// The blink is uneven: shown for 0.5 s, then hidden for 0.3 s, a full cycle of 0.8 s.
// RestartCaretBlink and OnIdle both work from these lengths, so the first shown phase after a
// caret move matches the later ones.
constexpr double kCaretShownSeconds = 0.5;
constexpr double kCaretHiddenSeconds = 0.3;
// With a due time of 10.5, a clock reading of 10.4999995 already counts as due.
constexpr double kClockSlack = 1e-6;
// Region corners are floats kept within ±2^23, where every whole number is exact.
constexpr double kCornerLimit = 8388608.0;
// These index the array returned by GetLooks, which may be shorter or hold empty entries, so the
// looks with special uses are checked before they are touched. Look 0 has a second role: its
// client rectangle and line layout give the geometry for the caret, hit testing and scrolling,
// whichever look is on display.
constexpr uint32_t kLookUnfocused = 0;
constexpr uint32_t kLookUnfocusedHot = 1;
constexpr uint32_t kLookPromptBackground = 2;
constexpr uint32_t kLookFocused = 3;
constexpr uint32_t kLookFocusedHot = 4;
constexpr uint32_t kLookDisabled = 6;
constexpr uint32_t kLookPrompt = 9;
constexpr uint32_t kLookSelection = 10;
constexpr uint32_t kLookSelectionHot = 11;
constexpr uint32_t kModifierCtrl = 1;
constexpr uint32_t kModifierShift = 8;

// Keeps a coordinate within the range in which a float holds every whole number, so very long
// texts cannot give huge or undefined corners.
float ToCorner(double value)
{
    // NaN needs its own case: every comparison with it is false, so std::clamp would hand it back
    // unchanged.
    if (std::isnan(value))
        return static_cast<float>(-kCornerLimit);
    return static_cast<float>(std::clamp(value, -kCornerLimit, kCornerLimit));
}

// Made whole by adding 0.5 and truncating, as the looks' regions are.
double Whole(float value) { return std::trunc(static_cast<double>(value) + 0.5); }

// The width a text takes as the layout counts it: an overhanging first glyph widens it.
double MeasuredWidth(const WString& text, const ConstRCPtr<LFont>& fontRCPtr, FloatRect* extentOut = nullptr)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    const RCPtr<LMeasurementRenderer> rendererRCPtr = app != nullptr ? app->GetMeasurementRenderer() : nullptr;
    // Without an application or a measurement renderer each text counts as zero wide, and the
    // extent is cleared so that the caller never reads a stale height.
    if (!rendererRCPtr || text.IsEmpty()) {
        if (extentOut != nullptr)
            *extentOut = {};
        return 0.0;
    }
    const FloatRect extent = rendererRCPtr->MeasureText(text, fontRCPtr);
    if (extentOut != nullptr)
        *extentOut = extent;
    return extent.x != 0.0f ? static_cast<double>(extent.width) + extent.x : static_cast<double>(extent.width);
}

// A reference for the length of a call; none while the box is still being made, when a
// hold would free it as it ends.
RCPtr<LControl> Hold(LControl& control)
{
    return control.GetRefCount() > 0 ? RCPtr<LControl>(&control) : RCPtr<LControl>();
}

} // namespace

// Applies the offset through the scroll view, then repairs what depends on it: auto-scroll, the
// selection being dragged, or the looks. A nested call made while this runs changes nothing and
// returns the offset in place, which keeps selection changes and scrolling from driving each other
// without end.
const DoublePoint& LTextBox::SetScrollOffset(const DoublePoint& offset)
{
    if (mInScrollOffset)
        return GetScrollOffset();
    RCPtr<LControl> holdRCPtr = Hold(*this);
    mInScrollOffset = true;
    // Clears the flag however the function is left. It is declared after the hold and therefore
    // destroyed before it, so the flag, a member of this box, is written while the reference still
    // keeps the box alive.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{mInScrollOffset};

    LScrollView::SetScrollOffset(offset);
    // With a maximum of 53, auto-scroll stops once the offset reaches 0 or 53, since no text is
    // left to bring in on that side.
    if (IsAutoScrolling(0)) {
        const double x = GetScrollOffset().x;
        if (x <= 0.0 || x >= GetMaxScrollOffset(0))
            StopAutoScroll(0);
    }
    if (GetConditionFlags().leftDrag) {
        if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow()) {
            // While the content scrolls under a still pointer no mouse move arrives, so the
            // pointer is read from the root window and turned into control coordinates.
            // HitTestCharacter adds the scroll offset itself, so this must come after the new
            // offset is applied.
            const IntPoint cursor = rootWindowRCPtr->GetCursorPosition();
            const DoublePoint origin = GetRootPosition();
            const DoublePoint point{static_cast<double>(cursor.x) - RoundHalfAway<int32_t>(origin.x),
                                    static_cast<double>(cursor.y) - RoundHalfAway<int32_t>(origin.y)};
            ExtendSelectionTo(HitTestCharacter(point));
        }
    } else {
        // The selection overlay's region is computed with the scroll offset taken off, so a new
        // offset needs a new region.
        UpdateLookState();
    }
    return GetScrollOffset();
}

// Compares the previous and current condition masks and reacts to the first matching transition:
// focus gained, focus lost, hover gained, drag ended. A focus change thus takes precedence over
// the others. The look refresh at the end is decided separately from these branches.
void LTextBox::OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr)
{
    LScrollView::OnConditionsChanged(conditionsRCPtr);
    if (!conditionsRCPtr)
        return;
    RCPtr<LControl> holdRCPtr = Hold(*this);
    const uint32_t previous = conditionsRCPtr->GetPreviousMask();
    const uint32_t current = conditionsRCPtr->GetCurrentMask();
    // A bit set here was gained if it is also set in the current mask, and lost if it is clear
    // there.
    const uint32_t changed = previous ^ current;
    const bool focusGained = (changed & kConditionHasFocus) != 0 && (current & kConditionHasFocus) != 0;
    const bool focusLost = (changed & kConditionHasFocus) != 0 && (current & kConditionHasFocus) == 0;
    const bool dragEnded = (previous & kConditionLeftDrag) != 0 && (current & kConditionLeftDrag) == 0;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    const RCPtr<LRootWindow> firstWindowRCPtr = app != nullptr ? app->GetFirstRootWindow() : nullptr;
    const DoubleRect whole{0.0, 0.0, GetRect().width, GetRect().height};

    if (focusGained) {
        if (firstWindowRCPtr)
            firstWindowRCPtr->UpdateCaret(true, holdRCPtr, &mCaretRect);
        UpdateLookState();
        // The caret shows at once for its first half second, as after any caret move.
        RestartCaretBlink();
        // Being an idle client is what gets OnIdle called to blink the caret. The focus-lost
        // branch undoes it, so the two must stay paired.
        AddIdleClient();
    } else if (focusLost) {
        if (firstWindowRCPtr)
            firstWindowRCPtr->UpdateCaret(false, holdRCPtr, &mCaretRect);
        RemoveIdleClient();
        mCaretVisible = false;
        // The offset returns to the start before the looks are refreshed, so an unfocused box
        // shows its text from the beginning and the looks are worked out for that offset.
        SetScrollOffset({0.0, 0.0});
        UpdateLookState();
        Invalidate(whole, Clips());
    } else if ((changed & kConditionHoverOrHighlighted) != 0 && (current & kConditionHoverOrHighlighted) != 0) {
        if (app != nullptr)
            SetCursor(app->GetCursor(QSW("UI_CURSOR_IBEAM")));
    } else if (dragEnded) {
        StopAutoScroll(0);
        StopAutoScroll(1);
    }

    // A box disabled before its first announcement shows no change of the enabled bit
    // (the mask last announced starts empty), so a disabled box refreshes on any change.
    if ((changed & (kConditionHasFocus | kConditionEnabled | kConditionHoverOrHighlighted)) != 0 || dragEnded ||
        (current & kConditionEnabled) == 0)
        UpdateLookState();
}

void LTextBox::OnAttachedToRootWindow()
{
    BuildEditMenu();
    LScrollView::OnAttachedToRootWindow();
}

// Lets the scroll view apply the descriptor, then treats a "LABEL" string as the prompt instead of
// the content and puts the old text back. Without such a string, the text stays as the scroll view
// left it.
Result LTextBox::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    RCPtr<LControl> holdRCPtr = Hold(*this);
    // Kept as a copy, not a reference, because the label itself can be replaced during the call
    // below.
    const WString savedText = GetLabelText();
    const Result result = LScrollView::ApplyDescriptor(descriptorRCPtr);
    const RCPtr<LStringTable>& tableRCPtr = GetStringTable();
    WString label;
    if (tableRCPtr && tableRCPtr->GetString(QSW("LABEL"), label)) {
        SetText(savedText);
        // The prompt is set after SetText, so any look refresh made by that call still used the
        // old prompt. That is why UpdateLookState runs again below.
        mPromptText = label;
        const RCPtrArray<LLook>& looks = GetLooks();
        if (!mPromptText.IsEmpty() && looks.GetCount() > kLookPrompt && looks[kLookPrompt]) {
            looks[kLookPrompt]->SetLabelText(mPromptText);
            UpdateLookState();
        }
    }
    return result;
}

void LTextBox::OnLeftButtonDown(const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    if (!buttonRCPtr)
        return;
    RCPtr<LControl> holdRCPtr = Hold(*this);
    const IntPoint& at = buttonRCPtr->GetPoint();
    const int32_t index = HitTestCharacter({static_cast<double>(at.x), static_cast<double>(at.y)});
    // A shifted press leaves the anchor alone, so the selection grows or shrinks from where it
    // began.
    if ((buttonRCPtr->GetModifiers() & kModifierShift) != 0) {
        ExtendSelectionTo(index);
        return;
    }
    ClearSelection();
    SetCaretPosition(index, false);
    // The anchor marks where the press landed. The drag that may follow calls ExtendSelectionTo,
    // which keeps the anchor and selects from it to the pointer.
    mSelectionAnchor = index;
}

void LTextBox::OnMouseMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr)
{
    if (!moveRCPtr || !GetConditionFlags().leftDrag)
        return;
    RCPtr<LControl> holdRCPtr = Hold(*this);
    const DoubleRect client = GetLookClientRect(0);
    const double left = std::trunc(client.x);
    const double top = std::trunc(client.y);
    // The limits are the first and last whole pixels of the text area: a client area at x 4 with
    // width 100 gives 4 to 103. Taking the larger of this and the left edge keeps the bounds in
    // order for an area under one pixel wide, as std::clamp requires.
    const double right = std::max(left, std::trunc(client.x + client.width) - 1.0);
    const double bottom = std::max(top, std::trunc(client.y + client.height) - 1.0);
    const IntPoint& at = moveRCPtr->GetPoint();
    const DoublePoint point{std::clamp(static_cast<double>(at.x), left, right),
                            std::clamp(static_cast<double>(at.y), top, bottom)};
    ExtendSelectionTo(HitTestCharacter(point));
}

void LTextBox::HandleLeftClick(const RCPtr<LMouseButtonParam>& buttonRCPtr)
{
    if (!buttonRCPtr)
        return;
    if (!buttonRCPtr->IsDoubleClick() && (buttonRCPtr->GetModifiers() & kModifierCtrl) == 0)
        return;
    RCPtr<LControl> holdRCPtr = Hold(*this);
    ClearSelection();
    // The caret goes to the word's start first, because the search for the next word and the
    // trimming loop below both rely on the caret position.
    SetCaretPosition(FindPreviousWordStart(), false);
    const WString& text = GetLabelText();
    int32_t end = FindNextWordStart();
    // In "one two" with the caret at 0 and the next word starting at 4, the blank at index 3 is
    // dropped and the end becomes 3. Stopping at the caret means a run of blanks alone shrinks to
    // an empty selection rather than passing its start.
    while (end > mCaretPosition && end <= text.GetLength() &&
           QS::Unicode::IsWhiteSpace(static_cast<char16_t>(text.GetString()[end - 1])))
        --end;
    ExtendSelectionTo(end);
}

void LTextBox::OnIdle()
{
    const double now = AppElapsedSeconds();
    // The seconds clock sums millisecond steps, so a due time can be missed by a rounding.
    if (now + kClockSlack < mNextBlinkTime)
        return;
    mCaretVisible = !mCaretVisible;
    // The next change is timed from now and not from the missed due time, so a late idle call
    // makes one phase longer instead of causing a burst of catch-up blinks.
    mNextBlinkTime = now + (mCaretVisible ? kCaretShownSeconds : kCaretHiddenSeconds);
    Invalidate({0.0, 0.0, GetRect().width, GetRect().height}, Clips());
}

Result LTextBox::DrawClientContent(LRenderer& renderer)
{
    if (!GetConditionFlags().hasFocus || !mCaretVisible)
        return QS_S_OK;
    const DoublePoint& scroll = GetScrollOffset();
    // The caret rectangle is kept in content coordinates, without scrolling. A caret at 120 with
    // an offset of 30 is drawn at 90.
    const float x = static_cast<float>(mCaretRect.x - scroll.x);
    const float top = static_cast<float>(mCaretRect.y - scroll.y);
    const float bottom = static_cast<float>(mCaretRect.y + mCaretRect.height - scroll.y);
    const IntPoint probe{RoundHalfAway<int32_t>(static_cast<double>(x)), RoundHalfAway<int32_t>(static_cast<double>(top))};
    // The colour is sampled at the top of the caret line only, in the look now shown, and decides
    // the colour of the whole line.
    const uint32_t under = GetColorAtPoint(probe, GetCurrentLookIndex());
    // Testing the sum against 384 avoids the rounding of a division: channels 128, 128 and 129 add
    // up to 385 and count as light, though 385 / 3 truncates to 128.
    const uint32_t sum = ((under >> 16) & 0xFF) + ((under >> 8) & 0xFF) + (under & 0xFF);
    Color color;
    // A mean of 128 or less counts as dark.
    color.SetFromARGB(sum <= 3 * 128 ? 0xFFFFFFFFu : 0xFF000000u);
    renderer.DrawLine({x, top}, {x, bottom}, color, 1.0f);
    return QS_S_OK;
}

Result LTextBox::Initialize()
{
    if (!Failed(LScrollView::Initialize())) {
        // The label is the content: it scrolls with the offset.
        mLabelScrolls = true;
        UpdateCaretRect();
    }
    return QS_S_OK;
}

WString LTextBox::GetToolTipText() const
{
    // The clipping test is skipped altogether when vertical keys are kept. The cast is there
    // because the test cannot be called on a const box.
    if (!mKeepsVerticalKeys && const_cast<LTextBox*>(this)->IsLabelTextClipped())
        return GetLabelText();
    return LScrollView::GetToolTipText();
}

DoubleRect LTextBox::GetCharacterRect(int32_t index) { return CharacterRect(index, nullptr); }

// Places the cell after the width of all the text before it, so its position is in content
// coordinates and callers must take off the scroll offset before drawing.
DoubleRect LTextBox::CharacterRect(int32_t index, const std::vector<double>* prefixWidths)
{
    const WString& text = GetLabelText();
    const int32_t length = GetTextLength();
    if (index < 0 || index > length)
        return {};
    // A character outside the basic plane is one cell, whichever of its units is asked.
    const int32_t start = SnapToCharacterBoundary(index);
    // At the index just past the text the range is empty: the result starts where the text ends,
    // with width -1 and height 0. Callers can use its x but not its size.
    const int32_t end = start < length ? NextCharacterBoundary(start) : start;
    const ConstRCPtr<LFont> fontRCPtr = GetFont();
    const DoublePoint origin = GetTextOrigin();
    FloatRect extent;
    const double characterWidth = MeasuredWidth(text.Mid(start, end - start), fontRCPtr, &extent);
    // Entry i of the prefix widths is the width of the first i units. An index beyond the table
    // falls back to measuring, since the table may cover just part of the text.
    const double before = prefixWidths != nullptr && static_cast<size_t>(start) < prefixWidths->size()
                              ? (*prefixWidths)[static_cast<size_t>(start)]
                              : MeasuredWidth(text.Mid(0, start), fontRCPtr);
    // One is taken off the width so that the right edge is the cell's last pixel: a character 8
    // wide at x 10 covers 10 to 17, and the next one starts at 18.
    return {origin.x + before, origin.y, characterWidth - 1.0, static_cast<double>(extent.height)};
}

int32_t LTextBox::HitTestCharacter(const DoublePoint& point)
{
    const DoubleRect client = GetLookClientRect(0);
    const DoublePoint& scroll = GetScrollOffset();
    // The point is held inside the text area first and scrolled afterwards. With the area at x 4,
    // width 100 and an offset of 30, a point at 200 becomes 104 and then 134, so a pointer far
    // outside reaches no further than the visible edge.
    const double x = std::clamp(point.x, client.x, client.x + std::max(0.0, client.width)) + scroll.x;
    const double y = std::clamp(point.y, client.y, client.y + std::max(0.0, client.height)) + scroll.y;

    int32_t lineLength = GetTextLength();
    const RCPtr<LLook>& lookRCPtr = GetLook(0);
    if (lookRCPtr && lookRCPtr->GetFontText()) {
        LFontText& fontText = *lookRCPtr->GetFontText();
        const uint32_t lineCount = fontText.LayoutLines();
        const auto& lines = fontText.GetLines();
        uint32_t line = 0;
        const double firstBottom = client.y + static_cast<double>(fontText.GetLineRects()[0].height);
        if (y > firstBottom && lineCount > 1 && GetFont()) {
            const double ascent = -static_cast<double>(GetFont()->GetTop());
            const double step = ascent > 0.0 ? std::trunc((y - firstBottom) / ascent) : 0.0;
            line = static_cast<uint32_t>(std::min(1.0 + step, static_cast<double>(lineCount - 1)));
        }
        if (line < lines.GetCount())
            lineLength = std::min(lineLength, lines[line].GetLength());
    }

    // Bisection over the cells, measured from the start of the text. Each step needs the
    // width of a prefix, most of the text near its end: where the renderer gives every
    // prefix from one pass, that pass replaces a measure per step.
    std::vector<double> prefixWidths;
    const std::vector<double>* prefixes = nullptr;
    if (lineLength > 1) {
        LFrameworkApp* app = LFrameworkApp::GetInstance();
        const RCPtr<LMeasurementRenderer> rendererRCPtr = app != nullptr ? app->GetMeasurementRenderer() : nullptr;
        // If the renderer declines, the pointer stays null and CharacterRect measures each prefix
        // itself, which is slower but takes the same route otherwise.
        if (rendererRCPtr && rendererRCPtr->MeasurePrefixExtents(GetLabelText().Mid(0, lineLength), GetFont(),
                                                                 prefixWidths))
            prefixes = &prefixWidths;
    }
    // Cells before low lie left of x, and cells after high lie right of it. An empty line starts
    // with high at -1, so the loop is skipped and the answer is 0.
    int32_t low = 0;
    int32_t high = lineLength - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const DoubleRect cell = CharacterRect(middle, prefixes);
        if (x < cell.x) {
            high = middle - 1;
        } else if (x > cell.x + cell.width) {
            low = middle + 1;
        } else {
            const int32_t start = SnapToCharacterBoundary(middle);
            // The half of the cell that was hit decides the side. For a cell at 10 with width 7
            // the middle is 13.5: x 13 puts the caret before the character and x 14 after it, past
            // both units of a pair.
            return x >= cell.x + cell.width * 0.5 ? std::min(NextCharacterBoundary(start), lineLength) : start;
        }
    }
    // Reached when x falls outside every cell or in the narrow gap between two, such as 17.5
    // between cells ending at 17 and starting at 18. Then low is the first cell right of x, or the
    // line length when x is past them all.
    return SnapToCharacterBoundary(std::clamp(low, 0, lineLength));
}

void LTextBox::UpdateCaretRect()
{
    const DoublePoint origin = GetTextOrigin();
    // Clamped because the text may have become shorter than the stored caret position.
    const int32_t caret = std::clamp(mCaretPosition, 0, GetTextLength());
    const double before = MeasuredWidth(GetLabelText().Mid(0, caret), GetFont());
    const double ascent = GetFont() ? -static_cast<double>(GetFont()->GetTop()) : 0.0;
    // The line stands one pixel left of the next character's cell: an origin of 4 and 30 of text
    // before the caret give x 33. The height is the font's ascent, or 0 without a font. The scroll
    // offset is left out and must be taken off when drawing.
    mCaretRect = {ToCorner(origin.x + before - 1.0), ToCorner(origin.y), 1.0f, ToCorner(ascent)};
}

// Picks the looks in order of precedence: disabled first, then the prompt, then the focused or
// unfocused look with its hot variant. The prompt and a visible selection show two looks at once,
// each with its own region; the other states select a single look. Regions depend on text,
// selection, scroll offset and client size, so call this after any of them changes.
Result LTextBox::UpdateLookState()
{
    RCPtr<LControl> holdRCPtr = Hold(*this);
    const RCPtrArray<LLook>& looks = GetLooks();
    const auto hasLook = [&looks](uint32_t index) { return index < looks.GetCount() && looks[index]; };

    if (!IsEnabled(true)) {
        InvalidateLookCaches();
        SelectLook(kLookDisabled);
        return QS_S_OK;
    }

    const uint32_t conditions = GetConditions();
    const bool focused = GetConditionFlags().hasFocus;
    // A drag counts as hot, so the look does not flicker when the pointer leaves the box while
    // selecting.
    const bool hot = (conditions & (kConditionHover | kConditionLeftDrag)) != 0;
    const DoubleRect client = GetLookClientRect(0);

    if (!focused && GetTextLength() == 0 && !mPromptText.IsEmpty()) {
        if (!hasLook(kLookPrompt) || !looks[kLookPrompt]->GetFontText())
            return QS_S_FALSE;
        LFontText& promptText = *looks[kLookPrompt]->GetFontText();
        const uint32_t lineCount = promptText.LayoutLines();
        const double width = lineCount > 0 && !promptText.GetLineRects().empty()
                                 ? static_cast<double>(promptText.GetLineRects()[0].width)
                                 : 0.0;
        LRegion region;
        // The prompt's region is as wide as its first laid-out line and as high as the text area;
        // the background look is combined with it to fill in the rest.
        region.AddRect(client.x, client.y, width, client.height);
        SetLookRegion(kLookPrompt, region);
        CombineLookRegions(kLookPromptBackground, kLookPrompt);
        SetLookWeight(kLookPromptBackground, 1.0f, true);
        SetLookWeight(kLookPrompt, 1.0f, false);
        return QS_S_OK;
    }

    const uint32_t base = focused ? (hot ? kLookFocusedHot : kLookFocused) : (hot ? kLookUnfocusedHot : kLookUnfocused);
    const uint32_t overlay = hot ? kLookSelectionHot : kLookSelection;
    // A selection shows its overlay only while the box has the focus. Without the focus, or
    // without an overlay look, the base look alone is selected at the end.
    if (focused && mSelectionLength > 0 && hasLook(overlay)) {
        const DoubleRect first = GetCharacterRect(mSelectionStart);
        // The last selected index is inclusive: start 2 and length 3 end at index 4. If that unit
        // is the second half of a pair, CharacterRect returns the whole character's cell, so the
        // overlay covers it fully.
        const DoubleRect last = GetCharacterRect(mSelectionStart + mSelectionLength - 1);
        const DoublePoint& scroll = GetScrollOffset();
        const float left = ToCorner(first.x - scroll.x);
        const float top = ToCorner(first.y - scroll.y);
        const float right = ToCorner(last.x + last.width - scroll.x);
        const float bottom = ToCorner(first.y + first.height - scroll.y);
        // Clipped to the text area.
        const double clipLeft = std::max(static_cast<double>(left), client.x);
        const double clipTop = std::max(static_cast<double>(top), client.y);
        const double clipRight = std::min(static_cast<double>(right), client.x + client.width);
        const double clipBottom = std::min(static_cast<double>(bottom), client.y + client.height);
        const double x = Whole(static_cast<float>(clipLeft));
        const double y = Whole(static_cast<float>(clipTop));
        // Rounding can also empty the region: a visible strip 0.4 wide becomes 0 and is treated as
        // out of sight, while 0.5 becomes 1.
        const double width = Whole(static_cast<float>(std::max(0.0, clipRight - clipLeft)));
        const double height = Whole(static_cast<float>(std::max(0.0, clipBottom - clipTop)));
        // An empty region means everywhere: a selection out of sight shows no overlay.
        if (width <= 0.0 || height <= 0.0) {
            InvalidateLookCaches();
            SelectLook(base);
            return QS_S_OK;
        }
        LRegion region;
        region.AddRect(x, y, width, height);
        SetLookRegion(static_cast<int32_t>(overlay), region);
        CombineLookRegions(static_cast<int32_t>(base), static_cast<int32_t>(overlay));
        SetLookWeight(base, 1.0f, true);
        SetLookWeight(overlay, 1.0f, false);
        return QS_S_OK;
    }

    InvalidateLookCaches();
    SelectLook(base);
    return QS_S_OK;
}

Result LTextBox::UpdatePromptLook()
{
    const RCPtrArray<LLook>& looks = GetLooks();
    if (mPromptText.IsEmpty() || looks.GetCount() <= kLookPrompt || !looks[kLookPrompt])
        return QS_S_FALSE;
    looks[kLookPrompt]->SetLabelText(mPromptText);
    UpdateLookState();
    return QS_S_OK;
}

double LTextBox::GetMaxScrollOffset(uint32_t axis)
{
    if (axis > 1)
        return 0.0;
    const DoubleRect client = GetLookClientRect(0);
    const double extent = axis == 0 ? GetClientExtent().x : GetClientExtent().y;
    const double size = axis == 0 ? client.width : client.height;
    if (extent <= size)
        return 0.0;
    // An extent of 150 in an area of 100 may scroll by 53. The extra room applies only once the
    // text is too large: an extent of 100 gives 0, and 101 gives 4.
    return extent - size + (axis == 0 ? 3.0 : 1.0);
}

DoublePoint LTextBox::GetTextOrigin()
{
    const DoubleRect client = GetLookClientRect(0);
    DoublePoint origin{client.x, client.y};
    const RCPtr<LLook>& lookRCPtr = GetLook(0);
    if (lookRCPtr && lookRCPtr->GetFontText()) {
        LFontText& fontText = *lookRCPtr->GetFontText();
        // The layout must run before the lines and their rectangles are read, so that they belong
        // to the current text. With no line laid out, the client origin alone is the answer.
        fontText.LayoutLines();
        if (fontText.GetLines().GetCount() > 0 && !fontText.GetLineRects().empty()) {
            origin.x += static_cast<double>(fontText.GetLineRects()[0].x);
            origin.y += static_cast<double>(fontText.GetLineRects()[0].y);
        }
    }
    return origin;
}

// Works from the stored caret rectangle, so UpdateCaretRect must already have run for the new
// caret position.
void LTextBox::ScrollCaretIntoView()
{
    // An unfocused box stays at the offset 0 set when the focus was lost.
    if (!GetConditionFlags().hasFocus)
        return;
    const DoubleRect client = GetLookClientRect(0);
    const DoublePoint& scroll = GetScrollOffset();
    const double caret = static_cast<double>(ToCorner(static_cast<double>(mCaretRect.x)));
    double offset = scroll.x;
    // The caret line is one pixel wide: all of it must lie inside the client area.
    if (caret - offset < client.x)
        offset = caret - client.x;
    else if (caret + 1.0 - offset > client.x + client.width)
        offset = caret + 1.0 - (client.x + client.width);
    // With the area at x 4, width 100 and a caret at 133, the offset becomes 30 and the caret is
    // drawn on the last pixel, 103. At the start of the text the caret can lie one pixel left of
    // the area, which asks for -1 and is held at 0.
    offset = std::clamp(offset, 0.0, std::max(0.0, GetMaxScrollOffset(0)));
    // Scrolling refreshes the looks, so an unchanged offset is not sent.
    if (offset != scroll.x)
        SetScrollOffset({offset, scroll.y});
}

void LTextBox::RestartCaretBlink()
{
    mCaretVisible = true;
    // Each caret move pushes the hiding back, so the caret stays solid while moves come less than
    // half a second apart.
    mNextBlinkTime = AppElapsedSeconds() + kCaretShownSeconds;
    Invalidate({0.0, 0.0, GetRect().width, GetRect().height}, Clips());
}

// Leaves the present context menu as it is when there is no application or string table to take
// the labels from.
void LTextBox::BuildEditMenu()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return;
    const ConstRCPtr<LStringTable> tableRCPtr = app->GetStringTable();
    if (!tableRCPtr)
        return;
    // The ids are what UpdateMenuItem is given to decide which items are enabled, so the two must
    // agree.
    static const struct {
        const WChar* key;
        const WChar* id;
    } kItems[] = {
        {QSW("EDIT_CUT"), QSW("NID_EDIT_CUT_REQ")},
        {QSW("EDIT_COPY"), QSW("NID_EDIT_COPY_REQ")},
        {QSW("EDIT_PASTE"), QSW("NID_EDIT_PASTE_REQ")},
        {QSW("EDIT_DELETE"), QSW("NID_EDIT_DELETE_REQ")},
    };
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    for (const auto& item : kItems) {
        WString label;
        tableRCPtr->GetString(item.key, label);
        // Using the current count as the position appends, so the items keep the order of the
        // table.
        menuRCPtr->AddItem(menuRCPtr->GetItemCount(), label, WString(item.id), true, false);
    }
    SetContextMenuDescriptor(menuRCPtr);
}

} // namespace QS
