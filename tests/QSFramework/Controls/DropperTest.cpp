// The droppers ("Framework.Dropper" and "Framework.FileDropper"), made in code on the
// standard-control scene as 20 x 20 children of the root at (100, 100), driven through
// the injector: focusable and shown once made, picked up by a left press and moved from
// the first pixel of movement on both axes, left alone by the other buttons, and
// destroyed at the parent's next idle pass after the drop, whether a drop control took
// them or not, and freed then.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Controls/Dropper.h"
#include "QSFramework/Controls/FileDropper.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace DropperTests {

using namespace TestSupport::Input;
using TestSupport::ControlSpec;
using TestSupport::FixedLayout;

// How many times a counting dropper was taken down, and how many were freed.
int gDestroyed = 0;
int gFreed = 0;

template <class Base>
class LCountingDropper : public Base {
public:
    using Base::Base;
    ~LCountingDropper() override { ++gFreed; }
    Result Destroy() override
    {
        ++gDestroyed;
        return Base::Destroy();
    }
};

// A control that takes any dragged control and counts the drops it was given.
class LDropTarget : public LControl {
public:
    using LControl::LControl;
    bool AcceptsDraggedControl(const RCPtr<LControl>&) override { return true; }
    Result DropDraggedControl(const RCPtr<LControl>&) override
    {
        ++drops;
        return QS_S_OK;
    }
    int drops = 0;
};

struct Kind {
    const char* name;
    const WChar* className;
};
const Kind kKinds[] = {
    {"dropper", QSW("Test.CountingDropper")},
    {"file dropper", QSW("Test.CountingFileDropper")},
};

class DropperTest : public testing::Test {
protected:
    DropperTest()
    {
        mScene.Factory()->RegisterControlClass(WString(kKinds[0].className),
                                               &LControl::Create<LCountingDropper<LDropper>>);
        mScene.Factory()->RegisterControlClass(WString(kKinds[1].className),
                                               &LControl::Create<LCountingDropper<LFileDropper>>);
        mScene.Factory()->RegisterControlClass(WString(QSW("Test.DropTarget")), &LControl::Create<LDropTarget>);
        gDestroyed = 0;
        gFreed = 0;
    }

    // Hidden by its skin: the dropper shows itself.
    RCPtr<LControl> Make(const WChar* className)
    {
        RCPtr<LLayoutDescriptor> layoutRCPtr = FixedLayout(100, 100, 20, 20);
        layoutRCPtr->visible = false;
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr,
                                             ControlSpec(className, QSW("dropper"))
                                                 .Layout(layoutRCPtr)
                                                 .Looks({LLookDescriptorBase::Find(WString(QSW("look0")), false)})
                                                 .Build(),
                                             mScene.Root());
        mScene.Settle();
        return controlRCPtr;
    }
    RCPtr<LDropTarget> MakeTarget()
    {
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr,
                                             ControlSpec(QSW("Test.DropTarget"), QSW("target"))
                                                 .Layout(FixedLayout(200, 100, 60, 60))
                                                 .Looks({LLookDescriptorBase::Find(WString(QSW("look6")), false)})
                                                 .Build(),
                                             mScene.Root());
        mScene.Settle();
        return RCPtr<LDropTarget>::Downcast(controlRCPtr);
    }

    TestSupport::StandardControlScene mScene;
};

TEST_F(DropperTest, IsFocusableAndShownOnceMade)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        RCPtr<LControl> dropperRCPtr = Make(kind.className);
        ASSERT_TRUE(dropperRCPtr);
        EXPECT_TRUE(dropperRCPtr->IsFocusable());
        EXPECT_TRUE(dropperRCPtr->IsVisible(true));
        EXPECT_EQ(dropperRCPtr->SetFocus(true) >= 0, true);
        EXPECT_TRUE(dropperRCPtr->GetConditionFlags().hasFocus);
        dropperRCPtr->Destroy();
    }
}

TEST_F(DropperTest, ALeftPressPicksItUpAndOnePixelMovesItOnBothAxes)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        RCPtr<LControl> dropperRCPtr = Make(kind.className);
        ASSERT_TRUE(dropperRCPtr);
        mScene.Play({Move(105, 105), Press(1, 105, 105)});
        EXPECT_EQ(dropperRCPtr->GetDragMode(), 1);
        EXPECT_EQ(dropperRCPtr->GetDragModeParam(), 3);
        EXPECT_EQ(dropperRCPtr->GetDragThreshold(), 0);
        mScene.Play({Move(106, 106)});
        EXPECT_EQ(dropperRCPtr->GetRect(), (DoubleRect{101, 101, 20, 20}));
        mScene.Play({Move(110, 103)});
        EXPECT_EQ(dropperRCPtr->GetRect(), (DoubleRect{105, 98, 20, 20}));
        mScene.Play({Release(1, 110, 103)});
        mScene.IdlePass(10);
    }
}

TEST_F(DropperTest, RightAndMiddlePressesSetNothingAndLeaveItInPlace)
{
    for (const Kind& kind : kKinds) {
        for (const uint32_t button : {2u, 4u}) {
            SCOPED_TRACE(std::string(kind.name) + " button " + std::to_string(button));
            RCPtr<LControl> dropperRCPtr = Make(kind.className);
            ASSERT_TRUE(dropperRCPtr);
            mScene.Play({Move(105, 105), Press(button, 105, 105)});
            EXPECT_EQ(dropperRCPtr->GetDragMode(), 0);
            EXPECT_EQ(dropperRCPtr->GetDragThreshold(), 1);
            mScene.Play({Move(115, 112), Release(button, 115, 112)});
            mScene.IdlePass(10);
            EXPECT_EQ(dropperRCPtr->GetRect(), (DoubleRect{100, 100, 20, 20}));
            EXPECT_EQ(dropperRCPtr->GetParent().Get(), mScene.Root().Get());
            dropperRCPtr->Destroy();
        }
    }
}

TEST_F(DropperTest, ADroppedOneLeavesItsParentAtTheNextIdlePass)
{
    struct Row {
        const char* name;
        bool target;
        int32_t toX;
    };
    const Row rows[] = {
        {"dropped on nothing", false, 160},
        {"dropped on a control that takes it", true, 230},
    };
    for (const Kind& kind : kKinds) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(kind.name) + ", " + row.name);
            gDestroyed = 0;
            RCPtr<LDropTarget> targetRCPtr = row.target ? MakeTarget() : nullptr;
            RCPtr<LControl> dropperRCPtr = Make(kind.className);
            ASSERT_TRUE(dropperRCPtr);
            const uint32_t children = mScene.Root()->GetChildCount();
            mScene.Play({Move(105, 105), Press(1, 105, 105), Move(row.toX, 130), Release(1, row.toX, 130)});
            if (targetRCPtr) {
                EXPECT_EQ(targetRCPtr->drops, 1);
            }
            // Out of sight at once, still a child until the idle pass.
            EXPECT_FALSE(dropperRCPtr->IsVisible(false));
            EXPECT_EQ(dropperRCPtr->GetParent().Get(), mScene.Root().Get());
            EXPECT_EQ(mScene.Root()->GetPendingDestroyCount(), 1u);
            EXPECT_EQ(gDestroyed, 0);

            mScene.IdlePass(10);
            EXPECT_FALSE(dropperRCPtr->GetParent());
            EXPECT_EQ(mScene.Root()->GetChildCount(), children - 1);
            EXPECT_EQ(mScene.Root()->GetPendingDestroyCount(), 0u);
            EXPECT_EQ(gDestroyed, 1);
            // Its work done, nothing but this test holds it: no focus change needed.
            gFreed = 0;
            dropperRCPtr = nullptr;
            EXPECT_EQ(gFreed, 1);
            if (targetRCPtr)
                targetRCPtr->Destroy();
        }
    }
}

} // namespace DropperTests
} // namespace QS
