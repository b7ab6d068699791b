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
#include "tests/Support/ControlPictures.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace TreeViewPixelTests {

using TestSupport::StandardControlScene;

using TestSupport::DpiPicture;

// The test skin paints a row and an expand box in the same colour for look 0, which would
// hide a collapsed node's box; the boxes here take the looks one on from the rows'.
void ShiftExpandBoxLooks(const LControlDescriptor& tree)
{
    const ControlDescriptorList& children = tree.GetControlSkin()->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const ControlDescriptorList& parts = children[i]->GetControlSkin()->GetChildren();
        for (uint32_t k = 0; k < parts.GetCount(); ++k) {
            if (parts[k]->GetName() != WString(QSW("checkBox")))
                continue;
            LSkinDescriptor& boxSkin = *parts[k]->GetControlSkin();
            const LookDescriptorList& looks = *boxSkin.GetLooks();
            RCPtr<LookDescriptorList> shiftedRCPtr(new LookDescriptorList);
            for (uint32_t n = 0; n < looks.GetCount(); ++n)
                shiftedRCPtr->Add(looks[(n + 1) % looks.GetCount()]);
            boxSkin.SetLooks(shiftedRCPtr);
        }
    }
}

class TreeViewPixelTest : public testing::TestWithParam<DpiPicture> {
protected:
    TreeViewPixelTest() : mScene(TestSupport::PictureSceneOptions(GetParam().dpi, 160, 142)) {}

    StandardControlScene mScene;
};

TEST_P(TreeViewPixelTest, ATreeShowsItsLevelsAndACollapsedNode)
{
    const DpiPicture& picture = GetParam();
    const double scale = picture.dpi / 96.0;
    RCPtr<LControl> controlRCPtr;
    const RCPtr<LControlDescriptor> descriptorRCPtr = TestSupport::TreeViewDescriptor(*mScene.Factory(), QSW("tree"));
    ASSERT_TRUE(descriptorRCPtr);
    ShiftExpandBoxLooks(*descriptorRCPtr);
    mScene.Factory()->CreateChildControl(controlRCPtr, descriptorRCPtr, mScene.Root());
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
    const RCPtr<LTreeViewItem> firstRCPtr = tree.GetTreeItemControl(0);
    ASSERT_TRUE(firstRCPtr && firstRCPtr->GetFont());
    ASSERT_TRUE(TestSupport::FontMeasuresAsLaidOut(mScene, *firstRCPtr->GetFont()));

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
                  TestSupport::StandardLookColor((boxRCPtr->GetCurrentLookIndex() + 1) % TestSupport::kStandardLookCount));
        const DoublePoint at = itemRCPtr->GetRootPosition();
        EXPECT_EQ(shown.At(static_cast<int32_t>(at.x + itemRCPtr->GetRect().width - 2), static_cast<int32_t>(at.y + 1)),
                  TestSupport::StandardLookColor(itemRCPtr->GetCurrentLookIndex()));
    }
    // The expanded and collapsed boxes differ in look, so the picture tells them apart.
    EXPECT_NE(tree.GetTreeItemControl(0)->GetCheckBox()->GetCurrentLookIndex(),
              tree.GetTreeItemControl(4)->GetCheckBox()->GetCurrentLookIndex());
    EXPECT_TRUE(TestSupport::MatchesControlGolden(shown, picture.golden));
}

const DpiPicture kPictures[] = {
    {"tree-view-96", 96},
    {"tree-view-144", 144},
};

INSTANTIATE_TEST_SUITE_P(Pictures, TreeViewPixelTest, testing::ValuesIn(kPictures),
                         TestSupport::GoldenTestName());

} // namespace TreeViewPixelTests
} // namespace QS
