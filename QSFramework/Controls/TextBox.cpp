/*
 * Edits a text by keys, typed characters and clipboard commands, with a caret and a selection
 * counted in UTF-16 units. Changes to the text pass through ApplyText, which stores it in the
 * control base, clears the selection and reports the change; the caller then places the caret.
 * HandleKey passes a code to HandleKeyCode, which moves the caret, extends the selection, deletes,
 * or hands the character to TypeCharacter. The selection is a start and a length, and the anchor
 * is the end that stays put while Shift moves the caret. Validate offers the text to the owner on
 * Enter and on a change of focus.
 */
#include "QSFramework/Controls/TextBox.h"

#include <algorithm>
#include <cstdlib>

#include "QSFramework/Application/Clipboard.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/FontText.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "QSFramework/Utilities/Storage/CharacterClasses.h"

namespace QS {

namespace {

constexpr uint32_t kKeyA = 0x41;

constexpr uint32_t kTab = 9;

constexpr uint32_t kCtrl = KeyCode::kCtrl;
constexpr uint32_t kShift = KeyCode::kShift;

// UTF-16 stores a character above U+FFFF as a high unit followed by a low one, for example U+1F600
// as D83D DE00. The boundary methods below use both tests to keep such pairs together.
bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The string value on the application's clipboard; null without a clipboard or text.
const LTaggableString* ClipboardText(RCPtr<LRefCountedObject>& holdRCPtr)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr || !app->GetClipboard())
        return nullptr;
    // The returned pointer is borrowed from this reference, so the caller must keep the holder for
    // as long as it reads the text.
    holdRCPtr = app->GetClipboard()->GetText();
    return dynamic_cast<const LTaggableString*>(holdRCPtr.Get());
}

bool QueryFocusedControl(int32_t command)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app != nullptr && app->GetClipboard() && app->GetClipboard()->QueryFocusedControl(command);
}

} // namespace

LTextBox::LTextBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LTextBox::~LTextBox() = default;

// --- Text ------------------------------------------------------------------------------

Result LTextBox::SetText(const WString& text)
{
    // Text set by the program counts as validated, even when it equals the present text and
    // ApplyText then reports no change.
    mValidatedText = text;
    return ApplyText(text, true);
}

// Leaves mValidatedText alone, so the next validation still gets the last validated text beside
// the edited one.
Result LTextBox::SetEditedText(const WString& text, bool caretToStart) { return ApplyText(text, caretToStart); }

// When the base does not answer QS_S_OK, the selection and caret stay as they are and nothing is
// reported. With caretToStart false the caret is not adjusted and may lie past the end of a
// shorter text, so the caller must place it afterwards. The change notification goes out before
// that happens.
Result LTextBox::ApplyText(const WString& text, bool caretToStart)
{
    // The control base's text setter lays the control out again when its size follows
    // the text.
    if (LScrollView::SetText(text) != QS_S_OK)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    DoublePoint extent{0.0, 0.0};
    const RCPtr<LLook>& lookRCPtr = GetLook(0);
    if (lookRCPtr && lookRCPtr->GetFontText()) {
        const IntPoint textExtent = lookRCPtr->GetFontText()->GetTextExtent();
        extent = DoublePoint{static_cast<double>(textExtent.x), static_cast<double>(textExtent.y)};
    }
    SetClientExtent(extent);
    // Old offsets mean nothing in the new text. This also puts the anchor at 0, and a later
    // SetCaretPosition brings it back to the caret.
    ClearSelection();
    if (caretToStart)
        SetCaretPosition(0, true);
    UpdatePromptLook();
    static const NotificationId kTextChange(QSW("NID_TEXTBOX_TEXT_CHANGE"));
    Distribute(LNotification::Create(kTextChange, RCPtr<LRefCountedObject>(this)));
    return QS_S_OK;
}

int32_t LTextBox::GetTextLength() const
{
    const WString& text = GetLabelText();
    const WChar* units = text.GetString();
    const int32_t length = text.GetLength();
    int32_t n = 0;
    // The text ends at the first zero unit, even when the string is longer: units a, b, 0, c count
    // as 2. Offsets are checked against this length, not the string's own.
    while (n < length && units[n] != 0)
        ++n;
    return n;
}

void LTextBox::SetMaxLength(int32_t maxLength)
{
    mMaxLength = maxLength;
    if (maxLength <= 0 || GetTextLength() <= maxLength)
        return;
    // A pair that straddles the limit goes whole.
    const int32_t kept = SnapToCharacterBoundary(maxLength);
    // ApplyText and not SetText, so the shortened text does not pass for validated.
    if (ApplyText(GetLabelText().Mid(0, kept), false) == QS_S_OK)
        SetCaretPosition(GetTextLength(), true);
}

Result LTextBox::SetReadOnly(bool readOnly)
{
    mReadOnly = readOnly;
    return QS_S_OK;
}

Result LTextBox::SetKeepsVerticalKeys(bool keeps)
{
    mKeepsVerticalKeys = keeps;
    return QS_S_OK;
}

void LTextBox::SetCharacterFilter(const WString& characters, bool allow)
{
    mFilterCharacters = characters;
    mFilterAllows = allow;
}

// --- Whole characters ------------------------------------------------------------------

int32_t LTextBox::PreviousCharacterBoundary(int32_t index) const
{
    const int32_t n = GetTextLength();
    // An index past the end is first brought back to it. For the units a, high, low the boundary
    // before 3 is 1, and the one before 1 is 0.
    index = std::min(index, n);
    if (index <= 0)
        return 0;
    const WChar* units = GetLabelText().GetString();
    if (index >= 2 && IsLowSurrogate(units[index - 1]) && IsHighSurrogate(units[index - 2]))
        return index - 2;
    return index - 1;
}

int32_t LTextBox::NextCharacterBoundary(int32_t index) const
{
    const int32_t n = GetTextLength();
    // Mirror of the previous method: for the units a, high, low the boundary after 1 is 3. At or
    // past the end the answer is the text length.
    index = std::max(index, 0);
    if (index >= n)
        return n;
    const WChar* units = GetLabelText().GetString();
    if (index + 1 < n && IsHighSurrogate(units[index]) && IsLowSurrogate(units[index + 1]))
        return index + 2;
    return index + 1;
}

int32_t LTextBox::SnapToCharacterBoundary(int32_t index) const
{
    const int32_t n = GetTextLength();
    // An index outside the text comes back unchanged, so callers do their own range check. Inside
    // a pair it moves to the pair's start: for a, high, low, b an index of 2 gives 1.
    if (index <= 0 || index >= n)
        return index;
    const WChar* units = GetLabelText().GetString();
    return IsHighSurrogate(units[index - 1]) && IsLowSurrogate(units[index]) ? index - 1 : index;
}

// --- Caret and selection ---------------------------------------------------------------

Result LTextBox::SetCaretPosition(int32_t position, bool force)
{
    // A position equal to the length is valid: it is the place after the last character.
    if (position < 0 || position > GetTextLength())
        return QS_E_INVALIDARG;
    position = SnapToCharacterBoundary(position);
    // Callers force the update after a text change, because the caret rectangle must be worked out
    // again even when the offset is the same. Without force, an unchanged position still realigns
    // the anchor, which ClearSelection may just have put at 0.
    if (position == mCaretPosition && !force) {
        if (mSelectionLength == 0)
            mSelectionAnchor = mCaretPosition;
        return QS_S_FALSE;
    }
    const bool same = position == mCaretPosition;
    mCaretPosition = position;
    // Without a selection the anchor follows the caret, so the next extension starts there; with
    // one it stays at the fixed end.
    if (mSelectionLength == 0)
        mSelectionAnchor = mCaretPosition;
    UpdateCaretRect();
    RestartCaretBlink();
    // A forced update at the old position also reports QS_S_FALSE, although the rectangle and the
    // blinking were renewed.
    return same ? QS_S_FALSE : QS_S_OK;
}

Result LTextBox::ClearSelection()
{
    const bool changed = mSelectionStart != 0 || mSelectionLength != 0;
    mSelectionStart = 0;
    mSelectionLength = 0;
    // Set to 0 and not to the caret: code that clears the selection in mid-text has to call
    // SetCaretPosition afterwards or restore the anchor itself.
    mSelectionAnchor = 0;
    if (changed)
        UpdateLookState();
    return changed ? QS_S_OK : QS_S_FALSE;
}

Result LTextBox::SetSelection(int32_t start, int32_t length)
{
    // Start and length are taken unchecked, so callers must pass a range within the text. The
    // anchor and the caret are left to them too.
    if (start == mSelectionStart && length == mSelectionLength)
        return QS_S_FALSE;
    mSelectionStart = start;
    mSelectionLength = length;
    UpdateLookState();
    return QS_S_OK;
}

Result LTextBox::SelectRange(int32_t first, int32_t last)
{
    const int32_t n = GetTextLength();
    if (first == -1)
        return ClearSelection();
    // The pair 0 and -1 means the whole text, and it also works for an empty text, where the range
    // check below would refuse any index.
    if (first == 0 && last == -1) {
        mSelectionAnchor = 0;
        return SetSelection(0, n);
    }
    if (first < 0 || first >= n || last < 0 || last >= n)
        return QS_S_FALSE;
    // Both ends move outward to whole characters.
    const int32_t start = SnapToCharacterBoundary(std::min(first, last));
    const int32_t lastUnit = std::max(first, last);
    // The last index is inclusive. For the units a, high, low, b, selecting 2 to 2 starts at 1 and
    // ends at 3, which takes the whole pair.
    const int32_t end = NextCharacterBoundary(SnapToCharacterBoundary(lastUnit));
    mSelectionAnchor = start;
    return SetSelection(start, end - start);
}

Result LTextBox::ExtendSelectionTo(int32_t position)
{
    // Kept aside because SelectRange moves the anchor to the start of the range. With the anchor
    // at 5 and a position of 2, units 2 to 4 are selected and the anchor must return to 5, or the
    // next extension would begin at 2.
    const int32_t anchor = mSelectionAnchor;
    if (position >= 0 && position <= GetTextLength())
        position = SnapToCharacterBoundary(position);
    const int32_t distance = std::abs(position - anchor);
    const int32_t start = std::min(anchor, position);
    if (distance > 0)
        SelectRange(start, start + distance - 1);
    else
        SetSelection(start, 0);
    mSelectionAnchor = anchor;
    // A position outside the text leaves the caret where it is.
    if (position < 0 || position > GetTextLength())
        return QS_S_FALSE;
    return SetCaretPosition(position, false);
}

Result LTextBox::DeleteRange(int32_t start, int32_t count)
{
    if (mReadOnly)
        return QS_S_FALSE;
    const int32_t n = GetTextLength();
    // Compared by subtraction, so a very large count cannot overflow start + count.
    if (start < 0 || count <= 0 || start >= n || count > n - start)
        return QS_S_FALSE;
    // A pair at either end of the run is removed whole.
    const int32_t first = SnapToCharacterBoundary(start);
    int32_t end = start + count;
    // An end inside a pair moves past its low half, while the start moved back to the high one.
    // For a, high, low, b a request for start 1, count 1 removes units 1 and 2.
    if (SnapToCharacterBoundary(end) != end)
        ++end;
    WString text = GetLabelText().Mid(0, n);
    text.Remove(first, end - first);
    if (ApplyText(text, false) != QS_S_OK)
        return QS_S_FALSE;
    // Forced, because deleting after the caret leaves the offset the same while the text has
    // changed.
    SetCaretPosition(first, true);
    return QS_S_OK;
}

Result LTextBox::DeleteSelection()
{
    if (mSelectionLength <= 0)
        return QS_S_FALSE;
    return DeleteRange(mSelectionStart, mSelectionLength);
}

int32_t LTextBox::FindNextWordStart() const
{
    const int32_t n = GetTextLength();
    const WChar* units = GetLabelText().GetString();
    // Passes any blanks at the caret, then a word, then the blanks behind it, to land on the first
    // letter of a word or at the end. In "ab  cd" a caret at 0 goes to 4, and one at 4 goes to 6.
    int32_t i = std::clamp(mCaretPosition, 0, n);
    while (i < n && Unicode::IsWhiteSpace(units[i]))
        ++i;
    while (i < n && !Unicode::IsWhiteSpace(units[i]))
        ++i;
    while (i < n && Unicode::IsWhiteSpace(units[i]))
        ++i;
    return i;
}

int32_t LTextBox::FindPreviousWordStart() const
{
    const int32_t n = GetTextLength();
    const int32_t caret = std::min(mCaretPosition, n);
    if (caret <= 0)
        return 0;
    const WChar* units = GetLabelText().GetString();
    // Starts on the unit before the caret, so a caret already at a word's start goes to the word
    // before it. In "ab  cd" 6 gives 4, and 4 gives 0.
    int32_t i = caret - 1;
    while (i >= 0 && Unicode::IsWhiteSpace(units[i]))
        --i;
    // Only blanks before the caret: the start of the text.
    if (i < 0)
        return 0;
    while (i > 0 && !Unicode::IsWhiteSpace(units[i]))
        --i;
    // The loop stops either on a blank, with the word starting one further on, or at unit 0, which
    // may itself belong to the word.
    return Unicode::IsWhiteSpace(units[i]) ? i + 1 : i;
}

// --- Keys ------------------------------------------------------------------------------

Result LTextBox::HandleKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return QS_S_FALSE;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t code = keyRCPtr->GetKeyCode().code;
    const Result result = HandleKeyCode(code);
    // A used key may have moved the caret; Enter may have had the text rewritten.
    if (result == QS_S_OK || code == KeyCode::Pressed(VirtualKey::kReturn))
        ScrollCaretIntoView();
    return result;
}

Result LTextBox::HandleKeyCode(uint32_t code)
{
    // QS_S_OK means the key was used up, QS_S_FALSE that it is left to others. Codes are compared
    // whole, modifiers included, so Shift+Left does not match the plain Left branch and reaches
    // its own further down.
    const int32_t n = GetTextLength();
    const int32_t caret = mCaretPosition;
    const uint32_t virtualKey = (code & KeyCode::kVirtualKeyMask) >> KeyCode::kVirtualKeyShift;

    if (code == KeyCode::Pressed(kKeyA, kCtrl)) {
        mSelectionAnchor = 0;
        SetSelection(0, n);
        // The text is selected, yet the key is reported as unused; the caret has not moved, so
        // HandleKey need not scroll.
        return QS_S_FALSE;
    }
    if (code == KeyCode::Pressed(VirtualKey::kLeft) || code == KeyCode::Pressed(VirtualKey::kRight)) {
        ClearSelection();
        const int32_t target =
            code == KeyCode::Pressed(VirtualKey::kLeft) ? PreviousCharacterBoundary(caret) : NextCharacterBoundary(caret);
        SetCaretPosition(target, false);
        return QS_S_OK;
    }
    if (virtualKey == VirtualKey::kUp || virtualKey == VirtualKey::kDown) {
        // What remains of the code after the key and the down bit. Combinations other than Shift
        // and Ctrl, and releases, go on to the general rules at the end.
        const uint32_t modifiers = code & ~(KeyCode::kVirtualKeyMask | KeyCode::kDown);
        if ((code & KeyCode::kDown) != 0 &&
            (modifiers == 0 || modifiers == kShift || modifiers == kCtrl || modifiers == (kCtrl | kShift)))
            return mKeepsVerticalKeys ? QS_S_OK : QS_S_FALSE;
    }
    if (code == KeyCode::Pressed(VirtualKey::kLeft, kShift)) {
        ExtendLeft();
        return QS_S_OK;
    }
    if (code == KeyCode::Pressed(VirtualKey::kRight, kShift)) {
        ExtendRight();
        return QS_S_OK;
    }
    if (code == KeyCode::Pressed(VirtualKey::kLeft, kCtrl) || code == KeyCode::Pressed(VirtualKey::kRight, kCtrl)) {
        // The target is worked out from the caret before the selection goes; the caret call
        // afterwards brings the anchor back from 0.
        const int32_t target = code == KeyCode::Pressed(VirtualKey::kLeft, kCtrl) ? FindPreviousWordStart() : FindNextWordStart();
        ClearSelection();
        SetCaretPosition(target, false);
        return QS_S_OK;
    }
    if (code == KeyCode::Pressed(VirtualKey::kLeft, kCtrl | kShift)) {
        ExtendSelectionTo(FindPreviousWordStart());
        return QS_S_OK;
    }
    if (code == KeyCode::Pressed(VirtualKey::kRight, kCtrl | kShift)) {
        ExtendSelectionTo(FindNextWordStart());
        return QS_S_OK;
    }
    if (code == KeyCode::Pressed(VirtualKey::kHome) || code == KeyCode::Pressed(VirtualKey::kEnd)) {
        ClearSelection();
        SetCaretPosition(code == KeyCode::Pressed(VirtualKey::kHome) ? 0 : n, false);
        return QS_S_OK;
    }
    if (code == KeyCode::Pressed(VirtualKey::kHome, kShift)) {
        if (caret > 0) {
            // Everything between the text start and the anchor gets selected, whichever side the
            // caret was on: with the anchor at 4 and the caret at 7, units 0 to 3. The anchor is
            // put back because ClearSelection resets it.
            const int32_t anchor = mSelectionAnchor;
            if (anchor <= 0)
                ClearSelection();
            else if (anchor - 1 < n)
                SetSelection(0, anchor);
            mSelectionAnchor = anchor;
            SetCaretPosition(0, false);
        }
        return QS_S_OK;
    }
    if (code == KeyCode::Pressed(VirtualKey::kEnd, kShift)) {
        if (caret < n) {
            const int32_t anchor = mSelectionAnchor;
            // Selects from the anchor to the end: anchor 4 in a text of 10 gives start 4, length
            // 6. An anchor at the end gives an empty selection and not a negative length.
            SetSelection(anchor, anchor >= n ? 0 : n - anchor);
            mSelectionAnchor = anchor;
            SetCaretPosition(n, false);
        }
        return QS_S_OK;
    }
    if (code == KeyCode::Pressed(VirtualKey::kBack) || code == KeyCode::Pressed(VirtualKey::kDelete, kShift)) {
        if (mSelectionLength > 0)
            DeleteRange(mSelectionStart, mSelectionLength);
        else if (caret > 0)
            DeleteRange(PreviousCharacterBoundary(caret), caret - PreviousCharacterBoundary(caret));
        return QS_S_OK;
    }
    if (code == KeyCode::Pressed(VirtualKey::kDelete)) {
        if (mSelectionLength > 0)
            DeleteRange(mSelectionStart, mSelectionLength);
        else if (caret < n)
            DeleteRange(caret, NextCharacterBoundary(caret) - caret);
        return QS_S_OK;
    }
    if (code == KeyCode::Pressed(VirtualKey::kDelete, kCtrl)) {
        if (mSelectionLength > 0)
            DeleteRange(mSelectionStart, mSelectionLength);
        else
            DeleteRange(caret, n - caret);
        // At the end of the text the count is 0, which DeleteRange turns down without a change.
        return QS_S_OK;
    }
    if (code == KeyCode::Pressed(VirtualKey::kReturn))
        return Validate()->mAccepted ? QS_S_FALSE : QS_S_OK;
    if ((code & KeyCode::kNone) != 0)
        return QS_S_OK;
    if (virtualKey != 0) {
        if ((code & KeyCode::kDown) == 0)
            return QS_S_OK;
        // The space bar, digits and letters are left to the typed character that follows.
        const bool typing = virtualKey == VirtualKey::kSpace || (virtualKey >= '0' && virtualKey <= '9') ||
                            (virtualKey >= 'A' && virtualKey <= 'Z');
        // With Ctrl, Alt or Cmd held, a letter is a command and is passed on as unused: Ctrl+C
        // gives QS_S_FALSE, while a plain C gives QS_S_OK and waits for its character.
        const bool command = (code & (KeyCode::kCtrl | KeyCode::kAlt | KeyCode::kCmd)) != 0;
        return !typing || command ? QS_S_FALSE : QS_S_OK;
    }
    return TypeCharacter(KeyCode::GetCharacter(code));
}

void LTextBox::ExtendLeft()
{
    const int32_t caret = mCaretPosition;
    if (caret <= 0)
        return;
    const int32_t anchor = mSelectionAnchor;
    const int32_t target = PreviousCharacterBoundary(caret);
    const int32_t width = caret - target;
    // A first step selects the character just passed and fixes the anchor at the old caret
    // position.
    if (mSelectionLength == 0) {
        SetSelection(target, width);
        mSelectionAnchor = caret;
    } else {
        // An anchor left of the caret means the caret is the right end, so the selection shrinks:
        // anchor 2 and caret 5 go from length 3 to 2. Otherwise the caret is the left end and it
        // grows: anchor 5 and caret 2 go from start 2, length 3 to start 1, length 4.
        if (anchor < caret) {
            SetSelection(mSelectionStart, std::max(mSelectionLength - width, 0));
        } else if (mSelectionStart > 0) {
            const int32_t start = PreviousCharacterBoundary(mSelectionStart);
            SetSelection(start, mSelectionLength + mSelectionStart - start);
        } else {
            ClearSelection();
        }
        mSelectionAnchor = anchor;
    }
    SetCaretPosition(target, false);
}

void LTextBox::ExtendRight()
{
    const int32_t caret = mCaretPosition;
    const int32_t n = GetTextLength();
    if (caret >= n)
        return;
    const int32_t anchor = mSelectionAnchor;
    const int32_t target = NextCharacterBoundary(caret);
    const int32_t width = target - caret;
    if (mSelectionLength == 0) {
        SetSelection(caret, width);
        mSelectionAnchor = caret;
    } else {
        // Mirror of ExtendLeft. With the anchor at 5 and the caret at 2, the start moves to 3 and
        // the length falls from 3 to 2. With the anchor at 2 and the caret at 5, the end moves to
        // 6 and the length becomes 4.
        if (caret < anchor) {
            SetSelection(mSelectionStart + width, std::max(mSelectionLength - width, 0));
        } else {
            const int32_t end = mSelectionStart + mSelectionLength;
            if (end < n)
                SetSelection(mSelectionStart, NextCharacterBoundary(end) - mSelectionStart);
        }
        mSelectionAnchor = anchor;
    }
    SetCaretPosition(target, false);
}

Result LTextBox::TypeCharacter(uint32_t character)
{
    // A high surrogate waits for its low half; a low one without a waiting high one,
    // or a high one followed by anything else, is dropped, so no lone half gets in.
    const char16_t pending = mPendingHighSurrogate;
    // Cleared before anything else, so a waiting high half lasts for one further character at
    // most.
    mPendingHighSurrogate = 0;
    if (IsHighSurrogate(character)) {
        mPendingHighSurrogate = static_cast<char16_t>(character);
        return QS_S_OK;
    }
    WString typed;
    if (IsLowSurrogate(character)) {
        if (pending == 0)
            return QS_S_OK;
        typed = WString(static_cast<WChar>(pending));
        typed.AppendChar(static_cast<WChar>(character));
    } else {
        // The backspace character counts as used because the key press has done the deleting. A
        // tab and other unprintable characters are left to others.
        if (character == kTab || !Unicode::IsPrintable(static_cast<char16_t>(character)))
            return character == VirtualKey::kBack ? QS_S_OK : QS_S_FALSE;
        typed = WString(static_cast<WChar>(character));
    }
    // An allowing filter drops what is not in the list, a refusing one drops what is: with the
    // digits allowed, x is dropped; with them refused, 5 is. A dropped character still counts as
    // used.
    if (!mFilterCharacters.IsEmpty() && (mFilterCharacters.Find(typed) >= 0) != mFilterAllows)
        return QS_S_OK;
    if (mReadOnly)
        return QS_S_OK;

    // Edited as a copy; the control's own text, and with it the range checks of SetCaretPosition,
    // stays the old one until ApplyText.
    WString text = GetLabelText().Mid(0, GetTextLength());
    const bool hadSelection = mSelectionLength > 0;
    if (hadSelection) {
        text.Remove(mSelectionStart, mSelectionLength);
        SetCaretPosition(mSelectionStart, false);
        ClearSelection();
    }
    const int32_t width = typed.GetLength();
    const int32_t caret = std::min(mCaretPosition, text.GetLength());
    // A pair that does not fit is refused whole.
    const bool fits = mMaxLength == 0 || (mMaxLength > 0 && text.GetLength() + width <= mMaxLength);
    if (fits)
        text.Insert(caret, typed);
    // Applied even when the character does not fit, so that the removal of the selection takes
    // effect. With a limit of 5, five units and one of them selected, a typed pair would make 4 +
    // 2 units: the selected unit goes and the pair is left out.
    if (ApplyText(text, false) == QS_S_OK && fits)
        SetCaretPosition(caret + width, true);
    else if (hadSelection)
        SetCaretPosition(caret, false); // the anchor follows the caret again
    return QS_S_OK;
}

// --- Edit commands ---------------------------------------------------------------------

bool LTextBox::CanPerformEdit(int32_t command) const
{
    switch (command) {
    case kEditDelete:
    case kEditCut:
        return !mReadOnly && mSelectionLength > 0;
    case kEditCopy:
        return mSelectionLength > 0;
    default:
        break;
    }
    if (command == kEditPaste && mReadOnly)
        return false;
    RCPtr<LRefCountedObject> holdRCPtr;
    const LTaggableString* pasted = ClipboardText(holdRCPtr);
    if (pasted == nullptr)
        return false;
    // Counts the length after the paste, with the selection replaced: 8 units, 3 of them selected,
    // and 5 pasted make 10, which a limit of 10 still admits.
    return mMaxLength == 0 || GetTextLength() - mSelectionLength + pasted->GetValue().GetLength() <= mMaxLength;
}

Result LTextBox::PerformEdit(int32_t command)
{
    // Keeps the control alive through the change notifications, since the caret is scrolled into
    // view after the command returns.
    RCPtr<LControl> holdRCPtr(this);
    const Result result = PerformEditCommand(command);
    ScrollCaretIntoView();
    return result;
}

Result LTextBox::PerformEditCommand(int32_t command)
{
    const int32_t n = GetTextLength();
    switch (command) {
    case kEditCopy:
    case kEditCut: {
        if (command == kEditCut && mReadOnly)
            return QS_E_FAIL;
        if (mSelectionLength <= 0)
            return QS_E_FAIL;
        LFrameworkApp* app = LFrameworkApp::GetInstance();
        if (app != nullptr && app->GetClipboard()) {
            // Copied out before a cut deletes the range, as the deletion also clears the selection
            // offsets.
            const WString selected = GetLabelText().Mid(mSelectionStart, mSelectionLength);
            app->GetClipboard()->SetText(RCPtr<LRefCountedObject>(new LTaggableString(selected)));
        }
        if (command == kEditCut)
            DeleteSelection();
        return QS_S_OK;
    }
    case kEditDelete:
        if (mReadOnly || mSelectionLength <= 0)
            return QS_E_FAIL;
        return DeleteSelection();
    case kEditPaste: {
        if (mReadOnly)
            return QS_E_FAIL;
        RCPtr<LRefCountedObject> valueRCPtr;
        const LTaggableString* pasted = ClipboardText(valueRCPtr);
        if (pasted == nullptr)
            return QS_E_FAIL;
        // Pasted text goes in as given: the filter is for typing only.
        const WString& insert = pasted->GetValue();
        const int32_t width = insert.GetLength();
        WString text = GetLabelText().Mid(0, n);
        if (mSelectionLength <= 0) {
            // A paste over the limit is refused as a whole and not shortened: 8 units and 3 pasted
            // fail with a limit of 10. A limit of 0 means none.
            if (mMaxLength != 0 && n + width > mMaxLength)
                return QS_E_FAIL;
            const int32_t caret = std::min(mCaretPosition, n);
            text.Insert(caret, insert);
            if (ApplyText(text, false) != QS_S_OK)
                return QS_E_FAIL;
            SetCaretPosition(caret + width, true);
            return QS_S_OK;
        }
        if (mMaxLength != 0 && n - mSelectionLength + width > mMaxLength)
            return QS_E_FAIL;
        // Saved because ApplyText clears the selection, and the caret has to go behind the
        // inserted text: a start of 2 and 4 pasted units put it at 6.
        const int32_t start = mSelectionStart;
        text.Remove(start, mSelectionLength);
        text.Insert(start, insert);
        const Result applied = ApplyText(text, false);
        SetCaretPosition(start + width, true);
        ClearSelection();
        // Without a selection the anchor follows the caret.
        mSelectionAnchor = mCaretPosition;
        return applied;
    }
    default:
        return QS_E_FAIL;
    }
}

Result LTextBox::UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const WString& itemId, MenuItemInfo& info)
{
    struct Item {
        const WChar* id;
        int32_t command;
        bool changesText;
    };
    static const Item kItems[] = {
        {QSW("NID_EDIT_COPY_REQ"), kEditCopy, false},
        {QSW("NID_EDIT_CUT_REQ"), kEditCut, true},
        {QSW("NID_EDIT_DELETE_REQ"), kEditDelete, true},
        {QSW("NID_EDIT_PASTE_REQ"), kEditPaste, true},
    };
    if (itemId.IsEmpty())
        return QS_S_FALSE;
    for (const Item& item : kItems) {
        if (itemId.Equals(item.id)) {
            // A read-only box disables the entries that change text without asking further. For
            // the others the clipboard is asked about the control that has the focus. Ids not in
            // the table leave info untouched.
            info.enabled = !(item.changesText && mReadOnly) && QueryFocusedControl(item.command);
            return QS_S_OK;
        }
    }
    return QS_S_FALSE;
}

// --- Validation and focus --------------------------------------------------------------

RCPtr<LTextValidationParams> LTextBox::Validate()
{
    RCPtr<LControl> holdRCPtr(this);
    // A copy, so the comparison below sees what was offered even if a receiver changes the
    // control's text in the meantime.
    const WString text = GetLabelText().Mid(0, GetTextLength());
    RCPtr<LTextValidationParams> paramsRCPtr(new LTextValidationParams(text, mValidatedText));
    static const NotificationId kValidating(QSW("NID_TEXTBOX_VALIDATING"));
    static const NotificationId kValidated(QSW("NID_TEXTBOX_VALIDATED"));
    Distribute(LNotification::Create(kValidating, RCPtr<LRefCountedObject>(paramsRCPtr.Get())));
    // Receivers have answered by now. A refusal leaves the text and the last validated one as they
    // were, and no validated notification follows.
    if (!paramsRCPtr->mAccepted)
        return paramsRCPtr;
    if (!paramsRCPtr->mText.Equals(text) && ApplyText(paramsRCPtr->mText, false) == QS_S_OK) {
        // The corrected text may be shorter: keep the caret inside it.
        const int32_t n = GetTextLength();
        SetCaretPosition(std::min(mCaretPosition, n), true);
    }
    // Updated before the second notification, so a validation started by one of its receivers
    // already compares with the accepted text.
    mValidatedText = paramsRCPtr->mText;
    Distribute(LNotification::Create(kValidated, RCPtr<LRefCountedObject>(paramsRCPtr.Get())));
    return paramsRCPtr;
}

// The question itself runs a full validation: both notifications may go out and the text may be
// corrected before the focus leaves.
bool LTextBox::CanLoseFocus() { return Validate()->mAccepted; }

Result LTextBox::SetFocus(bool forward)
{
    // A box that already has the focus validates its text first; the outcome does not hold back
    // the base's focus handling.
    if ((GetConditions() & kConditionHasFocus) != 0)
        Validate();
    return LScrollView::SetFocus(forward);
}

} // namespace QS
