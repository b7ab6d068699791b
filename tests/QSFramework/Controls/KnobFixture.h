#pragma once
// Knobs made in code: a "Framework.Knob" descriptor with a look list of flat images, one
// colour per frame, then an empty entry and the focused and disabled looks (each a look
// whose client part is an 8 x 8 bitmap stretched over the whole knob, so that the knob
// has an image to put into its frames). Frame i of n shows FrameColor(i, n): red rising
// and blue falling from the first frame to the last, all distinct up to 256 frames.
//
//   KnobSpec spec;
//   spec.frames = 64;
//   spec.params = {{QSW("RADIAL_GESTURE_START_ANGLE"), QSW("225")}};
//   factoryRCPtr->CreateChildControl(knobRCPtr, BuildKnob(spec), parentRCPtr);
//
// The descriptor always has a create-parameter table (so the knob can take the focus)
// unless the KnobSpec says otherwise. Shared by the knob's tests and its fuzz target, so it
// needs nothing of the test framework.
//
// Threading: the test's thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "tests/Support/SkinBuilder.h"

namespace QS::KnobFixture {

inline constexpr uint32_t kFocusColor = 0xFFF0C020;
inline constexpr uint32_t kDisabledColor = 0xFF808080;

inline uint32_t FrameColor(uint32_t frame, uint32_t frames)
{
    const uint32_t red = frames > 1 ? frame * 255u / (frames - 1u) : 0u;
    return 0xFF000000u | (red << 16) | (0x30u << 8) | (255u - red);
}

// A look whose client area is a flat image of the colour (0xAARRGGBB).
inline RCPtr<LLookDescriptorBase> ImageLook(uint32_t argb)
{
    Color color;
    color.SetFromARGB(argb);
    const RCPtr<LBitmap> bitmapRCPtr = LBitmap::CreateFilledBitmap({8, 8}, color);
    const RCPtr<LVisualPartDescriptor> partRCPtr =
        LVisualPartDescriptor::CreateFromBitmap(bitmapRCPtr, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
    DockPlacement everywhere;
    everywhere.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    return LLookDescriptorBase::Create(LDockedPart::Create(partRCPtr, everywhere), nullptr, nullptr);
}

struct KnobSpec {
    uint32_t frames = 5;
    bool focusLook = true;
    bool disabledLook = true;
    // Without a look list at all (not even an empty one).
    bool lookList = true;
    bool paramTable = true;
    std::vector<std::pair<const WChar*, const WChar*>> params;
    double x = 0.0, y = 0.0, width = 40.0, height = 40.0;
    const WChar* name = QSW("knob");
};

// The look list of the KnobSpec: the frames, then (when either extra look is asked for) an
// empty entry, the focused look or another empty entry, and the disabled look.
inline std::vector<RCPtr<LLookDescriptorBase>> KnobLooks(const KnobSpec& spec)
{
    std::vector<RCPtr<LLookDescriptorBase>> looks;
    for (uint32_t i = 0; i < spec.frames; ++i)
        looks.push_back(ImageLook(FrameColor(i, spec.frames)));
    if (spec.focusLook || spec.disabledLook) {
        looks.push_back(nullptr);
        looks.push_back(spec.focusLook ? ImageLook(kFocusColor) : nullptr);
        if (spec.disabledLook)
            looks.push_back(ImageLook(kDisabledColor));
    }
    return looks;
}

// A descriptor of the knob class with exactly these looks (null entries empty).
inline RCPtr<LControlDescriptor> BuildKnobWithLooks(const KnobSpec& spec,
                                                    const std::vector<RCPtr<LLookDescriptorBase>>* looks)
{
    TestSupport::ControlSpec control(QSW("Framework.Knob"), spec.name);
    RCPtr<LLayoutDescriptor> layoutRCPtr = TestSupport::FixedLayout(spec.x, spec.y, spec.width, spec.height);
    layoutRCPtr->tabStop = 1;
    control.Layout(layoutRCPtr);
    if (spec.paramTable) {
        control.Param(QSW("NOT_FOCUSABLE"), QSW("false"));
        for (const auto& [id, value] : spec.params)
            control.Param(id, value);
    }
    RCPtr<LControlDescriptor> descriptorRCPtr = control.Build();
    if (looks != nullptr) {
        RCPtr<LookDescriptorList> listRCPtr(new LookDescriptorList);
        for (const RCPtr<LLookDescriptorBase>& baseRCPtr : *looks)
            listRCPtr->Add(baseRCPtr ? LLookDescriptor::Create(baseRCPtr) : RCPtr<LLookDescriptor>());
        descriptorRCPtr->GetControlSkin()->SetLooks(listRCPtr);
    }
    return descriptorRCPtr;
}

inline RCPtr<LControlDescriptor> BuildKnob(const KnobSpec& spec)
{
    if (!spec.lookList)
        return BuildKnobWithLooks(spec, nullptr);
    const std::vector<RCPtr<LLookDescriptorBase>> looks = KnobLooks(spec);
    return BuildKnobWithLooks(spec, &looks);
}

} // namespace QS::KnobFixture
