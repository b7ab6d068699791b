#pragma once
// Combo views and combo sliders made in code over the standard-control skin, as
// children of the scene's root control (the window's size), with the fourteen button
// looks. The combo is 80 x 20; its hosted part (a Framework.Panel "view", or a
// Framework.ComboSlider.DropDownPanel "dropDownPanel" holding the document's "slider",
// 212 x 24 at (4, 4): markers at (0, 6) and (200, 6) of the slider) lies at a skin
// offset in the combo's client area, unclipped. Rows leave out the part, or the panel's
// slider, for the skin errors.
#include <gtest/gtest.h>

#include <string>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/ComboSlider.h"
#include "QSFramework/Controls/ComboView.h"
#include "QSFramework/Controls/Slider.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/StandardControlSkin.h"
#include "tests/Support/TestText.h"

namespace QS::HostedComboTesting {

enum class Part { Full, None, PanelWithoutSlider };

struct ComboSkin {
    const WChar* className = QSW("Framework.ComboSlider");
    DoubleRect combo{10, 10, 80, 20};
    // The hosted part's skin offset and size.
    DoubleRect part{0, 20, 220, 32};
    Part parts = Part::Full;
};

using TestSupport::Utf8;

class HostedComboFixture : public testing::Test {
protected:
    explicit HostedComboFixture(const TestSupport::StandardControlScene::Options& options = {}) : mScene(options) {}

    RCPtr<LDropDownControl> Make(const ComboSkin& skin)
    {
        using TestSupport::ControlSpec;
        using TestSupport::FixedLayout;
        const bool isView = WString(skin.className).Equals(WString(QSW("Framework.ComboView")));
        ControlSpec spec(skin.className, QSW("combo"));
        // A parameter table makes the combo focusable on this skin.
        spec.Layout(FixedLayout(skin.combo.x, skin.combo.y, skin.combo.width, skin.combo.height))
            .Param(QSW("WANTS_TAB"), QSW("false"));
        if (skin.parts != Part::None) {
            RCPtr<LLayoutDescriptor> partLayoutRCPtr =
                FixedLayout(skin.part.x, skin.part.y, skin.part.width, skin.part.height);
            partLayoutRCPtr->clip = false;
            ControlSpec part(isView ? QSW("Framework.Panel") : QSW("Framework.ComboSlider.DropDownPanel"),
                             isView ? QSW("view") : QSW("dropDownPanel"));
            part.Layout(partLayoutRCPtr).Param(QSW("WANTS_TAB"), QSW("false"));
            spec.Child(part);
        }
        const RCPtr<LControlDescriptor> descriptorRCPtr = spec.Build();
        const RCPtr<LookDescriptorList> looksRCPtr = mScene.ButtonLooks();
        descriptorRCPtr->GetControlSkin()->SetLooks(looksRCPtr);
        if (skin.parts != Part::None) {
            const RCPtr<LControlDescriptor>& partRCPtr = descriptorRCPtr->GetControlSkin()->GetChildren()[0];
            partRCPtr->GetControlSkin()->SetLooks(looksRCPtr);
            if (!isView && skin.parts == Part::Full) {
                RCPtr<LControlDescriptor> sliderRCPtr;
                mScene.Factory()->CloneControlDescriptor(
                    sliderRCPtr, mScene.Factory()->FindControlDescriptor(WString(QSW("slider")), nullptr),
                    TestSupport::FixedLayout(4, 4, 212, 24), WString(QSW("slider")));
                EXPECT_TRUE(sliderRCPtr);
                if (sliderRCPtr)
                    partRCPtr->InsertChild(sliderRCPtr);
            }
        }
        // Siblings' names are unique: the combo of the previous row goes first.
        if (mComboRCPtr)
            mComboRCPtr->Destroy();
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr, descriptorRCPtr, mScene.Root());
        mScene.Settle();
        mComboRCPtr = RCPtr<LDropDownControl>::Downcast(controlRCPtr);
        EXPECT_TRUE(mComboRCPtr);
        return mComboRCPtr;
    }

    RCPtr<LComboSlider> MakeSlider(ComboSkin skin = {})
    {
        skin.className = QSW("Framework.ComboSlider");
        return RCPtr<LComboSlider>::Downcast(Make(skin));
    }
    RCPtr<LComboView> MakeView(ComboSkin skin = {})
    {
        skin.className = QSW("Framework.ComboView");
        return RCPtr<LComboView>::Downcast(Make(skin));
    }

    // The hosted control's position offset on an axis, in display pixels.
    static double Offset(LControl& part, uint32_t axis)
    {
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        EXPECT_EQ(part.GetPlacement(axis, position, size), QS_S_OK);
        return position.absOffset;
    }

    TestSupport::StandardControlScene mScene;
    RCPtr<LDropDownControl> mComboRCPtr;
};

} // namespace QS::HostedComboTesting
