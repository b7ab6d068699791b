/*
 * Exercises LControl alone and in small trees: its starting state, the base answers to operations
 * nobody overrides, looks, the value, the way up to root and window, and lifetime. Trees are built
 * from the top down with LTestControl::Make, which takes the parent, a name and optionally a
 * counter that goes up when the control is destroyed. The parent keeps its children, so a test may
 * drop what Make returns and find the control again by name. The lifetime tests compare that
 * counter with the number of controls built, which shows both leaks and early ends.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/Support/TestControl.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace ControlTests {

using TestSupport::LTestControl;

using TestSupport::Utf8;

TEST(Control, StartsWithItsDefaults)
{
    RCPtr<LControl> controlRCPtr(new LControl(nullptr, WString(QSW("fresh"))));
    EXPECT_EQ(controlRCPtr->GetValue(), 0.0);
    EXPECT_EQ(controlRCPtr->GetMinValue(), 0.0);
    EXPECT_EQ(controlRCPtr->GetMaxValue(), 0.0);
    EXPECT_EQ(controlRCPtr->GetTaper(), 0);
    EXPECT_EQ(controlRCPtr->GetOpacity(), 1.0f);
    EXPECT_EQ(controlRCPtr->GetDragThreshold(), 1);
    EXPECT_EQ(controlRCPtr->GetAutoScrollAcceleration(), 1000.0);
    EXPECT_FALSE(controlRCPtr->IsFocusable());
    EXPECT_FALSE(controlRCPtr->IsInitialized());
    EXPECT_TRUE(controlRCPtr->GetLayout().IsNull());
    EXPECT_EQ(controlRCPtr->GetChildren().GetCount(), 0u);
    // Fatal on purpose, because the next two lines dereference the pointer.
    ASSERT_TRUE(controlRCPtr->GetConditionsParam());
    EXPECT_EQ(controlRCPtr->GetConditionsParam()->GetPreviousMask(), 0u);
    EXPECT_EQ(controlRCPtr->GetConditionsParam()->GetCurrentMask(), 0u);
    EXPECT_EQ(controlRCPtr->GetScrollExtent(controlRCPtr), (DoubleRect{0, 0, 4503599627370496.0, 4503599627370496.0}));
}

TEST(Control, UnhandledOperationsAnswerAsTheBaseDoes)
{
    RCPtr<LControl> controlRCPtr(new LControl(nullptr, WString(QSW("plain"))));
    try {
        // ADD_FAILURE is not fatal, so the checks after the try block still run when nothing is
        // thrown.
        controlRCPtr->PerformEdit(1);
        ADD_FAILURE() << "no failure raised";
    } catch (const LogicErrorException& e) {
        const std::string text = e.what();
        // rfind with start position 0 can match only at the front, so a result of 0 means the text
        // starts with this prefix. The line number that follows stays open, and edits to Control
        // do not break the test.
        EXPECT_EQ(text.rfind("Logic Error : LControl::PerformEdit must be overridden : QS::LControl::PerformEdit : "
                             "QSFramework/ControlBase/Control : Line ",
                             0),
                  0u)
            << text;
    }
    MenuItemInfo info;
    // The remaining calls do not throw. Each has its own quiet refusal, 1, false, null or
    // QS_E_FAIL, and these values are not interchangeable.
    EXPECT_EQ(controlRCPtr->UpdateMenuItem(RCPtr<LMenuDescriptor>(new LMenuDescriptor), 0, WString(), info), 1);
    EXPECT_FALSE(controlRCPtr->CanPerformEdit(1));
    EXPECT_TRUE(controlRCPtr->GetEditTarget().IsNull());
    EXPECT_EQ(controlRCPtr->DropDraggedControl(controlRCPtr), QS_E_FAIL);
    EXPECT_FALSE(controlRCPtr->CanAcceptFiles(nullptr));
    EXPECT_EQ(controlRCPtr->OnFilesDropped(nullptr, {0, 0}), 1);
}

// The search begins with the control itself and goes up parent by parent. From the leaf it passes
// inner, which does not edit, and stops at editor; asked directly, editor names itself.
TEST(Control, EditTargetIsTheNearestAncestorThatEdits)
{
    struct LEditor : LTestControl {
        using LTestControl::LTestControl;
        bool SupportsEditCommands() const override { return true; }
    };
    RCPtr<LEditor> editorRCPtr(new LEditor(WString(QSW("editor"))));
    RCPtr<LTestControl> innerRCPtr = LTestControl::Make(editorRCPtr, QSW("inner"));
    RCPtr<LTestControl> leafRCPtr = LTestControl::Make(innerRCPtr, QSW("leaf"));
    EXPECT_EQ(leafRCPtr->GetEditTarget().Get(), editorRCPtr.Get());
    EXPECT_EQ(editorRCPtr->GetEditTarget().Get(), editorRCPtr.Get());
}

TEST(Control, NamesItsLooks)
{
    RCPtr<LControl> controlRCPtr(new LControl(nullptr, WString(QSW("looks"))));
    // AddLook returns the index of the new entry, so the first is 0 and the second 1.
    EXPECT_EQ(controlRCPtr->AddLook(RCPtr<LLook>(new LLook)), 0);
    EXPECT_EQ(controlRCPtr->AddLook(nullptr), 1); // an empty entry holds its place
    struct Case {
        uint32_t index;
        const char* name;
    };
    // Two entries exist, so indexes 0 and 1 are defined, the empty one included, and 2 is the
    // first undefined one. The index is padded to two digits.
    const Case cases[] = {{0, "Look Index 00:"}, {1, "Look Index 01:"}, {2, "Undefined Look Index 02:"}, {5, "Undefined Look Index 05:"}};
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(controlRCPtr->GetLookName(c.index)), c.name);

    // New looks start unweighted; selecting one is exclusive.
    EXPECT_EQ(controlRCPtr->GetLookWeight(0), 0.0f);
    // Entry 1 is the empty one: it can be selected and carries a weight although it holds no look.
    controlRCPtr->SelectLook(1);
    EXPECT_EQ(controlRCPtr->GetLookWeight(0), 0.0f);
    EXPECT_EQ(controlRCPtr->GetLookWeight(1), 1.0f);
    // A weight outside 0..1 is ignored, not clamped.
    EXPECT_EQ(controlRCPtr->SetLookWeight(0, 7.0f, false), QS_S_OK);
    EXPECT_EQ(controlRCPtr->GetLookWeight(0), 0.0f);
    // An index past the last entry is an error, unlike a weight out of bounds, which is dropped
    // with QS_S_OK.
    EXPECT_EQ(controlRCPtr->SetLookWeight(2, 1.0f, false), QS_E_INVALIDARG);
}

TEST(Control, ValueStaysNormalisedAndRangesAreChecked)
{
    RCPtr<LControl> controlRCPtr(new LControl(nullptr, WString(QSW("knob"))));
    struct Case {
        double set;
        double stored;
    };
    // The rows run in order on one control. NaN leaves the stored value alone, so the last row
    // expects the 0.5 of the row before it and must stay behind it.
    const Case cases[] = {{0.25, 0.25}, {-3.0, 0.0}, {2.5, 1.0}, {0.5, 0.5}, {std::numeric_limits<double>::quiet_NaN(), 0.5}};
    for (const Case& c : cases) {
        // SetValue returns what was stored, not what was asked for: -3.0 comes back as 0.0 and 2.5
        // as 1.0.
        EXPECT_EQ(controlRCPtr->SetValue(c.set), c.stored);
        EXPECT_EQ(controlRCPtr->GetValue(), c.stored);
    }
    // Taper 1 is logarithmic and needs the ratio of maximum to minimum, which a minimum of 0 does
    // not give. The next two calls are refused for a NaN bound and for taper 2.
    EXPECT_EQ(controlRCPtr->SetValueRange(0, 100, 1), QS_E_INVALIDARG);
    EXPECT_EQ(controlRCPtr->SetValueRange(1, std::numeric_limits<double>::quiet_NaN(), 1), QS_E_INVALIDARG);
    EXPECT_EQ(controlRCPtr->SetValueRange(0, 100, 2), QS_E_INVALIDARG);
    // Still the starting maximum: a refused call stores nothing.
    EXPECT_EQ(controlRCPtr->GetMaxValue(), 0.0);
    EXPECT_EQ(controlRCPtr->SetValueRange(20, 20000, 1), QS_S_OK);
    EXPECT_EQ(controlRCPtr->GetMaxValue(), 20000.0);
    EXPECT_EQ(controlRCPtr->GetTaper(), 1);
}

TEST(Control, FindsItsRootAndRootWindow)
{
    RCPtr<LTestControl> topRCPtr = LTestControl::Make(nullptr, QSW("top"));
    RCPtr<LTestControl> middleRCPtr = LTestControl::Make(topRCPtr, QSW("middle"));
    RCPtr<LTestControl> leafRCPtr = LTestControl::Make(middleRCPtr, QSW("leaf"));
    EXPECT_EQ(leafRCPtr->GetRootControl().Get(), topRCPtr.Get());
    EXPECT_EQ(topRCPtr->GetRootControl().Get(), topRCPtr.Get());

    RCPtr<LRootWindow> windowRCPtr(new LRootWindow(nullptr, nullptr));
    // Only a control without a parent accepts a window. The leaf is refused here, yet finds the
    // window through its top below.
    EXPECT_EQ(leafRCPtr->SetRootWindow(windowRCPtr), QS_E_FAIL);
    EXPECT_EQ(topRCPtr->SetRootWindow(windowRCPtr), QS_S_OK);
    EXPECT_EQ(leafRCPtr->GetRootWindow().Get(), windowRCPtr.Get());
    // Without window services the scale is 1.
    EXPECT_EQ(leafRCPtr->GetScale(), 1.0f);
    // A top control that joins a parent gives up its window.
    RCPtr<LTestControl> otherRCPtr = LTestControl::Make(nullptr, QSW("other"));
    topRCPtr->SetParent(otherRCPtr);
    EXPECT_EQ(leafRCPtr->GetRootWindow().Get(), nullptr);
    // Joining the parent it already has changes nothing and returns 1.
    EXPECT_EQ(topRCPtr->SetParent(otherRCPtr), 1);
}

TEST(Control, ReleasingTheTopFreesTheWholeTree)
{
    int destroyed = 0;
    // Declared outside the block so that it outlives every other pointer to the tree.
    RCPtr<LTestControl> keptRCPtr;
    {
        RCPtr<LTestControl> rootRCPtr = LTestControl::Make(nullptr, QSW("root"), nullptr, &destroyed);
        for (const WChar* name : {QSW("a"), QSW("b"), QSW("c")}) {
            RCPtr<LTestControl> childRCPtr = LTestControl::Make(rootRCPtr, name, nullptr, &destroyed);
            for (const WChar* leaf : {QSW("x"), QSW("y")})
                LTestControl::Make(childRCPtr, leaf, nullptr, &destroyed);
        }
        keptRCPtr = RCPtr<LTestControl>::Downcast(rootRCPtr->GetChild(QSW("b"))->GetChild(QSW("y")));
        // One for each direct child, a, b and c. These references come from inside the tree and
        // must not keep the root alive once its outside owner is gone.
        EXPECT_EQ(rootRCPtr->InternalReferences(), 3);
        // Listeners registered with a control do not keep the tree alive either.
        RCPtr<LTestControl> listenerRCPtr = LTestControl::Make(nullptr, QSW("listener"), nullptr, &destroyed);
        EXPECT_NE(listenerRCPtr->RegisterForNotification(RCPtr<LNotificationDistributor>(rootRCPtr.Get()),
                                                         QSW("NID_VALUE_CHANGE"), 0),
                  nullptr);
    }
    // 1 root + 3 children + 5 of 6 leaves + the listener; the kept leaf lives on alone.
    EXPECT_EQ(destroyed, 10);
    // The dying parent clears the link in its surviving child, which would otherwise point at a
    // destroyed control.
    EXPECT_TRUE(keptRCPtr->GetParent().IsNull());
    EXPECT_EQ(keptRCPtr->GetRefCount(), 1);
    keptRCPtr = nullptr;
    EXPECT_EQ(destroyed, 11);
}

// A control whose notification target is itself or an ancestor holds the tree that holds
// it; the tree still ends when its owner lets go of the top, target and control alike.
TEST(Control, ANotificationTargetAtOrAboveTheControlDoesNotKeepTheTreeAlive)
{
    struct Case {
        const char* name;
        const WChar* target;
        // When true, x is built without a parent, gets its target and joins the tree last. Joining
        // must then take account of a target that was set earlier.
        bool joinsAfterwards;
    };
    const Case kCases[] = {
        {"its parent", QSW("a"), false},
        {"the top of the tree", QSW("root"), false},
        {"itself", QSW("x"), false},
        {"the top, given before the control joins the tree", QSW("root"), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        int destroyed = 0;
        {
            RCPtr<LTestControl> rootRCPtr = LTestControl::Make(nullptr, QSW("root"), nullptr, &destroyed);
            RCPtr<LTestControl> aRCPtr = LTestControl::Make(rootRCPtr, QSW("a"), nullptr, &destroyed);
            RCPtr<LTestControl> xRCPtr = LTestControl::Make(c.joinsAfterwards ? nullptr : aRCPtr, QSW("x"), nullptr, &destroyed);
            // Raw pointers, so the lookup table adds no references to the counts under test.
            const std::map<std::u16string, LControl*> byName{
                {u"root", rootRCPtr.Get()}, {u"a", aRCPtr.Get()}, {u"x", xRCPtr.Get()}};
            xRCPtr->SetNotificationTarget(NotificationReceiverRCPtr(byName.at(c.target)));
            if (c.joinsAfterwards)
                xRCPtr->SetParent(aRCPtr);
        }
        // Root, a and x. The counter is new for each case.
        EXPECT_EQ(destroyed, 3);
    }

    // A subtree taken out of the tree holds its target as any other holder does: the old
    // top lives on for it, and ends with it.
    int destroyed = 0;
    RCPtr<LTestControl> rootRCPtr = LTestControl::Make(nullptr, QSW("root"), nullptr, &destroyed);
    RCPtr<LTestControl> aRCPtr = LTestControl::Make(rootRCPtr, QSW("a"), nullptr, &destroyed);
    // Only its parent a holds x from here on, while x holds the root as its target.
    LTestControl::Make(aRCPtr, QSW("x"), nullptr, &destroyed)->SetNotificationTarget(NotificationReceiverRCPtr(rootRCPtr.Get()));
    aRCPtr->SetParent(nullptr);
    // With a gone from the tree, neither its parent link nor the target held by x counts as
    // internal any more.
    EXPECT_EQ(rootRCPtr->InternalReferences(), 0);
    rootRCPtr = nullptr;
    // The reference from x is now an ordinary one and keeps the old root alive after its last
    // local pointer is gone.
    EXPECT_EQ(destroyed, 0);
    // Releasing a ends x, and x lets go of the root, so all three go together.
    aRCPtr = nullptr;
    EXPECT_EQ(destroyed, 3);
}

TEST(Control, DestroyTakesAControlOutOfItsTree)
{
    int destroyed = 0;
    RCPtr<LTestControl> rootRCPtr = LTestControl::Make(nullptr, QSW("root"));
    // Only the child gets the counter, so the 1 expected below cannot come from the root.
    LTestControl::Make(rootRCPtr, QSW("child"), nullptr, &destroyed);
    rootRCPtr->GetChild(QSW("child"))->Destroy();
    EXPECT_EQ(rootRCPtr->GetChildCount(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(rootRCPtr->InternalReferences(), 0);
}

} // namespace ControlTests
} // namespace QS
