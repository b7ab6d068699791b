// The picture of a two-column table (MultiColumnListBoxFixture.h: columns 100 wide
// under the headers "Name" and "Value", the table's bar on the right) of four rows,
// sorted by its second column with one row selected, at 96 and 144 DPI, against
// goldens.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/QSFramework/Controls/MultiColumnListBoxFixture.h"
#include "tests/Support/ControlPictures.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/StandardControlSkin.h"

namespace MultiColumnListBoxPixelTests {

using namespace QS;
using TestSupport::StandardControlScene;

using TestSupport::DpiPicture;

class MultiColumnListBoxPixelTest : public testing::TestWithParam<DpiPicture> {
protected:
    MultiColumnListBoxPixelTest() : mScene(TestSupport::PictureSceneOptions(GetParam().dpi, 216, 162)) {}

    StandardControlScene mScene;
};

// The order and the selection the picture must show are read first, and the colours of
// the rows' looks where they lie, so that a golden cannot hold a wrong state unnoticed;
// the glyphs are the drawing library's, so the whole is compared within two colour
// steps and one pixel in a hundred.
TEST_P(MultiColumnListBoxPixelTest, ASortedTableShowsItsRowsInOrderWithTheSelection)
{
    RCPtr<LControl> controlRCPtr;
    mScene.Factory()->CreateChildControl(controlRCPtr, MultiColumnTesting::TableDescriptor(*mScene.Factory()),
                                         mScene.Root());
    const RCPtr<LMultiColumnListBox> tableRCPtr = RCPtr<LMultiColumnListBox>::Downcast(controlRCPtr);
    ASSERT_TRUE(tableRCPtr);
    LMultiColumnListBox& table = *tableRCPtr;
    ASSERT_EQ(table.GetColumnCount(), 2u);
    ASSERT_EQ(table.SetColumnHeaderText(0, WString(QSW("Name"))), QS_S_OK);
    ASSERT_EQ(table.SetColumnHeaderText(1, WString(QSW("Value"))), QS_S_OK);
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"Delta", "4"}, {"Alpha", "1"}, {"Charlie", "3"}, {"Bravo", "2"}})
        ASSERT_GE(table.InsertRow(static_cast<uint32_t>(table.GetRowCount()), *MultiColumnTesting::Cells({name, value})),
                  0);
    ASSERT_GE(table.SetSelection(2, -1, true), 0) << "Charlie";
    ASSERT_EQ(table.SortByColumn(1, true), QS_S_OK);
    mScene.Settle();

    std::vector<std::string> names;
    for (uint32_t r = 0; r < 4; ++r)
        names.push_back(table.GetCellText(0, r).ToUtf8().GetString());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}));
    for (uint32_t c = 0; c < 2; ++c) {
        const ArrayBuffer<uint32_t>& selected = table.GetColumn(c)->GetSelectedIndices();
        ASSERT_EQ(selected.GetCount(), 1u);
        EXPECT_EQ(selected[0], 2u);
    }

    const RCPtr<LListBoxItem> rowRCPtr = table.GetColumn(0)->GetItemControl(0);
    ASSERT_TRUE(rowRCPtr && rowRCPtr->GetFont());
    ASSERT_TRUE(TestSupport::FontMeasuresAsLaidOut(mScene, *rowRCPtr->GetFont()));

    const TestSupport::Image shown = mScene.PaintWindow();
    auto colorAt = [&shown](const LControl& control, double dx, double dy) {
        const DoublePoint origin = control.GetRootPosition();
        return shown.At(static_cast<int32_t>(origin.x + dx), static_cast<int32_t>(origin.y + dy));
    };
    // The selected row shows another look than its neighbours, in both columns; each
    // row's corner, clear of the text, is its look's colour.
    for (uint32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const RCPtr<LListBox> columnRCPtr = table.GetColumn(c);
        std::vector<int32_t> looks;
        for (uint32_t r = 0; r < 4; ++r) {
            const int32_t slot = columnRCPtr->GetItemControlSlot(static_cast<int32_t>(r));
            ASSERT_GE(slot, 0);
            const RCPtr<LListBoxItem> itemRCPtr = columnRCPtr->GetItemControl(static_cast<uint32_t>(slot));
            const int32_t look = itemRCPtr->GetCurrentLookIndex();
            ASSERT_GE(look, 0);
            looks.push_back(look);
            EXPECT_EQ(colorAt(*itemRCPtr, 1, 1), TestSupport::StandardLookColor(static_cast<uint32_t>(look))) << r;
        }
        EXPECT_EQ(looks[0], looks[1]);
        EXPECT_EQ(looks[1], looks[3]);
        EXPECT_NE(looks[2], looks[0]) << "the selected row";
    }
    EXPECT_EQ(colorAt(*table.GetColumnHeader(1), 2, 2), TestSupport::StandardLookColor(0));
    EXPECT_TRUE(TestSupport::MatchesControlGolden(shown, GetParam().golden));
}

const DpiPicture kPictures[] = {
    {"multi-column-sorted-96", 96},
    {"multi-column-sorted-144", 144},
};

INSTANTIATE_TEST_SUITE_P(Pictures, MultiColumnListBoxPixelTest, testing::ValuesIn(kPictures),
                         TestSupport::GoldenTestName());

} // namespace MultiColumnListBoxPixelTests
