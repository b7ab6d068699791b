// Input and the frames it causes, on the test skin's main control in a 320 x 200 window
// of fake services at 96 DPI.
//
// MouseMoveToControl: a mouse move as the OS window delivers it, through the root window
// to the knob under it (hit test with hover update, a pooled move parameter, the knob's
// move handling and its NID_MOUSE_MOVE to one listener), the pointer wandering between
// two points of the knob, against the same move done plainly: the control under the
// point found by a scan of the same controls' window rectangles (the last that holds it
// wins) and the knob's pixel there read from a plain copy of its alpha, then a virtual
// call on it that stamps the move's time, allocates a parameter of the same fields on
// the heap and hands it to one listener. Both must find the knob.
//
// FrameWithOneValueChanging: one frame of the window while one value changes per frame
// (the knob's look weight, which repaints the knob): the idle step, the dirty region
// taken and painted on the frame-buffer renderer, against a Cairo fill of the same
// window.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/TestSkin.h"

namespace {

using namespace QS;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 200;

// A listener that only counts, so the notification has somewhere to go.
class CountingClient : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override { ++count; }
    void StopListening() { UnregisterAll(); }
    int64_t count = 0;
};

// The skin's main control in a window of its own; the services outlive the root window.
struct SkinWindow {
    SkinWindow()
        : factoryRCPtr(LControlFactory::Create(WString(TestSupport::kTestSkinApplicationName))),
          rendererRCPtr(LRenderer::Create(kRendererTypeGdi, {}, nullptr))
    {
        TestSupport::RegisterTestSkinClasses(*factoryRCPtr);
        factoryRCPtr->SetApplicationDescriptor(TestSupport::BuildTestSkin());
        factoryRCPtr->SetCurrentSkinIndex(0);
        appRCPtr = new LFrameworkApp(factoryRCPtr);
        // As the program starts: notifications are recycled.
        appRCPtr->RunApplicationStartup();
        services.clientSize = {kWidth, kHeight};
        rootRCPtr = new LRootWindow(rendererRCPtr, &services);
        appRCPtr->AddRootWindow(rootRCPtr);
        rootRCPtr->SetDpi(96, 96);
        factoryRCPtr->CreateNamedControl(mainRCPtr, WString(QSW("main")), nullptr, rootRCPtr);
        rootRCPtr->SetRootControl(mainRCPtr);
        rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        knobRCPtr = mainRCPtr->GetChild(QSW("knob"));
        rendererRCPtr->InitRenderContextInfo({0, 0, kWidth, kHeight}, nullptr, true, contextRCPtr);
    }
    ~SkinWindow()
    {
        knobRCPtr = nullptr;
        mainRCPtr = nullptr;
        contextRCPtr = nullptr;
        appRCPtr->RemoveRootWindow(rootRCPtr);
        rootRCPtr = nullptr;
        appRCPtr = nullptr;
        rendererRCPtr = nullptr;
        factoryRCPtr = nullptr;
    }

    void PaintDirty()
    {
        LRegion dirty;
        rootRCPtr->TakeDirtyRegion(dirty);
        rendererRCPtr->RenderStart(contextRCPtr);
        rootRCPtr->Paint(dirty);
        rendererRCPtr->RenderFinish(contextRCPtr);
    }

    RCPtr<LControlFactory> factoryRCPtr;
    RCPtr<LRenderer> rendererRCPtr;
    RCPtr<LFrameworkApp> appRCPtr;
    TestSupport::FakeWindowServices services;
    RCPtr<LRootWindow> rootRCPtr;
    RCPtr<LControl> mainRCPtr;
    RCPtr<LControl> knobRCPtr;
    ConstRCPtr<LRenderContextInfo> contextRCPtr;
};

// The baseline's parameter: the move parameter's fields, with a virtual destructor as
// the pooled one has.
struct PlainMoveParam {
    virtual ~PlainMoveParam() = default;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t modifiers = 0;
    int32_t clickIndex = 0;
};

class PlainListener {
public:
    virtual ~PlainListener() = default;
    virtual void OnMoved(const PlainMoveParam& moveParam) { sum += moveParam.x + moveParam.y; }
    int64_t sum = 0;
};

class PlainTarget {
public:
    virtual ~PlainTarget() = default;
    virtual void OnMouseMove(std::unique_ptr<PlainMoveParam> moveParam);
    PlainListener* listener = nullptr;
    std::chrono::steady_clock::time_point lastMoveTime;

private:
    std::unique_ptr<PlainMoveParam> mLast;
};

void PlainTarget::OnMouseMove(std::unique_ptr<PlainMoveParam> moveParam)
{
    // As a control does: the time of the move, for drags and double clicks.
    lastMoveTime = std::chrono::steady_clock::now();
    listener->OnMoved(*moveParam);
    // Kept until the next move, as a control keeps its latest parameter: the allocation
    // escapes, so the compiler cannot drop it.
    mLast = std::move(moveParam);
}

// A shown control's rectangle in window coordinates, and the control.
struct PlainHitRect {
    IntRect rect;
    const LControl* control = nullptr;
};

// The shown controls of a tree with area, each before its children, in the order their
// rectangles are scanned: the last that holds a point is the one on top.
void CollectHitRects(const LControl& control, std::vector<PlainHitRect>& out)
{
    const DoubleRect& rect = control.GetRect();
    if (!control.IsVisible(false) || !(rect.width > 0.0) || !(rect.height > 0.0))
        return;
    const DoublePoint origin = control.GetRootPosition();
    out.push_back({{static_cast<int32_t>(origin.x), static_cast<int32_t>(origin.y), static_cast<int32_t>(rect.width),
                    static_cast<int32_t>(rect.height)},
                   &control});
    for (uint32_t i = 0; i < control.GetChildCount(); ++i)
        CollectHitRects(*control.GetChildAt(i), out);
}

const LControl* PlainHitTest(const std::vector<PlainHitRect>& rects, const IntPoint& point)
{
    const LControl* hit = nullptr;
    for (const PlainHitRect& entry : rects) {
        const IntRect& rect = entry.rect;
        if (point.x >= rect.x && point.x - rect.x < rect.width && point.y >= rect.y && point.y - rect.y < rect.height)
            hit = entry.control;
    }
    return hit;
}

void MouseMoveToControl(benchmark::State& state)
{
    SkinWindow window;
    RCPtr<CountingClient> listenerRCPtr(new CountingClient);
    listenerRCPtr->RegisterForNotification(window.knobRCPtr, QSW("NID_MOUSE_MOVE"), 0);
    // Two points of the knob (at 4, 36, 48 x 48): the hover stays on it.
    const IntPoint points[2] = {{20, 50}, {30, 60}};
    int ours = 0;
    window.rootRCPtr->OnMouseMove(points[0], 0, 0);

    std::vector<PlainHitRect> rects;
    CollectHitRects(*window.mainRCPtr, rects);
    // The knob's alpha, row by row, as its look shows it.
    const DoubleRect& knobRect = window.knobRCPtr->GetRect();
    const DoublePoint knobOrigin = window.knobRCPtr->GetRootPosition();
    const IntRect knobArea{static_cast<int32_t>(knobOrigin.x), static_cast<int32_t>(knobOrigin.y),
                           static_cast<int32_t>(knobRect.width), static_cast<int32_t>(knobRect.height)};
    std::vector<uint8_t> knobAlpha(static_cast<size_t>(knobArea.width) * static_cast<size_t>(knobArea.height));
    for (int32_t y = 0; y < knobArea.height; ++y)
        for (int32_t x = 0; x < knobArea.width; ++x)
            knobAlpha[static_cast<size_t>(y) * static_cast<size_t>(knobArea.width) + static_cast<size_t>(x)] =
                static_cast<uint8_t>(window.knobRCPtr->GetColorAtPoint({x, y}, 0) >> 24);
    PlainListener plainListener;
    std::unique_ptr<PlainTarget> plainRCPtr = std::make_unique<PlainTarget>();
    plainRCPtr->listener = &plainListener;
    PlainTarget* volatile plain = plainRCPtr.get(); // keeps the call virtual
    int theirs = 0;
    int64_t plainMisses = 0;

    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            window.rootRCPtr->OnMouseMove(points[++ours & 1], 0, 0);
        },
        [&] {
            const IntPoint& point = points[++theirs & 1];
            const LControl* hit = PlainHitTest(rects, point);
            const int32_t x = point.x - knobArea.x;
            const int32_t y = point.y - knobArea.y;
            if (hit != window.knobRCPtr.Get() ||
                knobAlpha[static_cast<size_t>(y) * static_cast<size_t>(knobArea.width) + static_cast<size_t>(x)] == 0) {
                ++plainMisses;
                return;
            }
            auto moveParam = std::make_unique<PlainMoveParam>();
            moveParam->x = x;
            moveParam->y = y;
            benchmark::DoNotOptimize(moveParam.get());
            plain->OnMouseMove(std::move(moveParam));
        },
        256);
    benchmark::DoNotOptimize(plainListener.sum);
    if (plainMisses != 0 || window.rootRCPtr->GetHoverControl().Get() != window.knobRCPtr.Get())
        state.SkipWithError("the plain scan and the root window disagree on the control under the pointer");
    state.counters["notifications"] = static_cast<double>(listenerRCPtr->count);
    listenerRCPtr->StopListening();
}
BENCHMARK(MouseMoveToControl)->Unit(benchmark::kMicrosecond);

void FrameWithOneValueChanging(benchmark::State& state)
{
    SkinWindow window;
    window.PaintDirty(); // the first frame covers the window
    int frame = 0;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);

    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            window.knobRCPtr->SetLookWeight(0, (++frame & 1) != 0 ? 0.5f : 1.0f, false);
            window.rootRCPtr->ProcessQueuedEvents(true);
            window.PaintDirty();
        },
        [&] {
            cairo_set_source_rgba(cr, 0.125, 0.1875, 0.25, (++frame & 1) != 0 ? 0.5 : 1.0);
            cairo_rectangle(cr, 0, 0, kWidth, kHeight);
            cairo_fill(cr);
            cairo_surface_flush(surface);
        },
        20);

    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(FrameWithOneValueChanging)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
