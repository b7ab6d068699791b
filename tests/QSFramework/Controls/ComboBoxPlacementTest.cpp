// Where a combo box's list opens: below or above by the room the window leaves, with a
// 5-pixel margin on each side, the skin's maximum height deciding first when it fits a
// side, then the limit and the height the list is given. The rule is tested as pure
// arithmetic and then through real openings of the test skin's combos ("comboBox":
// 120 x 20, rows of 14, non-client height 2; "comboBoxMax": a skin maximum of 72).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"

namespace ComboBoxPlacementTests {

using namespace QS;
using TestSupport::StandardControlScene;

// Reaches the placement rule, which is protected.
class PlacementProbe : public LComboBox {
public:
    using LComboBox::DropDownPlacement;
    using LComboBox::PlaceDropDown;
};

struct DirectionRow {
    const char* name;
    double top;
    double comboHeight;
    double windowHeight;
    uint32_t itemCount;
    uint32_t itemHeight;
    double skinMax;
    double currentMax;
    bool below;
    double room;
    double maxHeight;
    double height;
};

// above = top - 5, below = window - (top + combo) - 5, content = items x item height.
constexpr double kListFrame = 2.0;
const DirectionRow kDirectionRows[] = {
    // below -1, above 71: an empty list still needs the margin below.
    {"4 pixels below opens above", 76, 20, 100, 0, 14, 0, 0, false, 71, 0, 0},
    // below 0, above 70.
    {"exactly 5 pixels below opens below with room 0", 75, 20, 100, 0, 14, 0, 0, true, 0, 0, 0},
    // below 35, above 35, content 140.
    {"equal rooms and fitting neither opens below", 40, 20, 100, 10, 14, 0, 0, true, 35, 35, 35},
    // below 25, above 45, content 140.
    {"more room above and fitting neither opens above", 50, 20, 100, 10, 14, 0, 0, false, 45, 45, 45},
    // below 455, content 42.
    {"content that fits writes the limit 0", 0, 20, 480, 3, 14, 0, 0, true, 455, 0, 42},
    // below 75, above 295, content 42.
    {"content that fits below opens below though above has more", 300, 20, 400, 3, 14, 0, 0, true, 75, 0, 42},
    // below 35, above 335, content 42.
    {"content just too tall for below opens above", 340, 20, 400, 3, 14, 0, 0, false, 335, 0, 42},
    // The list's 2-pixel frame comes on top of the rows when it snaps: rows that fit only
    // without it get the room as their limit.
    {"content exactly the room below opens below, limited by the room", 0, 20, 67, 3, 14, 0, 0, true, 42, 42, 42},
    {"content and frame exactly the room below write the limit 0", 0, 20, 69, 3, 14, 0, 0, true, 44, 0, 42},
    // below 75, above 295; skin 100 fits only above.
    {"a skin maximum that fits only above opens above, capped by it", 300, 20, 400, 10, 14, 100, 100, false, 295, 100,
     140},
    {"the skin maximum decides before content that fits below", 300, 20, 400, 3, 14, 100, 100, false, 295, 100, 42},
    // below 25, above 45; skin 72 fits neither: the content rule, the limit the room.
    {"a skin maximum that fits neither side falls back to the content rule", 50, 20, 100, 10, 14, 72, 72, false, 45,
     45, 45},
    {"a skin maximum with no current maximum falls back to the content rule", 300, 20, 400, 3, 14, 100, 0, true, 75,
     75, 42},
    // below 275, above 95.
    {"a skin maximum that fits both sides opens below", 100, 20, 400, 10, 14, 72, 72, true, 275, 72, 140},
    // below 72 = skin maximum.
    {"a skin maximum exactly the room below opens below", 0, 20, 97, 10, 14, 72, 72, true, 72, 72, 72},
    // One row of 14 takes 16 with the frame: a room of the row alone is too small.
    // below 14, above 56.
    {"one row with room below for the row but not the frame opens above", 61, 20, 100, 1, 14, 0, 0, false, 56, 0, 14},
    // below 16, above 54.
    {"one row with room below for the row and the frame opens below", 59, 20, 100, 1, 14, 0, 0, true, 16, 0, 14},
    // below 15, above 10: it fits nowhere, and below has more room.
    {"one row fitting neither side opens where the room is larger", 15, 20, 55, 1, 14, 0, 0, true, 15, 15, 14},
    // below 43, above 100: three rows fit below only without the frame.
    {"rows that fit below only without the frame open above", 105, 20, 173, 3, 14, 0, 0, false, 100, 0, 42},
    // below -25, above -5: less than no room is sized as none, never as a negative
    // limit or height.
    {"no room on either side gives neither a negative limit nor height", 0, 20, 0, 3, 14, 0, 0, false, -5, 0, 0},
    {"no room on either side with a skin maximum gives no negative limit", 0, 20, 0, 10, 14, 72, 72, false, -5, 0, 0},
};

TEST(ComboBoxPlacement, TheDirectionLimitAndHeightFollowTheRoomAndTheSkinMaximum)
{
    for (const DirectionRow& row : kDirectionRows) {
        SCOPED_TRACE(row.name);
        const PlacementProbe::DropDownPlacement placement =
            PlacementProbe::PlaceDropDown(row.top, row.comboHeight, row.windowHeight, row.itemCount * row.itemHeight,
                                          kListFrame, row.skinMax, row.currentMax);
        EXPECT_EQ(placement.below, row.below);
        EXPECT_EQ(placement.room, row.room);
        EXPECT_EQ(placement.maxHeight, row.maxHeight);
        EXPECT_EQ(placement.height, row.height);
    }
}

// --- Real openings -----------------------------------------------------------------------

struct OpeningRow {
    const char* name;
    const WChar* descriptor;
    int32_t windowHeight;
    double top;
    uint32_t itemCount;
    // The list in the combo's coordinates after the opening: rows snapped, the
    // non-client height 2 added.
    double listY;
    double listHeight;
    double maxHeight;
};

const OpeningRow kOpeningRows[] = {
    // below 455: 3 rows of 14 and the frame.
    {"room below", QSW("comboBox"), 480, 0, 3, 20, 44, 0},
    // below -1, above 71: the list's bottom on the combo's top.
    {"4 pixels below", QSW("comboBox"), 100, 76, 3, -44, 44, 0},
    // below 115, above 55, content 140: the limit 115 snaps to 2 + 8 rows.
    {"fitting neither, more room below", QSW("comboBox"), 200, 60, 10, 20, 114, 114},
    // below 42: three rows fit only without the frame, so two rows and the frame.
    {"rows that fit only without the frame", QSW("comboBox"), 67, 0, 3, 20, 30, 30},
    // below 25, above 145: the skin's 72 fits only above; five rows and the frame.
    {"a skin maximum that fits only above", QSW("comboBoxMax"), 200, 150, 10, -72, 72, 72},
    // Near either edge one row and its frame (16) open to the side with room for both.
    // below 14, above 56.
    {"one row near the bottom edge", QSW("comboBox"), 100, 61, 1, -16, 16, 0},
    // below 56, above 14.
    {"one row near the top edge", QSW("comboBox"), 100, 19, 1, 20, 16, 0},
    // below 43, above 57: three rows and the frame (44) fit only above.
    {"three rows near the bottom edge", QSW("comboBox"), 130, 62, 3, -44, 44, 0},
    // A combo taller than its window has no room on either side: the list keeps one row
    // and its frame against the combo's edge with more room, for the window to clip,
    // rather than a negative limit turning it over onto the combo's face.
    // below -4, above -14.
    {"a combo past the window's top edge", QSW("comboBox"), 12, -9, 3, 20, 16, 0},
    // below -14, above -4.
    {"a combo past the window's bottom edge", QSW("comboBox"), 12, 1, 3, -16, 16, 0},
};

class ComboBoxOpeningTest : public ::testing::TestWithParam<OpeningRow> {};

RCPtr<LComboBox> MakeComboAt(StandardControlScene& scene, const WChar* descriptor, double top, uint32_t itemCount)
{
    RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(scene.Create(descriptor));
    if (!comboRCPtr)
        return comboRCPtr;
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    comboRCPtr->GetPlacement(1, position, size);
    position.absOffset = top;
    comboRCPtr->SetPlacement(1, position, size);
    StringArrayT<WChar, char> texts;
    for (uint32_t i = 0; i < itemCount; ++i)
        texts.Add(WString(("item " + std::to_string(i)).c_str()));
    comboRCPtr->SetItemTexts(texts);
    scene.Settle();
    return comboRCPtr;
}

TEST_P(ComboBoxOpeningTest, TheListIsPlacedAndSizedAsTheRuleSays)
{
    const OpeningRow& row = GetParam();
    StandardControlScene::Options options;
    options.clientSize = {200, row.windowHeight};
    StandardControlScene scene(options);
    RCPtr<LComboBox> comboRCPtr = MakeComboAt(scene, row.descriptor, row.top, row.itemCount);
    ASSERT_TRUE(comboRCPtr);
    ASSERT_EQ(comboRCPtr->GetRect().y, row.top);
    RCPtr<LListBox> listRCPtr = comboRCPtr->GetListBox();

    EXPECT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
    scene.Settle();

    EXPECT_TRUE(comboRCPtr->IsDropDownVisible());
    EXPECT_EQ(listRCPtr->GetRect().y, row.listY);
    EXPECT_EQ(listRCPtr->GetRect().height, row.listHeight);
    LControl::SizeLimitRecord minimum;
    LControl::SizeLimitRecord maximum;
    ASSERT_EQ(listRCPtr->GetSizeLimits(1, minimum, maximum), QS_S_OK);
    EXPECT_EQ(maximum.absOffset, row.maxHeight);
    EXPECT_TRUE(listRCPtr->GetConditionFlags().hasFocus) << "the open list takes the focus";
    // The list stays inside the window's client area wherever a side has room for a row
    // and the frame, and inside its 5-pixel margins wherever a side has that room besides.
    const DoublePoint origin = listRCPtr->GetRootPosition();
    const double oneRow = listRCPtr->GetItemHeight() + listRCPtr->GetNonClientHeight();
    if (row.top >= oneRow || row.windowHeight - (row.top + 20) >= oneRow) {
        EXPECT_GE(origin.y, 0.0);
        EXPECT_LE(origin.y + listRCPtr->GetRect().height, row.windowHeight);
    }
    if (row.top - 5 >= oneRow || row.windowHeight - (row.top + 20) - 5 >= oneRow) {
        EXPECT_GE(origin.y, 5.0);
        EXPECT_LE(origin.y + listRCPtr->GetRect().height, row.windowHeight - 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ComboBoxOpeningTest, ::testing::ValuesIn(kOpeningRows),
                         [](const ::testing::TestParamInfo<OpeningRow>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Items added to an open list place it again for its new size: five rows fitted the 75
// pixels below with no limit written, six do not, so the list is cut to the room and
// snapped to five rows and the frame instead of growing past the window.
TEST(ComboBoxOpening, AnOpenListIsPlacedAgainWhenItemsAreAdded)
{
    struct Row {
        const char* name;
        std::function<void(LComboBox&)> add;
    };
    const Row kRows[] = {
        {"AddItem", [](LComboBox& c) { c.AddItem(WString("more")); }},
        {"InsertItem", [](LComboBox& c) { c.InsertItem(0, CreateStringTag(WString("more"))); }},
        {"SetItemTexts", [](LComboBox& c) {
             StringArrayT<WChar, char> texts;
             for (uint32_t i = 0; i < 10; ++i)
                 texts.Add(WString(("item " + std::to_string(i)).c_str()));
             c.SetItemTexts(texts);
         }},
        {"SetItemCount", [](LComboBox& c) { c.SetItemCount(8); }},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        StandardControlScene::Options options;
        options.clientSize = {200, 100};
        StandardControlScene scene(options);
        RCPtr<LComboBox> comboRCPtr = MakeComboAt(scene, QSW("comboBox"), 0, 5);
        ASSERT_TRUE(comboRCPtr);
        ASSERT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
        scene.Settle();
        RCPtr<LListBox> listRCPtr = comboRCPtr->GetListBox();
        ASSERT_EQ(listRCPtr->GetRect().height, 72.0);
        RCPtr<TestSupport::NotificationRecorder> recorderRCPtr = TestSupport::NotificationRecorder::Create();
        recorderRCPtr->Listen(comboRCPtr, {QSW("NID_DROPDOWN_OPENING")});

        row.add(*comboRCPtr);
        scene.Settle();

        EXPECT_TRUE(comboRCPtr->IsDropDownVisible());
        EXPECT_EQ(listRCPtr->GetRect().y, 20.0);
        EXPECT_EQ(listRCPtr->GetRect().height, 72.0);
        EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{"NID_DROPDOWN_OPENING"});
        recorderRCPtr->StopListening();
    }
}

// A receiver of NID_DROPDOWN_OPENING that fills the list: the opening measures after it,
// so the list is placed and sized for the new items.
class FillingReceiver : public LNotificationClient {
public:
    explicit FillingReceiver(LComboBox* combo) : mCombo(combo) {}
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override
    {
        ++openings;
        StringArrayT<WChar, char> texts;
        for (const char* text : {"44100", "48000", "88200", "96000"})
            texts.Add(WString(text));
        mCombo->SetItemTexts(texts);
    }
    int32_t openings = 0;

private:
    LComboBox* mCombo;
};

TEST(ComboBoxOpening, AReceiverThatFillsTheListWhileItOpensGetsAListSizedForTheNewItems)
{
    StandardControlScene::Options options;
    options.clientSize = {200, 100};
    StandardControlScene scene(options);
    // below -1, above 71: four rows (56) fit above only.
    RCPtr<LComboBox> comboRCPtr = MakeComboAt(scene, QSW("comboBox"), 76, 0);
    ASSERT_TRUE(comboRCPtr);
    RCPtr<FillingReceiver> receiverRCPtr(new FillingReceiver(comboRCPtr.Get()));
    receiverRCPtr->RegisterForNotification(comboRCPtr, QSW("NID_DROPDOWN_OPENING"), 0);

    EXPECT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
    scene.Settle();

    EXPECT_EQ(receiverRCPtr->openings, 1);
    RCPtr<LListBox> listRCPtr = comboRCPtr->GetListBox();
    EXPECT_EQ(listRCPtr->GetItemCount(), 4u);
    EXPECT_TRUE(comboRCPtr->IsDropDownVisible());
    EXPECT_EQ(listRCPtr->GetRect().height, 58.0);
    EXPECT_EQ(listRCPtr->GetRect().y, -58.0);
    receiverRCPtr->UnregisterAll();
}

// The combo's top counts every ancestor's place and scroll offset: inside the scroll
// view's content, 100 down and scrolled back by 100, it stands at the window's top, so
// ten rows (140) fit below (175); counted without the scroll (top 100, 75 below and 95
// above) they would open above.
TEST(ComboBoxOpening, TheTopInTheWindowCountsTheAncestorsScrollOffsets)
{
    StandardControlScene::Options options;
    options.clientSize = {200, 200};
    StandardControlScene scene(options);
    RCPtr<LControl> viewRCPtr = scene.Create(QSW("view"));
    RCPtr<LControl> contentRCPtr = scene.Find(viewRCPtr, "content");
    ASSERT_TRUE(contentRCPtr);
    RCPtr<LControl> controlRCPtr;
    scene.Factory()->CreateChildControl(
        controlRCPtr, scene.Factory()->FindControlDescriptor(WString(QSW("comboBox")), nullptr), contentRCPtr);
    RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(controlRCPtr);
    ASSERT_TRUE(comboRCPtr);
    LControl::PositionRecord position;
    LControl::SizeRecord size;
    comboRCPtr->GetPlacement(1, position, size);
    position.absOffset = 100;
    comboRCPtr->SetPlacement(1, position, size);
    StringArrayT<WChar, char> texts;
    for (uint32_t i = 0; i < 10; ++i)
        texts.Add(WString(("item " + std::to_string(i)).c_str()));
    comboRCPtr->SetItemTexts(texts);
    viewRCPtr->SetScrollOffset({0.0, 100.0});
    scene.Settle();
    ASSERT_EQ(comboRCPtr->GetRootPosition().y, 0.0);

    ASSERT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
    scene.Settle();

    RCPtr<LListBox> listRCPtr = comboRCPtr->GetListBox();
    EXPECT_EQ(listRCPtr->GetRect().y, 20.0);
    EXPECT_EQ(listRCPtr->GetRect().height, 142.0);
}

// The opening selects the lowest item showing the combo's text exactly (item 0 without
// one) and scrolls it into view, but the combo's selected index waits for an activation.
TEST(ComboBoxOpening, TheLowestExactMatchIsSelectedInTheListAlone)
{
    struct Row {
        const char* name;
        const char* text;
        int32_t listSelected;
    };
    const Row kRows[] = {
        {"items 2 and 5 match", "same", 2},
        {"no match", "other", 0},
        {"case counts", "SAME", 0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        StandardControlScene scene;
        RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(scene.Create(QSW("comboBox")));
        ASSERT_TRUE(comboRCPtr);
        StringArrayT<WChar, char> texts;
        for (const char* text : {"a", "b", "same", "c", "d", "same", "e"})
            texts.Add(WString(text));
        comboRCPtr->SetItemTexts(texts);
        comboRCPtr->SetSelectedIndex(6);
        comboRCPtr->SetLabelText(WString(row.text), false);

        ASSERT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);

        RCPtr<LListBox> listRCPtr = comboRCPtr->GetListBox();
        EXPECT_EQ(listRCPtr->GetSelectedCount(), 1);
        EXPECT_TRUE(listRCPtr->IsItemSelected(static_cast<uint32_t>(row.listSelected)));
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), 6) << "untouched until an item is activated";
    }
}

} // namespace ComboBoxPlacementTests
