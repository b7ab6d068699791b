// Sliders made from the standard-control test skin's slider descriptors broken further in
// memory after loading, then driven by scripts of window input under a fake window.
// The input first picks one of the skin's sliders and up to seven edits of its track
// markers "thumbStart" and "thumbEnd" (or of the slider's own size): positions, anchors,
// relative offsets, references and sizes from tables of odd values, both markers at one
// point, a marker removed, renamed (also to "thumb") or replaced by a control of another
// class under its name and layout. The slider is made under the window's root control
// with owner settings the input picks, and the rest is events as the OS window delivers
// them, mixed with what owners do between them: values, range values and ranges, the
// square law, the pending and release flags, the click step, disabling, the focus on the
// thumb, a new size, steps toward a point and the descriptor applied again.
// After every event each slider's value is a number in [0, 1], and its thumb, when it has
// one and both markers exist, lies within the box the markers' rounded positions span.
// The skin is read once: each input edits its own copies (the slider's descriptor cloned,
// an edited marker replaced by a clone), never the loaded descriptors, so once a run has
// released everything it made the skin model's registries hold exactly what they held
// after the load, and every run starts from the same skin.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>

#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Controls/Slider.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"

namespace {

using namespace QS;
using namespace TestSupport::Input; // the modifier masks
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::StandardControlsSkin;
using FuzzSupport::FuzzWindow;

const WChar* const kSliderClass = QSW("Framework.Slider");
const WChar* const kMarkers[] = {QSW("thumbStart"), QSW("thumbEnd")};

void Require(bool condition, const char* invariant, double a = 0.0, double b = 0.0, double c = 0.0)
{
    if (!condition)
        std::fprintf(stderr, "broken: %s (%g, %g, %g)\n", invariant, a, b, c);
    Check(condition);
}

// --- Edits of the descriptors ------------------------------------------------------------

// Offsets a skin may give, within what the 32-bit positions of the track hold at twice
// the scale; anchors and shares of the reference's extent, odd ones among them.
const double kOffsets[] = {0.0, 10.0, 110.0, 60.0, 188.0, 12.0, -20.0, 0.5, -0.5, 2.5, 1000.0, -1000.0, 1e8, -1e8};
const float kAnchors[] = {0.0f, 0.5f, 1.0f, -1.0f, 2.0f, 0.25f, 1e6f, -1e6f};
const float kShares[] = {0.0f, 1.0f, 0.5f, -1.0f, 2.0f};
const double kSizes[] = {12.0, 0.0, 1.0, 200.0, -5.0, 24.0, 3.0};
// The slider's own sizes: none, a pixel, the usual ones and a long one.
const double kSliderSizes[] = {0.0, 1.0, 24.0, 70.0, 120.0, 200.0, 480.0};
const WChar* const kSiblingNames[] = {QSW("thumbStart"), QSW("thumbEnd"), QSW("ghost"), QSW("thumb")};
const WChar* const kNewNames[] = {QSW("thumb"), QSW("other"), QSW("thumbEnd"), QSW("thumbStart")};
// Classes a marker is mistyped as; a control of each is copied from elsewhere in the skin.
const WChar* const kDonorClasses[] = {QSW("Framework.Label"), QSW("Framework.Panel"), QSW("Framework.ScrollBar"),
                                      QSW("Framework.ScrollView"), QSW("Framework.Slider"), QSW("Framework.Button")};

void CollectSliders(const RCPtrArray<LControlDescriptor>& topLevel, RCPtrArray<LControlDescriptor>& sliders)
{
    for (uint32_t i = 0; i < topLevel.GetCount(); ++i)
        if (topLevel[i]->GetClassName().Equals(kSliderClass))
            sliders.Add(topLevel[i]);
}

// The first descriptor of the class in the subtree, depth first.
RCPtr<LControlDescriptor> FindOfClass(const RCPtr<LControlDescriptor>& descriptorRCPtr, const WChar* className)
{
    if (!descriptorRCPtr)
        return nullptr;
    if (descriptorRCPtr->GetClassName().Equals(className))
        return descriptorRCPtr;
    if (const RCPtr<LSkinDescriptor>& skinRCPtr = descriptorRCPtr->GetControlSkin()) {
        const ControlDescriptorList& children = skinRCPtr->GetChildren();
        for (uint32_t i = 0; i < children.GetCount(); ++i)
            if (RCPtr<LControlDescriptor> foundRCPtr = FindOfClass(children.GetAt(i), className))
                return foundRCPtr;
    }
    return nullptr;
}

RCPtr<LControlDescriptor> FindDonor(const RCPtrArray<LControlDescriptor>& topLevel, const WChar* className)
{
    for (uint32_t i = 0; i < topLevel.GetCount(); ++i)
        if (RCPtr<LControlDescriptor> foundRCPtr = FindOfClass(topLevel[i], className))
            return foundRCPtr;
    return nullptr;
}

// A private copy of the child's layout for an edit; null without a layout.
RCPtr<LLayoutDescriptor> LayoutCopy(const LControlDescriptor& descriptor)
{
    if (!descriptor.GetLayout())
        return nullptr;
    return LLayoutDescriptor::CreateCopy(*descriptor.GetLayout());
}

// The marker's place in the slider's (cloned) control skin taken by a clone of the
// marker, or of a control of another class, under that name and with that layout.
void ReplaceChild(LControlFactory& factory, const RCPtr<LControlDescriptor>& sliderRCPtr, int32_t index,
                  const RCPtr<LControlDescriptor>& sourceRCPtr, const RCPtr<LLayoutDescriptor>& layoutRCPtr,
                  const WString& name)
{
    RCPtr<LControlDescriptor> cloneRCPtr;
    factory.CloneControlDescriptor(cloneRCPtr, sourceRCPtr, layoutRCPtr, name);
    if (!cloneRCPtr)
        return;
    RCPtr<LControlDescriptor> removedRCPtr;
    sliderRCPtr->RemoveChildAt(static_cast<uint32_t>(index), removedRCPtr);
    sliderRCPtr->InsertChild(cloneRCPtr);
}

void EditMarker(LControlFactory& factory, const RCPtrArray<LControlDescriptor>& topLevel,
                const RCPtr<LControlDescriptor>& sliderRCPtr, Bytes& in)
{
    const RCPtr<LSkinDescriptor>& skinRCPtr = sliderRCPtr->GetControlSkin();
    if (!skinRCPtr)
        return;
    const uint8_t which = in.Byte() % 2;
    const int32_t index = skinRCPtr->FindChild(WString(kMarkers[which]));
    const int32_t otherIndex = skinRCPtr->FindChild(WString(kMarkers[1 - which]));
    const uint8_t edit = in.Byte();
    const uint32_t axis = in.Byte() % 2;
    if (edit % 13 == 12) {
        // The slider's own size on one axis (the clone's layout is replaced, not changed).
        RCPtr<LLayoutDescriptor> layoutRCPtr = LayoutCopy(*sliderRCPtr);
        if (!layoutRCPtr)
            return;
        layoutRCPtr->size[axis].reference = SizeReference::Self;
        layoutRCPtr->size[axis].absOffset = in.Pick(kSliderSizes);
        sliderRCPtr->SetLayout(layoutRCPtr);
        return;
    }
    if (index < 0)
        return;
    const RCPtr<LControlDescriptor> markerRCPtr = skinRCPtr->GetChildren().GetAt(static_cast<uint32_t>(index));
    RCPtr<LLayoutDescriptor> layoutRCPtr = LayoutCopy(*markerRCPtr);
    if (!layoutRCPtr)
        return;
    WString name(kMarkers[which]);
    RCPtr<LControlDescriptor> sourceRCPtr = markerRCPtr;
    switch (edit % 13) {
    case 0:
    case 1:
        layoutRCPtr->position[axis].absOffset = in.Pick(kOffsets);
        break;
    case 2:
    case 3:
        layoutRCPtr->position[axis].anchor = in.Pick(kAnchors);
        break;
    case 4:
        layoutRCPtr->position[axis].relOffset = in.Pick(kShares);
        break;
    case 5: {
        const uint8_t kind = in.Byte() % 3;
        layoutRCPtr->position[axis].reference = static_cast<PositionReference>(kind);
        layoutRCPtr->position[axis].name = kind == 2 ? WString(in.Pick(kSiblingNames)) : WString();
        break;
    }
    case 6:
        layoutRCPtr->size[axis].reference = SizeReference::Self;
        layoutRCPtr->size[axis].absOffset = in.Pick(kSizes);
        break;
    case 7:
        // Both markers at one point: this one takes the other's position records.
        if (otherIndex >= 0) {
            const RCPtr<LControlDescriptor> otherRCPtr =
                skinRCPtr->GetChildren().GetAt(static_cast<uint32_t>(otherIndex));
            if (otherRCPtr->GetLayout()) {
                layoutRCPtr->position[0] = otherRCPtr->GetLayout()->position[0];
                layoutRCPtr->position[1] = otherRCPtr->GetLayout()->position[1];
            }
        }
        break;
    case 8:
        layoutRCPtr->docked[axis] = !layoutRCPtr->docked[axis];
        break;
    case 9: {
        RCPtr<LControlDescriptor> removedRCPtr;
        sliderRCPtr->RemoveChildAt(static_cast<uint32_t>(index), removedRCPtr);
        return;
    }
    case 10:
        name = WString(in.Pick(kNewNames));
        break;
    default:
        // Mistyped: a control of another class in the marker's place, name and layout.
        sourceRCPtr = FindDonor(topLevel, in.Pick(kDonorClasses));
        if (!sourceRCPtr)
            return;
        break;
    }
    ReplaceChild(factory, sliderRCPtr, index, sourceRCPtr, layoutRCPtr, name);
}

// --- The invariants ------------------------------------------------------------------------

double Rounded(double coordinate)
{
    return std::round(coordinate);
}

void CheckSlider(LSlider& slider)
{
    const double value = slider.GetValue();
    Require(value >= 0.0 && value <= 1.0, "a slider's value lies within [0, 1]", value);
    const double normalized = slider.GetNormalizedValue();
    Require(normalized >= 0.0 && normalized <= 1.0, "a slider's normalized value lies within [0, 1]", normalized);
    const RCPtr<LControl>& thumbRCPtr = slider.GetThumb();
    const RCPtr<LControl> startRCPtr = slider.GetChild(QSW("thumbStart"));
    const RCPtr<LControl> endRCPtr = slider.GetChild(QSW("thumbEnd"));
    if (!thumbRCPtr || !startRCPtr || !endRCPtr)
        return;
    const DoubleRect& start = startRCPtr->GetRect();
    const DoubleRect& end = endRCPtr->GetRect();
    const DoubleRect& thumb = thumbRCPtr->GetRect();
    const double left = std::min(Rounded(start.x), Rounded(end.x));
    const double right = std::max(Rounded(start.x), Rounded(end.x));
    const double top = std::min(Rounded(start.y), Rounded(end.y));
    const double bottom = std::max(Rounded(start.y), Rounded(end.y));
    Require(Rounded(thumb.x) >= left && Rounded(thumb.x) <= right, "the thumb's x lies within the markers' box",
            thumb.x, left, right);
    Require(Rounded(thumb.y) >= top && Rounded(thumb.y) <= bottom, "the thumb's y lies within the markers' box",
            thumb.y, top, bottom);
}

void CheckInvariants(const LRootWindow& root)
{
    const RCPtr<LControl>& topRCPtr = root.GetRootControl();
    if (!topRCPtr)
        return;
    RCPtrArray<LControl> controls;
    topRCPtr->CollectDescendants(controls);
    for (uint32_t i = 0; i < controls.GetCount(); ++i)
        if (auto* slider = dynamic_cast<LSlider*>(controls[i].Get()))
            CheckSlider(*slider);
}

// --- Input -------------------------------------------------------------------------------

struct Choices {
    static constexpr uint32_t kButtons[] = {1, 1, 1, 1, 2, 4, 0};
    static constexpr uint32_t kModifiers[] = {0, 0, 0, 0, kCtrl, kShift, kAlt, kCtrl | kShift};
    // The arrows most, then Tab, Return, Page Up and Down, Home, Shift, a letter.
    static constexpr uint32_t kVirtualKeys[] = {0x25, 0x26, 0x27, 0x28, 0x25, 0x27, 0x09,
                                                0x0D, 0x21, 0x22, 0x24, 0x10, 0x41};
    static constexpr uint32_t kCharacters[] = {9, 13, 'a', 0};
    // Steps that reach the track hold's first repeat (0.3 s) and its later ones (0.1 s).
    static constexpr uint32_t kSteps[] = {0, 0, 5, 16, 50, 100, 100, 150, 300, 301, 1000};
    static constexpr IntPoint kSizes[] = {{320, 200}, {240, 160}, {100, 40}, {1, 1}, {0, 0}, {640, 480}};
    static constexpr uint32_t kDpis[] = {96, 144, 192, 72, 120};
    static constexpr uint32_t kWheelNotches = 4;
};

// Points near the thumb for a quarter of the bytes (so presses take hold of it), the
// rest over the slider and a little around it.
struct PointMap {
    const LRootWindow* root;
    IntPoint operator()(uint8_t x, uint8_t y) const
    {
        if (x < 64) {
            RCPtrArray<LControl> controls;
            if (const RCPtr<LControl>& topRCPtr = root->GetRootControl())
                topRCPtr->CollectDescendants(controls);
            for (uint32_t i = 0; i < controls.GetCount(); ++i) {
                const auto* slider = dynamic_cast<const LSlider*>(controls[i].Get());
                if (slider == nullptr || !slider->GetThumb())
                    continue;
                const DoublePoint at = slider->GetThumb()->GetRootPosition();
                if (!std::isfinite(at.x) || !std::isfinite(at.y) || std::fabs(at.x) > 1e6 || std::fabs(at.y) > 1e6)
                    break;
                return {static_cast<int32_t>(at.x) + x % 16 - 2, static_cast<int32_t>(at.y) + y % 16 - 2};
            }
        }
        return {static_cast<int32_t>(x) - 16, static_cast<int32_t>(y) / 2 - 16};
    }
};

const double kValues[] = {0.0, 0.25, 0.5, 1.0, -1.0, 2.0, 0.999, std::numeric_limits<double>::quiet_NaN()};
const double kRangeValues[] = {0.0, 1.0, 63.5, 127.0, -5.0, 500.0, std::numeric_limits<double>::infinity()};
struct Range {
    double minimum, maximum;
    int32_t taper;
};
const Range kRanges[] = {{0.0, 127.0, 0}, {0.0, 7.0, 0}, {1.0, 1000.0, 1}, {5.0, 5.0, 0}, {10.0, -10.0, 0}, {0.0, 0.5, 0}};
const double kClickSteps[] = {0.1, 0.0, 1.0, 1.0 / 7.0, -0.1, 0.5};
const IntPoint kStepTargets[] = {{0, 0}, {100, 12}, {-50, -50}, {500, 300}, {60, 35}, {10, 10}};

// What an owner does to its slider between events.
void ActAsOwner(LSlider& slider, const RCPtr<LControlDescriptor>& descriptorRCPtr, Bytes& in)
{
    switch (in.Byte() % 13) {
    case 0:
        slider.SetValue(in.Pick(kValues));
        break;
    case 1:
        slider.SetValueInRange(in.Pick(kRangeValues));
        break;
    case 2: {
        const Range& range = in.Pick(kRanges);
        slider.SetValueRange(range.minimum, range.maximum, range.taper);
        break;
    }
    case 3:
        slider.mSquareLaw = !slider.mSquareLaw;
        slider.UpdateThumbFromValue();
        break;
    case 4:
        slider.mApplyPendingOnRelease = !slider.mApplyPendingOnRelease;
        break;
    case 5:
        slider.mNotifyOnRelease = !slider.mNotifyOnRelease;
        break;
    case 6:
        slider.mClickStep = in.Pick(kClickSteps);
        break;
    case 7:
        slider.SetEnabled(!slider.IsEnabled(false));
        break;
    case 8:
        // The owner gives the thumb the focus, so the arrow keys reach the slider.
        if (slider.GetThumb())
            slider.GetThumb()->SetFocus(true);
        else
            slider.SetFocus(true);
        break;
    case 9: {
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        const uint32_t axis = in.Byte() % 2;
        if (slider.GetPlacement(axis, position, size) == QS_S_OK) {
            size.reference = SizeReference::Self;
            size.absOffset = in.Pick(kSliderSizes);
            slider.SetPlacement(axis, position, size);
        }
        break;
    }
    case 10:
        slider.StepTowardPoint(in.Pick(kStepTargets));
        break;
    case 11:
        slider.SetValueAndUpdateThumb(in.Pick(kValues));
        break;
    default:
        // A skin change: the descriptor applied again rebuilds the thumb.
        slider.ApplyDescriptor(descriptorRCPtr);
        break;
    }
}


void RunOne(Bytes& in)
{
    const RCPtr<LApplicationDescriptor>& documentRCPtr = StandardControlsSkin().documentRCPtr;
    RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(documentRCPtr);

    RCPtr<LControlDescriptor> sliderDescriptorRCPtr;
    {
        const RCPtrArray<LControlDescriptor>& topLevel = documentRCPtr->GetSkins()[0]->GetDescriptors();
        RCPtrArray<LControlDescriptor> sliders;
        CollectSliders(topLevel, sliders);
        Check(sliders.GetCount() > 0);
        sliderDescriptorRCPtr = sliders[in.Byte() % sliders.GetCount()]->Clone(WString());
        for (uint32_t edits = in.Byte() % 8; edits > 0; --edits)
            EditMarker(*factoryRCPtr, topLevel, sliderDescriptorRCPtr, in);
    }

    {
        FuzzWindow window(factoryRCPtr, {320, 200});
        LRootWindow& root = *window.rootRCPtr;
        Check(root.CreateRootControl(WString(QSW("root"))) == QS_S_OK);
        RCPtr<LControl> controlRCPtr;
        factoryRCPtr->CreateChildControl(controlRCPtr, sliderDescriptorRCPtr, root.GetRootControl());
        RCPtr<LSlider> sliderRCPtr = RCPtr<LSlider>::Downcast(controlRCPtr);
        Check(!sliderRCPtr.IsNull());
        controlRCPtr = nullptr;
        root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        // The settings an owner writes after creation.
        const uint8_t settings = in.Byte();
        sliderRCPtr->mSquareLaw = (settings & 1) != 0;
        sliderRCPtr->mApplyPendingOnRelease = (settings & 2) == 0;
        sliderRCPtr->mNotifyOnRelease = (settings & 4) != 0;
        sliderRCPtr->mClickStep = kClickSteps[(settings >> 3) % std::size(kClickSteps)];
        sliderRCPtr->UpdateThumbFromValue();
        CheckInvariants(root);

        const PointMap pointMap{&root};
        for (int events = 0; events < 256 && !in.AtEnd(); ++events) {
            const uint8_t kind = in.Byte();
            if (kind % 16 == 15)
                ActAsOwner(*sliderRCPtr, sliderDescriptorRCPtr, in);
            else
                window.Play(FuzzSupport::NextEvent<Choices>(in, kind, pointMap));
            root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
            CheckInvariants(root);
        }
        sliderRCPtr = nullptr;
        root.SetRootControl(nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StandardControlsSkin();
    Bytes in(data, size);
    RunOne(in);
    FuzzSupport::CheckRegistriesAsLoaded();
    return 0;
}
