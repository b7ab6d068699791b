// Scripts of window input over the test skin's main control, as the OS window would
// deliver them through a fake window: moves, presses, releases and double-clicks of any
// button value, wheels, key downs and ups, typed characters, capture loss, deactivation
// and activation, size and DPI changes and idle steps, with the clock moving between
// them (from just below its wrap). The knob and the panel take a drag mode of the input's
// choosing at every left press, as dragging controls do, and the panel carries its
// context menu, so drags, drop searches, kinetic scrolls and popups run too.
// After every event the focus and capture invariants hold: at most one control has the
// focus, exactly its ancestors contain it, and it is the window's focus control; a
// control holds the capture exactly when it is the window's capture control; no control
// has a button both pressed and dragging. Once everything is released every registry of
// the skin model must be empty.
#include <cstdint>
#include <cstdio>
#include <limits>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"
#include "tests/Support/TestSkin.h"

namespace {

using namespace QS;
using namespace TestSupport::Input; // the modifier masks
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::FuzzWindow;

// The drag modes (0 to 7) and their axes and edges for the knob and the panel, chosen by
// the input once per script.
int32_t gDragMode[2] = {0, 0};
int32_t gDragModeParam[2] = {0, 0};

class LFuzzSkinControl : public TestSupport::LTestSkinControl {
public:
    LFuzzSkinControl(const RCPtr<LControl>& parentRCPtr, const WString& name) : LTestSkinControl(parentRCPtr, name) {}

    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditionsRCPtr) override
    {
        const uint32_t gained = conditionsRCPtr->GetCurrentMask() & ~conditionsRCPtr->GetPreviousMask();
        if ((gained & kConditionLeftPressed) == 0)
            return;
        const int which = GetName() == QSW("knob") ? 0 : GetName() == QSW("panel") ? 1 : -1;
        if (which >= 0)
            SetDragMode(gDragMode[which], gDragModeParam[which]);
    }
};

// Check that says which invariant broke before the run ends.
void Require(bool condition, const char* invariant)
{
    if (!condition)
        std::fprintf(stderr, "broken: %s\n", invariant);
    Check(condition);
}

void CheckInvariants(const LRootWindow& root)
{
    const RCPtr<LControl>& mainRCPtr = root.GetRootControl();
    if (!mainRCPtr)
        return;
    RCPtrArray<LControl> controls;
    mainRCPtr->CollectDescendants(controls);
    controls.Add(mainRCPtr);

    const LControl* focus = nullptr;
    for (uint32_t i = 0; i < controls.GetCount(); ++i) {
        const LControl& control = *controls[i];
        const LControl::Conditions& flags = control.GetConditionFlags();
        if (flags.hasFocus) {
            Require(focus == nullptr, "at most one control has the focus");
            focus = &control;
        }
        Require(!(flags.hasFocus && flags.containsFocus), "no control both has and contains the focus");
        Require(flags.captured == (root.GetCaptureControl().Get() == &control),
                "the capture holder alone is captured");
        Require(!(flags.leftPressed && flags.leftDrag), "the left button is not pressed and dragging");
        Require(!(flags.middlePressed && flags.middleDrag), "the middle button is not pressed and dragging");
        Require(!(flags.rightPressed && flags.rightDrag), "the right button is not pressed and dragging");
        Require(!flags.hitTestExcluded, "no control stays excluded from hit tests");
    }
    Require(root.GetFocusControl().Get() == focus, "the window's focus control has the focus");
    if (const RCPtr<LControl>& captureRCPtr = root.GetCaptureControl())
        Require(captureRCPtr->GetConditionFlags().captured, "the window's capture control is captured");
    // containsFocus on the focus control's ancestors and nowhere else.
    for (uint32_t i = 0; i < controls.GetCount(); ++i) {
        const LControl& control = *controls[i];
        bool isAncestor = false;
        for (const LControl* up = focus != nullptr ? focus->GetParent().Get() : nullptr; up != nullptr;
             up = up->GetParent().Get())
            isAncestor = isAncestor || up == &control;
        Require(control.GetConditionFlags().containsFocus == isAncestor,
                "exactly the focus control's ancestors contain the focus");
    }
}

struct Choices {
    static constexpr uint32_t kButtons[] = {1, 2, 4, 1, 2, 4, 3, 8, 0};
    static constexpr uint32_t kModifiers[] = {0, 0, kCtrl, kShift, kAlt, kCtrl | kShift};
    // Tab, the keys the skin binds (P, R, S, M), Escape, Return, the arrows, Ctrl and Shift.
    static constexpr uint32_t kVirtualKeys[] = {0x09, 0x50, 0x52, 0x53, 0x4D, 0x1B, 0x0D,
                                                0x25, 0x26, 0x27, 0x28, 0x11, 0x10};
    static constexpr uint32_t kCharacters[] = {9, 9, 'a', 13, 27, 0, 0xFFFF};
    static constexpr uint32_t kSteps[] = {0, 0, 5, 16, 60, 99, 100, 250, 600, 1100, 5000};
    static constexpr QS::IntPoint kSizes[] = {{320, 200}, {100, 50}, {640, 480}, {1, 1}, {0, 0}, {200, 120}};
    static constexpr uint32_t kDpis[] = {96, 144, 192, 72, 120};
    static constexpr uint32_t kWheelNotches = 5;
};

// Points from a little outside the window to a little beyond its usual size.
QS::IntPoint PointFrom(uint8_t x, uint8_t y)
{
    return {static_cast<int32_t>(x) * 3 / 2 - 20, static_cast<int32_t>(y) - 20};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    for (int which = 0; which < 2; ++which) {
        gDragMode[which] = in.Byte() % 8;
        gDragModeParam[which] = in.Byte() % 0x40;
    }
    {
        RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(WString(TestSupport::kTestSkinApplicationName));
        for (const WChar* className : {QSW("TestSkin.Main"), QSW("TestSkin.Label"), QSW("TestSkin.Knob"),
                                       QSW("TestSkin.Meter"), QSW("TestSkin.Panel"), QSW("TestSkin.Led")})
            factoryRCPtr->RegisterControlClass(WString(className), &LControl::Create<LFuzzSkinControl>);
        TestSupport::RegisterTestSkinClasses(*factoryRCPtr);
        factoryRCPtr->SetApplicationDescriptor(TestSupport::BuildTestSkin());
        factoryRCPtr->SetCurrentSkinIndex(0);
        {
            FuzzWindow window(factoryRCPtr, {320, 200});
            LRootWindow& root = *window.rootRCPtr;
            RCPtr<LControl> mainRCPtr;
            factoryRCPtr->CreateNamedControl(mainRCPtr, WString(QSW("main")), nullptr, window.rootRCPtr);
            Check(!mainRCPtr.IsNull());
            root.SetRootControl(mainRCPtr);
            root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
            const RCPtr<LControl>& panelRCPtr = mainRCPtr->GetChild(QSW("panel"));
            RCPtrArray<LMenuDescriptor> menus;
            panelRCPtr->CreateMenuDescriptorsFromStrings(menus);
            if (menus.GetCount() > 0)
                panelRCPtr->SetContextMenuDescriptor(menus[0]);
            mainRCPtr = nullptr;
            CheckInvariants(root);

            for (int events = 0; events < 256 && !in.AtEnd(); ++events) {
                const uint8_t kind = in.Byte();
                window.Play(FuzzSupport::NextEvent<Choices>(in, kind, PointFrom));
                CheckInvariants(root);
            }
        }
        factoryRCPtr = nullptr;
    }
    Check(SkinModelRegistriesAreEmpty());
    return 0;
}
