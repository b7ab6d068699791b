// A tree view (the test skin's checked list made a tree, on a fake window) changed by
// operations the input picks: inserts at any row, reparentings to any row or none,
// removals, expand-box values set and clicked through the window, ExpandItem,
// collapses by flag, selections, scrolls and mode switches.
// After every step: every parent stands before its row and the subtrees are contiguous,
// a row is hidden exactly when an ancestor is collapsed, the checked and selected
// counts equal recounts, and caret and anchor are -1 or a row.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/TreeView.h"
#include "QSFramework/Controls/TreeViewItem.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"
#include "tests/QSFramework/Controls/TreeViewFixture.h"

namespace {

using namespace QS;
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::StandardControlsSkin;
namespace Input = TestSupport::Input;

const IntPoint kWindowSize{200, 160};
// Small trees reach every shape quickly and keep the invariant check cheap.
constexpr uint32_t kMaxRows = 48;

// A row index, or one past the end, or -1 now and then.
int32_t RowOrNone(Bytes& in, uint32_t count)
{
    const uint8_t b = in.Byte();
    return b >= 240 ? -1 : static_cast<int32_t>(b % (count + 1));
}

void Step(LTreeView& tree, FuzzSupport::FuzzWindow& window, Bytes& in)
{
    const uint32_t count = tree.GetItemCount();
    switch (in.Byte() % 11) {
    case 0:
    case 1:
        if (count < kMaxRows) {
            const uint32_t at = in.Byte() % (count + 1);
            tree.InsertItem(at, CreateStringTag(WString::Format(QSW("R%u"), count)));
            // A root put inside a subtree is the caller's to place: the tree's user
            // places it under the row before, or where the input says.
            const int32_t parent = in.Byte() % 2 == 0 ? static_cast<int32_t>(at) - 1 : RowOrNone(in, count + 1);
            tree.SetItemParent(at, parent);
            if (tree.GetParentIndex(at) < 0 && at + 1 < tree.GetItemCount() && tree.GetParentIndex(at + 1) >= 0 &&
                tree.GetParentIndex(at + 1) < static_cast<int32_t>(at))
                tree.SetItemParent(at, tree.GetParentIndex(at + 1));
        }
        break;
    case 2:
    case 3:
        tree.SetItemParent(in.Byte() % (count + 1), RowOrNone(in, count));
        break;
    case 4:
        tree.RemoveItem(in.Byte() % (count + 1));
        break;
    case 5: {
        const RCPtr<LTreeViewItem> rowRCPtr = tree.GetTreeItemControl(in.Byte() % (tree.GetItemControlCount() + 1));
        if (const RCPtr<LButton> boxRCPtr = rowRCPtr ? rowRCPtr->GetCheckBox() : RCPtr<LButton>())
            boxRCPtr->SetValue(boxRCPtr->GetValue() >= 0.5 ? 0.0 : 1.0);
        break;
    }
    case 6: {
        // A click where the expand boxes stand, on the row the input picks.
        const int32_t y = 1 + 14 * (in.Byte() % 11) + 6;
        const int32_t x = 1 + 12 * (in.Byte() % 4) + 6;
        window.Play(Input::Move(x, y));
        window.Play(Input::Press(1, x, y));
        window.Play(Input::Release(1, x, y));
        break;
    }
    case 7:
        tree.ExpandItem(in.Byte() % (count + 1));
        break;
    case 8: {
        const uint32_t row = in.Byte() % (count + 1);
        tree.SetItemChecked(row, false);
        tree.UpdateSubtreeVisibility(row);
        tree.RefreshItemControlsFrom(0);
        break;
    }
    case 9: {
        const uint8_t b = in.Byte();
        if (b < 32) {
            tree.mMultipleSelection = !tree.mMultipleSelection;
        } else if (b < 48) {
            tree.SetCheckBoxesToggle(!tree.AreCheckBoxesToggle());
        } else {
            tree.SetSelection(RowOrNone(in, count), RowOrNone(in, count), b % 2 == 0);
        }
        break;
    }
    default:
        tree.SetScrollOffset({0.0, 14.0 * (in.Byte() % (count + 2))});
        break;
    }
}

void RunOne(Bytes& in)
{
    RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(StandardControlsSkin().documentRCPtr);
    FuzzSupport::FuzzWindow window(factoryRCPtr, kWindowSize);
    LRootWindow& root = *window.rootRCPtr;
    Check(root.CreateRootControl(WString(QSW("root"))) == QS_S_OK);
    RCPtr<LControl> controlRCPtr;
    factoryRCPtr->CreateChildControl(controlRCPtr, TestSupport::TreeViewDescriptor(*factoryRCPtr, QSW("tree")),
                                     root.GetRootControl());
    const RCPtr<LTreeView> treeRCPtr = RCPtr<LTreeView>::Downcast(controlRCPtr);
    Check(!treeRCPtr.IsNull());
    root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
    for (int steps = 0; steps < 300 && !in.AtEnd(); ++steps) {
        Step(*treeRCPtr, window, in);
        root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        const std::string fault = TestSupport::TreeInvariantFault(*treeRCPtr);
        if (!fault.empty())
            std::fprintf(stderr, "broken after step %d: %s\n", steps, fault.c_str());
        Check(fault.empty());
    }
    treeRCPtr->Destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    RunOne(in);
    return 0;
}
