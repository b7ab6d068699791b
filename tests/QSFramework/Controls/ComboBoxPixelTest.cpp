// A combo box painted by its window on the frame-buffer renderer, closed, open below and
// open above, against goldens painted from hand-written maps (StandardControlPictures.h).
// The skin's "comboBox" (120 x 20, looks look0 ... look6) holds the items "a", "b", "c"
// with "b" selected; its list (rows of 14 inside a 1-pixel inset, look "listBoxLook2"
// while it holds the focus, which is look 1's colour) opens under the combo, or over it
// when the window leaves less than the list's height and the 5-pixel margin below.
// Outside the captions' boxes the picture matches the map within one colour step. At
// 144 DPI only the closed combo is pictured: the open list's 1-pixel inset becomes a
// pixel and a half there, which the flat map cannot hold (as for the list's own picture).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "tests/QSFramework/Controls/StandardControlPictures.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace ComboBoxPixelTests {

using StandardControlPictures::Map;
using StandardControlPictures::MatchesMap;
using TestSupport::StandardControlScene;

enum class State { Closed, Below, Above };

struct PictureCase {
    const char* golden;
    State state;
    uint32_t dpi;
};

constexpr int32_t kWindowWidth = 160;
constexpr int32_t kWindowHeight = 140;
constexpr int32_t kComboX = 20;
// Room below the combo at 20: 140 - 40 - 5 = 95, enough for the 47-pixel list (three
// rows of 15, the line of the skin's DejaVu Sans 9, and the frame); at 100 only 15, while
// 95 is left above. The open pictures are at 96 DPI only, where rows are that high.
constexpr int32_t kTopOpeningBelow = 20;
constexpr int32_t kTopOpeningAbove = 100;

class ComboBoxPixelTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ComboBoxPixelTest, TheComboAndItsListShowTheirLooks)
{
    const PictureCase& c = GetParam();
    const double scale = c.dpi / 96.0;
    auto px = [scale](int32_t length) { return static_cast<int32_t>(length * scale); };
    StandardControlScene::Options options;
    options.frameBuffer = true;
    options.dpi = c.dpi;
    options.clientSize = {px(kWindowWidth), px(kWindowHeight)};
    StandardControlScene scene(options);
    const RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(scene.Create(QSW("comboBox")));
    ASSERT_TRUE(comboRCPtr);
    const int32_t top = c.state == State::Above ? kTopOpeningAbove : kTopOpeningBelow;
    for (uint32_t axis = 0; axis < 2; ++axis) {
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        comboRCPtr->GetPlacement(axis, position, size);
        position.absOffset = px(axis == 0 ? kComboX : top);
        comboRCPtr->SetPlacement(axis, position, size);
    }
    StringArrayT<WChar, char> texts;
    for (const char* text : {"a", "b", "c"})
        texts.Add(WString(text));
    ASSERT_EQ(comboRCPtr->SetItemTexts(texts), QS_S_OK);
    ASSERT_EQ(comboRCPtr->SetSelectedIndex(1), 1);
    if (c.state != State::Closed) {
        ASSERT_EQ(comboRCPtr->ShowDropDown(true), QS_S_OK);
    }
    scene.Settle();
    ASSERT_EQ(comboRCPtr->IsDropDownVisible(), c.state != State::Closed);

    Map map(px(kWindowWidth), px(kWindowHeight), scale);
    // Closed and unfocused: look 0; open (the list holding the focus, no pointer): look 4.
    const IntRect combo{px(kComboX), px(top), px(120), px(20)};
    map.Button(combo, 1, c.state == State::Closed ? 0 : 4);
    if (c.state != State::Closed) {
        // Three rows and the 2-pixel frame, under the combo or over it; the inset stays
        // as the window was cleared, the client area in the focused list's colour.
        const int32_t listTop = c.state == State::Below ? top + 20 : top - 47;
        const int32_t left = px(kComboX + 1);
        const int32_t rowsTop = px(listTop + 1);
        map.Look({left, rowsTop, px(118), px(45)}, 1);
        for (int32_t row = 0; row < 3; ++row) {
            const uint32_t look = row == 1 ? LListBoxItem::kSelected : LListBoxItem::kUnselected;
            map.Button({left, rowsTop + px(15) * row, px(118), px(15)}, 1, look);
        }
    }
    EXPECT_TRUE(MatchesMap(scene.PaintWindow(), map, std::string("Controls/") + c.golden));
}

const PictureCase kCases[] = {
    {"combo-closed-96", State::Closed, 96},
    {"combo-below-96", State::Below, 96},
    {"combo-above-96", State::Above, 96},
    {"combo-closed-144", State::Closed, 144},
};

INSTANTIATE_TEST_SUITE_P(Pictures, ComboBoxPixelTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             std::string name = info.param.golden;
                             for (char& ch : name)
                                 ch = ch == '-' ? '_' : ch;
                             return name;
                         });

} // namespace ComboBoxPixelTests
} // namespace QS
