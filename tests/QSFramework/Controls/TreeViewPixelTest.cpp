// The tree view of TreeViewFixture.h painted offscreen at 96 and 144 DPI: three levels,
// "Root" with "Child A" (holding "Leaf A1" and "Leaf A2") and the collapsed "Child B"
// (holding "Hidden"), then "Second root", nothing selected. Expand boxes stand indented
// by depth, on for the expanded nodes, off for "Child B", disabled for the leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/TreeView.h"
#include "QSFramework/Controls/TreeViewItem.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/QSFramework/Controls/TreeViewFixture.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace {

using TestSupport::StandardControlScene;

struct Picture {
    const char* golden;
    uint32_t dpi;
};

class TreeViewPixelTest : public testing::TestWithParam<Picture> {
protected:
    static StandardControlScene::Options Options()
    {
        StandardControlScene::Options options;
        options.frameBuffer = true;
        options.dpi = GetParam().dpi;
        const double scale = GetParam().dpi / 96.0;
        options.clientSize = {static_cast<int32_t>(160 * scale), static_cast<int32_t>(142 * scale)};
        return options;
    }

    TreeViewPixelTest() : mScene(Options()) {}

    StandardControlScene mScene;
};

TEST_P(TreeViewPixelTest, ATreeShowsItsLevelsAndACollapsedNode)
{
    const Picture& picture = GetParam();
    const double scale = picture.dpi / 96.0;
    RCPtr<LControl> controlRCPtr;
    mScene.Factory()->CreateChildControl(controlRCPtr, TestSupport::TreeViewDescriptor(*mScene.Factory(), QSW("tree")),
                                         mScene.Root());
    const RCPtr<LTreeView> treeRCPtr = RCPtr<LTreeView>::Downcast(controlRCPtr);
    ASSERT_TRUE(treeRCPtr);
    LTreeView& tree = *treeRCPtr;
    ASSERT_TRUE(TestSupport::FillTree(tree, {-1, 0, 1, 1, 0, 4, -1},
                                      {"Root", "Child A", "Leaf A1", "Leaf A2", "Child B", "Hidden", "Second root"}));
    tree.SetItemChecked(4, false);
    tree.UpdateSubtreeVisibility(4);
    // Filling selected each node as it was expanded; the picture shows no selection.
    tree.DeselectAll();
    tree.RefreshItemControlsFrom(0);
    tree.UpdateClientExtent();
    mScene.Settle();

    // The states the picture must show.
    ASSERT_EQ(TestSupport::HiddenRows(tree), (std::vector<bool>{false, false, false, false, false, true, false}));
    ASSERT_EQ(tree.GetSelectedCount(), 0);
    struct Row {
        uint32_t index;
        uint32_t depth;
        bool on;
        bool enabled;
    };
    const Row rows[] = {{0, 0, true, true},   {1, 1, true, true},   {2, 2, false, false},
                        {3, 2, false, false}, {4, 1, false, true}, {6, 0, false, false}};
    int32_t lineHeight = 0, top = 0, bottom = 0;
    const RCPtr<LTreeViewItem> firstRCPtr = tree.GetTreeItemControl(0);
    ASSERT_TRUE(firstRCPtr && firstRCPtr->GetFont());
    ASSERT_EQ(mScene.Window().rootRCPtr->GetRenderer()->GetFontMetrics(ConstRCPtr<LFont>(firstRCPtr->GetFont().Get()),
                                                                       lineHeight, top, bottom),
              QS_S_OK);
    if (firstRCPtr->GetFont()->GetLineHeight() != lineHeight)
        GTEST_SKIP() << "the skin's font was measured earlier in this process by another renderer";

    const TestSupport::Image shown = mScene.PaintWindow();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const int32_t slot = tree.GetItemControlSlot(static_cast<int32_t>(row.index));
        ASSERT_GE(slot, 0);
        const RCPtr<LTreeViewItem> itemRCPtr = tree.GetTreeItemControl(static_cast<uint32_t>(slot));
        const RCPtr<LButton> boxRCPtr = itemRCPtr->GetCheckBox();
        ASSERT_TRUE(boxRCPtr);
        EXPECT_EQ(boxRCPtr->GetValue(), row.on ? 1.0 : 0.0);
        EXPECT_EQ(boxRCPtr->IsEnabled(false), row.enabled);
        EXPECT_NEAR(boxRCPtr->GetRect().x, row.depth * 12 * scale, 0.5);
        // The box's own look where it lies, clear of its caption; the row's right of it.
        const DoublePoint box = boxRCPtr->GetRootPosition();
        EXPECT_EQ(shown.At(static_cast<int32_t>(box.x + 1), static_cast<int32_t>(box.y + 1)),
                  TestSupport::StandardLookColor(boxRCPtr->GetCurrentLookIndex()));
        const DoublePoint at = itemRCPtr->GetRootPosition();
        EXPECT_EQ(shown.At(static_cast<int32_t>(at.x + itemRCPtr->GetRect().width - 2), static_cast<int32_t>(at.y + 1)),
                  TestSupport::StandardLookColor(itemRCPtr->GetCurrentLookIndex()));
    }
    // The expanded and collapsed boxes differ in look, so the picture tells them apart.
    EXPECT_NE(tree.GetTreeItemControl(0)->GetCheckBox()->GetCurrentLookIndex(),
              tree.GetTreeItemControl(4)->GetCheckBox()->GetCurrentLookIndex());
    EXPECT_TRUE(TestSupport::MatchesGolden(
        shown, std::string("Controls/") + picture.golden,
        TestSupport::CompareOptions().Tolerance(2).AllowDifferentPixels(static_cast<int64_t>(shown.width) *
                                                                         shown.height / 100)));
}

const Picture kPictures[] = {
    {"tree-view-96", 96},
    {"tree-view-144", 144},
};

INSTANTIATE_TEST_SUITE_P(Pictures, TreeViewPixelTest, testing::ValuesIn(kPictures),
                         [](const testing::TestParamInfo<Picture>& info) {
                             std::string name = info.param.golden;
                             for (char& ch : name)
                                 ch = ch == '-' ? '_' : ch;
                             return name;
                         });

} // namespace
} // namespace QS
