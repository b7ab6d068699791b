// A drop-down list driven by the pointer, on the standard-control test skin's
// "listBoxDropDown" (ten rows of 14 inside a one-pixel frame, at the window's origin,
// so row k spans window y 1 + 14k to 14 + 14k): a press on a row, a drag that the
// selection follows, and a release that activates the row under it or, outside the
// list, closes it when a combo opened it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"

namespace ListBoxDropDownTests {

using namespace QS;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

constexpr int32_t kX = 50;

// The middle of row k in window coordinates.
int32_t RowY(int32_t row)
{
    return 1 + 14 * row + 7;
}

RCPtr<LListBox> MakeDropDown(StandardControlScene& scene, const RCPtr<LControl>& parentRCPtr)
{
    RCPtr<LControl> controlRCPtr;
    scene.Factory()->CreateChildControl(
        controlRCPtr, scene.Factory()->FindControlDescriptor(WString(QSW("listBoxDropDown")), nullptr), parentRCPtr);
    RCPtr<LListBox> listRCPtr = RCPtr<LListBox>::Downcast(controlRCPtr);
    if (!listRCPtr)
        return listRCPtr;
    listRCPtr->SetDropDownMode(true);
    StringArrayT<WChar, char> texts;
    for (int i = 0; i < 10; ++i)
        texts.Add(WString(("i" + std::to_string(i)).c_str()));
    listRCPtr->SetItemTexts(texts);
    scene.Settle();
    return listRCPtr;
}

int Count(const NotificationRecorder& recorder, const std::string& id)
{
    int n = 0;
    for (const std::string& each : recorder.Ids())
        n += each == id ? 1 : 0;
    return n;
}

class ListBoxDropDownTest : public ::testing::Test {
protected:
    StandardControlScene scene;
    RCPtr<NotificationRecorder> recorderRCPtr = NotificationRecorder::Create();
};

TEST_F(ListBoxDropDownTest, ADragSelectsWhatItCrossesAndTheReleaseActivatesIt)
{
    RCPtr<LListBox> listRCPtr = MakeDropDown(scene, scene.Root());
    ASSERT_TRUE(listRCPtr);
    ASSERT_EQ(listRCPtr->GetRect().height, 142.0);
    recorderRCPtr->Listen(listRCPtr, {QSW("NID_SELECTION_CHANGE")});
    recorderRCPtr->Listen(listRCPtr, {QSW("NID_ITEM_ACTIVATED")});

    scene.Play({Input::Move(kX, RowY(2)), Input::Press(1, kX, RowY(2))});
    recorderRCPtr->Clear();
    scene.Play({Input::Move(kX, RowY(4)), Input::Move(kX, RowY(6)), Input::Move(kX, RowY(5))});
    // The selection follows the pointer alone, telling nobody until the release.
    EXPECT_TRUE(listRCPtr->IsItemSelected(5));
    EXPECT_EQ(listRCPtr->GetSelectedCount(), 1);
    EXPECT_EQ(Count(*recorderRCPtr, "NID_SELECTION_CHANGE"), 0);

    // Outside the rows nothing is selected.
    scene.Play({Input::Move(300, RowY(5))});
    EXPECT_EQ(listRCPtr->GetSelectedCount(), 0);

    scene.Play({Input::Move(kX, RowY(7)), Input::Release(1, kX, RowY(7))});
    EXPECT_EQ(Count(*recorderRCPtr, "NID_ITEM_ACTIVATED"), 1);
    EXPECT_TRUE(listRCPtr->IsItemSelected(7));
    EXPECT_FALSE(listRCPtr->IsVisible(false));
}

TEST_F(ListBoxDropDownTest, AReleaseOutsideAPlainParentsListActivatesNothing)
{
    RCPtr<LListBox> listRCPtr = MakeDropDown(scene, scene.Root());
    ASSERT_TRUE(listRCPtr);
    recorderRCPtr->Listen(listRCPtr, {QSW("NID_ITEM_ACTIVATED")});

    scene.Play({Input::Move(kX, RowY(1)), Input::Press(1, kX, RowY(1)), Input::Move(kX, 300),
                Input::Release(1, kX, 300)});
    EXPECT_EQ(Count(*recorderRCPtr, "NID_ITEM_ACTIVATED"), 0);
    // Only a combo's list closes on its own.
    EXPECT_TRUE(listRCPtr->IsVisible(false));
}

TEST_F(ListBoxDropDownTest, AComboParentsListClosesOnAReleaseOutsideBoth)
{
    struct Case {
        IntPoint release;
        bool visibleAfter;
    };
    // The combo is the 320 x 120 "buttons" panel's size; the list covers its left 160.
    const Case cases[] = {{{250, 100}, true}, {{400, 300}, false}, {{100, 300}, false}};
    for (const Case& c : cases) {
        StandardControlScene local;
        RCPtr<LControl> comboRCPtr;
        LControl::Create<LComboBox>(comboRCPtr, local.Root(),
                                    local.Factory()->FindControlDescriptor(WString(QSW("buttons")), nullptr), nullptr);
        ASSERT_TRUE(comboRCPtr);
        comboRCPtr->RemoveAllChildren();
        RCPtr<LListBox> listRCPtr = MakeDropDown(local, comboRCPtr);
        ASSERT_TRUE(listRCPtr);
        listRCPtr->SetVisible(true);
        local.Settle();
        RCPtr<NotificationRecorder> recorder = NotificationRecorder::Create();
        recorder->Listen(listRCPtr, {QSW("NID_ITEM_ACTIVATED")});

        local.Play({Input::Move(kX, RowY(1)), Input::Press(1, kX, RowY(1)), Input::Move(c.release.x, c.release.y),
                    Input::Release(1, c.release.x, c.release.y)});
        EXPECT_EQ(Count(*recorder, "NID_ITEM_ACTIVATED"), 0) << c.release.x << "," << c.release.y;
        EXPECT_EQ(listRCPtr->IsVisible(false), c.visibleAfter) << c.release.x << "," << c.release.y;
    }
}

} // namespace ListBoxDropDownTests
