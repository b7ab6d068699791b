// List rows as high as their font's line, on the frame-buffer renderer and its real
// font: the standard-control skin's "listBox" with its row template cut to a fixed height
// below the line of the skin's DejaVu Sans 9 (the look centres the text over the whole
// row), as a skin may fix it. Rows that kept the skin's height would cut the text's
// descenders and underscores.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace ListBoxRowHeightTests {

using TestSupport::Image;
using TestSupport::StandardControlScene;

// Sets the y size of the list's row template, in skin pixels at 96 DPI.
void FixTemplateHeight(StandardControlScene& scene, double height)
{
    const RCPtr<LControlDescriptor> listRCPtr =
        scene.Factory()->FindControlDescriptor(WString(QSW("listBox")), nullptr);
    ASSERT_TRUE(listRCPtr && listRCPtr->GetControlSkin());
    const RCPtr<ControlDescriptorList> childrenRCPtr = listRCPtr->GetControlSkin()->GetChildrenList();
    ASSERT_TRUE(childrenRCPtr);
    for (uint32_t i = 0; i < childrenRCPtr->GetCount(); ++i) {
        const RCPtr<LControlDescriptor> childRCPtr = (*childrenRCPtr)[i];
        if (childRCPtr->GetName().Equals(WString(QSW("templateItem")))) {
            childRCPtr->GetLayout()->size[1].absOffset = height;
            return;
        }
    }
    FAIL() << "no row template";
}

RCPtr<LListBox> MakeList(StandardControlScene& scene, std::initializer_list<const WChar*> texts)
{
    const RCPtr<LListBox> listRCPtr = RCPtr<LListBox>::Downcast(scene.Create(QSW("listBox")));
    if (!listRCPtr)
        return listRCPtr;
    StringArrayT<WChar, char> array;
    for (const WChar* text : texts)
        array.Add(WString(text));
    listRCPtr->SetItemTexts(array);
    scene.Settle();
    return listRCPtr;
}

// The line of DejaVu Sans 9 points is its line spacing, 2384 font units of 2048 (ascent
// 1901 and descent 483): 13.97 pixels of a 12-pixel em at 96 DPI and 17.46 of a 15-pixel
// em at 120 DPI, which this renderer rounds up to 14 and 18; at 96 DPI the glyphs reach 12
// above the baseline and 3 below, so the line grows to 15. The rows of a 10-pixel template
// (12.5 at 120 DPI) grow to those; a 20-pixel one holds a line already and keeps its
// height.
TEST(ListBoxRowHeightTest, RowsAreAtLeastTheLineOfTheirFontAtEachDpi)
{
    struct Case {
        const char* name;
        uint32_t dpi;
        double templateHeight;
        int32_t rowHeight;
    };
    const Case cases[] = {
        {"10 at 96 DPI", 96, 10.0, 15},
        {"10 at 120 DPI", 120, 10.0, 18},
        {"20 at 96 DPI", 96, 20.0, 20},
        {"20 at 120 DPI", 120, 20.0, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandardControlScene::Options options;
        options.frameBuffer = true;
        options.dpi = c.dpi;
        StandardControlScene scene(options);
        FixTemplateHeight(scene, c.templateHeight);
        const RCPtr<LListBox> listRCPtr = MakeList(scene, {QSW("Alpha"), QSW("g_y"), QSW("Charlie")});
        ASSERT_TRUE(listRCPtr);
        EXPECT_EQ(listRCPtr->GetItemHeight(), c.rowHeight);
        ASSERT_GE(listRCPtr->GetItemControlCount(), 3u);
        // Every row that high, each below the one before.
        for (uint32_t slot = 0; slot < 3; ++slot) {
            const DoubleRect& rect = listRCPtr->GetItemControl(slot)->GetRect();
            EXPECT_DOUBLE_EQ(rect.height, c.rowHeight) << slot;
            if (slot > 0) {
                const DoubleRect& above = listRCPtr->GetItemControl(slot - 1)->GetRect();
                EXPECT_DOUBLE_EQ(rect.y, above.y + above.height) << slot;
            }
        }
        // Scrolling by one row shows the next item in the first row.
        listRCPtr->SetScrollOffset({0.0, static_cast<double>(c.rowHeight)});
        scene.Settle();
        EXPECT_EQ(listRCPtr->GetFirstShownItem(), 1);
    }
}

// The lowest ink of a row's text, in window pixels, or -1 without any: pixels darker than
// the row's own colour (look 0, grey C0) by a quarter of the way to the ink. An underscore
// of a 12-pixel em is half a pixel thick, so it shows only as a grey half-way there.
int32_t LowestInk(const Image& image, const DoubleRect& row)
{
    int32_t lowest = -1;
    for (int32_t y = static_cast<int32_t>(row.y); y < static_cast<int32_t>(row.y + row.height); ++y) {
        for (int32_t x = static_cast<int32_t>(row.x); x < static_cast<int32_t>(row.x + row.width); ++x) {
            const uint32_t pixel = image.At(x, y);
            const uint32_t green = (pixel >> 8) & 0xFFu;
            if (green < 0xC0u - (0xC0u - 0x10u) / 4)
                lowest = y;
        }
    }
    return lowest;
}

// "A_B" has ink below the baseline of "AB": its underscore. In a row as high as the line
// that ink is painted, inside the row: the renderer's line holds the glyphs' whole-pixel
// ascent and descent (12 + 3 at 96 DPI, where the line spacing alone rounds to 14, and
// 14 + 4 at 120).
TEST(ListBoxRowHeightTest, TheUnderscoreOfARowsTextIsPaintedInsideTheRow)
{
    for (const uint32_t dpi : {96u, 120u}) {
        SCOPED_TRACE(dpi);
        int32_t lowest[2] = {-1, -1};
        const WChar* const texts[2] = {QSW("AB"), QSW("A_B")};
        DoubleRect row;
        for (int i = 0; i < 2; ++i) {
            StandardControlScene::Options options;
            options.frameBuffer = true;
            options.dpi = dpi;
            StandardControlScene scene(options);
            FixTemplateHeight(scene, 10.0);
            const RCPtr<LListBox> listRCPtr = MakeList(scene, {texts[i]});
            ASSERT_TRUE(listRCPtr);
            const RCPtr<LListBoxItem> rowRCPtr = listRCPtr->GetItemControl(0);
            ASSERT_TRUE(rowRCPtr);
            const DoublePoint origin = rowRCPtr->GetRootPosition();
            row = {origin.x, origin.y, rowRCPtr->GetRect().width, rowRCPtr->GetRect().height};
            lowest[i] = LowestInk(scene.PaintWindow(), row);
        }
        ASSERT_GE(lowest[0], 0) << "no ink in the row";
        EXPECT_GT(lowest[1], lowest[0]) << "the underscore is not painted";
        EXPECT_LT(lowest[1], static_cast<int32_t>(row.y + row.height));
    }
}

} // namespace ListBoxRowHeightTests
} // namespace QS
