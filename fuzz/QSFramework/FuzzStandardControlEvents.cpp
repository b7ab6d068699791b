// Scripts of window input over the standard-control test skin's "session" (buttons, a
// scroll view with both bars and its content, nested panels with labels) under a fake
// window, as the OS window would deliver them: moves, presses, releases, double-clicks,
// wheels with any modifiers, keys and typed characters, capture loss, deactivation and
// activation, size and DPI changes and idle steps with the clock moving between them.
// One button auto-repeats, as a scroll bar's step buttons do, and a scroll offset may be
// set by the program mid-script, as an owner would.
// After every event the scrolling invariants hold: each view's offset lies within
// [0, extent - client size] on each axis (whole pixels, so the bound is rounded), each
// bar's value within [0, 1], and a bar's value times that range gives its view's
// offset (compared once no thumb is dragged: a dragged bar holds back values set from
// outside until the release). Once everything is released every registry of the skin
// model must be empty.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>

#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/Scrollbar.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"

namespace {

using namespace QS;
using namespace TestSupport::Input; // the modifier masks
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::FuzzWindow;

void Require(bool condition, const char* invariant, double a = 0.0, double b = 0.0)
{
    if (!condition)
        std::fprintf(stderr, "broken: %s (%g, %g)\n", invariant, a, b);
    Check(condition);
}

// Offsets are whole pixels rounded half away from zero, so a range of 10.5 may hold 11.
double RoundedRange(double range)
{
    return std::floor(std::max(0.0, range) + 0.5);
}

void CheckBar(const LScrollView& view, const RCPtr<LControl>& partRCPtr, uint32_t axis)
{
    const auto* bar = dynamic_cast<const LScrollbar*>(partRCPtr.Get());
    if (bar == nullptr)
        return;
    const double value = bar->GetValue();
    Require(value >= 0.0 && value <= 1.0, "a bar's value lies within [0, 1]", value);
    const double extent = axis == 0 ? view.GetClientExtent().x : view.GetClientExtent().y;
    // While its thumb is dragged a bar holds back values set from outside (the view's
    // following of a program offset or of a new range) until the release, so the two
    // are compared once the thumb is let go.
    const RCPtr<LControl> thumbRCPtr = bar->GetChild(QSW("channel")) ? bar->GetChild(QSW("channel"))->GetChild(QSW("thumb"))
                                                                     : RCPtr<LControl>();
    if (extent <= 0.0 || (thumbRCPtr && thumbRCPtr->GetConditionFlags().captured))
        return;
    const DoubleRect client = view.GetClientRect();
    const double range = std::max(0.0, extent - (axis == 0 ? client.width : client.height));
    const double offset = axis == 0 ? view.GetScrollOffset().x : view.GetScrollOffset().y;
    // The offset is the value's share of the range, rounded to a whole pixel.
    Require(std::fabs(offset - range * value) <= 0.5 + 1e-9, "a bar's value gives its view's offset", offset,
            range * value);
}

void CheckView(const LScrollView& view)
{
    const DoubleRect client = view.GetClientRect();
    const double extent[2] = {view.GetClientExtent().x, view.GetClientExtent().y};
    const double size[2] = {client.width, client.height};
    const double offset[2] = {view.GetScrollOffset().x, view.GetScrollOffset().y};
    for (uint32_t axis = 0; axis < 2; ++axis) {
        Require(offset[axis] >= 0.0, "a view's offset is not negative", offset[axis]);
        // An axis without an extent scrolls only under program control, without bound.
        if (extent[axis] > 0.0)
            Require(offset[axis] <= RoundedRange(extent[axis] - size[axis]),
                    "a view's offset stays within its extent less its client size", offset[axis],
                    extent[axis] - size[axis]);
    }
    CheckBar(view, view.GetChild(QSW("hBar")), 0);
    CheckBar(view, view.GetChild(QSW("vBar")), 1);
}

void CheckInvariants(const LRootWindow& root)
{
    const RCPtr<LControl>& topRCPtr = root.GetRootControl();
    if (!topRCPtr)
        return;
    RCPtrArray<LControl> controls;
    topRCPtr->CollectDescendants(controls);
    for (uint32_t i = 0; i < controls.GetCount(); ++i) {
        if (const auto* view = dynamic_cast<const LScrollView*>(controls[i].Get()))
            CheckView(*view);
        else if (const auto* bar = dynamic_cast<const LScrollbar*>(controls[i].Get()))
            Require(bar->GetValue() >= 0.0 && bar->GetValue() <= 1.0, "a bar's value lies within [0, 1]",
                    bar->GetValue());
    }
}

struct Choices {
    static constexpr uint32_t kButtons[] = {1, 1, 1, 2, 4, 3, 0};
    static constexpr uint32_t kModifiers[] = {0, 0, 0, kCtrl, kShift, kAlt, kCtrl | kShift, kAlt | kShift};
    // Tab, Return, Escape, the arrows, Page Up and Down, Home and End, Ctrl and Shift, a letter.
    static constexpr uint32_t kVirtualKeys[] = {0x09, 0x0D, 0x1B, 0x25, 0x26, 0x27, 0x28,
                                                0x21, 0x22, 0x24, 0x23, 0x11, 0x10, 0x41};
    static constexpr uint32_t kCharacters[] = {9, 9, 13, 'a', 27, 0};
    static constexpr uint32_t kSteps[] = {0, 0, 5, 16, 50, 100, 150, 200, 300, 400, 1000};
    static constexpr IntPoint kSizes[] = {{480, 320}, {240, 160}, {720, 480}, {1, 1}, {0, 0}, {300, 500}};
    static constexpr uint32_t kDpis[] = {96, 144, 192, 72, 120};
    static constexpr uint32_t kWheelNotches = 4;
};

// Points from a little outside the window to a little beyond its usual size.
IntPoint PointFrom(uint8_t x, uint8_t y)
{
    return {static_cast<int32_t>(x) * 2 - 16, static_cast<int32_t>(y) * 3 / 2 - 16};
}

// Program offsets as fractions of a view's range (an owner keeps within it: the view
// takes what it is given), some between whole pixels; absolute ones for a panel without
// an extent, which scrolls without bound.
const double kFractions[] = {0.0, 0.25, 0.5, 0.333, 1.0, 0.9999};
const double kPanelOffsets[] = {0.0, 10.0, 33.3, 120.0};

// The session's containers a program offset may be set on.
const WChar* const kViews[] = {QSW("view"), QSW("outer"), QSW("inner")};

void SetProgramOffset(const LRootWindow& root, Bytes& in)
{
    const RCPtr<LControl>& topRCPtr = root.GetRootControl();
    if (!topRCPtr)
        return;
    RCPtrArray<LControl> controls;
    topRCPtr->CollectDescendants(controls);
    const WString name(in.Pick(kViews));
    const uint8_t xChoice = in.Byte();
    const uint8_t yChoice = in.Byte();
    for (uint32_t i = 0; i < controls.GetCount(); ++i) {
        auto* view = dynamic_cast<LScrollView*>(controls[i].Get());
        if (view == nullptr || view->GetName() != name)
            continue;
        const DoubleRect client = view->GetClientRect();
        const DoublePoint extent = view->GetClientExtent();
        auto pick = [](uint8_t choice, double extentOnAxis, double size) {
            if (extentOnAxis <= 0.0)
                return kPanelOffsets[choice % std::size(kPanelOffsets)];
            return kFractions[choice % std::size(kFractions)] * std::max(0.0, extentOnAxis - size);
        };
        view->SetScrollOffset({pick(xChoice, extent.x, client.width), pick(yChoice, extent.y, client.height)});
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    {
        RCPtr<LApplicationDescriptor> documentRCPtr;
        ControlSkinMap controlSkins;
        Check(LoadApplicationDocument(documentRCPtr, controlSkins, WString(SkinDocumentNames::kResourceFolder),
                                      WString(QSW("standard_controls.dsc"))) == QS_S_OK);
        // The skin's plain root control, as the tests' scene has it: the session lies
        // under it, a panel with a parent.
        RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(documentRCPtr);
        documentRCPtr = nullptr;
        {
            FuzzWindow window(factoryRCPtr, {480, 320});
            LRootWindow& root = *window.rootRCPtr;
            Check(root.CreateRootControl(WString(QSW("root"))) == QS_S_OK);
            RCPtr<LControl> sessionRCPtr;
            factoryRCPtr->CreateChildControl(
                sessionRCPtr, factoryRCPtr->FindControlDescriptor(WString(QSW("session")), nullptr),
                root.GetRootControl());
            Check(!sessionRCPtr.IsNull());
            root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
            if (auto* repeat = dynamic_cast<LButton*>(sessionRCPtr->GetChild(QSW("repeat")).Get()))
                repeat->mAutoRepeat = true;
            sessionRCPtr = nullptr;
            CheckInvariants(root);

            for (int events = 0; events < 256 && !in.AtEnd(); ++events) {
                const uint8_t kind = in.Byte();
                if (kind % 16 == 15)
                    SetProgramOffset(root, in);
                else
                    window.Play(FuzzSupport::NextEvent<Choices>(in, kind, PointFrom));
                CheckInvariants(root);
            }
        }
        factoryRCPtr = nullptr;
    }
    Check(SkinModelRegistriesAreEmpty());
    return 0;
}
