// The checked list box of the test skin ("checkedListBox" and its variants): check boxes
// clicked through the window in toggle and push mode, binding that never reports, the
// icon set of the plain class against a subclass's own icons, rows past the end, the
// count kept through insertions and removals, the payloads' texts, and a template
// without a check box.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/CheckedListBoxItem.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/StandardControlSkin.h"

namespace CheckedListBoxTests {

using namespace QS;
using TestSupport::NotificationRecorder;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

// Reported for a click while the boxes toggle; its payload carries the value after the click.
const WChar* const kCheckChange = QSW("NID_ITEM_CHECK_CHANGE");
// Reported for a click in push mode instead; its payload carries the value the box shows, which
// the click leaves alone.
const WChar* const kCheckBoxClicked = QSW("NID_ITEM_CHECKBOX_CLICKED");

// A derived list: it keeps the entries' own icons whatever its fourth look holds.
class CheckedListBoxSubclass : public LCheckedListBox {
public:
    using LCheckedListBox::LCheckedListBox;
};

// Yields "Item 0" up to "Item count-1"; a count of 0 gives an empty vector.
std::vector<WString> Texts(uint32_t count)
{
    std::vector<WString> texts;
    for (uint32_t i = 0; i < count; ++i)
        texts.push_back(WString::Format(QSW("Item %u"), i));
    return texts;
}

// Returns void because ASSERT_GE needs that. A failure leaves only this function, so Make still
// goes on to settle and return the list.
void Fill(LCheckedListBox& list, uint32_t count)
{
    StringArrayT<WChar, char> texts;
    for (const WString& text : Texts(count))
        texts.Add(text);
    ASSERT_GE(list.SetItemTexts(texts), 0);
}

// The payload text of both notifications, as the value form writes it.
std::string Payload(int32_t index, const char* value)
{
    // The value goes in as text so that its six decimals are part of what is compared. The two
    // blanks before "Value" are wanted: the empty data ends in one and the value form adds
    // another, as in "LIndexedDataParam: Index = 3, Data =  Value = 1.000000".
    return "LIndexedDataParam: Index = " + std::to_string(index) + ", Data =  Value = " + value;
}

// GoogleTest builds a new fixture for each test, so no list, pointer position or selection carries
// over from one test to the next.
class CheckedListBoxTest : public ::testing::Test {
protected:
    // Creates the list, gives it its texts and settles the scene, so that a test can look at the
    // rows straight away. The result is null when the created control is not a checked list box.
    // EXPECT is used since ASSERT cannot leave a function that returns a value; callers therefore
    // assert the result themselves.
    RCPtr<LCheckedListBox> Make(const WChar* descriptor, uint32_t count)
    {
        RCPtr<LCheckedListBox> listRCPtr = RCPtr<LCheckedListBox>::Downcast(scene.Create(descriptor));
        EXPECT_TRUE(listRCPtr);
        if (!listRCPtr)
            return listRCPtr;
        Fill(*listRCPtr, count);
        scene.Settle();
        return listRCPtr;
    }

    // The check box of the row that shows the item (null when none does).
    RCPtr<LButton> CheckBoxOf(LCheckedListBox& list, uint32_t index)
    {
        // A negative slot means that no row shows the item. It has to be caught before the cast
        // below, which would turn it into a huge unsigned slot number.
        const int32_t slot = list.GetItemControlSlot(static_cast<int32_t>(index));
        const RCPtr<LCheckedListBoxItem> rowRCPtr =
            slot < 0 ? RCPtr<LCheckedListBoxItem>() : list.GetCheckedItemControl(static_cast<uint32_t>(slot));
        // Null here can also mean that the row's template has no check box, so a null result alone
        // does not prove that the item is scrolled away.
        return rowRCPtr ? rowRCPtr->GetCheckBox() : RCPtr<LButton>();
    }

    // Gives a window point 6 pixels in from the box's upper left corner, the middle of a 12-pixel
    // box. Without a box it records a failure and returns {0, 0}, and the caller still plays its
    // input there.
    IntPoint CheckBoxPoint(LCheckedListBox& list, uint32_t index)
    {
        const RCPtr<LButton> boxRCPtr = CheckBoxOf(list, index);
        EXPECT_TRUE(boxRCPtr) << index;
        if (!boxRCPtr)
            return {0, 0};
        const DoublePoint origin = boxRCPtr->GetRootPosition();
        return {static_cast<int32_t>(origin.x) + 6, static_cast<int32_t>(origin.y) + 6};
    }

    // Plays a whole user click: the pointer moves onto the box before the press, and the release
    // comes at the same point. The closing idle time sets the click apart from the next one, since
    // some tests click the same box twice running.
    void ClickCheckBox(LCheckedListBox& list, uint32_t index)
    {
        const IntPoint p = CheckBoxPoint(list, index);
        scene.Play({Input::Move(p.x, p.y), Input::Press(1, p.x, p.y), Input::Release(1, p.x, p.y), Input::Idle(500)});
    }

    // The centre of the icon that look 0 of the check box shows in place of its client
    // part; 0 for none.
    static uint32_t ShownColor(const RCPtr<LButton>& boxRCPtr)
    {
        const RCPtr<LLook>& lookRCPtr = boxRCPtr->GetLook(0);
        // The look, its bitmap part and the bitmap may each be absent, and all three cases count
        // as "no icon". The 0 cannot be mistaken for an icon of these tests, as their expected
        // colours are opaque and start with FF.
        if (!lookRCPtr || !lookRCPtr->GetBitmapPart() || !lookRCPtr->GetBitmapPart()->GetBitmap())
            return 0;
        const RCPtr<LBitmap>& bitmapRCPtr = lookRCPtr->GetBitmapPart()->GetBitmap();
        // Integer halves stay inside the bitmap: a 4 x 4 icon is read at (2, 2).
        return bitmapRCPtr->GetPixelColor(bitmapRCPtr->GetWidth() / 2, bitmapRCPtr->GetHeight() / 2).ToARGB();
    }

    // Shared by all the helpers. The lists a test body holds are released before it, because a
    // body's locals go before the fixture's members.
    StandardControlScene scene;
};

TEST_F(CheckedListBoxTest, AToggleClickChecksSelectsAndReportsAndASecondReverses)
{
    const RCPtr<LCheckedListBox> listRCPtr = Make(QSW("checkedListBox"), 8);
    ASSERT_TRUE(listRCPtr);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(listRCPtr, {kCheckChange, kCheckBoxClicked});

    struct Step {
        bool checked;
        const char* value;
    };
    // Both clicks hit the same box, so the second step starts from the state the first one left: 0
    // to 1, then 1 to 0.
    const Step steps[] = {{true, "1.000000"}, {false, "0.000000"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        // Without this the second pass would also find the first click's entry, and the comparison
        // with a single entry would fail.
        recorderRCPtr->Clear();
        ClickCheckBox(*listRCPtr, 3);
        EXPECT_EQ(listRCPtr->IsItemChecked(3), step.checked);
        EXPECT_EQ(listRCPtr->GetCheckedCount(), step.checked ? 1 : 0);
        EXPECT_DOUBLE_EQ(CheckBoxOf(*listRCPtr, 3)->GetValue(), step.checked ? 1.0 : 0.0);
        // A click on the box selects its row too, and the second click does not take the selection
        // away again.
        EXPECT_TRUE(listRCPtr->IsItemSelected(3));
        EXPECT_EQ(listRCPtr->GetSelectedCount(), 1);
        // Comparing the whole record proves more than the payload: exactly one notification
        // arrives, from the list itself, and the push mode's one stays out although it is listened
        // for.
        EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                                {"NID_ITEM_CHECK_CHANGE", listRCPtr.Get(), Payload(3, step.value)}}));
    }
}

TEST_F(CheckedListBoxTest, PushModeReportsTheClickAndLeavesTheValueToTheOwner)
{
    const RCPtr<LCheckedListBox> listRCPtr = Make(QSW("checkedListBox"), 8);
    ASSERT_TRUE(listRCPtr);
    // From here on a click must change neither the entry's check nor the box's value; only
    // SetItemChecked does.
    listRCPtr->SetCheckBoxesToggle(false);
    EXPECT_FALSE(listRCPtr->AreCheckBoxesToggle());
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(listRCPtr, {kCheckChange, kCheckBoxClicked});

    ClickCheckBox(*listRCPtr, 2);
    EXPECT_FALSE(listRCPtr->IsItemChecked(2));
    EXPECT_DOUBLE_EQ(CheckBoxOf(*listRCPtr, 2)->GetValue(), 0.0);
    EXPECT_TRUE(listRCPtr->IsItemSelected(2));

    // The owner checks it; the next click reports the value the box shows, unchanged.
    listRCPtr->SetItemChecked(2, true);
    ClickCheckBox(*listRCPtr, 2);
    EXPECT_TRUE(listRCPtr->IsItemChecked(2));
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 1);
    EXPECT_DOUBLE_EQ(CheckBoxOf(*listRCPtr, 2)->GetValue(), 1.0);
    // Two clicks give two entries. The SetItemChecked call between them adds none, but it does
    // show in the second payload, which reads 1.000000 instead of 0.000000.
    EXPECT_EQ(recorderRCPtr->Entries(),
              (std::vector<NotificationRecorder::Entry>{
                  {"NID_ITEM_CHECKBOX_CLICKED", listRCPtr.Get(), Payload(2, "0.000000")},
                  {"NID_ITEM_CHECKBOX_CLICKED", listRCPtr.Get(), Payload(2, "1.000000")}}));

    // Back in toggle mode the clicks turn the check over again.
    recorderRCPtr->Clear();
    // Changing the mode keeps the check that item 2 has, so the next click takes it from 1 to 0
    // and reports 0.000000.
    listRCPtr->SetCheckBoxesToggle(true);
    ClickCheckBox(*listRCPtr, 2);
    EXPECT_FALSE(listRCPtr->IsItemChecked(2));
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 0);
    EXPECT_EQ(recorderRCPtr->Entries(), (std::vector<NotificationRecorder::Entry>{
                                            {"NID_ITEM_CHECK_CHANGE", listRCPtr.Get(), Payload(2, "0.000000")}}));
}

TEST_F(CheckedListBoxTest, SettingChecksAndScrollingNeverReport)
{
    // Thirty entries are more than the ten rows of this list, so item 25 starts without a row and
    // can only be checked in its entry.
    const RCPtr<LCheckedListBox> listRCPtr = Make(QSW("checkedListBox"), 30);
    ASSERT_TRUE(listRCPtr);
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(listRCPtr, {kCheckChange, kCheckBoxClicked});

    listRCPtr->SetItemChecked(1, true);
    listRCPtr->SetItemChecked(25, true);
    // Checking an item that is already checked must not count it twice: the total stays 2.
    listRCPtr->SetItemChecked(25, true);
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 2);
    EXPECT_DOUBLE_EQ(CheckBoxOf(*listRCPtr, 1)->GetValue(), 1.0);
    EXPECT_FALSE(CheckBoxOf(*listRCPtr, 25));

    // Scrolling binds the rows to other entries, checked and not, and back.
    ASSERT_EQ(listRCPtr->EnsureItemVisible(29), QS_S_OK);
    scene.Settle();
    // Asserted rather than expected, because the next line dereferences the box.
    ASSERT_TRUE(CheckBoxOf(*listRCPtr, 25));
    EXPECT_DOUBLE_EQ(CheckBoxOf(*listRCPtr, 25)->GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(CheckBoxOf(*listRCPtr, 26)->GetValue(), 0.0);
    ASSERT_EQ(listRCPtr->EnsureItemVisible(0), QS_S_OK);
    scene.Settle();
    EXPECT_DOUBLE_EQ(CheckBoxOf(*listRCPtr, 1)->GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(CheckBoxOf(*listRCPtr, 2)->GetValue(), 0.0);

    listRCPtr->SetItemChecked(1, false);
    EXPECT_DOUBLE_EQ(CheckBoxOf(*listRCPtr, 1)->GetValue(), 0.0);
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 1);
    // Covers everything since Listen: the checks set by code, the repeated one, both scrolls and
    // the removed check.
    EXPECT_TRUE(recorderRCPtr->Entries().empty());

    // The box still reports a user's click after all that rebinding.
    ClickCheckBox(*listRCPtr, 4);
    EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{"NID_ITEM_CHECK_CHANGE"});
}

TEST_F(CheckedListBoxTest, RowsPastTheLastItemShowNoCheckBox)
{
    const RCPtr<LCheckedListBox> listRCPtr = Make(QSW("checkedListBox"), 3);
    ASSERT_TRUE(listRCPtr);
    // The rows are made to fill the list, not to match its entries: three items leave seven rows
    // with nothing to show.
    ASSERT_EQ(listRCPtr->GetItemControlCount(), 10u);
    listRCPtr->SetItemChecked(2, true);
    auto shown = [&] {
        std::vector<bool> visible;
        for (uint32_t slot = 0; slot < listRCPtr->GetItemControlCount(); ++slot)
            visible.push_back(listRCPtr->GetCheckedItemControl(slot)->GetCheckBox()->IsVisible(false));
        return visible;
    };
    std::vector<bool> expected(10, false);
    expected[0] = expected[1] = expected[2] = true;
    EXPECT_EQ(shown(), expected);

    // The row that showed the checked item is left over: off and hidden.
    ASSERT_EQ(listRCPtr->SetItemCount(1), 1);
    scene.Settle();
    // Only slot 0 still has an entry, so expected[0] stays true.
    expected[1] = expected[2] = false;
    EXPECT_EQ(shown(), expected);
    // The one checked entry, item 2, was among those cut off, so the count has to fall from 1 to
    // 0.
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 0);
}

TEST_F(CheckedListBoxTest, ThePlainClassShowsTheLooksIconsAndADerivedClassItsOwn)
{
    const RCPtr<LCheckedListBox> plainRCPtr = Make(QSW("checkedListBoxIcons"), 5);
    ASSERT_TRUE(plainRCPtr);
    const RCPtr<LBitmap> ownRCPtr = LBitmap::CreateFilledBitmap({4, 4}, Color().SetFromARGB(0xFF00FFFF));
    // The call succeeds although the icon is not the one shown: below, item 1 still reads back as
    // the look's green part.
    EXPECT_EQ(plainRCPtr->SetItemIcon(1, ownRCPtr), QS_S_OK);
    EXPECT_TRUE(plainRCPtr->AreCheckBoxesPassive());

    // The fourth look's three parts, in frame order: blue, green, red.
    const uint32_t colors[] = {0xFF4040E0, 0xFF40B040, 0xFFE04040};
    // Five entries share three icons, so the set repeats: items 3 and 4 get the icons of items 0
    // and 1 (3 % 3 = 0, 4 % 3 = 1).
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const RCPtr<LBitmap> iconRCPtr = plainRCPtr->GetItemIcon(i);
        ASSERT_TRUE(iconRCPtr);
        EXPECT_EQ(iconRCPtr->GetPixelColor(6, 6).ToARGB(), colors[i % 3]);
        // Compares pointers: entries with the same remainder share one bitmap object, not equal
        // copies.
        EXPECT_EQ(iconRCPtr.Get(), plainRCPtr->GetItemIcon(i % 3).Get());
        const RCPtr<LButton> boxRCPtr = CheckBoxOf(*plainRCPtr, i);
        ASSERT_TRUE(boxRCPtr);
        EXPECT_EQ(ShownColor(boxRCPtr), colors[i % 3]);
        EXPECT_TRUE(boxRCPtr->mPassive);
    }

    // The same looks on a bare plain list and a bare derived one: only the plain class
    // takes the icon set.
    struct Case {
        // Made without a parent and outside the scene, so the class of the list is the only
        // difference between the two cases.
        RCPtr<LCheckedListBox> listRCPtr;
        bool icons;
    };
    const Case cases[] = {
        {RCPtr<LCheckedListBox>(new LCheckedListBox(RCPtr<LControl>(), WString(QSW("plain")))), true},
        {RCPtr<LCheckedListBox>(new CheckedListBoxSubclass(RCPtr<LControl>(), WString(QSW("derived")))), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icons);
        for (uint32_t i = 0; i < plainRCPtr->GetLooks().GetCount(); ++i)
            c.listRCPtr->AddLook(plainRCPtr->GetLooks()[i]);
        // The looks must be in place by now, because the icon set is taken from them; the entries
        // follow afterwards.
        c.listRCPtr->Initialize();
        ASSERT_EQ(c.listRCPtr->SetItemCount(5), 5);
        EXPECT_EQ(c.listRCPtr->AreCheckBoxesPassive(), c.icons);
        EXPECT_EQ(c.listRCPtr->SetItemIcon(4, ownRCPtr), QS_S_OK);
        // Item 4 falls on icon 4 % 3 = 1, so the plain list must return the very bitmap that item
        // 1 of the first list shows, while the derived one returns what was just set.
        EXPECT_EQ(c.listRCPtr->GetItemIcon(4).Get(), c.icons ? plainRCPtr->GetItemIcon(1).Get() : ownRCPtr.Get());
        // Item 0 was given no icon of its own: the plain list still has one from the set, the
        // derived list has none.
        EXPECT_EQ(static_cast<bool>(c.listRCPtr->GetItemIcon(0)), c.icons);
        // Both lists were built by hand with new, so the test itself has them drop their internal
        // references before the last pointer goes.
        c.listRCPtr->ReleaseInternalReferences();
    }
}

TEST_F(CheckedListBoxTest, AnEntrysIconIsShownOnItsRowAtOnceAndAfterScrolling)
{
    const RCPtr<LCheckedListBox> listRCPtr = Make(QSW("checkedListBox"), 20);
    ASSERT_TRUE(listRCPtr);
    EXPECT_FALSE(listRCPtr->AreCheckBoxesPassive());
    const RCPtr<LBitmap> iconRCPtr = LBitmap::CreateFilledBitmap({4, 4}, Color().SetFromARGB(0xFF00FFFF));
    EXPECT_EQ(listRCPtr->SetItemIcon(1, iconRCPtr), QS_S_OK);
    EXPECT_EQ(listRCPtr->SetItemIcon(15, iconRCPtr), QS_S_OK);
    // Read without settling the scene first, which is what "at once" means here: SetItemIcon
    // itself has to update the row.
    EXPECT_EQ(ShownColor(CheckBoxOf(*listRCPtr, 1)), 0xFF00FFFFu);
    EXPECT_EQ(ShownColor(CheckBoxOf(*listRCPtr, 2)), 0u);
    ASSERT_EQ(listRCPtr->EnsureItemVisible(19), QS_S_OK);
    scene.Settle();
    EXPECT_EQ(ShownColor(CheckBoxOf(*listRCPtr, 15)), 0xFF00FFFFu);
    // Rows are reused while scrolling, so an icon left over from an earlier entry would show up
    // here.
    EXPECT_EQ(ShownColor(CheckBoxOf(*listRCPtr, 16)), 0u);
    // An empty icon takes it off the row again.
    EXPECT_EQ(listRCPtr->SetItemIcon(15, RCPtr<LBitmap>()), QS_S_OK);
    EXPECT_EQ(ShownColor(CheckBoxOf(*listRCPtr, 15)), 0u);
}

TEST_F(CheckedListBoxTest, PassiveBoxesFollowTheListAndAreNeverHit)
{
    const RCPtr<LCheckedListBox> listRCPtr = Make(QSW("checkedListBox"), 4);
    ASSERT_TRUE(listRCPtr);
    listRCPtr->SetCheckBoxesPassive(true);
    // Goes over all the rows, including those past the fourth item, since a row left over now may
    // show an entry later.
    for (uint32_t slot = 0; slot < listRCPtr->GetItemControlCount(); ++slot)
        EXPECT_TRUE(listRCPtr->GetCheckedItemControl(slot)->GetCheckBox()->mPassive) << slot;
    auto recorderRCPtr = NotificationRecorder::Create();
    recorderRCPtr->Listen(listRCPtr, {kCheckChange, kCheckBoxClicked});
    ClickCheckBox(*listRCPtr, 1);
    // The press lands on the row: it selects, and nothing is checked.
    EXPECT_TRUE(listRCPtr->IsItemSelected(1));
    EXPECT_FALSE(listRCPtr->IsItemChecked(1));
    EXPECT_TRUE(recorderRCPtr->Entries().empty());
}

TEST_F(CheckedListBoxTest, TheRowShowsHoveredWhileThePointerIsOverItsCheckBox)
{
    const RCPtr<LCheckedListBox> listRCPtr = Make(QSW("checkedListBox"), 4);
    ASSERT_TRUE(listRCPtr);
    const RCPtr<LButton> boxRCPtr = CheckBoxOf(*listRCPtr, 2);
    ASSERT_TRUE(boxRCPtr);
    EXPECT_FALSE(boxRCPtr->IsFocusable());
    EXPECT_TRUE(boxRCPtr->UsesParentToolTip());
    // The box's parent is the row, whose highlight has to follow the pointer even though the box
    // is the control being hit.
    const RCPtr<LControl> rowRCPtr = boxRCPtr->GetParent();

    const IntPoint p = CheckBoxPoint(*listRCPtr, 2);
    scene.Play({Input::Move(p.x, p.y), Input::Idle(10)});
    EXPECT_TRUE(boxRCPtr->GetConditionFlags().hover);
    EXPECT_TRUE(rowRCPtr->GetConditionFlags().highlighted);
    // Off the box, onto the text of the same row: no longer highlighted.
    scene.Play({Input::Move(p.x + 60, p.y), Input::Idle(10)});
    EXPECT_FALSE(rowRCPtr->GetConditionFlags().highlighted);
}

TEST_F(CheckedListBoxTest, TheCountFollowsInsertionsRemovalsAndCountChanges)
{
    const RCPtr<LCheckedListBox> listRCPtr = Make(QSW("checkedListBox"), 6);
    ASSERT_TRUE(listRCPtr);
    listRCPtr->SetItemChecked(2, true);
    listRCPtr->SetItemChecked(4, true);
    // Inserting at the front moves the checks along with their entries, from 2 and 4 to 3 and 5.
    ASSERT_EQ(listRCPtr->InsertItem(0, RCPtr<LTaggableObject>()), 0);
    EXPECT_TRUE(listRCPtr->IsItemChecked(3));
    EXPECT_TRUE(listRCPtr->IsItemChecked(5));
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 2);
    // A checked entry going takes its check with it.
    ASSERT_EQ(listRCPtr->RemoveItem(3), 6);
    // RemoveItem returned the new count, 7 - 1 = 6. The check that is left moves down from 5 to 4.
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 1);
    EXPECT_TRUE(listRCPtr->IsItemChecked(4));
    // Unlike RemoveItem, this returns a status and not the new count. It takes out the last
    // checked entry.
    ASSERT_EQ(listRCPtr->RemoveItems(4, 1), QS_S_OK);
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 0);
    listRCPtr->SetItemChecked(0, true);
    ASSERT_EQ(listRCPtr->RemoveAllItems(), QS_S_OK);
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 0);
}

TEST_F(CheckedListBoxTest, IndicesOutOfRangeAndAListWithoutRows)
{
    // Never initialised: no template, no rows.
    RCPtr<LCheckedListBox> listRCPtr(new LCheckedListBox(RCPtr<LControl>(), WString(QSW("bare"))));
    // Entries exist without any rows, so what follows tests the data alone.
    ASSERT_EQ(listRCPtr->SetItemCount(3), 3);
    const RCPtr<LBitmap> iconRCPtr = LBitmap::CreateFilledBitmap({4, 4}, Color().SetFromARGB(0xFF102030));
    // Kept in the entry although no row shows it yet.
    EXPECT_EQ(listRCPtr->SetItemIcon(1, iconRCPtr), QS_S_OK);
    EXPECT_EQ(listRCPtr->GetItemIcon(1).Get(), iconRCPtr.Get());
    EXPECT_FALSE(listRCPtr->GetItemIcon(0));

    // With three entries, 3 is the first index past the end. Setting an icon there fails with a
    // code, whereas SetItemChecked returns nothing and simply has no effect.
    EXPECT_EQ(listRCPtr->SetItemIcon(3, iconRCPtr), QS_E_FAIL);
    EXPECT_FALSE(listRCPtr->GetItemIcon(3));
    listRCPtr->SetItemChecked(3, true);
    EXPECT_FALSE(listRCPtr->IsItemChecked(3));
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 0);
    EXPECT_FALSE(listRCPtr->GetCheckedItemControl(0));

    int32_t width = 0;
    int32_t height = 0;
    // Even on failure both outputs are written: the zeros become the default of 16 by 16.
    EXPECT_EQ(listRCPtr->GetIconSize(width, height), QS_E_FAIL);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    listRCPtr->ReleaseInternalReferences();
}

TEST_F(CheckedListBoxTest, TheIconSizeIsTheFirstRowsCheckBoxAtTheDisplayScale)
{
    struct Case {
        uint32_t dpi;
        int32_t size;
    };
    // The box is 12 pixels at 96 DPI, and 144 / 96 = 1.5 makes it 18.
    for (const Case& c : {Case{96, 12}, Case{144, 18}}) {
        SCOPED_TRACE(c.dpi);
        StandardControlScene::Options options;
        options.dpi = c.dpi;
        // The display scale is set when a scene is made, so each case needs its own instead of the
        // fixture's. The list stays empty, which shows that the size comes from the row and not
        // from an entry.
        StandardControlScene scaled(options);
        const RCPtr<LCheckedListBox> listRCPtr =
            RCPtr<LCheckedListBox>::Downcast(scaled.Create(QSW("checkedListBox")));
        ASSERT_TRUE(listRCPtr);
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_EQ(listRCPtr->GetIconSize(width, height), QS_S_OK);
        EXPECT_EQ(width, c.size);
        EXPECT_EQ(height, c.size);
    }
}

TEST(CheckedListBoxPayloadTest, TextForms)
{
    // Serves as the data of two payloads below, whose texts must then contain its whole text,
    // empty data included.
    const RCPtr<LRefCountedObject> innerRCPtr(new LIndexedDataParam(RCPtr<LRefCountedObject>(), 7));
    struct Case {
        RCPtr<LIndexedDataParam> payloadRCPtr;
        const char* text;
    };
    // The value form is held through its base type, so ToString has to pick the right text by the
    // real type. Values are rounded to six decimals: 1234.5678914 becomes 1234.567891.
    const Case cases[] = {
        {RCPtr<LIndexedDataParam>(new LIndexedDataParam(RCPtr<LRefCountedObject>(), 3)),
         "LIndexedDataParam: Index = 3, Data = "},
        {RCPtr<LIndexedDataParam>(new LIndexedDataParam(innerRCPtr, -1)),
         "LIndexedDataParam: Index = -1, Data = LIndexedDataParam: Index = 7, Data = "},
        {RCPtr<LIndexedDataParam>(new LIndexedDataWithValueParam(RCPtr<LRefCountedObject>(), 0, 1.0)),
         "LIndexedDataParam: Index = 0, Data =  Value = 1.000000"},
        {RCPtr<LIndexedDataParam>(new LIndexedDataWithValueParam(RCPtr<LRefCountedObject>(), 12, -0.25)),
         "LIndexedDataParam: Index = 12, Data =  Value = -0.250000"},
        {RCPtr<LIndexedDataParam>(new LIndexedDataWithValueParam(innerRCPtr, 2, 1234.5678914)),
         "LIndexedDataParam: Index = 2, Data = LIndexedDataParam: Index = 7, Data =  Value = 1234.567891"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.payloadRCPtr->ToString().ToUtf8().GetString()), c.text);
}

TEST_F(CheckedListBoxTest, ATemplateWithoutCheckBoxSkipsEveryCheckBoxStep)
{
    const RCPtr<LCheckedListBox> listRCPtr = Make(QSW("checkedListBoxNoCheckBox"), 20);
    ASSERT_TRUE(listRCPtr);
    ASSERT_EQ(listRCPtr->GetItemControlCount(), 10u);
    EXPECT_FALSE(listRCPtr->GetCheckedItemControl(0)->GetCheckBox());
    // QS_S_FALSE is still a success code: with no box to change, there was nothing to do.
    EXPECT_EQ(listRCPtr->GetCheckedItemControl(0)->SelectCheckBoxLook(0, true), QS_S_FALSE);

    listRCPtr->SetItemChecked(2, true);
    listRCPtr->SetItemChecked(15, true);
    // These three calls have no box to act on; the test only needs them to pass over the rows
    // without one.
    listRCPtr->SetCheckBoxesToggle(false);
    listRCPtr->SetCheckBoxesPassive(true);
    listRCPtr->SetCheckBoxesToggle(true);
    EXPECT_EQ(listRCPtr->SetItemIcon(2, LBitmap::CreateFilledBitmap({2, 2}, Color(1, 0, 0, 1))), QS_S_OK);
    ASSERT_EQ(listRCPtr->EnsureItemVisible(19), QS_S_OK);
    scene.Settle();
    // The rows are still bound to entries after the scroll: the first row shows the first item in
    // view.
    EXPECT_EQ(listRCPtr->GetIndexOfItemControl(listRCPtr->GetItemControl(0)), listRCPtr->GetFirstShownItem());
    EXPECT_EQ(listRCPtr->GetCheckedCount(), 2);
    EXPECT_TRUE(listRCPtr->IsItemChecked(15));

    int32_t width = 0;
    int32_t height = 0;
    // A row exists here, so the call succeeds, unlike on the list without rows, but lacking a box
    // it gives the same 16 by 16.
    EXPECT_EQ(listRCPtr->GetIconSize(width, height), QS_S_OK);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
}

// Random clicks, checks, insertions, removals, count changes and scrolls: after each,
// the count is a recount of the entries and every shown box shows its entry's check.
TEST_F(CheckedListBoxTest, TheCountAlwaysEqualsARecount)
{
    const RCPtr<LCheckedListBox> listRCPtr = Make(QSW("checkedListBox"), 15);
    ASSERT_TRUE(listRCPtr);
    // The fixed seed makes each run play the same 300 steps, so a failing step can be repeated.
    std::mt19937 random(37);
    // Gives a number from 0 to n - 1. The test for 0 keeps the remainder from dividing by zero.
    auto below = [&](uint32_t n) { return n == 0 ? 0u : static_cast<uint32_t>(random() % n); };
    for (int step = 0; step < 300; ++step) {
        const uint32_t count = listRCPtr->GetItemCount();
        const uint32_t op = below(6);
        SCOPED_TRACE(::testing::Message() << "step " << step << " op " << op << " count " << count);
        switch (op) {
        case 0: {
            // A click on a shown item's box.
            if (count == 0)
                break;
            const int32_t first = listRCPtr->GetFirstShownItem();
            // Picks among at most nine items from the first one shown and not beyond the end: with
            // 15 items and the first at 10, below(5) gives 10 to 14.
            const uint32_t index = static_cast<uint32_t>(first) + below(std::min<uint32_t>(count - first, 9));
            // Skips an item without a box, for which CheckBoxPoint would record a failure.
            if (CheckBoxOf(*listRCPtr, index))
                ClickCheckBox(*listRCPtr, index);
            break;
        }
        case 1:
            // Indices go up to count + 1, so some calls aim past the end and must leave the count
            // alone.
            listRCPtr->SetItemChecked(below(count + 2), below(2) == 1);
            break;
        case 2:
            // The index may equal the count, which appends the entry.
            listRCPtr->InsertItem(below(count + 1), RCPtr<LTaggableObject>());
            break;
        case 3:
            if (count > 0)
                listRCPtr->RemoveItem(below(count));
            break;
        case 4:
            // May give 0, so the list can become empty; hence the tests of the count in the other
            // cases.
            listRCPtr->SetItemCount(below(30));
            break;
        default:
            if (count > 0)
                listRCPtr->EnsureItemVisible(below(count));
            break;
        }
        scene.Settle();
        int32_t recount = 0;
        // Asks each entry afresh, so a change to the list that forgot to adjust the kept count
        // shows up at the step that caused it.
        for (uint32_t i = 0; i < listRCPtr->GetItemCount(); ++i)
            recount += listRCPtr->IsItemChecked(i) ? 1 : 0;
        ASSERT_EQ(listRCPtr->GetCheckedCount(), recount);
        for (uint32_t i = 0; i < listRCPtr->GetItemCount(); ++i) {
            // Items that no row shows have no box to compare and are passed over.
            if (const RCPtr<LButton> boxRCPtr = CheckBoxOf(*listRCPtr, i)) {
                ASSERT_EQ(boxRCPtr->GetValue() >= 0.5, listRCPtr->IsItemChecked(i)) << "item " << i;
            }
        }
    }
}

} // namespace CheckedListBoxTests
