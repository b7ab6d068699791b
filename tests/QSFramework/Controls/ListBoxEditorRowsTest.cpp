// List rows whose editor is a text box or a combo box: what the user commits in the
// editor reaches the row's listeners as the edited text, what the row writes into the
// editor does not, and a row whose object is a list of choices hands them to its combo
// only when it is edited, once, under the busy indicator.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Controls/TextBox.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace ListBoxEditorRowsTests {

using namespace TestSupport::Input;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;

constexpr uint32_t kEnter = 0x0D;
constexpr uint32_t kEnd = 0x23;
constexpr uint32_t kEscape = 0x1B;

using TestSupport::Utf8;

RCPtr<LTaggableObject> Text(const WChar* text)
{
    return CreateStringTag(WString(text));
}

// A list of choices named by the choice it stands for.
RCPtr<ItemObjectArray> Choices(const WChar* name, std::initializer_list<const WChar*> texts)
{
    RCPtr<ItemObjectArray> choicesRCPtr(new ItemObjectArray(WString(name)));
    for (const WChar* text : texts)
        choicesRCPtr->Add(Text(text));
    return choicesRCPtr;
}

class EditorRowTest : public testing::Test {
protected:
    // The row made from the descriptor, bound to an entry holding the object, with a
    // recorder of its edits.
    void Make(const WChar* descriptor, const RCPtr<LTaggableObject>& objectRCPtr)
    {
        mRowRCPtr = RCPtr<LListBoxItem>::Downcast(mScene.Create(descriptor));
        ASSERT_TRUE(mRowRCPtr);
        ASSERT_TRUE(mRowRCPtr->GetEditor());
        mEdits = NotificationRecorder::Create();
        ASSERT_TRUE(mEdits->Listen(mRowRCPtr, {QSW("NID_ITEM_EDITED")}));
        Bind(objectRCPtr);
    }
    void Bind(const RCPtr<LTaggableObject>& objectRCPtr)
    {
        LListBox::ItemEntry entry;
        entry.object = objectRCPtr;
        ASSERT_EQ(mRowRCPtr->SetItemEntry(entry, true), QS_S_OK);
    }
    void TearDown() override
    {
        if (mEdits)
            mEdits->StopListening();
    }

    std::vector<NotificationRecorder::Entry> Edited(std::initializer_list<const char*> texts) const
    {
        std::vector<NotificationRecorder::Entry> entries;
        for (const char* text : texts)
            entries.push_back({"NID_ITEM_EDITED", mRowRCPtr.Get(), text});
        return entries;
    }
    // Focuses the row as a press on it would, which shows its editor.
    void Edit()
    {
        mScene.Window().services.cursorChanges.clear();
        mRowRCPtr->SetFocus(true);
        mScene.Settle();
    }
    const RCPtr<LControl>& Focus() { return mScene.Window().rootRCPtr->GetFocusControl(); }
    CursorHandle Cursor(const WChar* name) { return mScene.App().GetCursor(name); }

    StandardControlScene mScene;
    RCPtr<LListBoxItem> mRowRCPtr;
    RCPtr<NotificationRecorder> mEdits;
};

// --- Text box ------------------------------------------------------------------------------

class TextEditorRowTest : public EditorRowTest {
protected:
    void SetUp() override
    {
        Make(QSW("listBoxEditableText"), Text(QSW("Alpha")));
        mBoxRCPtr = RCPtr<LTextBox>::Downcast(mRowRCPtr->GetEditor());
        ASSERT_TRUE(mBoxRCPtr);
    }
    RCPtr<LTextBox> mBoxRCPtr;
};

TEST_F(TextEditorRowTest, TheRowWritesItsTextIntoTheBoxWithoutACommit)
{
    EXPECT_EQ(Utf8(mBoxRCPtr->GetLabelText()), "Alpha");
    EXPECT_EQ(mRowRCPtr->SetEditorText(WString(QSW("Bravo"))), QS_S_OK);
    EXPECT_EQ(Utf8(mBoxRCPtr->GetLabelText()), "Bravo");
    Bind(Text(QSW("Charlie")));
    EXPECT_EQ(Utf8(mBoxRCPtr->GetLabelText()), "Charlie");
    EXPECT_EQ(mEdits->Entries(), Edited({}));
}

// Enter validates in the box, which commits; the accepted key goes on to the row, which
// takes the focus back, and the box validates once more as the focus leaves it: that
// second validation is no second edit.
TEST_F(TextEditorRowTest, EnterInTheBoxCommitsTheTypedTextOnceAndEndsEditing)
{
    Edit();
    ASSERT_EQ(Focus(), mBoxRCPtr);
    mBoxRCPtr->SelectRange(0, -1);
    mScene.Play({Character('x'), Character('y'), KeyDown(kEnter), Character(kEnter), KeyUp(kEnter)});
    EXPECT_EQ(Utf8(mBoxRCPtr->GetLabelText()), "xy");
    EXPECT_EQ(Focus(), mRowRCPtr);
    EXPECT_EQ(mEdits->Entries(), Edited({"xy"}));
}

TEST_F(TextEditorRowTest, TheRowsWriteWhileTheBoxIsEditedIsNoCommitButLeavingTheBoxIs)
{
    Edit();
    ASSERT_EQ(Focus(), mBoxRCPtr);
    EXPECT_EQ(mRowRCPtr->SetEditorText(WString(QSW("Delta"))), QS_S_OK);
    EXPECT_EQ(mEdits->Entries(), Edited({}));
    mScene.Play({KeyDown(kEnd), KeyUp(kEnd), Character('!')});
    // Escape gives the focus back to the row; the box validates what was typed as it
    // lets the focus go.
    mScene.Play({KeyDown(kEscape), KeyUp(kEscape)});
    EXPECT_EQ(Focus(), mRowRCPtr);
    EXPECT_EQ(mEdits->Entries(), Edited({"Delta!"}));
}

// --- Combo box -----------------------------------------------------------------------------

class ComboEditorRowTest : public EditorRowTest {
protected:
    void MakeCombo(const RCPtr<LTaggableObject>& objectRCPtr)
    {
        Make(QSW("listBoxEditableCombo"), objectRCPtr);
        mComboRCPtr = RCPtr<LComboBox>::Downcast(mRowRCPtr->GetEditor());
        ASSERT_TRUE(mComboRCPtr);
        ASSERT_TRUE(mComboRCPtr->GetListBox());
    }
    uint32_t ItemCount() { return mComboRCPtr->GetListBox()->GetItemCount(); }
    // Whether the wait cursor went up and came down again since the last Edit.
    bool BusyShown()
    {
        const std::vector<CursorHandle>& changes = mScene.Window().services.cursorChanges;
        return changes.size() >= 2 && changes[changes.size() - 2] == Cursor(QSW("UI_CURSOR_WAIT")) &&
               changes.back() != Cursor(QSW("UI_CURSOR_WAIT"));
    }

    RCPtr<LComboBox> mComboRCPtr;
};

TEST_F(ComboEditorRowTest, ChoicesLoadWhenTheRowIsFirstEditedUnderTheBusyIndicatorAndOnlyThen)
{
    MakeCombo(Choices(QSW("Bravo"), {QSW("Alpha"), QSW("Bravo"), QSW("Charlie")}));
    EXPECT_EQ(Utf8(mRowRCPtr->GetLabelText()), "Bravo");
    EXPECT_EQ(ItemCount(), 0u) << "not before the row is edited";

    Edit();
    EXPECT_TRUE(BusyShown());
    EXPECT_EQ(ItemCount(), 3u);
    EXPECT_EQ(mComboRCPtr->GetSelectedIndex(), 1) << "the choice the list is named by";
    EXPECT_EQ(Focus(), mComboRCPtr);
    // Loading is the row's doing, not an edit.
    EXPECT_EQ(mEdits->Entries(), Edited({}));

    // Left for another control and edited again: the choices are there already.
    const RCPtr<LControl> buttonsRCPtr = mScene.Create(QSW("buttons"));
    ASSERT_EQ(mScene.FindControl(buttonsRCPtr, "push")->SetFocus(true), QS_S_OK);
    EXPECT_FALSE(mComboRCPtr->IsVisible(false));
    Edit();
    EXPECT_EQ(Focus(), mComboRCPtr);
    EXPECT_FALSE(BusyShown());
    EXPECT_EQ(ItemCount(), 3u);
    EXPECT_EQ(mEdits->Entries(), Edited({}));
}

TEST_F(ComboEditorRowTest, PickingAChoiceCommitsItsTextAndTheRowsWritesDoNot)
{
    MakeCombo(Choices(QSW("Bravo"), {QSW("Alpha"), QSW("Bravo"), QSW("Charlie")}));
    Edit();
    ASSERT_EQ(ItemCount(), 3u);

    EXPECT_EQ(mComboRCPtr->SetSelectedIndex(2), 2);
    EXPECT_EQ(mComboRCPtr->SetSelectedIndex(0), 0);
    EXPECT_EQ(mRowRCPtr->SetEditorText(WString(QSW("Charlie"))), QS_S_OK);
    EXPECT_EQ(mComboRCPtr->GetSelectedIndex(), 2);
    // A text that is no choice leaves nothing selected, quietly.
    EXPECT_EQ(mRowRCPtr->SetEditorText(WString(QSW("charlie"))), QS_S_OK);
    EXPECT_EQ(mComboRCPtr->GetSelectedIndex(), -1);
    EXPECT_EQ(mEdits->Entries(), Edited({"Charlie", "Alpha"}));
}

TEST_F(ComboEditorRowTest, APlainObjectEmptiesTheChoicesAndShowsItsText)
{
    MakeCombo(Choices(QSW("Bravo"), {QSW("Alpha"), QSW("Bravo")}));
    Edit();
    ASSERT_EQ(ItemCount(), 2u);
    Bind(Text(QSW("Zulu")));
    EXPECT_EQ(ItemCount(), 0u);
    EXPECT_EQ(mComboRCPtr->GetSelectedIndex(), -1);
    EXPECT_EQ(Utf8(mComboRCPtr->GetLabelText()), "Zulu");
    EXPECT_EQ(Utf8(mRowRCPtr->GetLabelText()), "Zulu");
    EXPECT_EQ(mEdits->Entries(), Edited({}));
}

} // namespace ListBoxEditorRowsTests
} // namespace QS
