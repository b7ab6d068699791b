// The create functions of the framework's control classes as the factory calls them:
// names and root windows, children complete before their parent initialises, a failing
// Initialize, and what an exception leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestApplication.h"

namespace QS {
namespace ControlCreatorsTests {

using TestSupport::ControlSpec;
using TestSupport::TestApplication;

// Points at the running test's mEvents from the end of SetUp until TearDown. The control classes
// below are constructed by the create functions and get no reference to the test, so they report
// through this global.
std::vector<std::string>* gEvents = nullptr;

// Without a listening test the event is dropped. This matters for destructors that run after
// TearDown has cleared the pointer.
void Note(const std::string& event)
{
    if (gEvents != nullptr)
        gEvents->push_back(event);
}

// A panel that binds its children by name in Initialize, as the framework's composite
// controls do, and notes what it found.
class LBindingPanel : public LPanel {
public:
    using LPanel::LPanel;
    // The base runs first and its result is returned unchanged, so the look-ups only observe. Each
    // call adds two events, button before label, whatever order the children have in the
    // descriptor.
    Result Initialize() override
    {
        const Result result = LPanel::Initialize();
        for (const WChar* name : {QSW("button"), QSW("label")}) {
            // A child that is absent and one that is present but unfinished give the same text, so
            // a test expecting "bound, initialised" rules out both.
            const RCPtr<LControl>& childRCPtr = GetChild(name);
            Note(WString(name).ToUtf8().GetString() + std::string(childRCPtr && childRCPtr->IsInitialized()
                                                                       ? " bound, initialised"
                                                                       : " missing or unfinished"));
        }
        return result;
    }
};

// A child that looks at its parent while it is being made.
class LWatchingLabel : public LLabel {
public:
    using LLabel::LLabel;
    Result Initialize() override
    {
        // Noted before the label's own base set-up, so the event shows the parent's state at the
        // moment the child begins to initialise. A label without a parent would also note "not
        // initialised".
        Note(std::string("parent ") + (GetParent() && GetParent()->IsInitialized() ? "initialised" : "not initialised"));
        return LLabel::Initialize();
    }
};

// Answers a failure from Initialize.
class LFailingButton : public LButton {
public:
    using LButton::LButton;
    Result Initialize() override
    {
        // The base set-up is really carried out and its result is dropped, so the failure is
        // purely one of the answer, not of missing work.
        LButton::Initialize();
        return QS_E_FAIL;
    }
    // A second failing answer, from the later notification, so that the test covers both hooks at
    // once.
    int32_t OnInitialized() override { return -1; }
};

// Throws from Initialize, of the kind the test chooses; notes its destruction.
bool gThrowRuntimeError = false;
// Shows what creation leaves behind: the exception tells which path was taken, and the note from
// the destructor tells whether something still holds the control.
class LThrowingControl : public LControl {
public:
    using LControl::LControl;
    // The name can still be read here, because the LControl part is destroyed after this
    // destructor's body has run.
    ~LThrowingControl() override { Note("destroyed " + std::string(GetName().ToUtf8().GetString())); }
    Result Initialize() override
    {
        LControl::Initialize();
        // Read at the time of the call, not at construction, so one descriptor tree can be created
        // twice with a different exception each time.
        if (gThrowRuntimeError)
            QS_THROW(RuntimeError, "cannot bind");
        QS_THROW(FailedResult, FormatResultCode(QS_E_FAIL));
    }
};

class ControlCreatorsTest : public ::testing::Test {
protected:
    // The strings registered here are the class names the tests pass to ControlSpec, and the two
    // must match exactly. Since googletest makes a new fixture object for each test, mEvents
    // starts empty.
    void SetUp() override
    {
        mFactoryRCPtr = LControlFactory::Create(WString(QSW("Test")));
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Framework.Panel")), &LControl::Create<LPanel>);
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Framework.Button")), &LControl::Create<LButton>);
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Framework.Label")), &LControl::Create<LLabel>);
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Test.BindingPanel")), &LControl::Create<LBindingPanel>);
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Test.WatchingLabel")), &LControl::Create<LWatchingLabel>);
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Test.FailingButton")), &LControl::Create<LFailingButton>);
        mFactoryRCPtr->RegisterControlClass(WString(QSW("Test.Throwing")), &LControl::Create<LThrowingControl>);
        mAppRCPtr = new TestApplication(mFactoryRCPtr);
        gEvents = &mEvents;
    }
    // The order counts. Recording stops first, so controls destroyed from here on write nothing.
    // The throw flag is a global and would otherwise carry over into the next test. The registries
    // are checked last, after the application and the factory have been released.
    void TearDown() override
    {
        gEvents = nullptr;
        gThrowRuntimeError = false;
        mAppRCPtr = nullptr;
        mFactoryRCPtr = nullptr;
        EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
    }

    // For creations that are expected to succeed. Tests that look at the output handle after an
    // exception call CreateControl themselves, since the handle here is local and would be lost.
    RCPtr<LControl> CreateTop(const RCPtr<LControlDescriptor>& descriptorRCPtr,
                              const RCPtr<LRootWindow>& rootWindowRCPtr = nullptr)
    {
        RCPtr<LControl> controlRCPtr;
        return mFactoryRCPtr->CreateControl(controlRCPtr, descriptorRCPtr, rootWindowRCPtr);
    }

    RCPtr<LControlFactory> mFactoryRCPtr;
    RCPtr<TestApplication> mAppRCPtr;
    std::vector<std::string> mEvents;
};

TEST_F(ControlCreatorsTest, ADescriptorWithoutANameMakesAControlWithAnEmptyName)
{
    // The empty name is passed explicitly. The control must still be made and initialised, not
    // refused.
    RCPtr<LControl> panelRCPtr = CreateTop(ControlSpec(QSW("Framework.Panel"), QSW("")).Build());
    ASSERT_TRUE(panelRCPtr);
    EXPECT_TRUE(panelRCPtr->GetName().IsEmpty());
    EXPECT_TRUE(panelRCPtr->IsInitialized());
}

// Without a window the control has none until it is given one; with one, the whole
// tree reaches it.
TEST_F(ControlCreatorsTest, TheRootWindowIsStoredAsGiven)
{
    // One descriptor serves both creations below, so the root window argument is the difference
    // between the two trees.
    RCPtr<LControlDescriptor> descriptorRCPtr =
        ControlSpec(QSW("Framework.Panel"), QSW("top")).Child(ControlSpec(QSW("Framework.Button"), QSW("button"))).Build();
    {
        RCPtr<LControl> topRCPtr;
        // The create function is called directly, without the factory for the top control. The
        // last argument is the root window, null here, and the child must end up without one too.
        LControl::Create<LPanel>(topRCPtr, nullptr, descriptorRCPtr, nullptr);
        ASSERT_TRUE(topRCPtr);
        EXPECT_FALSE(topRCPtr->GetRootWindow());
        ASSERT_TRUE(topRCPtr->GetChild(QSW("button")));
        EXPECT_FALSE(topRCPtr->GetChild(QSW("button"))->GetRootWindow());
    }
    TestSupport::TestWindow& window = mAppRCPtr->OpenWindow();
    RCPtr<LControl> topRCPtr;
    LControl::Create<LPanel>(topRCPtr, nullptr, descriptorRCPtr, window.rootRCPtr);
    // Raw pointers are compared, so both controls must refer to the very window object passed in.
    EXPECT_EQ(topRCPtr->GetRootWindow().Get(), window.rootRCPtr.Get());
    EXPECT_EQ(topRCPtr->GetChild(QSW("button"))->GetRootWindow().Get(), window.rootRCPtr.Get());
}

// Children are whole before their parent's Initialize, and see a parent that does not
// yet take notifications.
TEST_F(ControlCreatorsTest, ChildrenAreCompleteBeforeTheParentInitialises)
{
    RCPtr<LControl> panelRCPtr = CreateTop(ControlSpec(QSW("Test.BindingPanel"), QSW("panel"))
                                               .Child(ControlSpec(QSW("Framework.Button"), QSW("button")))
                                               .Child(ControlSpec(QSW("Test.WatchingLabel"), QSW("label")))
                                               .Build());
    ASSERT_TRUE(panelRCPtr);
    // The label notes its parent while the children are being made. Only then does the panel's
    // Initialize run and note the button and the label, in the order of its own loop. The plain
    // button notes nothing, which leaves three events.
    const std::vector<std::string> expected = {"parent not initialised", "button bound, initialised",
                                               "label bound, initialised"};
    EXPECT_EQ(mEvents, expected);
    EXPECT_TRUE(panelRCPtr->IsInitialized());
}

TEST_F(ControlCreatorsTest, AFailureAnsweredByInitializeStillGivesAnInitialisedControl)
{
    RCPtr<LControl> panelRCPtr =
        CreateTop(ControlSpec(QSW("Framework.Panel"), QSW("panel"))
                      .Child(ControlSpec(QSW("Test.FailingButton"), QSW("button")))
                      .Build());
    ASSERT_TRUE(panelRCPtr);
    const RCPtr<LControl>& buttonRCPtr = panelRCPtr->GetChild(QSW("button"));
    ASSERT_TRUE(buttonRCPtr);
    EXPECT_TRUE(buttonRCPtr->IsInitialized());

    // The same class again without a parent, because the top-level path must treat the failing
    // answers as the child path does.
    RCPtr<LControl> topRCPtr = CreateTop(ControlSpec(QSW("Test.FailingButton"), QSW("top")).Build());
    ASSERT_TRUE(topRCPtr);
    EXPECT_TRUE(topRCPtr->IsInitialized());
}

// A child that throws stays with its parent, unfinished, so it ignores notifications;
// a top-level control that throws is gone, and nothing is handed back.
TEST_F(ControlCreatorsTest, AnExceptionLeavesAChildUnfinishedInItsParentAndDestroysATopControl)
{
    RCPtr<LControl> parentRCPtr = CreateTop(ControlSpec(QSW("Framework.Panel"), QSW("parent")).Build());
    ASSERT_TRUE(parentRCPtr);
    RCPtr<LControl> childRCPtr;
    EXPECT_THROW(mFactoryRCPtr->CreateChildControl(childRCPtr, ControlSpec(QSW("Test.Throwing"), QSW("bad")).Build(),
                                                   parentRCPtr),
                 FailedResultErrorException);
    // The caller's handle stays empty although the control lives on, so the parent's child list is
    // the way to reach it.
    EXPECT_FALSE(childRCPtr);
    const RCPtr<LControl>& leftRCPtr = parentRCPtr->GetChild(QSW("bad"));
    ASSERT_TRUE(leftRCPtr);
    EXPECT_FALSE(leftRCPtr->IsInitialized());
    EXPECT_TRUE(mEvents.empty()) << "the parent still holds it";

    RCPtr<LControl> topRCPtr;
    EXPECT_THROW(mFactoryRCPtr->CreateControl(topRCPtr, ControlSpec(QSW("Test.Throwing"), QSW("top")).Build(), nullptr),
                 FailedResultErrorException);
    EXPECT_FALSE(topRCPtr);
    // One event and no more: "bad" from the first half is still held by parentRCPtr, so its
    // destructor has not run yet.
    EXPECT_EQ(mEvents, std::vector<std::string>{"destroyed top"});
}

// A Runtime Error of one child ends only that child's creation: the parent is made and
// keeps the unfinished child. Any other failure ends the whole tree.
TEST_F(ControlCreatorsTest, AChildsExceptionInsideATree)
{
    RCPtr<LControlDescriptor> descriptorRCPtr = ControlSpec(QSW("Framework.Panel"), QSW("top"))
                                                    .Child(ControlSpec(QSW("Test.Throwing"), QSW("bad")))
                                                    .Child(ControlSpec(QSW("Framework.Button"), QSW("button")))
                                                    .Build();
    gThrowRuntimeError = true;
    RCPtr<LControl> topRCPtr = CreateTop(descriptorRCPtr);
    ASSERT_TRUE(topRCPtr);
    EXPECT_TRUE(topRCPtr->IsInitialized());
    ASSERT_TRUE(topRCPtr->GetChild(QSW("bad")));
    EXPECT_FALSE(topRCPtr->GetChild(QSW("bad"))->IsInitialized());
    ASSERT_TRUE(topRCPtr->GetChild(QSW("button")));
    EXPECT_TRUE(topRCPtr->GetChild(QSW("button"))->IsInitialized());
    // Releasing the top control takes the tree with it, and the note that follows shows that the
    // unfinished child had no other owner.
    topRCPtr = nullptr;
    EXPECT_EQ(mEvents, std::vector<std::string>{"destroyed bad"});

    // Both halves expect the same text, so the first "destroyed bad" must be removed or the second
    // comparison would see two entries.
    mEvents.clear();
    gThrowRuntimeError = false;
    RCPtr<LControl> failedRCPtr;
    EXPECT_THROW(mFactoryRCPtr->CreateControl(failedRCPtr, descriptorRCPtr, nullptr), FailedResultErrorException);
    EXPECT_FALSE(failedRCPtr);
    EXPECT_EQ(mEvents, std::vector<std::string>{"destroyed bad"}) << "the whole tree went";
}

} // namespace ControlCreatorsTests
} // namespace QS
