// ThumbDragStep: one step of a vertical thumb drag in a 200 x 150 scroll view with both
// bars over a 400 x 300 content of 24 controls, as the OS window delivers it: the move
// to the captured thumb, the bar's drag step and value change, the view's scroll (every
// child told, the invalidation, the thumbs set back from the new offset with the bar's
// registration suspended and restored) and NID_SCROLL_OFFSET_CHANGE; the pointer
// alternates between two points of the channel. The baseline is SetScrollOffset of the
// same two offsets on the same view, which still moves the thumbs quietly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/Scrollbar.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "bench/Support/ControlWindow.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/SkinBuilder.h"

namespace {

using namespace QS;
using TestSupport::ControlSpec;
using TestSupport::FixedLayout;

RCPtr<LLayoutDescriptor> DockedLayout(double x, double y, double width, double height)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr = FixedLayout(x, y, width, height);
    layoutRCPtr->docked[0] = true;
    layoutRCPtr->docked[1] = true;
    return layoutRCPtr;
}

// A vertical or horizontal bar of the given size: step buttons at the ends, the
// channel between them holding a 16 x 16 thumb.
ControlSpec Bar(const WChar* name, double x, double y, double width, double height,
                const RCPtr<LLookDescriptorBase>& lookRCPtr)
{
    const bool vertical = height > width;
    const double length = vertical ? height : width;
    ControlSpec channel(QSW("Framework.ScrollChannel"), QSW("channel"));
    channel.Layout(vertical ? FixedLayout(0, 16, 16, length - 32) : FixedLayout(16, 0, length - 32, 16))
        .Looks({lookRCPtr})
        .Child(ControlSpec(QSW("Framework.Button"), QSW("thumb")).Layout(FixedLayout(0, 0, 16, 16)).Looks({lookRCPtr}));
    ControlSpec bar(QSW("Framework.ScrollBar"), name);
    bar.Layout(DockedLayout(x, y, width, height))
        .Looks({lookRCPtr})
        .Child(ControlSpec(QSW("Framework.Button"), QSW("dec")).Layout(FixedLayout(0, 0, 16, 16)).Looks({lookRCPtr}))
        .Child(channel)
        .Child(ControlSpec(QSW("Framework.Button"), QSW("inc"))
                   .Layout(vertical ? FixedLayout(0, length - 16, 16, 16) : FixedLayout(length - 16, 0, 16, 16))
                   .Looks({lookRCPtr}));
    return bar;
}

struct ViewWindow : BenchSupport::ControlWindow {
    ViewWindow()
        : ControlWindow(QSW("ScrollViewBench"), {{QSW("Framework.ScrollView"), &LControl::Create<LScrollView>},
                                                 {QSW("Framework.ScrollBar"), &LControl::Create<LScrollbar>},
                                                 {QSW("Framework.ScrollChannel"), &LControl::Create<LPanel>},
                                                 {QSW("Framework.Button"), &LControl::Create<LButton>}})
    {
        const RCPtr<LLookDescriptorBase> lookRCPtr = BenchSupport::FlatLook(QSW("fill"), 0xFF406080u);
        ControlSpec content(QSW("Bench.Plain"), QSW("content"));
        content.Layout(FixedLayout(0, 0, 400, 300)).Looks({lookRCPtr});
        for (int32_t i = 0; i < 24; ++i) {
            const WString name = WString::Format(QSW("c%d"), i);
            content.Child(ControlSpec(QSW("Bench.Plain"), name.GetString())
                              .Layout(FixedLayout((i % 6) * 64 + 8, (i / 6) * 72 + 8, 48, 24))
                              .Looks({lookRCPtr}));
        }
        ControlSpec view(QSW("Framework.ScrollView"), QSW("view"));
        view.Layout(FixedLayout(0, 0, 200, 150))
            .Looks({lookRCPtr})
            .Child(ControlSpec(QSW("Bench.Plain"), QSW("corner")).Layout(DockedLayout(184, 134, 16, 16)).Looks({lookRCPtr}))
            .Child(Bar(QSW("vBar"), 184, 0, 16, 134, lookRCPtr))
            .Child(Bar(QSW("hBar"), 0, 134, 184, 16, lookRCPtr))
            .Child(content);
        ControlSpec root(QSW("Bench.Plain"), QSW("root"));
        root.Layout(TestSupport::FillLayout()).Looks({lookRCPtr}).Child(view);
        Show(root);
        viewRCPtr = RCPtr<LScrollView>::Downcast(mainRCPtr->GetChild(QSW("view")));
        viewRCPtr->SetClientExtent({400.0, 300.0});
        rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
    }
    RCPtr<LScrollView> viewRCPtr;
};

class CountingClient : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override { ++count; }
    void StopListening() { UnregisterAll(); }
    int64_t count = 0;
};

void ThumbDragStep(benchmark::State& state)
{
    ViewWindow window;
    LControl& thumb = *window.viewRCPtr->GetChild(QSW("vBar"))->GetChild(QSW("channel"))->GetChild(QSW("thumb"));
    const DoublePoint origin = thumb.GetRootPosition();
    const int32_t x = static_cast<int32_t>(origin.x) + 8;
    const int32_t y = static_cast<int32_t>(origin.y) + 8;
    LRootWindow& root = *window.rootRCPtr;
    // Pressed on the thumb and moved past the drag threshold: the drag is on.
    root.OnMouseMove({x, y}, 0, 0);
    window.services.mouseButtons = 1; // as the OS reports the left button held
    root.OnMouseButton(0, 1, 0, {x, y}, 0);
    root.OnMouseMove({x, y + 2}, 0, 0);
    const IntPoint points[2] = {{x, y + 10}, {x, y + 30}};
    DoublePoint offsets[2];
    for (int i = 0; i < 2; ++i) {
        root.OnMouseMove(points[i], 0, 0);
        offsets[i] = window.viewRCPtr->GetScrollOffset();
    }
    RCPtr<CountingClient> scrollsRCPtr(new CountingClient);
    scrollsRCPtr->RegisterForNotification(window.viewRCPtr, QSW("NID_SCROLL_OFFSET_CHANGE"), 0);

    int ours = 0;
    int theirs = 0;
    LScrollView& view = *window.viewRCPtr;
    BenchSupport::ReportAgainstBaseline(
        state, [&] { root.OnMouseMove(points[++ours & 1], 0, 0); },
        [&] { view.SetScrollOffset(offsets[++theirs & 1]); }, 64);
    // Both sides must have scrolled on every step, or the ratio measures nothing.
    state.counters["scrolls"] = static_cast<double>(scrollsRCPtr->count);
    state.counters["offset_a"] = offsets[0].y;
    state.counters["offset_b"] = offsets[1].y;
    scrollsRCPtr->StopListening();
    window.services.mouseButtons = 0;
    root.OnMouseButton(1, 1, 0, points[ours & 1], 0);
}
BENCHMARK(ThumbDragStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
