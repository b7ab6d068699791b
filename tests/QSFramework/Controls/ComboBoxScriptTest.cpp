// The combo box driven through the injector: the press cycle, a press dragged into the
// list and released on an item, releases over the combo and outside, the focus leaving,
// and the keys. The test skin's "comboBox" (120 x 20) is moved to y 100 in the 640 x 480
// window and holds six items; its list opens below at y 120 with a one-pixel frame, so
// row k spans window y 121 + 14k to 134 + 14k.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Application/GlobalHotKeyManager.h"
#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"

namespace ComboBoxScriptTests {

using namespace QS;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

// Six rows and the frame take 6 x 14 + 2 = 86 pixels, and 480 - (100 + 20) - 5 leaves 355 below
// the combo, so the list opens downwards. RowY holds only in that case; a top near the window's
// bottom edge would turn the list over.
constexpr int32_t kComboTop = 100;
// Half of the combo's 120 pixels: one x that lies over the combo and over the rows of the list
// beneath it.
constexpr int32_t kX = 60;
constexpr int32_t kComboY = kComboTop + 10;
constexpr uint32_t kVirtualKeyDown = 0x28;
constexpr uint32_t kVirtualKeyEnter = 0x0d;
constexpr uint32_t kVirtualKeyEscape = 0x1b;
constexpr uint32_t kVirtualKeyF5 = 0x74;

// The window y of a row's middle: past the combo (20), the frame (1) and the rows before it, then
// half a row. RowY(3) = 100 + 20 + 1 + 42 + 7 = 170, inside the row's 163 to 176. It holds only
// while the list is not scrolled.
int32_t RowY(int32_t row)
{
    return kComboTop + 20 + 1 + 14 * row + 7;
}

// Counts one id by exact comparison, since a recorder may listen for several ids and keeps them
// all in one sequence.
int Count(const NotificationRecorder& recorder, const std::string& id)
{
    int n = 0;
    for (const std::string& each : recorder.Ids())
        n += each == id ? 1 : 0;
    return n;
}

// Makes the combo, moves it and gives it six items whose texts name their own indexes. A failed
// creation or downcast comes back as null, so callers assert the result before using it.
RCPtr<LComboBox> MakeCombo(StandardControlScene& scene, const WChar* descriptor, double x, double y)
{
    RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(scene.Create(descriptor));
    if (!comboRCPtr)
        return comboRCPtr;
    // Axis 0 is horizontal and axis 1 vertical. The records are read first and written back with
    // only the absolute position changed, which keeps the size the skin gave.
    for (uint32_t axis = 0; axis < 2; ++axis) {
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        comboRCPtr->GetPlacement(axis, position, size);
        position.absOffset = axis == 0 ? x : y;
        comboRCPtr->SetPlacement(axis, position, size);
    }
    StringArrayT<WChar, char> texts;
    for (const char* text : {"zero", "one", "two", "three", "four", "five"})
        texts.Add(WString(text));
    comboRCPtr->SetItemTexts(texts);
    // Settling comes after both the move and the items, so a caller can play input at window
    // coordinates straight away.
    scene.Settle();
    return comboRCPtr;
}

class ComboBoxScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mComboRCPtr = MakeCombo(mScene, QSW("comboBox"), 0, kComboTop);
        ASSERT_TRUE(mComboRCPtr);
        // Listening starts once the combo is made and filled, so nothing sent during the setup
        // enters the counts.
        mRecorderRCPtr->Listen(mComboRCPtr, {QSW("NID_SELECTION_CHANGE")});
        mRecorderRCPtr->Listen(mComboRCPtr, {QSW("NID_DROPDOWN_OPENING")});
    }
    // GoogleTest runs this even after a failed assertion in SetUp; the recorder exists by then
    // because its member initializer creates it.
    void TearDown() override { mRecorderRCPtr->StopListening(); }

    bool Open() const { return mComboRCPtr->IsDropDownVisible(); }
    // The two queue counts are running totals, so a test compares them before and after a key
    // instead of expecting a fixed value.
    int32_t WindowQueued() { return mScene.Window().rootRCPtr->GetQueuedCount(); }
    int32_t ApplicationQueued() { return GetApplicationNotificationCenter()->GetQueuedCount(); }

    // Members are destroyed in reverse order, so the scene outlives the combo reference and the
    // recorder declared after it.
    StandardControlScene mScene;
    RCPtr<LComboBox> mComboRCPtr;
    RCPtr<NotificationRecorder> mRecorderRCPtr = NotificationRecorder::Create();
};

TEST_F(ComboBoxScriptTest, AClickOpensAndASecondClickClosesWithoutReopening)
{
    mScene.Play({Input::Move(kX, kComboY), Input::Press(1, kX, kComboY), Input::Release(1, kX, kComboY)});
    EXPECT_TRUE(Open()) << "a release over the combo keeps the list open";
    EXPECT_EQ(mComboRCPtr->GetListBox()->GetRect().y, 20.0);
    EXPECT_EQ(Count(*mRecorderRCPtr, "NID_DROPDOWN_OPENING"), 1);

    // Press and release are played apart so that the state between them can be checked: the press
    // alone has to close the list.
    mScene.Play({Input::Press(1, kX, kComboY)});
    EXPECT_FALSE(Open()) << "closed by the press";
    mScene.Play({Input::Release(1, kX, kComboY)});
    EXPECT_FALSE(Open()) << "and not reopened by it";
    // A count still at 1 rules out a list that closed and opened again in between, which the
    // visibility alone would not show.
    EXPECT_EQ(Count(*mRecorderRCPtr, "NID_DROPDOWN_OPENING"), 1);

    mScene.Play({Input::Press(1, kX, kComboY), Input::Release(1, kX, kComboY)});
    EXPECT_TRUE(Open()) << "the third click opens again";
    EXPECT_EQ(Count(*mRecorderRCPtr, "NID_SELECTION_CHANGE"), 0);
}

TEST_F(ComboBoxScriptTest, APressDraggedIntoTheListAndReleasedOnAnItemChoosesIt)
{
    // The activation is listened for on the list and the selection change on the combo, so both
    // ends of the hand-over are counted.
    RCPtr<NotificationRecorder> listRecorderRCPtr = NotificationRecorder::Create();
    listRecorderRCPtr->Listen(mComboRCPtr->GetListBox(), {QSW("NID_ITEM_ACTIVATED")});

    mScene.Play({Input::Move(kX, kComboY), Input::Press(1, kX, kComboY), Input::Move(kX, RowY(1)),
                 Input::Move(kX, RowY(3)), Input::Release(1, kX, RowY(3))});

    EXPECT_EQ(Count(*listRecorderRCPtr, "NID_ITEM_ACTIVATED"), 1);
    EXPECT_FALSE(Open());
    EXPECT_EQ(mComboRCPtr->GetSelectedIndex(), 3);
    EXPECT_EQ(mComboRCPtr->GetLabelText(), WString("three"));
    // The drag passes over row 1 before row 3, yet one change is told: hovering a row does not
    // select it in the combo.
    EXPECT_EQ(Count(*mRecorderRCPtr, "NID_SELECTION_CHANGE"), 1);
    listRecorderRCPtr->StopListening();
}

TEST_F(ComboBoxScriptTest, AReleaseOutsideTheComboAndTheListClosesIt)
{
    // The point (400, 400) is clear of both the combo, which ends at x 120 and y 120, and the open
    // list, which ends at y 206.
    mScene.Play({Input::Move(kX, kComboY), Input::Press(1, kX, kComboY), Input::Move(400, 400),
                 Input::Release(1, 400, 400)});

    EXPECT_FALSE(Open());
    EXPECT_EQ(mComboRCPtr->GetSelectedIndex(), -1);
    EXPECT_EQ(Count(*mRecorderRCPtr, "NID_SELECTION_CHANGE"), 0);
}

TEST_F(ComboBoxScriptTest, TheFocusMovingElsewhereClosesIt)
{
    RCPtr<LComboBox> otherRCPtr = MakeCombo(mScene, QSW("comboBoxMax"), 300, kComboTop);
    ASSERT_TRUE(otherRCPtr);

    // Given to another control by the program.
    mScene.Play({Input::Move(kX, kComboY), Input::Press(1, kX, kComboY), Input::Release(1, kX, kComboY)});
    ASSERT_TRUE(Open());
    // Nothing is played or settled before the check, so the list has to close within the SetFocus
    // call itself.
    otherRCPtr->SetFocus(true);
    EXPECT_FALSE(Open());

    // Taken by a click on another combo, which opens in its turn.
    mScene.Play({Input::Move(kX, kComboY), Input::Press(1, kX, kComboY), Input::Release(1, kX, kComboY)});
    ASSERT_TRUE(Open());
    // The other combo spans x 300 to 420, so 360 is its middle.
    mScene.Play({Input::Move(360, kComboY), Input::Press(1, 360, kComboY), Input::Release(1, 360, kComboY)});
    EXPECT_FALSE(Open());
    EXPECT_TRUE(otherRCPtr->IsDropDownVisible());
}

TEST_F(ComboBoxScriptTest, DownAndEnterOpenAndEscapeCloses)
{
    struct Row {
        const char* name;
        uint32_t key;
        uint32_t modifiers;
        bool opens;
    };
    const Row kRows[] = {
        {"Down", kVirtualKeyDown, 0, true},
        {"Enter", kVirtualKeyEnter, 0, true},
        {"Shift+Down", kVirtualKeyDown, Input::kShift, false},
        {"Ctrl+Enter", kVirtualKeyEnter, Input::kCtrl, false},
        {"Escape while closed", kVirtualKeyEscape, 0, false},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // The list is hidden before the focus is set because an open list holds the focus itself.
        // Each row thus starts closed and focused, even if the row before it failed.
        mComboRCPtr->ShowDropDown(false);
        ASSERT_EQ(mComboRCPtr->SetFocus(true), QS_S_OK);

        mScene.Play({Input::KeyDown(row.key, row.modifiers)});
        EXPECT_EQ(Open(), row.opens);
        if (!row.opens)
            continue;
        EXPECT_TRUE(mComboRCPtr->GetListBox()->GetConditionFlags().hasFocus);
        mScene.Play({Input::KeyDown(kVirtualKeyEscape)});
        EXPECT_FALSE(Open());
        // This accepts the focus on the combo or on a control inside it, so it does not tell which
        // of them took it back from the list.
        EXPECT_TRUE(mComboRCPtr->HasOrContainsFocus()) << "the focus stays with the combo";
    }
}

// Keys the open list does not use stop at the combo: the window's and the application's
// hot keys never see them. The same key on the closed combo does reach them.
TEST_F(ComboBoxScriptTest, AKeyTheOpenListLeavesUnhandledReachesNoHotKey)
{
    RCPtr<LGlobalHotKeyManager> windowManagerRCPtr = mScene.Window().rootRCPtr->GetHotKeyManager();
    RCPtr<LGlobalHotKeyManager> applicationManagerRCPtr = mScene.App().GetHotKeyManager();
    ASSERT_TRUE(windowManagerRCPtr);
    ASSERT_TRUE(applicationManagerRCPtr);
    // The same key is bound at both levels under different ids, so a rise in either queue shows
    // which level took the key.
    windowManagerRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("VKEY_F5"))), QSW("NID_WINDOW_F5"));
    applicationManagerRCPtr->GetKeyBindingMap().Bind(KeyCode::Parse(WString(QSW("VKEY_F5"))), QSW("NID_APP_F5"));

    struct Row {
        const char* name;
        bool open;
        int32_t windowQueued;
    };
    const Row kRows[] = {
        {"open: dropped", true, 0},
        {"closed: the window's hot key", false, 1},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // The focus is set before the list opens, since the opening moves it on to the list; the
        // other order would take it away from the open list.
        ASSERT_EQ(mComboRCPtr->SetFocus(true), QS_S_OK);
        mComboRCPtr->ShowDropDown(row.open);
        ASSERT_EQ(Open(), row.open);
        const int32_t windowQueued = WindowQueued();
        const int32_t applicationQueued = ApplicationQueued();

        mScene.Play({Input::KeyDown(kVirtualKeyF5)});

        EXPECT_EQ(WindowQueued() - windowQueued, row.windowQueued);
        // The application's count stays still in the closed row too: the window's binding takes F5
        // first and the key goes no further.
        EXPECT_EQ(ApplicationQueued() - applicationQueued, 0);
        EXPECT_EQ(Open(), row.open);
    }
}

} // namespace ComboBoxScriptTests
