// The buffer-size panel made by the control factory from skins that lack one of its
// children or give one of another class: it binds the children before that one, skips
// the rest and every handler, and still keeps its steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Panel/UI/Common/BufferSizePanel.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/Slider.h"
#include "QSFramework/Notification/Notification.h"
#include "tests/Panel/BufferSizePanelTestSupport.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestApplication.h"

namespace BufferSizePanelSkinTests {

using namespace QS;
using BufferSizeTest::Range;
using BufferSizeTest::SizeListener;
using TestSupport::ControlSpec;
using TestSupport::FixedLayout;

// Builds the panel from a specification with one child left out or replaced, and then finds out
// how far the binding got. The panel takes up its children in a fixed order and stops at the first
// one that does not fit, so the position of the changed child decides which marks are expected.
// Make creates the panel as the root control of the window, the test gives it a linear range and a
// size, and Bound reads the marks in the order of the child table. The marks depend on that range
// and size, so they must be set before Bound is called.
constexpr const WChar* kPanelClass = QSW("ControlPanel.Panel.BufferSize");

// The children in the order the panel binds them, with their classes.
struct ChildSpec {
    const WChar* name;
    const WChar* className;
};
// The order carries meaning: a child counts as bound when its index is below that of the changed
// one, and Bound lists its results in the same order. An entry moved here must be moved there too.
const ChildSpec kChildren[] = {
    {QSW("comboBoxBuffer"), QSW("Framework.ComboBox")}, {QSW("labelValue"), QSW("Framework.Label")},
    {QSW("labelBufferSize"), QSW("Framework.Label")},   {QSW("labelBufferSizePow2"), QSW("Framework.Label")},
    {QSW("buttonInc"), QSW("Framework.Button")},        {QSW("buttonDec"), QSW("Framework.Button")},
    {QSW("slider"), QSW("Framework.Slider")},
};
constexpr size_t kChildCount = sizeof(kChildren) / sizeof(kChildren[0]);

class BufferSizePanelSkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFactoryRCPtr = LControlFactory::Create(WString(QSW("Test")));
        RegisterFrameworkControlClasses(*mFactoryRCPtr, nullptr);
        // The panel class is registered in addition to the framework's own, so that the factory
        // can create it by name from the specification, together with its children.
        mFactoryRCPtr->RegisterControlClass(WString(kPanelClass), &LControl::Create<LBufferSizePanel>);
        mAppRCPtr = new TestSupport::TestApplication(mFactoryRCPtr);
        mWindow = &mAppRCPtr->OpenWindow();
    }
    void TearDown() override
    {
        mListenerRCPtr = nullptr;
        mPanelRCPtr = nullptr;
        // The window belongs to the application and is held here by a plain pointer, so the root
        // control is taken out while the application is still referenced. The factory goes last,
        // as the application was built with it.
        mWindow->rootRCPtr->SetRootControl(nullptr);
        mAppRCPtr = nullptr;
        mFactoryRCPtr = nullptr;
    }

    // The panel with every child but the one at `changed`, which is left out or, with
    // a class, made of that class.
    void Make(size_t changed, const WChar* otherClass)
    {
        ControlSpec panelSpec = ControlSpec(kPanelClass, QSW("panelBufferSize")).Layout(FixedLayout(0, 0, 300, 60));
        for (size_t i = 0; i < kChildCount; ++i) {
            // An index equal to kChildCount matches no child, so the loop then builds the complete
            // panel.
            if (i == changed && otherClass == nullptr)
                continue;
            const WChar* className = i == changed ? otherClass : kChildren[i].className;
            ControlSpec child(className, kChildren[i].name);
            child.Layout(FixedLayout(0, 0, 40, 20));
            // The test goes by the class actually used, not by the child's name: a combo box gets
            // its list, while a plain panel standing in the combo box's place does not.
            if (WString(className) == WString(QSW("Framework.ComboBox")))
                child.Child(ControlSpec(QSW("Framework.ListBox"), QSW("listBox")));
            panelSpec.Child(child);
        }
        RCPtr<LControl> controlRCPtr;
        mFactoryRCPtr->CreateControl(controlRCPtr, panelSpec.Build(), mWindow->rootRCPtr);
        mWindow->rootRCPtr->SetRootControl(controlRCPtr);
        mPanelRCPtr = RCPtr<LBufferSizePanel>::Downcast(controlRCPtr);
        ASSERT_TRUE(mPanelRCPtr);
        mListenerRCPtr = SizeListener::On(mPanelRCPtr);
        // Hidden in the doubling mode of the empty range, shown in the document.
        const RCPtr<LControl>& pow2RCPtr = mPanelRCPtr->GetChild(QSW("labelBufferSizePow2"));
        // Recorded now because the mark does not last: the linear range set later makes this label
        // visible whether it was bound or not. Bound only passes the stored result on.
        mPow2Bound = pow2RCPtr && RCPtr<LLabel>::Downcast(pow2RCPtr) && !pow2RCPtr->IsVisible(false);
    }

    // Which children the panel took up, each by a mark only its binding leaves.
    std::vector<bool> Bound() const
    {
        std::vector<bool> bound;
        const RCPtr<LComboBox> comboRCPtr = RCPtr<LComboBox>::Downcast(mPanelRCPtr->GetChild(QSW("comboBoxBuffer")));
        // The empty range's one item "0".
        bound.push_back(comboRCPtr && comboRCPtr->GetListBox() && comboRCPtr->GetListBox()->GetItemCount() == 1);
        const RCPtr<LLabel> valueRCPtr = RCPtr<LLabel>::Downcast(mPanelRCPtr->GetChild(QSW("labelValue")));
        // Size 500 lies between 464 and 564 and is shown as the next step up, so a bound label
        // reads 564. An unbound one keeps the text it was created with.
        bound.push_back(valueRCPtr && valueRCPtr->GetLabelText() == WString(QSW("564")));
        // Hidden in linear mode.
        const RCPtr<LControl>& sizeRCPtr = mPanelRCPtr->GetChild(QSW("labelBufferSize"));
        // No class check is needed: a replacement of another class is not bound, so nothing hides
        // it and it gives false like a missing label.
        bound.push_back(sizeRCPtr && !sizeRCPtr->IsVisible(false));
        bound.push_back(mPow2Bound);
        for (const WChar* name : {QSW("buttonInc"), QSW("buttonDec")}) {
            const RCPtr<LButton> buttonRCPtr = RCPtr<LButton>::Downcast(mPanelRCPtr->GetChild(name));
            // The times are in seconds, 0.3 before the first repeat and 0.25 between repeats. All
            // three settings must match, so a button that was merely created does not count as
            // bound.
            bound.push_back(buttonRCPtr && buttonRCPtr->mAutoRepeat && buttonRCPtr->mRepeatDelay == 0.3 &&
                            buttonRCPtr->mRepeatInterval == 0.25);
        }
        const RCPtr<LSlider> sliderRCPtr = RCPtr<LSlider>::Downcast(mPanelRCPtr->GetChild(QSW("slider")));
        // The range 64 to 1000 by 100 has 11 steps, so the slider's largest value is the last
        // index, 10. This mark therefore also needs the range to have reached the slider.
        bound.push_back(sliderRCPtr && sliderRCPtr->mSquareLaw && sliderRCPtr->mNotifyOnRelease &&
                        !sliderRCPtr->mApplyPendingOnRelease && sliderRCPtr->GetMaxValue() == 10.0);
        return bound;
    }

    RCPtr<LControlFactory> mFactoryRCPtr;
    RCPtr<TestSupport::TestApplication> mAppRCPtr;
    TestSupport::TestWindow* mWindow = nullptr;
    RCPtr<LBufferSizePanel> mPanelRCPtr;
    RCPtr<SizeListener> mListenerRCPtr;
    bool mPow2Bound = false;
};

TEST_F(BufferSizePanelSkinTest, BindsTheChildrenBeforeAMissingOneAndNoHandler)
{
    // kChildCount: nothing left out.
    for (size_t changed = 0; changed <= kChildCount; ++changed) {
        // Seven children, each once missing and once of another class, make 14 rounds. The
        // complete panel is the fifteenth; it has no child to replace, so its second variant is
        // skipped.
        for (const WChar* otherClass : {static_cast<const WChar*>(nullptr), QSW("Framework.Panel")}) {
            if (changed == kChildCount && otherClass != nullptr)
                continue;
            SCOPED_TRACE(testing::Message() << (changed < kChildCount ? WString(kChildren[changed].name).ToUtf8().GetString()
                                                                      : std::string("none"))
                                            << (otherClass != nullptr ? " of another class" : " missing"));
            Make(changed, otherClass);
            // QS_S_OK is expected in every round, even with children missing, because the range
            // and the step are kept by the panel itself and not by its children.
            ASSERT_EQ(mPanelRCPtr->SetSizeRange(Range(64, 1000, 100)), QS_S_OK);
            ASSERT_EQ(mPanelRCPtr->SetBufferSize(500), QS_S_OK);

            std::vector<bool> expected(kChildCount);
            for (size_t i = 0; i < kChildCount; ++i)
                expected[i] = i < changed;
            EXPECT_EQ(Bound(), expected);

            // A step button's repeat reaches the panel only when every child was bound.
            if (RCPtr<LControl> incRCPtr = mPanelRCPtr->GetChild(QSW("buttonInc")))
                incRCPtr->Distribute(LNotification::Create(QSW("NID_BUTTON_AUTOREPEAT")));
            const bool complete = changed == kChildCount;
            // Size 500 is step 5. In the complete panel the repeat moves it to step 6 and sends 64
            // + 6 * 100 = 664. If only the slider is missing, the button itself is bound, yet the
            // step stays at 5 and nothing is sent.
            EXPECT_EQ(mPanelRCPtr->GetCurrentStep(), complete ? 6u : 5u);
            EXPECT_EQ(mListenerRCPtr->sizes, complete ? std::vector<long>{664} : std::vector<long>{});

            // Application and window are reused for the next round, so the old panel is let go
            // here before Make puts a new one in its place.
            mListenerRCPtr = nullptr;
            mPanelRCPtr = nullptr;
            mWindow->rootRCPtr->SetRootControl(nullptr);
        }
    }
}

} // namespace BufferSizePanelSkinTests
