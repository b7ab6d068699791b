#pragma once
// The tree view the tests, the fuzz target and the benchmark share: the test skin's
// "checkedListBox" (160 x 142, rows of 14 that show 10 at a time, a 16-wide bar) copied
// as a Framework.TreeView whose template row is a Framework.TreeViewItem; its "checkBox"
// (the expand box) stands at (1, 1), 12 x 12 unless a width is given. Also: filling a
// tree from a list of parents, and the tree's invariants as one check.
//
// Threading: the test's thread only.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "QSFramework/Controls/TreeView.h"
#include "tests/Support/SkinBuilder.h"

namespace TestSupport {

// The descriptor of a tree named `name` at (x, y), from the document's checked list.
inline QS::RCPtr<QS::LControlDescriptor> TreeViewDescriptor(QS::LControlFactory& factory, const QS::WChar* name,
                                                           double x = 0, double y = 0, double boxWidth = 12,
                                                           const QS::WChar* from = QSW("checkedListBox"))
{
    using namespace QS;
    const RCPtr<LControlDescriptor>& sourceRCPtr = factory.FindControlDescriptor(WString(from), nullptr);
    if (!sourceRCPtr)
        return RCPtr<LControlDescriptor>();
    RCPtr<LControlDescriptor> treeRCPtr;
    factory.CloneControlDescriptor(treeRCPtr, sourceRCPtr, FixedLayout(x, y, 160, 142), WString(name));
    if (!treeRCPtr)
        return treeRCPtr;
    treeRCPtr->SetClassName(WString(QSW("Framework.TreeView")));
    const ControlDescriptorList& children = treeRCPtr->GetControlSkin()->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const RCPtr<LControlDescriptor>& childRCPtr = children[i];
        if (childRCPtr->GetName() != WString(QSW("templateItem")))
            continue;
        childRCPtr->SetClassName(WString(QSW("Framework.TreeViewItem")));
        const ControlDescriptorList& parts = childRCPtr->GetControlSkin()->GetChildren();
        for (uint32_t k = 0; k < parts.GetCount(); ++k) {
            if (parts[k]->GetName() == WString(QSW("checkBox")))
                parts[k]->SetLayout(FixedLayout(1, 1, boxWidth, 12));
        }
    }
    return treeRCPtr;
}

// Fills an empty tree with one row per entry, texts "R0", "R1", ... unless given, each
// under the row its entry names (-1 a root); the list must be in pre-order. Every parent
// ends expanded. Whether every row came where it was meant to.
inline bool FillTree(QS::LTreeView& tree, const std::vector<int32_t>& parents,
                     const std::vector<const char*>& texts = {})
{
    using namespace QS;
    bool placed = tree.GetItemCount() == 0;
    for (uint32_t i = 0; i < parents.size(); ++i) {
        const WString text = i < texts.size() ? WString(texts[i]) : WString::Format(QSW("R%u"), i);
        placed &= tree.InsertItem(i, CreateStringTag(text)) == static_cast<int32_t>(i);
        if (parents[i] >= 0)
            placed &= tree.SetItemParent(i, parents[i]) == static_cast<int32_t>(i);
    }
    return placed;
}

inline std::vector<int32_t> Parents(QS::LTreeView& tree)
{
    std::vector<int32_t> parents;
    for (uint32_t i = 0; i < tree.GetItemCount(); ++i)
        parents.push_back(tree.GetParentIndex(i));
    return parents;
}

inline std::vector<std::string> Texts(QS::LTreeView& tree)
{
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < tree.GetItemCount(); ++i)
        texts.push_back(QS::GetObjectText(tree.GetItemObjectAt(i)).ToUtf8().GetString());
    return texts;
}

inline std::vector<bool> HiddenRows(QS::LTreeView& tree)
{
    std::vector<bool> hidden;
    for (uint32_t i = 0; i < tree.GetItemCount(); ++i)
        hidden.push_back(tree.GetRow(i).hidden);
    return hidden;
}

// The first broken invariant, empty when all hold: every parent stands before its row,
// every subtree is contiguous, a row is hidden exactly when an ancestor is collapsed, the
// checked and selected counts equal recounts, caret and anchor are -1 or a row.
inline std::string TreeInvariantFault(QS::LTreeView& tree)
{
    const int32_t count = static_cast<int32_t>(tree.GetItemCount());
    std::ostringstream fault;
    int32_t checked = 0;
    int32_t selected = 0;
    for (int32_t i = 0; i < count; ++i) {
        const QS::LTreeView::TreeRow& row = tree.GetRow(static_cast<uint32_t>(i));
        checked += row.checked ? 1 : 0;
        selected += row.selectionValue >= 0.5 ? 1 : 0;
        if (row.parent < -1 || row.parent >= i) {
            fault << "row " << i << " has parent " << row.parent;
            return fault.str();
        }
        // In pre-order a row's parent is the row before it or one of that row's ancestors.
        if (row.parent >= 0 && row.parent != i - 1 && !tree.IsAncestorOf(row.parent, i - 1)) {
            fault << "row " << i << " under " << row.parent << " leaves a gap in that subtree";
            return fault.str();
        }
        // Descendants as depth defines them: the rows that follow and are deeper.
        const uint32_t depth = tree.GetDepth(static_cast<uint32_t>(i));
        int32_t end = i + 1;
        while (end < count && tree.GetDepth(static_cast<uint32_t>(end)) > depth)
            ++end;
        if (tree.GetDescendantCount(static_cast<uint32_t>(i)) != static_cast<uint32_t>(end - i - 1)) {
            fault << "row " << i << " counts " << tree.GetDescendantCount(static_cast<uint32_t>(i))
                  << " descendants, its depth gives " << end - i - 1;
            return fault.str();
        }
        bool collapsed = false;
        for (int32_t p = row.parent; p >= 0; p = tree.GetRow(static_cast<uint32_t>(p)).parent)
            collapsed |= !tree.GetRow(static_cast<uint32_t>(p)).checked;
        if (row.hidden != collapsed) {
            fault << "row " << i << (row.hidden ? " hidden" : " shown") << " while "
                  << (collapsed ? "an ancestor is collapsed" : "every ancestor is expanded");
            return fault.str();
        }
    }
    if (checked != tree.GetCheckedCount()) {
        fault << "checked count " << tree.GetCheckedCount() << ", recounted " << checked;
        return fault.str();
    }
    if (selected != tree.GetSelectedCount()) {
        fault << "selected count " << tree.GetSelectedCount() << ", recounted " << selected;
        return fault.str();
    }
    if (tree.GetCaret() < -1 || tree.GetCaret() >= count || tree.GetAnchor() < -1 || tree.GetAnchor() >= count) {
        fault << "caret " << tree.GetCaret() << ", anchor " << tree.GetAnchor() << " of " << count << " rows";
        return fault.str();
    }
    return std::string();
}

} // namespace TestSupport
