// The text box's edit commands against the clipboard: whether each can run and what it
// does for a selection or none, a read-only box, a clipboard with text or without and
// the room under the maximum length; and the enabled state of the context menu's edit
// items.
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "tests/QSFramework/Controls/TextBoxModelFixture.h"

namespace QS {
namespace TextBoxEditTests {

using namespace TextBoxModelTesting;

// Runs an edit command, or asks about its menu item, from a known text, selection and clipboard,
// then compares what is left with a table row. The clipboard outlives a row (a copy leaves "bc" in
// it), so the tests fill or empty it again before each row that depends on it.
class TextBoxEditTest : public TextBoxModelTest {
protected:
    void EmptyClipboard() { mSystem.ForeignClipboardWrite({}); }
    // A null pointer means a clipboard without text, which the tables write as nullptr; anything
    // else goes on the clipboard as text.
    void SetClipboard(const WChar* text)
    {
        if (text == nullptr)
            EmptyClipboard();
        else
            PutOnClipboard(WString(text));
    }
};

constexpr Result kFail = QS_E_FAIL;

TEST_F(TextBoxEditTest, PerformsCommandsByTheirPreconditions)
{
    struct Case {
        const char* name;
        int32_t command;
        bool selection; // "bc" of "abcd" selected (anchor 1, caret 3), else the caret at 2
        bool readOnly;
        const WChar* clipboard; // null: no text on the clipboard
        int32_t maxLength;
        // Kept apart from the result because the two can disagree: command 7 with text on the
        // clipboard is reported as possible, yet performing it fails.
        bool can;
        // 0 when the command did its work, kFail when it was refused, and 1 for a paste that
        // leaves the text as it was.
        Result result;
        const WChar* textAfter;
        int32_t caretAfter;
        int32_t selectionAfter;
        const char* clipboardAfter;
    };
    // Room counts what the selection gives back. With a maximum of 4, pasting "XY" over "bc" makes
    // 4 - 2 + 2 = 4 and fits, while "XYZ" makes 5 and is refused whole, not cut short. Pasting
    // "bc" over itself returns 1 but still clears the selection. The emoji is two units long, so
    // the caret goes from 2 to 4.
    const Case cases[] = {
        {"copy", kEditCopy, true, false, QSW("XY"), 0, true, 0, QSW("abcd"), 3, 2, "bc"},
        {"copy without a selection", kEditCopy, false, false, QSW("XY"), 0, false, kFail, QSW("abcd"), 2, 0, "XY"},
        {"copy while read-only", kEditCopy, true, true, nullptr, 0, true, 0, QSW("abcd"), 3, 2, "bc"},
        {"cut", kEditCut, true, false, QSW("XY"), 0, true, 0, QSW("ad"), 1, 0, "bc"},
        {"cut without a selection", kEditCut, false, false, QSW("XY"), 0, false, kFail, QSW("abcd"), 2, 0, "XY"},
        {"cut while read-only", kEditCut, true, true, QSW("XY"), 0, false, kFail, QSW("abcd"), 3, 2, "XY"},
        {"delete", kEditDelete, true, false, QSW("XY"), 0, true, 0, QSW("ad"), 1, 0, "XY"},
        {"delete without a selection", kEditDelete, false, false, QSW("XY"), 0, false, kFail, QSW("abcd"), 2, 0, "XY"},
        {"delete while read-only", kEditDelete, true, true, QSW("XY"), 0, false, kFail, QSW("abcd"), 3, 2, "XY"},
        {"paste at the caret", kEditPaste, false, false, QSW("XY"), 0, true, 0, QSW("abXYcd"), 4, 0, "XY"},
        {"paste filling the room exactly", kEditPaste, false, false, QSW("XY"), 6, true, 0, QSW("abXYcd"), 4, 0, "XY"},
        {"paste without room", kEditPaste, false, false, QSW("XY"), 5, false, kFail, QSW("abcd"), 2, 0, "XY"},
        {"paste over a selection", kEditPaste, true, false, QSW("XY"), 0, true, 0, QSW("aXYd"), 3, 0, "XY"},
        {"paste over a selection filling the room", kEditPaste, true, false, QSW("XY"), 4, true, 0, QSW("aXYd"), 3, 0, "XY"},
        {"paste over a selection without room", kEditPaste, true, false, QSW("XYZ"), 4, false, kFail, QSW("abcd"), 3, 2, "XYZ"},
        {"paste of the selected text itself", kEditPaste, true, false, QSW("bc"), 0, true, 1, QSW("abcd"), 3, 0, "bc"},
        {"paste with an empty clipboard", kEditPaste, false, false, nullptr, 0, false, kFail, QSW("abcd"), 2, 0, "<none>"},
        {"paste while read-only", kEditPaste, false, true, QSW("XY"), 0, false, kFail, QSW("abcd"), 2, 0, "XY"},
        {"paste with a negative maximum", kEditPaste, false, false, QSW("XY"), -1, false, kFail, QSW("abcd"), 2, 0, "XY"},
        {"paste of a pair", kEditPaste, false, false, QSW("\U0001F600"), 0, true, 0, QSW("ab\U0001F600cd"), 4, 0, "\xF0\x9F\x98\x80"},
        {"another command with text on the clipboard", 7, true, false, QSW("XY"), 0, true, kFail, QSW("abcd"), 3, 2, "XY"},
        {"another command without", 7, true, false, nullptr, 0, false, kFail, QSW("abcd"), 3, 2, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpState(WString(QSW("abcd")), c.selection ? 1 : 2, c.selection ? 3 : 2);
        // The limit comes after the text, and no row's limit shortens "abcd": the positive ones
        // are 4 or more, 0 is no limit, and the row with -1 expects the text intact.
        Box().SetMaxLength(c.maxLength);
        Box().SetReadOnly(c.readOnly);
        SetClipboard(c.clipboard);
        // Asked before the command runs, since performing it changes the very state the answer
        // depends on: after a cut there is no selection left to cut.
        EXPECT_EQ(Box().CanPerformEdit(c.command), c.can);
        EXPECT_EQ(Box().PerformEdit(c.command), c.result);
        EXPECT_EQ(Utf8(Box().GetLabelText()), Utf8(WString(c.textAfter)));
        EXPECT_EQ(Box().GetCaretPosition(), c.caretAfter);
        EXPECT_EQ(Box().GetSelectionLength(), c.selectionAfter);
        // Checked for refused commands too: a failed cut or copy must leave "XY" where it was.
        EXPECT_EQ(ClipboardText(), c.clipboardAfter);
    }
}

TEST_F(TextBoxEditTest, PastesUnfilteredAndTellsEachChange)
{
    SetUpState(WString(QSW("12")), 1, 1);
    Box().SetCharacterFilter(WString(QSW("0123456789")), true);
    // Attached after the set-up, so the notifications listed at the end come from the typed tab
    // and the paste alone.
    RCPtr<TestSupport::NotificationRecorder> recorderRCPtr = Record({QSW("NID_TEXTBOX_TEXT_CHANGE")});
    // Typing a tab inserts nothing; pasting one inserts it with the letters around it.
    EXPECT_EQ(Send(Char(9)), 1);
    PutOnClipboard(WString(QSW("a\tb")));
    EXPECT_EQ(Box().PerformEdit(kEditPaste), 0);
    EXPECT_EQ(Utf8(Box().GetLabelText()), "1a\tb2");
    // The caret stands after the three pasted units: 1 + 3 = 4.
    EXPECT_EQ(Box().GetCaretPosition(), 4);
    // A single entry shows that the paste is told once as a whole, not once per character, and
    // that the refused tab told nothing.
    EXPECT_EQ(recorderRCPtr->Ids(), (std::vector<std::string>{"NID_TEXTBOX_TEXT_CHANGE"}));
}

TEST_F(TextBoxEditTest, AnswersTheEditItemsOfItsMenu)
{
    struct Case {
        const char* name;
        bool selection;
        bool readOnly;
        const WChar* clipboard;
        // Copy, cut, delete, paste.
        bool enabled[4];
    };
    const Case cases[] = {
        {"a selection and text on the clipboard", true, false, QSW("XY"), {true, true, true, true}},
        {"no selection", false, false, QSW("XY"), {false, false, false, true}},
        {"an empty clipboard", true, false, nullptr, {true, true, true, false}},
        {"read-only with a selection and an empty clipboard", true, true, nullptr, {true, false, false, false}},
        {"read-only without a selection", false, true, QSW("XY"), {false, false, false, false}},
    };
    // In the order of the enabled array, since one index i picks both the id and its expected
    // state.
    const WChar* const ids[] = {QSW("NID_EDIT_COPY_REQ"), QSW("NID_EDIT_CUT_REQ"), QSW("NID_EDIT_DELETE_REQ"),
                                QSW("NID_EDIT_PASTE_REQ")};
    ASSERT_NE(Box().SetFocus(true), QS_E_FAIL);
    mScene.Settle();
    // Stops the test here if focus did not arrive, so that the rows below are not judged in the
    // wrong state.
    ASSERT_TRUE(Box().GetConditionFlags().hasFocus);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpState(WString(QSW("abcd")), c.selection ? 1 : 2, c.selection ? 3 : 2);
        Box().SetReadOnly(c.readOnly);
        SetClipboard(c.clipboard);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(Utf8(WString(ids[i])));
            MenuItemInfo info;
            // Starts as the opposite of the expected state, so an item the box fails to fill in
            // shows up as a mismatch instead of passing by chance.
            info.enabled = !c.enabled[i];
            EXPECT_EQ(Box().UpdateMenuItem(nullptr, i, WString(ids[i]), info), 0);
            EXPECT_EQ(info.enabled, c.enabled[i]);
        }
    }

    // Ids of no edit item are not answered and leave the record alone.
    for (const WChar* id : {QSW("NID_EDIT_SELECT_ALL_REQ"), QSW("")}) {
        MenuItemInfo info;
        info.enabled = true;
        EXPECT_EQ(Box().UpdateMenuItem(nullptr, 0, WString(id), info), 1);
        EXPECT_TRUE(info.enabled);
    }
}

} // namespace TextBoxEditTests
} // namespace QS
