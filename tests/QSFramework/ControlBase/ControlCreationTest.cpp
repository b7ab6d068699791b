// Controls made from descriptors: the order of the creation steps, deferred children,
// re-application of a changed skin, queued destruction and refused children.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace ControlCreationTests {

using TestSupport::ControlSpec;
using TestSupport::FixedLayout;
using TestSupport::TestApplication;

// Points to the step list of the running test; while it is null nothing is recorded. The list is a
// local of the test, so TearDown resets the pointer.
std::vector<std::string>* gSteps = nullptr;

// Records the creation steps it passes through, and the visibility changes it is given.
class LStepControl : public LControl {
public:
    // The base constructor has already stored the name, which Record needs for its prefix.
    LStepControl(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name)
    {
        Record("construct");
    }

    // Notes what the control already has when its descriptor arrives, since a table or window set
    // later would come too late for this step.
    Result ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr) override
    {
        std::string step = "apply";
        // Answers for the control's own table only: the child "a" has no texts and records no
        // table, although its parent has one.
        if (GetStringTable())
            step += ", own table";
        if (GetRootWindow())
            step += ", window";
        Record(step);
        return LControl::ApplyDescriptor(descriptorRCPtr);
    }
    Result CreateChildren(const RCPtr<LControlDescriptor>& descriptorRCPtr) override
    {
        // Recorded before the base call, which makes the children; their steps therefore follow
        // this entry in the list.
        Record("children");
        return LControl::CreateChildren(descriptorRCPtr);
    }
    Result Initialize() override
    {
        Record("initialize");
        return LControl::Initialize();
    }
    int32_t OnInitialized() override
    {
        // The flag is still false on the first call, so a second run of this hook would be
        // recorded as "initialized again" and break the expected list.
        Record(IsInitialized() ? "initialized again" : "initialized");
        return 0;
    }
    bool SetVisible(bool visible) override
    {
        // Keeps each call, even one that changes nothing, so tests can count calls as well as see
        // the last state.
        visibleCalls.push_back(visible);
        return LControl::SetVisible(visible);
    }

    // Filled whether or not steps are being recorded.
    std::vector<bool> visibleCalls;

private:
    void Record(const std::string& step)
    {
        // Gives entries such as "a: children".
        if (gSteps != nullptr)
            gSteps->push_back(std::string(GetName().ToUtf8().GetString()) + ": " + step);
    }
};

// Sets up a factory that knows the one class "Test.Step" and an application using it. The factory
// is complete before the application receives it.
class ControlCreationTest : public testing::Test {
protected:
    void SetUp() override
    {
        mFactoryRCPtr = LControlFactory::Create(WString(QSW("Test")));
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Test.Step")), &LControl::Create<LStepControl>);
        mAppRCPtr = new TestApplication(mFactoryRCPtr);
    }
    void TearDown() override
    {
        gSteps = nullptr;
        mAppRCPtr = nullptr;
        mFactoryRCPtr = nullptr;
        // Checked last, after application and factory are released, so that a model object still
        // registered points to something that was kept too long.
        EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
    }

    // Calls the same creation function that the factory has registered, but directly, so the top
    // control needs no lookup by class name. It has no parent, and the returned pointer is what
    // keeps it alive.
    static RCPtr<LControl> Make(const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                const RCPtr<LRootWindow>& rootWindowRCPtr = nullptr)
    {
        RCPtr<LControl> controlRCPtr;
        return LControl::Create<LStepControl>(controlRCPtr, nullptr, descriptorRCPtr, rootWindowRCPtr);
    }
    // The cast is unchecked and holds only for controls of the class "Test.Step".
    static LStepControl& Step(const RCPtr<LControl>& controlRCPtr)
    {
        return static_cast<LStepControl&>(*controlRCPtr);
    }
    // Joins the names in child order without a separator, so children "a" and "b" give "ab". The
    // text shows both which children exist and how they are ordered.
    static std::string ChildNames(const LControl& control)
    {
        std::string names;
        for (uint32_t i = 0; i < control.GetChildCount(); ++i)
            names += control.GetChildAt(i)->GetName().ToUtf8().GetString();
        return names;
    }
    // Returns a reference into the descriptor's own child list, so the descriptor must stay alive
    // while it is used. The index follows the order of the Child calls and is not checked here.
    static const RCPtr<LControlDescriptor>& ChildDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                                            uint32_t index)
    {
        return descriptorRCPtr->GetControlSkin()->GetChildren()[index];
    }

    RCPtr<LControlFactory> mFactoryRCPtr;
    RCPtr<TestApplication> mAppRCPtr;
};

TEST_F(ControlCreationTest, CreateRunsItsStepsInOrderAndChildrenInsideTheChildrenStep)
{
    std::vector<std::string> steps;
    // Set before anything is created, so that the list starts with the first constructor.
    gSteps = &steps;
    TestSupport::TestWindow& window = mAppRCPtr->OpenWindow();
    RCPtr<LControl> topRCPtr =
        Make(ControlSpec(QSW("Test.Step"), QSW("top"))
                 .Text(QSW("LABEL"), QSW("Mixer"))
                 .Child(ControlSpec(QSW("Test.Step"), QSW("a")))
                 .Build(),
             window.rootRCPtr);
    // All five steps of "a" stand between "children" and "initialize" of "top": a parent is
    // initialized only after its children are ready. Only "top" has a text, hence only it reports
    // a table.
    const std::vector<std::string> expected = {
        "top: construct",      "top: apply, own table, window", "top: children",
        "a: construct",        "a: apply, window",              "a: children",
        "a: initialize",       "a: initialized",                "top: initialize",
        "top: initialized",
    };
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(topRCPtr->IsInitialized());
    EXPECT_TRUE(topRCPtr->GetChild(QSW("a"))->IsInitialized());
    EXPECT_EQ(topRCPtr->GetLabelText(), WString(QSW("Mixer")));
}

// DEFER_CREATE is a create parameter's Boolean: only a text that is "true" once
// lower-cased and trimmed defers the child.
TEST_F(ControlCreationTest, DeferredChildrenAreMadeOnFirstUseByName)
{
    struct Case {
        const char* name;
        const WChar* value;
        bool deferred;
    };
    const Case kCases[] = {
        {"True with blanks around", QSW(" True "), true},
        {"upper case with CR LF", QSW("TRUE\r\n"), true},
        {"yes", QSW("yes"), false},
        {"1", QSW("1"), false},
        {"inner blank", QSW("tr ue"), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RCPtr<LControlDescriptor> descriptorRCPtr =
            ControlSpec(QSW("Test.Step"), QSW("top"))
                .Child(ControlSpec(QSW("Test.Step"), QSW("later")).Param(QSW("DEFER_CREATE"), c.value))
                .Child(ControlSpec(QSW("Test.Step"), QSW("now")))
                .Build();
        // The question is answered from the descriptor alone, before any control exists.
        EXPECT_EQ(LControl::IsDeferredChild(ChildDescriptor(descriptorRCPtr, 0)), c.deferred);
        RCPtr<LControl> topRCPtr = Make(descriptorRCPtr);
        // A deferred child is absent at first, which leaves "now"; otherwise both are made in skin
        // order and give "laternow".
        EXPECT_EQ(ChildNames(*topRCPtr), c.deferred ? "now" : "laternow");
        // Makes the child in the deferred cases and merely finds it in the others; the checks that
        // follow hold for both.
        const RCPtr<LControl>& laterRCPtr = topRCPtr->FindOrCreateChild(WString(QSW("later")));
        ASSERT_TRUE(laterRCPtr);
        EXPECT_TRUE(laterRCPtr->IsInitialized());
        // The late child gets the very descriptor object of the skin, not a copy.
        EXPECT_EQ(laterRCPtr->GetDescriptor().Get(), ChildDescriptor(descriptorRCPtr, 0).Get());
        // Asked again, the same child; an unknown name makes nothing.
        EXPECT_EQ(topRCPtr->FindOrCreateChild(WString(QSW("later"))).Get(), laterRCPtr.Get());
        EXPECT_TRUE(topRCPtr->FindOrCreateChild(WString(QSW("missing"))).IsNull());
        EXPECT_EQ(topRCPtr->GetChildCount(), 2u);
    }
}

// Children are matched by name: a name in both skins keeps its control, a name only in the new one
// gets a new control, and a name only in the old one loses its control. The test goes to the
// second skin and back to see each case.
TEST_F(ControlCreationTest, ReapplyingKeepsChildrenByNameAndMakesAndDropsTheRest)
{
    RCPtr<LControlDescriptor> firstRCPtr = ControlSpec(QSW("Test.Step"), QSW("top"))
                                               .Child(ControlSpec(QSW("Test.Step"), QSW("a")))
                                               .Child(ControlSpec(QSW("Test.Step"), QSW("b")))
                                               .Child(ControlSpec(QSW("Test.Step"), QSW("c"))
                                                          .Param(QSW("DEFER_CREATE"), QSW("true")))
                                               .Build();
    // Against the first skin, "a" is gone, "b" has a layout of its own, "c" is still deferred and
    // "d" is new.
    RCPtr<LControlDescriptor> secondRCPtr =
        ControlSpec(QSW("Test.Step"), QSW("top"))
            .Child(ControlSpec(QSW("Test.Step"), QSW("b")).Layout(FixedLayout(5, 5, 10, 10)))
            .Child(ControlSpec(QSW("Test.Step"), QSW("c")).Param(QSW("DEFER_CREATE"), QSW("true")))
            .Child(ControlSpec(QSW("Test.Step"), QSW("d")))
            .Build(QSW("Other"));
    RCPtr<LControl> topRCPtr = Make(firstRCPtr);
    ASSERT_EQ(ChildNames(*topRCPtr), "ab");
    // Both are held so that their identity can be compared after the descriptors change.
    RCPtr<LControl> aRCPtr = topRCPtr->GetChild(QSW("a"));
    RCPtr<LControl> bRCPtr = topRCPtr->GetChild(QSW("b"));

    EXPECT_EQ(topRCPtr->ApplyDescriptor(secondRCPtr), QS_S_OK);
    // A deferred child is made on re-application too.
    EXPECT_EQ(ChildNames(*topRCPtr), "bcd");
    // The control is the same object as before and has only taken on the new descriptor and
    // rectangle.
    EXPECT_EQ(topRCPtr->GetChild(QSW("b")).Get(), bRCPtr.Get());
    EXPECT_EQ(bRCPtr->GetDescriptor().Get(), ChildDescriptor(secondRCPtr, 0).Get());
    EXPECT_EQ(bRCPtr->GetRect(), (DoubleRect{5, 5, 10, 10}));
    // The dropped child went with the re-application: only the test holds it.
    EXPECT_TRUE(aRCPtr->GetParent().IsNull());
    EXPECT_EQ(aRCPtr->GetRefCount(), 1);
    RCPtr<LControl> cRCPtr = topRCPtr->GetChild(QSW("c"));

    EXPECT_EQ(topRCPtr->ApplyDescriptor(firstRCPtr), QS_S_OK);
    // The child order follows the skin: "a" is made last here but stands before "b" and "c", which
    // were already there.
    EXPECT_EQ(ChildNames(*topRCPtr), "abc");
    EXPECT_EQ(topRCPtr->GetChild(QSW("b")).Get(), bRCPtr.Get());
    EXPECT_EQ(topRCPtr->GetChild(QSW("c")).Get(), cRCPtr.Get());
    // The old "a" is still held, so the new one cannot have its address, and a difference proves a
    // new object.
    EXPECT_NE(topRCPtr->GetChild(QSW("a")).Get(), aRCPtr.Get());
    EXPECT_EQ(bRCPtr->GetRect(), (DoubleRect{0, 0, 16, 40})) << "the default layout again";
}

// Visibility is set only when the new layout differs from the current state, so applying the same
// skin again makes no further call.
TEST_F(ControlCreationTest, ReapplyingAHidingLayoutHidesTheControlOnce)
{
    RCPtr<LLayoutDescriptor> hiddenRCPtr = FixedLayout(0, 0, 10, 10);
    // Changed before the layout goes into the skin, so "k" is hidden by its descriptor and not by
    // a call from the test.
    hiddenRCPtr->visible = false;
    RCPtr<LControlDescriptor> shownRCPtr =
        ControlSpec(QSW("Test.Step"), QSW("top")).Child(ControlSpec(QSW("Test.Step"), QSW("k"))).Build();
    RCPtr<LControlDescriptor> hidingRCPtr =
        ControlSpec(QSW("Test.Step"), QSW("top")).Child(ControlSpec(QSW("Test.Step"), QSW("k")).Layout(hiddenRCPtr)).Build();
    RCPtr<LControl> topRCPtr = Make(shownRCPtr);
    RCPtr<LControl> kRCPtr = topRCPtr->GetChild(QSW("k"));
    topRCPtr->ApplyDescriptor(hidingRCPtr);
    // Exactly one entry: creating "k" with a visible layout made no SetVisible call, and the first
    // hiding skin made one.
    EXPECT_EQ(Step(kRCPtr).visibleCalls, std::vector<bool>{false});
    EXPECT_FALSE(kRCPtr->GetLayout()->visible);
    topRCPtr->ApplyDescriptor(hidingRCPtr);
    EXPECT_EQ(Step(kRCPtr).visibleCalls, std::vector<bool>{false});
    // The shown skin gives "k" its default layout, which is visible, so a single true is added.
    topRCPtr->ApplyDescriptor(shownRCPtr);
    EXPECT_EQ(Step(kRCPtr).visibleCalls, (std::vector<bool>{false, true}));
}

// Destruction is put off to the idle pass, but a new child joining the parent must not meet
// children that are already condemned, so they are destroyed first.
TEST_F(ControlCreationTest, QueuedChildrenAreDestroyedBeforeANewChildJoins)
{
    RCPtr<LControl> parentRCPtr = Make(ControlSpec(QSW("Test.Step"), QSW("p"))
                                           .Child(ControlSpec(QSW("Test.Step"), QSW("x")))
                                           .Child(ControlSpec(QSW("Test.Step"), QSW("y")))
                                           .Build());
    RCPtr<LControl> xRCPtr = parentRCPtr->GetChild(QSW("x"));
    // Has no parent, so the queue has to refuse it: a parent takes only its own children.
    RCPtr<LControl> strangerRCPtr = Make(ControlSpec(QSW("Test.Step"), QSW("s")).Build());
    EXPECT_EQ(parentRCPtr->ScheduleDestroyChild(strangerRCPtr), QS_E_INVALIDARG);
    EXPECT_EQ(parentRCPtr->ScheduleDestroyChild(nullptr), QS_E_INVALIDARG);

    // Queued twice: the idle registration is taken once.
    EXPECT_EQ(parentRCPtr->ScheduleDestroyChild(xRCPtr), QS_S_OK);
    EXPECT_EQ(parentRCPtr->ScheduleDestroyChild(xRCPtr), QS_S_OK);
    // Had each call registered once more, the count would not return to 0 when the queue is
    // emptied.
    EXPECT_EQ(parentRCPtr->GetIdleClientCount(), 1);
    // Each of the two calls hides the child, hence two entries.
    EXPECT_EQ(Step(xRCPtr).visibleCalls, (std::vector<bool>{false, false})) << "hidden at once";
    EXPECT_EQ(xRCPtr->GetParent().Get(), parentRCPtr.Get()) << "a queued child stays until the idle pass";

    // Joining empties the queue first: "x" goes, "y" stays and "s" is added behind it, which gives
    // "ys". No idle pass has run up to here.
    EXPECT_EQ(strangerRCPtr->SetParent(parentRCPtr), QS_S_OK);
    EXPECT_EQ(ChildNames(*parentRCPtr), "ys");
    EXPECT_TRUE(xRCPtr->GetParent().IsNull());
    EXPECT_EQ(parentRCPtr->GetPendingDestroyCount(), 0u);
    EXPECT_EQ(parentRCPtr->GetIdleClientCount(), 0);

    // The idle pass does the same for a queued child.
    RCPtr<LControl> yRCPtr = parentRCPtr->GetChild(QSW("y"));
    parentRCPtr->ScheduleDestroyChild(yRCPtr);
    // Called directly in place of a real idle pass. It destroys "y" and gives the registration
    // back.
    parentRCPtr->OnIdleNotification(nullptr, nullptr);
    EXPECT_EQ(ChildNames(*parentRCPtr), "s");
    EXPECT_EQ(parentRCPtr->GetIdleClientCount(), 0);
}

// Names are unique among the children of one parent. A refused child must stay as it was, without
// the parent and without the descriptor meant for it.
TEST_F(ControlCreationTest, AChildWhoseNameIsTakenIsRefusedAndGetsNoDescriptor)
{
    // The two "x" entries differ in layout, and their descriptors are separate objects, so the
    // check below can tell which one won.
    RCPtr<LControl> parentRCPtr = Make(ControlSpec(QSW("Test.Step"), QSW("p"))
                                           .Child(ControlSpec(QSW("Test.Step"), QSW("x")))
                                           .Child(ControlSpec(QSW("Test.Step"), QSW("x")).Layout(FixedLayout(1, 1, 1, 1)))
                                           .Build());
    // The second "x" of the skin was made and refused: one child.
    ASSERT_EQ(ChildNames(*parentRCPtr), "x");
    EXPECT_EQ(parentRCPtr->GetChild(QSW("x"))->GetDescriptor().Get(),
              ChildDescriptor(parentRCPtr->GetDescriptor(), 0).Get());

    // Remembered so that the test can show the refused control still has its own descriptor and
    // not the one offered by the parent.
    RCPtr<LControlDescriptor> ownRCPtr = ControlSpec(QSW("Test.Step"), QSW("x")).Build();
    RCPtr<LControl> otherRCPtr = Make(ownRCPtr);
    EXPECT_EQ(otherRCPtr->SetParent(parentRCPtr), QS_E_FAIL);
    // Passing a finished control takes the same refusal as SetParent, and it comes before the
    // descriptor is applied.
    EXPECT_EQ(parentRCPtr->CreateOrApplyChild(otherRCPtr, ChildDescriptor(parentRCPtr->GetDescriptor(), 1)),
              QS_E_FAIL);
    EXPECT_EQ(otherRCPtr->GetDescriptor().Get(), ownRCPtr.Get());
    EXPECT_TRUE(otherRCPtr->GetParent().IsNull());

    // Without a descriptor there is nothing to apply: with a control the result is 1, with neither
    // control nor descriptor it is QS_E_FAIL.
    EXPECT_EQ(parentRCPtr->CreateOrApplyChild(otherRCPtr, nullptr), 1);
    EXPECT_EQ(parentRCPtr->CreateOrApplyChild(nullptr, nullptr), QS_E_FAIL);
}

// A class the factory does not know costs only its own child: the siblings before and after it are
// made, and the calls on the parent still succeed.
TEST_F(ControlCreationTest, AnUnregisteredClassLeavesOnlyThatChildMissing)
{
    RCPtr<LControlDescriptor> descriptorRCPtr = ControlSpec(QSW("Test.Step"), QSW("p"))
                                                    .Child(ControlSpec(QSW("Test.Step"), QSW("a")))
                                                    .Child(ControlSpec(QSW("Test.Unknown"), QSW("b")))
                                                    .Child(ControlSpec(QSW("Test.Step"), QSW("c")))
                                                    .Build();
    // Capturing starts before the first creation, because that already writes one report.
    testing::internal::CaptureStderr();
    RCPtr<LControl> parentRCPtr = Make(descriptorRCPtr);
    EXPECT_EQ(ChildNames(*parentRCPtr), "ac");
    EXPECT_TRUE(parentRCPtr->FindOrCreateChild(WString(QSW("b"))).IsNull());
    // Success here does not mean that a control was made; the unknown class is only reported.
    EXPECT_EQ(parentRCPtr->CreateOrApplyChild(nullptr, ChildDescriptor(descriptorRCPtr, 1)), QS_S_OK);
    // Re-application tries the missing child again, which makes the fourth report after Make,
    // FindOrCreateChild and CreateOrApplyChild.
    EXPECT_EQ(parentRCPtr->ApplyDescriptor(descriptorRCPtr), QS_S_OK);
    EXPECT_EQ(ChildNames(*parentRCPtr), "ac");
    const std::string output = testing::internal::GetCapturedStderr();
    // Reported each of the four times it was asked for.
    size_t reports = 0;
    // Each search starts one character past the last hit, so every occurrence is counted once.
    for (size_t at = output.find("Runtime Error"); at != std::string::npos; at = output.find("Runtime Error", at + 1))
        ++reports;
    EXPECT_EQ(reports, 4u) << output;
}

} // namespace ControlCreationTests
} // namespace QS
