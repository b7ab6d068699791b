// The text box under the mouse, through the injector: presses, Shift+presses and drags
// placing the caret and the selection (the skin's "textBoxWide", 200 x 20 at the
// window's origin, client (3, 2, 194, 16), cells 10 apart from x 3 and 9 wide, see
// TextBoxViewFixture.h), word selection by double-click and Ctrl+click, the I-beam, the
// auto-scroll stopped by the end of a drag, the edit context menu and the tooltip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/TextBox.h"
#include "tests/QSFramework/Controls/TextBoxModelFixture.h"
#include "tests/QSFramework/Controls/TextBoxViewFixture.h"
#include "tests/Support/InputInjector.h"

namespace QS {
namespace TextBoxMouseTests {

using namespace TestSupport::Input;
using TestSupport::InputEvent;
using namespace TextBoxViewTesting;

struct Selection {
    int32_t caret;
    int32_t start;
    int32_t length;
    int32_t anchor;
    bool operator==(const Selection&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Selection& s)
{
    return stream << "caret " << s.caret << ", selection " << s.start << "+" << s.length << ", anchor " << s.anchor;
}

class TextBoxMouseTest : public TextBoxViewTest {
protected:
    Selection Now() const
    {
        return {mBoxRCPtr->GetCaretPosition(), mBoxRCPtr->GetSelectionStart(), mBoxRCPtr->GetSelectionLength(),
                mBoxRCPtr->GetSelectionAnchor()};
    }

    // A box holding the text, focused by a click at its far right (the end of the text).
    void MakeWith(const WChar* text)
    {
        ASSERT_TRUE(Make(QSW("textBoxWide")));
        mBoxRCPtr->SetText(WString(text));
        mScene.Play({Move(199, 10), Press(1, 199, 10), Release(1, 199, 10), Idle(600)});
        ASSERT_TRUE(mBoxRCPtr->GetConditionFlags().hasFocus);
    }
};

TEST_F(TextBoxMouseTest, APressPutsTheCaretAtTheNearestBoundary)
{
    struct Row {
        int32_t x;
        int32_t caret;
    };
    const Row rows[] = {
        // Left of the text (the inset) and on the box's edge.
        {1, 0},
        {0, 0},
        // Cell 1 runs from 13 to 22: its left half, then its right half.
        {14, 1},
        {18, 2},
        // Past the end of "abcd".
        {60, 4},
        {199, 4},
    };
    MakeWith(QSW("abcd"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        mScene.Play({Move(row.x, 10), Press(1, row.x, 10), Release(1, row.x, 10), Idle(600)});
        EXPECT_EQ(Now(), (Selection{row.caret, 0, 0, row.caret}));
    }
}

TEST_F(TextBoxMouseTest, AShiftPressExtendsTheSelectionFromTheAnchor)
{
    MakeWith(QSW("abcdefgh"));
    mScene.Play({Move(24, 10), Press(1, 24, 10), Release(1, 24, 10), Idle(600)});
    ASSERT_EQ(Now(), (Selection{2, 0, 0, 2}));
    mScene.Play({Move(58, 10), Press(1, 58, 10, kShift), Release(1, 58, 10, kShift), Idle(600)});
    EXPECT_EQ(Now(), (Selection{6, 2, 4, 2}));
    // To the other side of the anchor.
    mScene.Play({Move(4, 10), Press(1, 4, 10, kShift), Release(1, 4, 10, kShift), Idle(600)});
    EXPECT_EQ(Now(), (Selection{0, 0, 2, 2}));
}

TEST_F(TextBoxMouseTest, ADragSelectsAndStopsAtTheEdgesOfTheTextArea)
{
    MakeWith(QSW("abcdefgh"));
    mScene.Play({Move(34, 10), Press(1, 34, 10), Move(40, 10), Move(54, 10)});
    ASSERT_TRUE(mBoxRCPtr->GetConditionFlags().leftDrag);
    EXPECT_EQ(Now(), (Selection{5, 3, 2, 3}));
    // Out of the box to the right: the end of the text.
    mScene.Play({Move(400, 12)});
    EXPECT_EQ(Now(), (Selection{8, 3, 5, 3}));
    // Out to the left and above: the start.
    mScene.Play({Move(-30, -20)});
    EXPECT_EQ(Now(), (Selection{0, 0, 3, 3}));
    mScene.Play({Release(1, -30, -20), Idle(600)});
    EXPECT_EQ(Now(), (Selection{0, 0, 3, 3}));
}

TEST_F(TextBoxMouseTest, ADoubleClickOrCtrlClickSelectsTheWordWithoutItsTrailingBlanks)
{
    struct Row {
        const char* name;
        std::vector<InputEvent> script;
        Selection selection;
    };
    // "hello world  foo": "world" is 6 to 10, then two blanks, "foo" 13 to 15. x 85 is
    // the left half of cell 8 ("r"); x 145 the left half of cell 14.
    const Row rows[] = {
        {"double-click",
         {Move(85, 10), Press(1, 85, 10), Release(1, 85, 10), DoubleClick(1, 85, 10), Release(1, 85, 10)},
         {11, 6, 5, 6}},
        {"Ctrl+click", {Move(85, 10), Press(1, 85, 10, kCtrl), Release(1, 85, 10, kCtrl)}, {11, 6, 5, 6}},
        {"last word", {Move(145, 10), Press(1, 145, 10, kCtrl), Release(1, 145, 10, kCtrl)}, {16, 13, 3, 13}},
        {"plain click", {Move(85, 10), Press(1, 85, 10), Release(1, 85, 10)}, {8, 0, 0, 8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MakeWith(QSW("hello world  foo"));
        mScene.Play(row.script);
        EXPECT_EQ(Now(), row.selection);
    }
}

TEST_F(TextBoxMouseTest, TheBoxShowsTheIBeamUnderThePointer)
{
    ASSERT_TRUE(Make(QSW("textBoxWide")));
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    ASSERT_NE(app, nullptr);
    mScene.Play({Move(300, 300), Move(50, 10)});
    EXPECT_EQ(mBoxRCPtr->GetCursor(), app->GetCursor(QSW("UI_CURSOR_IBEAM")));
}

TEST_F(TextBoxMouseTest, TheEndOfADragStopsTheAutoScroll)
{
    MakeWith(QSW("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"));
    mScene.Play({Move(34, 10), Press(1, 34, 10), Move(60, 10)});
    ASSERT_TRUE(mBoxRCPtr->GetConditionFlags().leftDrag);
    mBoxRCPtr->StartAutoScroll(0, 100.0, mBoxRCPtr->GetMaxScrollOffset(0), 0.0, nullptr);
    ASSERT_TRUE(mBoxRCPtr->IsAutoScrolling(0));
    mScene.Play({Release(1, 60, 10)});
    EXPECT_FALSE(mBoxRCPtr->IsAutoScrolling(0));
    EXPECT_FALSE(mBoxRCPtr->IsAutoScrolling(1));
}

TEST_F(TextBoxMouseTest, AScrollDuringADragExtendsTheSelectionToThePointer)
{
    MakeWith(QSW("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"));
    mScene.Play({Move(34, 10), Press(1, 34, 10), Move(60, 10)});
    ASSERT_EQ(Now(), (Selection{6, 3, 3, 3}));
    // The pointer at x 60 now shows content x 100: the right half of cell 9.
    mBoxRCPtr->SetScrollOffset({40.0, 0.0});
    EXPECT_EQ(Now(), (Selection{10, 3, 7, 3}));
    mScene.Play({Release(1, 60, 10)});
}

TEST_F(TextBoxMouseTest, TheOffsetStopsTheAutoScrollAtEitherEnd)
{
    ASSERT_TRUE(Make(QSW("textBox")));
    mBoxRCPtr->SetText(WString(QSW("abcdefghijklmnopqrst")));
    const double max = mBoxRCPtr->GetMaxScrollOffset(0);
    ASSERT_EQ(max, 109.0);
    struct Row {
        double offset;
        bool running;
    };
    const Row rows[] = {{50.0, true}, {0.0, false}, {108.0, true}, {109.0, false}, {150.0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        mBoxRCPtr->SetScrollOffset({20.0, 0.0});
        mBoxRCPtr->StartAutoScroll(0, 100.0, max, 0.0, nullptr);
        mBoxRCPtr->SetScrollOffset({row.offset, 0.0});
        EXPECT_EQ(mBoxRCPtr->IsAutoScrolling(0), row.running);
        mBoxRCPtr->StopAutoScroll(0);
    }
}

TEST_F(TextBoxMouseTest, TheContextMenuHoldsTheFourEditCommandsAndIsBuiltAgainAtEachAttachment)
{
    ASSERT_TRUE(Make(QSW("textBox")));
    // The scene makes the box under a root already in its window: attached here.
    mBoxRCPtr->OnAttachedToRootWindow();
    const RCPtr<LMenuDescriptor> firstRCPtr = mBoxRCPtr->GetContextMenuDescriptor();
    ASSERT_TRUE(firstRCPtr);
    struct Item {
        const WChar* label;
        const WChar* id;
    };
    const Item items[] = {{QSW("Cut"), QSW("NID_EDIT_CUT_REQ")},
                          {QSW("Copy"), QSW("NID_EDIT_COPY_REQ")},
                          {QSW("Paste"), QSW("NID_EDIT_PASTE_REQ")},
                          {QSW("Delete"), QSW("NID_EDIT_DELETE_REQ")}};
    const auto check = [&items](const LMenuDescriptor& menu) {
        ASSERT_EQ(menu.GetItemCount(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const RCPtr<LMenuItemDescriptor> itemRCPtr = menu.GetItem(i);
            ASSERT_TRUE(itemRCPtr);
            EXPECT_EQ(itemRCPtr->GetText(), WString(items[i].label));
            EXPECT_EQ(itemRCPtr->GetCommandId(), WString(items[i].id));
            EXPECT_TRUE(itemRCPtr->IsEnabled());
            EXPECT_FALSE(itemRCPtr->IsChecked());
        }
    };
    check(*firstRCPtr);
    mBoxRCPtr->OnAttachedToRootWindow();
    const RCPtr<LMenuDescriptor> secondRCPtr = mBoxRCPtr->GetContextMenuDescriptor();
    ASSERT_TRUE(secondRCPtr);
    EXPECT_NE(secondRCPtr.Get(), firstRCPtr.Get());
    check(*secondRCPtr);
}

TEST_F(TextBoxMouseTest, TheClippedTextIsTheTooltipUnlessVerticalKeysAreKept)
{
    ASSERT_TRUE(Make(QSW("textBox")));
    const WString longText(QSW("a text far wider than the box shows"));
    struct Row {
        const WChar* text;
        bool keepsVerticalKeys;
        bool offersText;
    };
    const Row rows[] = {
        {QSW("short"), false, false},
        {longText.GetString(), false, true},
        {longText.GetString(), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(WString(row.text).ToUtf8().GetString()) + (row.keepsVerticalKeys ? " keeping" : ""));
        mBoxRCPtr->SetText(WString(row.text));
        mBoxRCPtr->SetKeepsVerticalKeys(row.keepsVerticalKeys);
        EXPECT_EQ(mBoxRCPtr->GetToolTipText(), row.offersText ? WString(row.text) : WString());
    }
}

// The box's edit menu opened by a real right click on the skin's wide box (200 x 20 at
// the window's origin) over the in-memory clipboard: Cut, Copy and Delete need a
// selection, Paste text on the clipboard; the rows show what the box's table answers.
class TextBoxContextMenuPopupTest : public TextBoxModelTesting::TextBoxModelTest {};

TEST_F(TextBoxContextMenuPopupTest, ARightClickOpensThePopupWithTheFourItems)
{
    struct Case {
        const char* name;
        bool selection;
        const WChar* clipboard; // null: nothing on the clipboard
        // Cut, copy, paste, delete: the menu's order.
        bool enabled[4];
    };
    const Case kCases[] = {
        {"no selection, text on the clipboard", false, QSW("XY"), {false, false, true, false}},
        {"a selection, an empty clipboard", true, nullptr, {true, true, false, true}},
    };
    // A box made into a window that is already shown builds its edit menu when told.
    Box().OnAttachedToRootWindow();
    ASSERT_TRUE(Box().GetContextMenuDescriptor());
    ASSERT_NE(Box().SetFocus(true), QS_E_FAIL);
    mScene.Settle();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUpState(WString(QSW("abcd")), c.selection ? 1 : 2, c.selection ? 3 : 2);
        if (c.clipboard != nullptr)
            PutOnClipboard(WString(c.clipboard));
        else
            mSystem.ForeignClipboardWrite({});

        mScene.Play({Move(150, 10), Press(4, 150, 10), Release(4, 150, 10)});

        const RCPtr<LPopupMenu> popupRCPtr = RCPtr<LPopupMenu>::Downcast(Box().GetChild(QSW("contextMenu")));
        ASSERT_TRUE(popupRCPtr);
        EXPECT_TRUE(popupRCPtr->IsVisible(true));
        ASSERT_TRUE(popupRCPtr->GetMenuDescriptor());
        ASSERT_EQ(popupRCPtr->GetMenuDescriptor()->GetItemCount(), 4u);
        ASSERT_GE(popupRCPtr->GetItemControlCount(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(popupRCPtr->GetItemControl(i)->IsEnabled(false), c.enabled[i]);
            EXPECT_EQ(popupRCPtr->IsItemSelectable(i), c.enabled[i]);
        }
        // Escape closes it; the box has the focus again for the next case.
        mScene.Play({KeyDown(VirtualKey::kEscape), KeyUp(VirtualKey::kEscape), Idle(10)});
        Box().SetFocus(true);
        mScene.Settle();
    }
}

} // namespace TextBoxMouseTests
} // namespace QS
