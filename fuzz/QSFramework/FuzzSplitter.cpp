// A splitter among siblings the input lays out (SplitterFixture.h: an anchor or none,
// dependents on either side with their gaps, minimums, maximums and layout orders, a
// parent of any extent), dragged through the window, resized with its parent, its
// capture lost and its parent auto-scrolled on idle passes.
// After every step: the drag range and the bar's rectangle are numbers; after every
// pointer move of a drag the bar lies inside its parent's visible area, which is what
// the bar itself decides (between drags the layout places it, and a parent resized
// during a drag holds the bar only from the next move); a bar whose drag ended is
// placed against its anchor again.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Splitter.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"
#include "tests/QSFramework/Controls/SplitterFixture.h"

namespace {

using namespace QS;
using FuzzSupport::Bytes;
using FuzzSupport::Check;
namespace Input = TestSupport::Input;

const IntPoint kWindowSize{600, 600};
constexpr double kCrossExtent = 80.0;

// 0 half the time, else a length up to 510.
double LimitOrNone(Bytes& in)
{
    const uint8_t b = in.Byte();
    return b < 128 ? 0.0 : 2.0 * in.Byte();
}

SplitterFixture::SplitSpec ReadSpec(Bytes& in)
{
    SplitterFixture::SplitSpec spec;
    const uint8_t flags = in.Byte();
    spec.vertical = (flags & 1) != 0;
    spec.anchor = (flags & 6) != 0;
    spec.focusable = (flags & 8) != 0;
    spec.parentExtent = 20.0 + 2.0 * in.Byte();
    spec.crossExtent = kCrossExtent;
    spec.thickness = 1.0 + in.Byte() % 8;
    spec.anchorSize = 2.0 * in.Byte();
    spec.anchorMinimum = LimitOrNone(in);
    spec.anchorMaximum = LimitOrNone(in);
    spec.barRelative = static_cast<float>(in.Byte()) / 255.0f;
    spec.barPosition = static_cast<double>(in.Byte()) - 64.0;
    const uint32_t dependents = in.Byte() % 5;
    for (uint32_t i = 0; i < dependents; ++i) {
        SplitterFixture::DependentSpec dependent;
        const uint8_t b = in.Byte();
        dependent.side = b & 1;
        dependent.order = 1 + (b >> 1) % 3;
        dependent.gap = in.Byte() % 40;
        dependent.minimum = LimitOrNone(in);
        dependent.maximum = LimitOrNone(in);
        spec.dependents.push_back(dependent);
    }
    return spec;
}

double Along(const DoubleRect& rect, uint32_t axis)
{
    return axis == 0 ? rect.x : rect.y;
}

double ExtentAlong(const DoubleRect& rect, uint32_t axis)
{
    return axis == 0 ? rect.width : rect.height;
}

struct Run {
    SplitterFixture::SplitSpec spec;
    uint32_t axis = 1;
    FuzzSupport::FuzzWindow& window;
    RCPtr<LControl> splitRCPtr;
    RCPtr<LSplitterBase> barRCPtr;
    int32_t pointer = 0; // along the axis, window coordinates

    IntPoint At(int32_t along) const
    {
        const int32_t across = static_cast<int32_t>(kCrossExtent / 2);
        return spec.vertical ? IntPoint{along, across} : IntPoint{across, along};
    }
    void Play(const TestSupport::InputEvent& event)
    {
        window.Play(event);
        window.rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
    }
};

void Fail(int step, const char* what, double value)
{
    std::fprintf(stderr, "broken after step %d: %s (%g)\n", step, what, value);
    std::abort();
}

void Step(Run& run, Bytes& in, int step)
{
    LSplitterBase& bar = *run.barRCPtr;
    const bool wasDragging = bar.GetConditionFlags().leftDrag;
    bool dragStep = false;
    switch (in.Byte() % 9) {
    case 0: {
        // At the bar, give or take a few pixels.
        const DoublePoint origin = bar.GetRootPosition();
        const double grip = (run.axis == 0 ? origin.x : origin.y) + ExtentAlong(bar.GetRect(), run.axis) / 2;
        run.pointer = static_cast<int32_t>(std::clamp(grip, -1000.0, 1000.0)) + in.Byte() % 5 - 2;
        const IntPoint p = run.At(run.pointer);
        run.Play(Input::Move(p.x, p.y));
        run.Play(Input::Press(1, p.x, p.y));
        break;
    }
    case 1:
    case 2:
    case 3: {
        run.pointer = 3 * static_cast<int32_t>(in.Byte()) - 100;
        const IntPoint p = run.At(run.pointer);
        run.Play(Input::Move(p.x, p.y));
        dragStep = true;
        break;
    }
    case 4: {
        const IntPoint p = run.At(run.pointer);
        run.Play(Input::Release(1, p.x, p.y));
        break;
    }
    case 5: {
        LControl::PositionRecord position;
        LControl::SizeRecord size;
        run.splitRCPtr->GetPlacement(run.axis, position, size);
        size.absOffset = 20.0 + 2.0 * in.Byte();
        run.splitRCPtr->SetPlacement(run.axis, position, size);
        run.window.rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        break;
    }
    case 6:
        // The parent's edge auto-scroll steps the drag on; without it the bar stays
        // where the last move left it, also when the parent shrank meanwhile.
        run.Play(Input::Idle(in.Byte() % 2 == 0 ? 16 : 120));
        break;
    case 7:
        run.Play(Input::CaptureLost());
        break;
    default: {
        const IntPoint p = run.At(run.pointer);
        const uint32_t button = in.Byte() % 2 == 0 ? 2 : 4;
        run.Play(Input::Press(button, p.x, p.y));
        run.Play(Input::Release(button, p.x, p.y));
        break;
    }
    }

    const DoubleRect& rect = bar.GetRect();
    if (!std::isfinite(bar.GetDragMin()) || !std::isfinite(bar.GetDragMax()))
        Fail(step, "drag range", bar.GetDragMin() + bar.GetDragMax());
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
        Fail(step, "bar rectangle", rect.x + rect.y + rect.width + rect.height);

    const LControl::Conditions& conditions = bar.GetConditionFlags();
    if (dragStep && wasDragging && conditions.leftDrag && bar.GetDragMode() != 0) {
        const RCPtr<LControl>& parentRCPtr = bar.GetParent();
        const DoubleRect client = parentRCPtr->GetClientRect();
        const double scroll = run.axis == 0 ? parentRCPtr->GetScrollOffset().x : parentRCPtr->GetScrollOffset().y;
        const double visibleNear = Along(client, run.axis) + scroll;
        const double visibleLast =
            std::max(visibleNear, visibleNear + ExtentAlong(client, run.axis) - ExtentAlong(rect, run.axis));
        const double at = Along(rect, run.axis);
        if (at < visibleNear || at > visibleLast) {
            std::fprintf(stderr, "visible [%g, %g] range [%g, %g] abs %g rel %g\n", visibleNear, visibleLast,
                         bar.GetDragMin(), bar.GetDragMax(), bar.GetLayout()->position[run.axis].absOffset,
                         bar.GetLayout()->position[run.axis].relOffset);
            Fail(step, "bar outside its parent's visible area", at);
        }
    }
    if (wasDragging && !conditions.leftDrag) {
        if (bar.GetAnchor())
            Fail(step, "anchor held after the drag", 0);
        if (run.spec.anchor && bar.GetLayout()->position[run.axis].reference != PositionReference::Sibling)
            Fail(step, "bar not placed against its anchor again", 0);
    }
}

void RunOne(Bytes& in)
{
    RCPtr<LControlFactory> factoryRCPtr =
        FuzzSupport::StandardControlsFactory(FuzzSupport::StandardControlsSkin().documentRCPtr);
    FuzzSupport::FuzzWindow window(factoryRCPtr, kWindowSize);
    LRootWindow& root = *window.rootRCPtr;
    Check(root.CreateRootControl(WString(QSW("root"))) == QS_S_OK);
    Run run{ReadSpec(in), 1, window, {}, {}, 0};
    run.axis = SplitterFixture::AxisOf(run.spec);
    factoryRCPtr->CreateChildControl(run.splitRCPtr, SplitterFixture::BuildSplit(run.spec), root.GetRootControl());
    Check(!run.splitRCPtr.IsNull());
    run.barRCPtr = RCPtr<LSplitterBase>::Downcast(run.splitRCPtr->GetChild(SplitterFixture::kBarName));
    Check(!run.barRCPtr.IsNull());
    root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
    for (int step = 0; step < 200 && !in.AtEnd(); ++step)
        Step(run, in, step);
    run.barRCPtr = nullptr;
    run.splitRCPtr->Destroy();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    RunOne(in);
    return 0;
}
