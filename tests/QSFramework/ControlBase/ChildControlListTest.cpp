/*
 * Checks how a control keeps its children: layer and tab order, unique names and lookup, renaming,
 * removal, range checks and the running count of non-clipping descendants. The tests build a small
 * parent, change it through its list or through a child, and read the result back as names,
 * indexes or counts. Sorting is lazy, so the order of steps inside a test matters: a read in layer
 * order settles the list, while a value written straight into a child's layout stays unseen until
 * the list is marked as changed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "tests/Support/TestControl.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace ChildControlListTests {

using TestSupport::LTestControl;

using TestSupport::Utf8;

// The children's names in one order, joined.
std::string Names(const LControl& parent, uint32_t order)
{
    // Each child contributes its whole name without a separator, so expected strings such as "CAB"
    // are readable only because those tests use one-letter names. A parent without children gives
    // an empty string.
    std::string names;
    for (uint32_t i = 0; i < parent.GetChildCount(); ++i)
        names += Utf8(parent.GetChildren().GetAt(i, order)->GetName());
    return names;
}

// One row per child. The fields after the name are the keys the two orders sort by: clip, the
// docked axes and zOrder for the layer order, tabStop for the tab order.
struct ChildSpec {
    const WChar* name;
    bool clip;
    bool dockedX;
    bool dockedY;
    int32_t zOrder;
    int32_t tabStop;
};

// Children join in the order of the vector, and that insertion order is the tie-breaker for equal
// keys. The sort keys are in the layout before the child joins, so no key changes after the join.
RCPtr<LTestControl> MakeParent(const std::vector<ChildSpec>& children)
{
    RCPtr<LTestControl> parentRCPtr = LTestControl::Make(nullptr, QSW("parent"));
    for (const ChildSpec& spec : children) {
        RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
        layoutRCPtr->clip = spec.clip;
        layoutRCPtr->docked[0] = spec.dockedX;
        layoutRCPtr->docked[1] = spec.dockedY;
        layoutRCPtr->zOrder = spec.zOrder;
        layoutRCPtr->tabStop = spec.tabStop;
        // The returned pointer is dropped on purpose: the parent's list keeps the child alive.
        LTestControl::Make(parentRCPtr, spec.name, layoutRCPtr);
    }
    return parentRCPtr;
}

// Each row gives the same children in both orders. In the first row C (zOrder 0) precedes A
// (zOrder 5) among the clipping children and B comes last although its zOrder is 0 too, hence
// "CAB". By tab stop B (-1) leads, and A and C tie at 2 and keep their insertion order, hence
// "BAC". In the second row the docked axes count 0, 1 and 2 for P, S and D, which outweighs
// zOrders of 9, 7 and -5.
TEST(ChildControlList, OrdersChildrenByLayerAndTabKeys)
{
    struct Case {
        const char* name;
        std::vector<ChildSpec> children;
        const char* layerOrder;
        const char* tabOrder;
    };
    const Case cases[] = {
        {"clipping first, then zOrder, then insertion; tab stops with negatives first",
         {{QSW("A"), true, false, false, 5, 2}, {QSW("B"), false, false, false, 0, -1}, {QSW("C"), true, false, false, 0, 2}},
         "CAB", "BAC"},
        {"more docked axes come later whatever the zOrder; non-clipping after both",
         {{QSW("N"), false, false, false, -9, 0},
          {QSW("D"), true, true, true, -5, 0},
          {QSW("S"), true, true, false, 7, 0},
          {QSW("P"), true, false, false, 9, 0}},
         "PSDN", "NDSP"},
        {"equal keys keep insertion order", {{QSW("x"), true, false, false, 1, 1}, {QSW("y"), true, false, false, 1, 1}}, "xy", "xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RCPtr<LTestControl> parentRCPtr = MakeParent(c.children);
        EXPECT_EQ(Names(*parentRCPtr, LControl::kLayerOrder), c.layerOrder);
        EXPECT_EQ(Names(*parentRCPtr, LControl::kTabOrder), c.tabOrder);
        // GetChildIndex must be the inverse of GetAt in the same order: the child read at place i
        // has to report i again.
        for (uint32_t i = 0; i < parentRCPtr->GetChildCount(); ++i) {
            const RCPtr<LControl>& childRCPtr = parentRCPtr->GetChildren().GetAt(i, LControl::kLayerOrder);
            EXPECT_EQ(parentRCPtr->GetChildIndex(childRCPtr, LControl::kLayerOrder), static_cast<int32_t>(i));
        }
    }
}

TEST(ChildControlList, SortsAgainOnlyAfterAChange)
{
    RCPtr<LTestControl> parentRCPtr = MakeParent({{QSW("a"), true, false, false, 2, 0}, {QSW("b"), true, false, false, 1, 0}});
    // Building the parent only adds children. The first read in layer order does the sorting,
    // which is why IsSorted turns true after Names and not before.
    EXPECT_FALSE(parentRCPtr->GetChildren().IsSorted());
    EXPECT_EQ(Names(*parentRCPtr, LControl::kLayerOrder), "ba");
    EXPECT_TRUE(parentRCPtr->GetChildren().IsSorted());

    // A key changed behind the list's back is not seen until something marks the change.
    RCPtr<LTestControl> aRCPtr = RCPtr<LTestControl>::Downcast(parentRCPtr->GetChild(QSW("a")));
    // Writing through Layout() bypasses the list. With zOrder 0 child a belongs before b (zOrder
    // 1), yet the settled order "ba" is still served until MarkChanged forces a new sort.
    aRCPtr->Layout().zOrder = 0;
    EXPECT_EQ(Names(*parentRCPtr, LControl::kLayerOrder), "ba");
    parentRCPtr->GetChildren().MarkChanged();
    EXPECT_EQ(Names(*parentRCPtr, LControl::kLayerOrder), "ab");

    // Clipping is a key: turning it off moves the child after its clipping siblings.
    EXPECT_FALSE(aRCPtr->SetClip(false));
    EXPECT_FALSE(parentRCPtr->GetChildren().IsSorted());
    EXPECT_EQ(Names(*parentRCPtr, LControl::kLayerOrder), "ba");
}

TEST(ChildControlList, RefusesASecondChildOfTheSameName)
{
    RCPtr<LTestControl> parentRCPtr = LTestControl::Make(nullptr, QSW("parent"));
    RCPtr<LTestControl> firstRCPtr = LTestControl::Make(parentRCPtr, QSW("label1"));
    RCPtr<LTestControl> secondRCPtr = LTestControl::Make(nullptr, QSW("label1"));
    // The second control is a different object with the same name, so the refusal depends on the
    // name and not on identity. A null child is told apart by its own error code.
    EXPECT_EQ(parentRCPtr->GetChildren().Add(secondRCPtr), QS_E_FAIL);
    EXPECT_EQ(parentRCPtr->GetChildren().Add(nullptr), QS_E_INVALIDARG);
    // Joining through SetParent is refused the same way, and the caller is told, so it
    // applies nothing to a control that is not in the tree.
    EXPECT_EQ(secondRCPtr->SetParent(parentRCPtr), QS_E_FAIL);
    EXPECT_EQ(parentRCPtr->GetChildCount(), 1u);
    EXPECT_TRUE(secondRCPtr->GetParent().IsNull());
    EXPECT_EQ(parentRCPtr->GetChild(QSW("label1")).Get(), firstRCPtr.Get());

    // A control made under a parent that already has its name stays an orphan and is
    // freed normally by its holder.
    int destroyed = 0;
    {
        // The counter passed to the constructor goes up when the control is destroyed. It must
        // read exactly 1 after the block: 0 would mean that the refused join left a reference
        // behind, 2 that the control was freed twice.
        RCPtr<LControl> orphanRCPtr(new LTestControl(WString(QSW("label1")), &destroyed));
        orphanRCPtr->SetParent(parentRCPtr);
        RCPtr<LControl> madeUnderRCPtr(new LControl(parentRCPtr, WString(QSW("label1"))));
        EXPECT_TRUE(madeUnderRCPtr->GetParent().IsNull());
        // The constructor that takes a parent cannot return an error, so the refusal shows only in
        // the null parent. A count of 1 proves that the local pointer is the sole owner.
        EXPECT_EQ(madeUnderRCPtr->GetRefCount(), 1);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(parentRCPtr->GetChildCount(), 1u);
}

// A placement that names a sibling follows that sibling's rename only in children inserted after
// it. The same three references to "a" are put on a child before it and a child after it, so that
// the two can be compared.
TEST(ChildControlList, RenameRewritesOnlyLaterSiblingsPlacements)
{
    RCPtr<LTestControl> parentRCPtr = LTestControl::Make(nullptr, QSW("parent"));
    RCPtr<LTestControl> earlierRCPtr = LTestControl::Make(parentRCPtr, QSW("earlier"));
    RCPtr<LTestControl> aRCPtr = LTestControl::Make(parentRCPtr, QSW("a"));
    RCPtr<LTestControl> laterRCPtr = LTestControl::Make(parentRCPtr, QSW("later"));
    for (LTestControl* sibling : {earlierRCPtr.Get(), laterRCPtr.Get()}) {
        LLayoutDescriptor& layout = sibling->Layout();
        layout.position[0].reference = PositionReference::Sibling;
        layout.position[0].name = WString(QSW("a"));
        layout.size[1].reference = SizeReference::SiblingHeight;
        layout.size[1].name = WString(QSW("a"));
        layout.minSize[0].reference = LimitReference::Child;
        layout.minSize[0].name = WString(QSW("a"));
    }
    LControl::ChildControlList& children = parentRCPtr->GetChildren();
    // Three calls that must leave the name alone: the name it already has gives 1, a sibling's
    // name fails, and a control that is not in this list, here the parent itself, is an invalid
    // argument.
    EXPECT_EQ(children.RenameChild(aRCPtr, WString(QSW("a"))), 1);
    EXPECT_EQ(children.RenameChild(aRCPtr, WString(QSW("later"))), QS_E_FAIL);
    EXPECT_EQ(children.RenameChild(parentRCPtr, WString(QSW("b"))), QS_E_INVALIDARG);
    EXPECT_EQ(Utf8(aRCPtr->GetName()), "a");

    EXPECT_EQ(children.RenameChild(aRCPtr, WString(QSW("b"))), QS_S_OK);
    EXPECT_EQ(Utf8(aRCPtr->GetName()), "b");
    EXPECT_EQ(parentRCPtr->GetChild(QSW("b")).Get(), aRCPtr.Get());
    EXPECT_TRUE(parentRCPtr->GetChild(QSW("a")).IsNull());
    EXPECT_EQ(Utf8(laterRCPtr->Layout().position[0].name), "b");
    EXPECT_EQ(Utf8(laterRCPtr->Layout().size[1].name), "b");
    EXPECT_EQ(Utf8(laterRCPtr->Layout().minSize[0].name), "a"); // limits are not placements
    EXPECT_EQ(Utf8(earlierRCPtr->Layout().position[0].name), "a");
    EXPECT_EQ(Utf8(earlierRCPtr->Layout().size[1].name), "a");
}

TEST(ChildControlList, OutOfRangeAccessRaises)
{
    RCPtr<LTestControl> parentRCPtr = MakeParent({{QSW("a"), true, false, false, 0, 0}});
    // With a single child, index 1 is the first one past the end. The second row keeps the index
    // valid, so only the order can be at fault.
    struct Case {
        const char* name;
        uint32_t index;
        uint32_t order;
    };
    const Case cases[] = {
        {"position past the count", 1, 0},
        {"unknown order", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GetAt is reached through the const and the non-const GetChildren, and both paths must
        // raise the same failure.
        for (bool constEntry : {false, true}) {
            try {
                if (constEntry)
                    static_cast<const LControl&>(*parentRCPtr).GetChildren().GetAt(c.index, c.order);
                else
                    parentRCPtr->GetChildren().GetAt(c.index, c.order);
                ADD_FAILURE() << "no failure raised";
            } catch (const RuntimeErrorException& e) {
                const std::string text = e.what();
                // Finding the text at position 0 with rfind is a starts-with test. The prefix
                // stops before the line number, so edits to the source that raises the error do
                // not break it.
                EXPECT_EQ(text.rfind("Runtime Error : QS::LControl::ChildControlList::GetAt : QSFramework/ControlBase/Control : Line ", 0), 0u)
                    << text;
            }
        }
    }
    EXPECT_THROW(parentRCPtr->GetChildIndex(parentRCPtr->GetChildAt(0), 3), RuntimeErrorException);
    // A control that is not among the children is an ordinary answer of -1, unlike an unknown
    // order, which raises.
    EXPECT_EQ(parentRCPtr->GetChildIndex(parentRCPtr, 0), -1);
}

// The non-clipping count every control keeps, recounted by walking its subtree.
int32_t WalkNonClipping(const LControl& control)
{
    int32_t count = 0;
    for (uint32_t i = 0; i < control.GetChildCount(); ++i) {
        const LControl& child = *control.GetChildAt(i);
        if (child.GetLayout() && !child.GetLayout()->clip)
            ++count;
        count += WalkNonClipping(child);
    }
    return count;
}

// Checks the kept count at every level, because a change deep in the tree has to reach each
// ancestor and a wrong value halfway could be hidden by a right one at the root.
void ExpectCountsMatchWalk(const LControl& control)
{
    EXPECT_EQ(control.GetNonClippingCount(), WalkNonClipping(control)) << Utf8(control.GetName());
    for (uint32_t i = 0; i < control.GetChildCount(); ++i)
        ExpectCountsMatchWalk(*control.GetChildAt(i));
}

TEST(ChildControlList, NonClippingCountsFollowTheTree)
{
    RCPtr<LLayoutDescriptor> floatingRCPtr(new LLayoutDescriptor);
    floatingRCPtr->clip = false;
    // Every call makes a fresh copy, since a shared descriptor would let SetClip on one control
    // alter the others.
    auto floating = [&]() { return LLayoutDescriptor::CreateCopy(*floatingRCPtr); };

    RCPtr<LTestControl> rootRCPtr = LTestControl::Make(nullptr, QSW("root"));
    RCPtr<LTestControl> leftRCPtr = LTestControl::Make(rootRCPtr, QSW("left"), floating());
    RCPtr<LTestControl> rightRCPtr = LTestControl::Make(rootRCPtr, QSW("right"));
    LTestControl::Make(leftRCPtr, QSW("l1"), floating());
    LTestControl::Make(leftRCPtr, QSW("l2"));
    RCPtr<LTestControl> r1RCPtr = LTestControl::Make(rightRCPtr, QSW("r1"), floating());
    // A subtree with counts of its own joins whole.
    RCPtr<LTestControl> detachedRCPtr = LTestControl::Make(nullptr, QSW("detached"), floating());
    LTestControl::Make(detachedRCPtr, QSW("d1"), floating());
    detachedRCPtr->SetParent(r1RCPtr);
    // The five are left, l1, r1, detached and d1. The last two were counted before their subtree
    // joined, so the join has to add 2 to every control above.
    EXPECT_EQ(rootRCPtr->GetNonClippingCount(), 5);
    ExpectCountsMatchWalk(*rootRCPtr);

    struct Step {
        const char* name;
        std::function<void()> change;
        int32_t rootCount;
    };
    // The steps build on each other. When detached leaves it takes d1 along, so 6 drops to 4; left
    // clipping again gives 3; losing l1 leaves right and r1.
    const Step steps[] = {
        {"a subtree moves to another parent", [&] { detachedRCPtr->SetParent(leftRCPtr); }, 5},
        {"a child stops clipping", [&] { RCPtr<LControl>(rightRCPtr)->SetClip(false); }, 6},
        {"a non-clipping child with a non-clipping child leaves", [&] { detachedRCPtr->SetParent(nullptr); }, 4},
        {"a child clips again", [&] { RCPtr<LControl>(leftRCPtr)->SetClip(true); }, 3},
        {"every child of a branch goes", [&] { leftRCPtr->RemoveAllChildren(); }, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(rootRCPtr->GetNonClippingCount(), step.rootCount);
        ExpectCountsMatchWalk(*rootRCPtr);
        // After it has left, detached is no longer reached from the root, so its own count is
        // checked separately.
        ExpectCountsMatchWalk(*detachedRCPtr);
    }
}

TEST(ChildControlList, RemoveReportsTheInsertionIndex)
{
    struct LRemovalRecorder : LTestControl {
        using LTestControl::LTestControl;
        // By the time this hook runs the child has already lost its parent, so the index is the
        // only trace of where it stood.
        void OnChildRemoved(const RCPtr<LControl>& childRCPtr, int32_t index) override
        {
            removed += Utf8(childRCPtr->GetName()) + "@" + std::to_string(index) + " ";
            EXPECT_TRUE(childRCPtr->GetParent().IsNull());
        }
        std::string removed;
    };
    RCPtr<LRemovalRecorder> parentRCPtr(new LRemovalRecorder(WString(QSW("parent"))));
    for (const WChar* name : {QSW("a"), QSW("b"), QSW("c")})
        LTestControl::Make(parentRCPtr, name);
    RCPtr<LControl> bRCPtr = parentRCPtr->GetChild(QSW("b"));
    LControl::ChildControlList& children = parentRCPtr->GetChildren();
    // Removing b a second time gives -1. RemoveAllChildren gives 0 when it had children to remove
    // and 1 on an empty list. It works from the end: c is reported at 1, because b has already
    // gone, and then a at 0.
    EXPECT_EQ(children.Remove(bRCPtr), 1);
    EXPECT_EQ(children.Remove(bRCPtr), -1);
    EXPECT_EQ(children.RemoveAllChildren(), 0);
    EXPECT_EQ(children.RemoveAllChildren(), 1);
    EXPECT_EQ(parentRCPtr->removed, "b@1 c@1 a@0 ");
    EXPECT_EQ(parentRCPtr->InternalReferences(), 0);
}

// A long list finds its children by name through an index: every change must keep it
// in step with the list, across the length where it starts and back to empty.
TEST(ChildControlList, LongListFindsChildrenByNameThroughEveryChange)
{
    const auto nameOf = [](int i) { return WString::Format(QSW("c%d"), i); };
    RCPtr<LTestControl> parentRCPtr = LTestControl::Make(nullptr, QSW("parent"));
    LControl::ChildControlList& children = parentRCPtr->GetChildren();
    // Holds every control made, so made[i] stays valid after its removal. The index is the order
    // of creation, which stops matching the list position once something is removed.
    std::vector<RCPtr<LTestControl>> made;
    const auto expectAllFound = [&](const char* step) {
        SCOPED_TRACE(step);
        for (uint32_t i = 0; i < parentRCPtr->GetChildCount(); ++i) {
            const RCPtr<LControl>& childRCPtr = parentRCPtr->GetChildAt(i);
            EXPECT_EQ(parentRCPtr->GetChild(childRCPtr->GetName()).Get(), childRCPtr.Get());
        }
    };
    for (int i = 0; i < 40; ++i) {
        made.push_back(LTestControl::Make(parentRCPtr, nameOf(i).GetString()));
        // The refusal of a name in use holds before and after the index starts.
        RCPtr<LTestControl> twinRCPtr = LTestControl::Make(nullptr, nameOf(i / 2).GetString());
        ASSERT_EQ(children.Add(twinRCPtr), QS_E_FAIL) << i;
    }
    expectAllFound("added");
    EXPECT_TRUE(parentRCPtr->GetChild(QSW("c40")).IsNull());
    EXPECT_TRUE(parentRCPtr->GetChild(static_cast<const WChar*>(nullptr)).IsNull());

    // Removals from the middle move every later child down a place.
    EXPECT_EQ(children.Remove(made[3]), 3);
    // Child 20 sits at 19 because child 3, which stood before it, has gone.
    EXPECT_EQ(children.Remove(made[20]), 19);
    EXPECT_TRUE(parentRCPtr->GetChild(QSW("c3")).IsNull());
    expectAllFound("removed from the middle");

    EXPECT_EQ(children.RenameChild(made[10], nameOf(39)), QS_E_FAIL);
    EXPECT_EQ(children.RenameChild(made[10], WString(QSW("ten"))), QS_S_OK);
    EXPECT_TRUE(parentRCPtr->GetChild(QSW("c10")).IsNull());
    EXPECT_EQ(parentRCPtr->GetChild(QSW("ten")).Get(), made[10].Get());
    // The old name is free again.
    EXPECT_EQ(children.Add(LTestControl::Make(nullptr, QSW("c10"))), QS_S_OK);
    expectAllFound("renamed");

    // Down below the length that starts the index, then empty, then long again.
    while (parentRCPtr->GetChildCount() > 5)
        children.Remove(parentRCPtr->GetChildAt(0));
    expectAllFound("shortened");
    // The five left at this point are c36 to c39 and the new c10, so the lookup of "c39" that
    // follows shows that clearing the list also dropped its names.
    EXPECT_EQ(children.RemoveAllChildren(), 0);
    EXPECT_TRUE(parentRCPtr->GetChild(QSW("c39")).IsNull());
    // The new names run from c100 to c119, so a "c39" found after this could only come from an
    // entry that outlived the clearing.
    for (int i = 0; i < 20; ++i)
        LTestControl::Make(parentRCPtr, nameOf(100 + i).GetString());
    expectAllFound("refilled");
    EXPECT_TRUE(parentRCPtr->GetChild(QSW("c39")).IsNull());
    EXPECT_EQ(parentRCPtr->GetChildCount(), 20u);
}

} // namespace ChildControlListTests
} // namespace QS
