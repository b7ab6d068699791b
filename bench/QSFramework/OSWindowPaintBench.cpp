// A small repaint through the OS window: a 16 x 16 control invalidated in a 640 x 400
// main window, then the window system's update (the paint message, the window's
// update rectangle and dirty region, the root window's paint, the renderer's frame and
// its copy into the window). The renderer is the pixel-copy one (type 1) on an
// in-memory window. The baseline is the same renderer, on a context of the same
// window, filling and presenting the same 16 x 16 rectangle with no window layer.
// x_baseline is what the window layer costs on top of the drawing itself.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Platform/WindowSystem.h"
#include "Platform/Windowing.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/RenderContextInfo.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/MemoryWindowSystem.h"

namespace {

using namespace QS;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 400;
constexpr RegionRect kSmall{300, 180, 316, 196};

Color FromArgb(uint32_t argb)
{
    Color color;
    color.SetFromARGB(argb);
    return color;
}

// Fills its area with one colour, as a control's solid look would.
class LFillControl : public LControl {
public:
    LFillControl(const RCPtr<LControl>& parentRCPtr, const WChar* name, const DoubleRect& rect, uint32_t argb)
        : LControl(nullptr, WString(name)), mColor(FromArgb(argb))
    {
        mLayoutRCPtr = RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
        mRect = rect;
        if (parentRCPtr)
            SetParent(parentRCPtr);
    }

    Result DrawClientContent(LRenderer& renderer) override
    {
        renderer.FillRect({0, 0, static_cast<int32_t>(mRect.width), static_cast<int32_t>(mRect.height)}, mColor,
                          true);
        return QS_S_OK;
    }

private:
    Color mColor;
};

void PaintSmallRegion(benchmark::State& state)
{
    TestSupport::MemoryWindowSystem system;
    Platform::InstallWindowSystem(&system);
    {
        RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp(LControlFactory::Create(WString(QSW("Bench")))));
        OSWindowOwner windows;
        OSWindow& window = windows.Create();
        // A popup: no frame, so the client area is the window.
        if (!window.CreateEx(0, WString(QSW("QSFrameworkWindow")), WString(), Platform::kStylePopup,
                             {0, 0, kWidth, kHeight}, nullptr)) {
            state.SkipWithError("no window");
            return;
        }
        const Platform::WindowHandle handle = window.GetWindowHandle();
        system.ShowWindow(handle, Platform::kShow);
        const RCPtr<LRenderer> rendererRCPtr =
            LRenderer::Create(kRendererTypeGdi, {0, 0, kWidth, kHeight}, handle);
        window.OnCreated(rendererRCPtr);
        const RCPtr<LRootWindow> rootRCPtr = window.GetRootWindow();
        RCPtr<LControl> panelRCPtr(new LFillControl(nullptr, QSW("panel"), {0, 0, kWidth, kHeight}, 0xFF303840));
        RCPtr<LControl> knobRCPtr(
            new LFillControl(panelRCPtr, QSW("knob"),
                             {static_cast<double>(kSmall.left), static_cast<double>(kSmall.top), 16, 16}, 0xFFE0A020));
        rootRCPtr->SetRootControl(panelRCPtr);
        system.UpdateWindow(handle);

        ConstRCPtr<LRenderContextInfo> plainRCPtr;
        rendererRCPtr->InitRenderContextInfo({0, 0, kWidth, kHeight}, handle, false, plainRCPtr);
        const Color knobColor = FromArgb(0xFFE0A020);

        BenchSupport::ReportAgainstBaseline(
            state,
            [&] {
                rootRCPtr->InvalidateRect(kSmall.left, kSmall.top, 16, 16);
                system.UpdateWindow(handle);
                Platform::ClearWindowCopies(handle);
            },
            [&] {
                LRegion& region = plainRCPtr->GetUpdateRegion();
                region.Clear();
                region.AddRect(kSmall);
                rendererRCPtr->RenderStart(plainRCPtr);
                rendererRCPtr->FillRect({kSmall.left, kSmall.top, 16, 16}, knobColor, true);
                rendererRCPtr->RenderFinish(plainRCPtr);
                Platform::ClearWindowCopies(handle);
            },
            50);
        benchmark::DoNotOptimize(Platform::GetWindowPixels(handle).data());
    }
    Platform::InstallWindowSystem(nullptr);
}

BENCHMARK(PaintSmallRegion)->Unit(benchmark::kMicrosecond)->Iterations(BenchSupport::Iterations(200));

} // namespace

BENCHMARK_MAIN();
