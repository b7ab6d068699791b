#pragma once
// A single-line text entry. Its text is the control's own text (the label every look
// shows), edited in place with a caret, a selection that has an anchor, a typing filter,
// a maximum length, a read-only mode and a prompt shown while it is empty and unfocused.
// It performs the framework's edit commands (cut, copy, paste, delete) and offers its
// owner a validation handshake that can correct or refuse what was typed.
//
//   textBoxRCPtr->SetCharacterFilter(WString(QSW("0123456789")), true);
//   textBoxRCPtr->SetMaxLength(5);
//   // the owner hears NID_TEXTBOX_VALIDATING (may rewrite or refuse the text), then
//   // NID_TEXTBOX_VALIDATED, on Enter and before the focus leaves
//
// Indices count UTF-16 units, but the caret, the selection ends and every deletion step
// over the two units of a surrogate pair together, so a character outside the basic
// plane is never split. While it has the focus the box keeps the caret in view.
//
// Threading: the user-interface thread only. Notifications go out synchronously.
#include <cstdint>
#include <vector>

#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/Controls/ScrollView.h"

namespace QS {

// The payload of NID_TEXTBOX_VALIDATING and NID_TEXTBOX_VALIDATED: the proposed text (a
// receiver of VALIDATING may replace it), the text last validated, and whether the text
// is accepted (a receiver clears it to refuse).
class LTextValidationParams : public virtual LRefCountedObject {
public:
    LTextValidationParams(const WString& text, const WString& previousText)
        : mText(text), mPreviousText(previousText)
    {
    }
    ~LTextValidationParams() override = default;

    WString mText;
    WString mPreviousText;
    bool mAccepted = true;
};

class LTextBox : public LScrollView {
public:
    // Edit command codes are those of the clipboard service: 0 delete, 1 cut, 2 copy,
    // 3 paste.
    LTextBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LTextBox() override;

    // --- Text, keys, edit commands, validation ---------------------------------------
    // The text becomes the validated text, then is applied with the caret at the start.
    // 0 when the text changed, 1 when it was that text already.
    Result SetText(const WString& text) override;
    bool SupportsEditCommands() const override { return true; }
    bool CanPerformEdit(int32_t command) const override;
    Result PerformEdit(int32_t command) override;
    // Validates first when the box holds the focus (the answer is not used).
    Result SetFocus(bool forward) override;
    // The enabled state of the context menu's four edit items (by their command ids):
    // 0 answered; 1 for any other id.
    Result UpdateMenuItem(const RCPtr<LMenuDescriptor>& menuRCPtr, int32_t itemIndex, const WString& itemId,
                          MenuItemInfo& info) override;
    // 0 used or swallowed, 1 to let the key go on to the parent and the hot keys.
    Result HandleKey(const RCPtr<LKeyParam>& keyRCPtr) override;
    // Validates; the focus cannot leave a box whose text is refused.
    bool CanLoseFocus() override;

    // ApplyText without touching the validated text. 0 when the text changed, else 1.
    virtual Result SetEditedText(const WString& text, bool caretToStart);

    // A positive limit cuts a longer text (caret to the new end); 0 no limit; negative:
    // nothing can be typed or pasted. Never validates.
    void SetMaxLength(int32_t maxLength);
    Result SetReadOnly(bool readOnly);
    Result SetKeepsVerticalKeys(bool keeps);
    // An empty filter lets every printable character through.
    void SetCharacterFilter(const WString& characters, bool allow);
    // Runs the handshake: VALIDATING, a corrected text applied, VALIDATED when accepted.
    RCPtr<LTextValidationParams> Validate();
    // The one path by which the text changes: extent, cleared selection, caret (to 0
    // with the flag, else kept), prompt look, NID_TEXTBOX_TEXT_CHANGE. 0 when the text
    // changed, 1 when it was that text.
    Result ApplyText(const WString& text, bool caretToStart);

    // QS_E_INVALIDARG outside 0..N; 1 when it stays (or was forced onto the same index).
    Result SetCaretPosition(int32_t position, bool force);
    // Both ends inclusive; (-1, x) clears, (0, -1) selects all; other bad ends change
    // nothing. 0 when the selection changed, else 1.
    Result SelectRange(int32_t first, int32_t last);
    // The selection between the anchor (kept) and the position; the caret moves there.
    Result ExtendSelectionTo(int32_t position);
    Result ClearSelection();
    // 1 while read-only or when nothing changed; else 0 with the caret at start.
    Result DeleteRange(int32_t start, int32_t count);
    Result DeleteSelection();
    int32_t FindPreviousWordStart() const;
    int32_t FindNextWordStart() const;
    // UTF-16 units up to the first NUL.
    int32_t GetTextLength() const;

    int32_t GetCaretPosition() const { return mCaretPosition; }
    int32_t GetSelectionStart() const { return mSelectionStart; }
    int32_t GetSelectionLength() const { return mSelectionLength; }
    int32_t GetSelectionAnchor() const { return mSelectionAnchor; }
    int32_t GetMaxLength() const { return mMaxLength; }
    bool IsReadOnly() const { return mReadOnly; }
    bool KeepsVerticalKeys() const { return mKeepsVerticalKeys; }
    const WString& GetValidatedText() const { return mValidatedText; }
    const WString& GetPromptText() const { return mPromptText; }

    // --- Caret, looks and pointer -----------------------------------------------------
    // Under a guard against re-entry; stops the horizontal auto-scroll at either end and,
    // during a drag, extends the selection to the pointer.
    const DoublePoint& SetScrollOffset(const DoublePoint& offset) override;
    // Focus gained or lost (system caret, blinking, offset back to 0), the I-beam on
    // hover, the auto-scroll stopped when a drag ends, and the looks.
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override;
    // Builds the four-item edit menu again, then the control's own attach step.
    void OnAttachedToRootWindow() override;
    // Keeps the text across a descriptor; "LABEL" becomes the prompt.
    Result ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr) override;
    void OnLeftButtonDown(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
    void OnMouseMoved(const RCPtr<LPointWithModifiersParam>& moveRCPtr) override;
    // A double-click or Ctrl+click selects the word at the caret without its trailing
    // blanks.
    void HandleLeftClick(const RCPtr<LMouseButtonParam>& buttonRCPtr) override;
    // Blinks the caret: 0.5 s shown, 0.3 s hidden, on the application clock.
    void OnIdle() override;
    // The caret line, white over a dark look and black over a light one.
    Result DrawClientContent(LRenderer& renderer) override;
    // The scroll view's, then looks drawn shifted by the offset and the caret placed.
    // Always 0.
    Result Initialize() override;
    // The text when it is clipped (unless vertical keys are kept), else the tooltip.
    WString GetToolTipText() const override;

    // The cell of character `index` in content coordinates; the zero rectangle outside
    // 0..N.
    DoubleRect GetCharacterRect(int32_t index);
    // The caret index under a point in control coordinates (clamped into the text area),
    // never between the two units of a pair.
    int32_t HitTestCharacter(const DoublePoint& point);
    void UpdateCaretRect();
    // Shows the look of the state (disabled, prompt, focused or not, hot or not) with the
    // prompt or selection overlay beside it.
    Result UpdateLookState();
    // 1 without a prompt or without a look 9.
    Result UpdatePromptLook();
    // How far the content may scroll on an axis (0 x, 1 y): extent − client size + 3 on
    // x, + 1 on y, when the extent is larger; else 0.
    double GetMaxScrollOffset(uint32_t axis);
    // Look 0's client origin plus the first laid-out line's position.
    DoublePoint GetTextOrigin();
    // Moves the horizontal offset by the least that shows the caret, within
    // GetMaxScrollOffset. Run after every caret move by keys, typing or an edit command.
    void ScrollCaretIntoView();

    const FloatRect& GetCaretRect() const { return mCaretRect; }
    bool IsCaretVisible() const { return mCaretVisible; }
    double GetNextBlinkTime() const { return mNextBlinkTime; }

    // The typing filter; owners that build their own filter may set these directly.
    WString mFilterCharacters;
    bool mFilterAllows = true;

protected:
    // --- Whole characters (the two units of a surrogate pair go together) -----------
    // The boundary before `index`: index − 1, or index − 2 across a pair. At least 0.
    int32_t PreviousCharacterBoundary(int32_t index) const;
    // The boundary after `index`: index + 1, or index + 2 across a pair. At most N.
    int32_t NextCharacterBoundary(int32_t index) const;
    // An index between the two units of a pair moves to the pair's start; others stay.
    int32_t SnapToCharacterBoundary(int32_t index) const;
    // Shows the caret at once for a fresh 0.5 s and invalidates the control: every caret
    // move runs it.
    void RestartCaretBlink();
    // Builds and sets the context menu of the four edit items from the string table.
    void BuildEditMenu();

    WString mPromptText;
    WString mValidatedText;
    int32_t mCaretPosition = 0;
    int32_t mSelectionStart = 0;
    int32_t mSelectionLength = 0;
    int32_t mSelectionAnchor = 0;
    int32_t mMaxLength = 0;
    bool mReadOnly = false;
    bool mKeepsVerticalKeys = false;
    // A typed high surrogate waits here for its low half; the two go in together.
    char16_t mPendingHighSurrogate = 0;

    FloatRect mCaretRect;
    bool mCaretVisible = true;
    double mNextBlinkTime = 0.0;
    bool mInScrollOffset = false;

private:
    // GetCharacterRect, with the widths before each index taken from `prefixWidths`
    // (MeasurePrefixExtents of the text) where given.
    DoubleRect CharacterRect(int32_t index, const std::vector<double>* prefixWidths);
    // Sets the selection's start and length (not the anchor), refreshing the looks on a
    // change. 0 when it changed, else 1.
    Result SetSelection(int32_t start, int32_t length);
    // The key table without the caret kept in view.
    Result HandleKeyCode(uint32_t code);
    // Shift+Left and Shift+Right.
    void ExtendLeft();
    void ExtendRight();
    // A typed UTF-16 unit: the filter, read-only, the maximum length, a selection
    // replaced, and the halves of a pair joined.
    Result TypeCharacter(uint32_t character);
    // The edit commands without the caret kept in view.
    Result PerformEditCommand(int32_t command);
};

} // namespace QS
