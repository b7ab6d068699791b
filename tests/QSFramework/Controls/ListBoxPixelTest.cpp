// A list painted by its window on the frame-buffer renderer at 96 DPI, against a golden
// painted from a hand-written map (StandardControlPictures.h): the skin's "listBox" with
// 20 items scrolled by three rows, so its ten rows show items 3 to 12, among them a
// selected, a hovered, an alternate and a separator row; its vertical bar's thumb is
// worked out here from the rows. Outside the captions' boxes the picture matches the map
// within one colour step. (At 144 DPI the list's 1-pixel inset becomes a pixel and a
// half, which the flat map cannot hold, so only 96 DPI is pictured.)
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "tests/QSFramework/Controls/StandardControlPictures.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace ListBoxPixelTests {

using namespace TestSupport::Input;
using StandardControlPictures::Map;
using StandardControlPictures::MatchesMap;
using TestSupport::StandardControlScene;

// The items the rows show and what marks them.
constexpr int32_t kItems = 20;
constexpr int32_t kRowsScrolled = 3;
constexpr int32_t kSelectedItem = 4;   // slot 1
constexpr int32_t kHoveredItem = 6;    // slot 3
constexpr int32_t kAlternateItem = 8;  // slot 5
constexpr int32_t kSeparatorItem = 10; // slot 7

TEST(ListBoxPixelTest, RowsShowTheirLooksAfterAScrollOfThreeRows)
{
    // "listBox" is 160 x 142; its looks inset their client part by 1 pixel on every side,
    // so the client area is (1, 1, 158, 140), and the vertical bar (16 wide, the list's
    // full height) stands at its right edge, over the inset: x 144 to 160. The rows take
    // the client width up to the bar, 143 (from x 1 to the bar's edge at 144, the bar
    // covering the inset), and are 15 high (the line of the skin's DejaVu Sans 9), from (1, 1)
    // down.
    StandardControlScene::Options options;
    options.frameBuffer = true;
    options.dpi = 96;
    options.clientSize = {160, 142};
    StandardControlScene scene(options);
    const RCPtr<LListBox> listRCPtr = RCPtr<LListBox>::Downcast(scene.Create(QSW("listBox")));
    ASSERT_TRUE(listRCPtr);
    StringArrayT<WChar, char> texts;
    for (int32_t i = 0; i < kItems; ++i)
        texts.Add(WString::Format(QSW("Row %02d"), i));
    ASSERT_EQ(listRCPtr->SetItemTexts(texts), QS_S_OK);
    listRCPtr->SetItemAlternate(kAlternateItem, true);
    listRCPtr->SetItemSeparator(kSeparatorItem, true);
    listRCPtr->SetScrollOffset({0.0, kRowsScrolled * 15.0});
    ASSERT_EQ(listRCPtr->SetSelection(kSelectedItem, -1, true), kSelectedItem);
    scene.Settle();
    ASSERT_EQ(listRCPtr->GetFirstShownItem(), kRowsScrolled);
    ASSERT_EQ(listRCPtr->GetItemControlCount(), 10u);
    // The pointer on the hovered row's centre.
    const int32_t hoveredSlot = kHoveredItem - kRowsScrolled;
    scene.Play({Move(1 + 71, 1 + hoveredSlot * 15 + 7)});

    Map map(160, 142);
    // The inset stays as the window was cleared; the client area in the list's look 0
    // (enabled, without the focus: the colour of look 0).
    const IntRect client{1, 1, 158, 140};
    map.Look(client, 0);
    for (int32_t slot = 0; slot < 10; ++slot) {
        const int32_t item = kRowsScrolled + slot;
        uint32_t look = LListBoxItem::kUnselected;
        if (item == kSelectedItem)
            look = LListBoxItem::kSelected;
        else if (item == kHoveredItem)
            look = LListBoxItem::kUnselectedHover;
        else if (item == kAlternateItem)
            look = LListBoxItem::kUnselectedAlt;
        else if (item == kSeparatorItem)
            look = LListBoxItem::kSelectedDisabled;
        // The tenth row runs past the client area's bottom, which cuts it.
        const IntRect row{1, 1 + slot * 15, 143, 15};
        if (item == kSeparatorItem)
            map.Look(row, look, client);
        else
            map.Button(row, 6, look, client);
    }
    // The bar in item mode: 20 rows of which 9 show whole, so the thumb takes 9/20 of the
    // channel (142 - 2 x 16 = 110 long: 49.5, drawn 50 long) and the value 3 of a range of
    // 11 puts it at 3/11 x (110 - 49.5) = 16.5, rounded half away from zero to 17 below
    // the channel's top.
    map.Button({144, 0, 16, 16}, 1, 0);
    map.Look({144, 16, 16, 110}, 10);
    map.Button({144, 16 + 17, 16, 50}, 1, 0);
    map.Button({144, 126, 16, 16}, 1, 0);
    EXPECT_TRUE(MatchesMap(scene.PaintWindow(), map, "Controls/list-scrolled-96"));
}

} // namespace ListBoxPixelTests
} // namespace QS
