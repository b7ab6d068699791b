// In-place editing on list rows whose editor is a control of a plain class: the editor
// shows while its row holds the focus, Escape and Enter give the focus back to the row,
// Tab leaves the editor for the next row's or, at the end of the rows, for the control
// after the list; a commit reaches the list's listeners with the item's index. Input
// goes through the kit's injector as the OS window would deliver it.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace ListBoxEditingTests {

using namespace TestSupport::Input;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;

constexpr uint32_t kTab = 9;
constexpr uint32_t kEnter = 0x0D;
constexpr uint32_t kEscape = 0x1B;
constexpr uint32_t kF5 = 0x74;

// The item indexes the list's edit notifications carry.
class EditedIndexes : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        const auto* holder = dynamic_cast<const LHolder<int>*>(notificationRCPtr->GetPayload().Get());
        indexes.push_back(holder != nullptr ? holder->GetValue() : -1000);
    }

    std::vector<int> indexes;
};

class ListBoxEditingTest : public testing::Test {
protected:
    const RCPtr<LControl>& Focus() { return mScene.Window().rootRCPtr->GetFocusControl(); }
    static bool Shown(const RCPtr<LControl>& controlRCPtr) { return controlRCPtr->IsVisible(false); }

    StandardControlScene mScene;
};

// --- One row ---------------------------------------------------------------------------------

class EditableRowTest : public ListBoxEditingTest {
protected:
    void SetUp() override
    {
        mRowRCPtr = RCPtr<LListBoxItem>::Downcast(mScene.Create(QSW("listBoxEditableRow")));
        ASSERT_TRUE(mRowRCPtr);
        mEditorRCPtr = mRowRCPtr->GetEditor();
        ASSERT_TRUE(mEditorRCPtr);
        LListBox::ItemEntry entry;
        entry.object = new LTaggableString(WString(QSW("Alpha")));
        mRowRCPtr->SetItemEntry(entry, true);
    }

    RCPtr<LListBoxItem> mRowRCPtr;
    RCPtr<LControl> mEditorRCPtr;
};

TEST_F(EditableRowTest, ShowsTheEditorFromTheFocusUntilTheFocusLeaves)
{
    EXPECT_FALSE(Shown(mEditorRCPtr));
    mRowRCPtr->SetFocus(true);
    EXPECT_TRUE(Shown(mEditorRCPtr));
    EXPECT_EQ(Focus(), mEditorRCPtr);
    EXPECT_TRUE(mRowRCPtr->GetConditionFlags().containsFocus);

    const RCPtr<LControl> buttonsRCPtr = mScene.Create(QSW("buttons"));
    const RCPtr<LControl> pushRCPtr = mScene.FindControl(buttonsRCPtr, "push");
    ASSERT_TRUE(pushRCPtr);
    pushRCPtr->SetFocus(true);
    EXPECT_EQ(Focus(), pushRCPtr);
    EXPECT_FALSE(Shown(mEditorRCPtr));

    // The way back in shows it again.
    mRowRCPtr->SetFocus(true);
    EXPECT_TRUE(Shown(mEditorRCPtr));
    EXPECT_EQ(Focus(), mEditorRCPtr);
}

TEST_F(EditableRowTest, EscapeAndEnterEndEditingAndAPressOnTheRowResumesIt)
{
    for (uint32_t key : {kEscape, kEnter}) {
        SCOPED_TRACE(key);
        mRowRCPtr->SetFocus(true);
        ASSERT_EQ(Focus(), mEditorRCPtr);
        mScene.Play({KeyDown(key), KeyUp(key)});
        EXPECT_EQ(Focus(), mRowRCPtr);
        EXPECT_FALSE(Shown(mEditorRCPtr));
        EXPECT_FALSE(mEditorRCPtr->IsFocusable());

        // Beside the editor (2 to 82) and the mark (120 to 128).
        mScene.Play({Move(100, 7), Press(1, 100, 7), Release(1, 100, 7)});
        EXPECT_TRUE(Shown(mEditorRCPtr));
        EXPECT_EQ(Focus(), mEditorRCPtr);
    }
}

TEST_F(EditableRowTest, OtherKeysLeaveTheEditorShown)
{
    mRowRCPtr->SetFocus(true);
    mScene.Play({KeyDown(kF5), KeyUp(kF5), Character('a')});
    EXPECT_TRUE(Shown(mEditorRCPtr));
    EXPECT_EQ(Focus(), mEditorRCPtr);
}

TEST_F(EditableRowTest, TabLeavesTheEditorForTheNextControl)
{
    // Made after the row, so it follows the row in the root's tab order.
    const RCPtr<LControl> buttonsRCPtr = mScene.Create(QSW("buttons"));
    mRowRCPtr->SetFocus(true);
    ASSERT_EQ(Focus(), mEditorRCPtr);
    mScene.Play({Character(kTab)});
    ASSERT_TRUE(Focus());
    EXPECT_EQ(Focus()->GetParent(), buttonsRCPtr);
    EXPECT_FALSE(Shown(mEditorRCPtr));
}

TEST_F(EditableRowTest, AnEditorOfAnotherClassCannotBeWrittenAndCommitsWithoutPayload)
{
    EXPECT_EQ(mRowRCPtr->SetEditorText(WString(QSW("Bravo"))), QS_E_FAIL);
    const RCPtr<LListBoxItem> plainRCPtr =
        RCPtr<LListBoxItem>::Downcast(mScene.Create(QSW("listBoxEditableRowPlain")));
    ASSERT_TRUE(plainRCPtr);
    EXPECT_EQ(plainRCPtr->SetEditorText(WString(QSW("Bravo"))), QS_E_FAIL);

    const auto recorderRCPtr = NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(mRowRCPtr, {QSW("NID_ITEM_EDITED")}));
    EXPECT_EQ(mRowRCPtr->OnEditorCommit(), QS_S_FALSE);
    EXPECT_EQ(recorderRCPtr->Entries(),
              (std::vector<NotificationRecorder::Entry>{{"NID_ITEM_EDITED", mRowRCPtr.Get(), ""}}));
}


// --- Rows of a list ------------------------------------------------------------------------

StringArrayT<WChar, char> Texts(std::initializer_list<const WChar*> texts)
{
    StringArrayT<WChar, char> array;
    for (const WChar* text : texts)
        array.Add(WString(text));
    return array;
}

class EditableListTest : public ListBoxEditingTest {
protected:
    void SetUp() override
    {
        mListRCPtr = RCPtr<LListBox>::Downcast(mScene.Create(QSW("listBoxEditable")));
        ASSERT_TRUE(mListRCPtr);
        // Made after the list, so it follows the list in the root's tab order.
        mButtonsRCPtr = mScene.Create(QSW("buttons"));
        ASSERT_EQ(mListRCPtr->SetItemTexts(Texts({QSW("Alpha"), QSW("Bravo"), QSW("Charlie")})), QS_S_OK);
        mScene.Settle();
        ASSERT_GE(mListRCPtr->GetItemControlCount(), 4u);
        for (uint32_t slot = 0; slot < 3; ++slot)
            ASSERT_TRUE(Row(slot) && Row(slot)->GetEditor());
    }
    RCPtr<LListBoxItem> Row(uint32_t slot) { return mListRCPtr->GetItemControl(slot); }
    // The slot whose editor shows, or -1.
    int32_t EditingSlot()
    {
        int32_t editing = -1;
        for (uint32_t slot = 0; slot < mListRCPtr->GetItemControlCount(); ++slot) {
            const RCPtr<LListBoxItem> rowRCPtr = Row(slot);
            if (rowRCPtr && rowRCPtr->GetEditor() && Shown(rowRCPtr->GetEditor()))
                editing = editing == -1 ? static_cast<int32_t>(slot) : -2;
        }
        return editing;
    }

    RCPtr<LListBox> mListRCPtr;
    RCPtr<LControl> mButtonsRCPtr;
};

TEST_F(EditableListTest, TabMovesBetweenTheRowsEditorsAndLeavesTheListAtEitherEnd)
{
    struct Case {
        const char* name;
        uint32_t from;
        uint32_t modifiers;
        int32_t to; // the slot whose editor takes the focus; -1 for the control after the list
    };
    const Case cases[] = {
        {"forwards", 0, 0, 1},
        {"backwards", 2, kShift, 1},
        // The rows past the last item are disabled, so the tab order wraps here.
        {"forwards from the last item", 2, 0, -1},
        {"backwards from the first item", 0, kShift, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Row(c.from)->SetFocus(true);
        ASSERT_EQ(Focus(), Row(c.from)->GetEditor());
        mScene.Play({Character(kTab, c.modifiers)});
        ASSERT_TRUE(Focus());
        if (c.to >= 0) {
            EXPECT_EQ(Focus(), Row(c.to)->GetEditor());
            EXPECT_EQ(EditingSlot(), c.to);
        } else {
            EXPECT_EQ(Focus()->GetParent(), mButtonsRCPtr);
            EXPECT_EQ(EditingSlot(), -1);
        }
    }
}

TEST_F(EditableListTest, ACommitReachesTheListsListenersWithTheItemIndex)
{
    RCPtr<EditedIndexes> receiverRCPtr(new EditedIndexes);
    ASSERT_NE(receiverRCPtr->RegisterForNotification(mListRCPtr, QSW("NID_ITEM_EDITED"), 0), nullptr);
    Row(2)->OnEditorCommit();
    Row(0)->OnEditorCommit();
    EXPECT_EQ(receiverRCPtr->indexes, (std::vector<int>{2, 0}));
    receiverRCPtr->UnregisterAll();
}

TEST_F(ListBoxEditingTest, APressOnADropDownRowIsHeldByTheList)
{
    const RCPtr<LListBox> listRCPtr = RCPtr<LListBox>::Downcast(mScene.Create(QSW("listBoxDropDown")));
    ASSERT_TRUE(listRCPtr);
    ASSERT_EQ(listRCPtr->SetItemTexts(Texts({QSW("Alpha"), QSW("Bravo"), QSW("Charlie")})), QS_S_OK);
    listRCPtr->SetDropDownMode(true);
    mScene.Settle();
    // Row 1 spans y 15 to 29, inside the list's one-pixel inset.
    mScene.Play({Move(20, 20), Press(1, 20, 20)});
    EXPECT_EQ(mScene.Window().rootRCPtr->GetCaptureControl(), listRCPtr);
    mScene.Play({Release(1, 20, 20)});
}

} // namespace ListBoxEditingTests
} // namespace QS
