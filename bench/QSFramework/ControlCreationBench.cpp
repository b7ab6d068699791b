// Control trees made from descriptors. A tree of 1000 controls (a root, 9 panels of 110
// leaves, each with a layout against its parent's client area, a label text and a
// create parameter) made through the factory, against constructing 1000 bare controls
// under the same parents: the ratio is the cost of the creation steps and of applying
// the descriptors. Then the same tree laid out again after its root is resized, against
// the same job done plainly: one ComputeRect per control, and the same rectangles the
// pass invalidates (recorded from it) cut out of a dirty area kept in a vector and
// appended to it. The ratio is the cost of the layout pass around the solver and of the
// region's list against the vector; updates_per_resize counts the UpdateLayout calls one
// resize causes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Region.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/FakeWindowServices.h"

namespace {

using namespace QS;

constexpr int kPanels = 9;
constexpr int kLeaves = 110; // 1 + 9 + 9 * 110 = 1000 controls

int64_t gUpdateLayoutCalls = 0;

class LCountingControl : public LControl {
public:
    using LControl::LControl;
    Result UpdateLayout() override
    {
        ++gUpdateLayoutCalls;
        return LControl::UpdateLayout();
    }
};

const WChar* const kClassName = QSW("Bench.Counted");
const WChar* const kSkinName = QSW("Main");

// A share of the parent's client area along x, of its whole height.
RCPtr<LLayoutDescriptor> Slot(int index, int count)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    layoutRCPtr->position[0].relOffset = static_cast<float>(index) / static_cast<float>(count);
    layoutRCPtr->size[0].reference = SizeReference::Client;
    layoutRCPtr->size[0].relOffset = static_cast<float>(index + 1) / static_cast<float>(count);
    layoutRCPtr->size[1].reference = SizeReference::Client;
    layoutRCPtr->size[1].relOffset = 1.0f;
    return layoutRCPtr;
}

RCPtr<LControlDescriptor> Descriptor(const WString& name, const WString& owner, const RCPtr<LLayoutDescriptor>& layout)
{
    RCPtr<LControlDescriptor> descriptorRCPtr(
        new LControlDescriptor(WString(kClassName), name, owner, WString(kSkinName)));
    descriptorRCPtr->SetLayout(layout);
    descriptorRCPtr->SetControlSkin(RCPtr<LSkinDescriptor>(
        new LSkinDescriptor(WString(kSkinName), WString(kClassName), descriptorRCPtr->GetIdentifier())));
    return descriptorRCPtr;
}

RCPtr<LControlDescriptor> BuildTree()
{
    LStringTable::EntryMap entries;
    entries[WString(QSW("LABEL"))].texts[LStringTable::kEnglishLocale] = WString(QSW("Level"));
    RCPtr<LStringTable> tableRCPtr(new LStringTable(entries));
    RCPtr<LCreateParamTable> paramsRCPtr(new LCreateParamTable(LCreateParamTable::ParamMap()));
    paramsRCPtr->SetParam(WString(QSW("INITIAL_VALUE")), WString(QSW("0.5")), CreateParamType::Real);

    RCPtr<LLayoutDescriptor> fillRCPtr(new LLayoutDescriptor);
    for (int axis = 0; axis < 2; ++axis) {
        fillRCPtr->size[axis].reference = SizeReference::Client;
        fillRCPtr->size[axis].relOffset = 1.0f;
    }
    RCPtr<LControlDescriptor> rootRCPtr = Descriptor(WString(QSW("root")), WString(), fillRCPtr);
    for (int p = 0; p < kPanels; ++p) {
        RCPtr<LControlDescriptor> panelRCPtr =
            Descriptor(WString::Format(QSW("panel%d"), p), WString(kClassName), Slot(p, kPanels));
        for (int l = 0; l < kLeaves; ++l) {
            RCPtr<LControlDescriptor> leafRCPtr =
                Descriptor(WString::Format(QSW("leaf%d"), l), WString(kClassName), Slot(l, kLeaves));
            leafRCPtr->SetStringTable(tableRCPtr);
            leafRCPtr->SetCreateParams(paramsRCPtr);
            panelRCPtr->GetControlSkin()->MutableChildren().Add(leafRCPtr);
        }
        rootRCPtr->GetControlSkin()->MutableChildren().Add(panelRCPtr);
    }
    return rootRCPtr;
}

// An application with the factory and one window on fake services, for the lifetime of
// one benchmark.
struct Scene {
    Scene()
        : factoryRCPtr(LControlFactory::Create(WString(QSW("Bench")))),
          appRCPtr(new LFrameworkApp(factoryRCPtr)),
          windowRCPtr(new LRootWindow(nullptr, &services)),
          treeRCPtr(BuildTree())
    {
        factoryRCPtr->RegisterControlClass(WString(kClassName), &LControl::Create<LCountingControl>);
        appRCPtr->AddRootWindow(windowRCPtr);
    }
    ~Scene()
    {
        appRCPtr->RemoveRootWindow(windowRCPtr);
        windowRCPtr = nullptr;
        appRCPtr = nullptr;
        factoryRCPtr = nullptr;
    }

    TestSupport::FakeWindowServices services;
    RCPtr<LControlFactory> factoryRCPtr;
    RCPtr<LFrameworkApp> appRCPtr;
    RCPtr<LRootWindow> windowRCPtr;
    RCPtr<LControlDescriptor> treeRCPtr;
};

void CreateTreeThroughFactory(benchmark::State& state)
{
    Scene scene;
    const auto throughFactory = [&] {
        RCPtr<LControl> rootRCPtr;
        scene.factoryRCPtr->CreateControl(rootRCPtr, scene.treeRCPtr, scene.windowRCPtr);
        benchmark::DoNotOptimize(rootRCPtr.Get());
        rootRCPtr->Destroy();
    };
    const auto bareControls = [&] {
        RCPtr<LControl> rootRCPtr(new LControl(nullptr, WString(QSW("root"))));
        for (const RCPtr<LControlDescriptor>& panelDescriptorRCPtr : scene.treeRCPtr->GetControlSkin()->GetChildren()) {
            RCPtr<LControl> panelRCPtr(new LControl(rootRCPtr, panelDescriptorRCPtr->GetName()));
            for (const RCPtr<LControlDescriptor>& leafRCPtr : panelDescriptorRCPtr->GetControlSkin()->GetChildren())
                RCPtr<LControl>(new LControl(panelRCPtr, leafRCPtr->GetName()));
        }
        benchmark::DoNotOptimize(rootRCPtr.Get());
        rootRCPtr->Destroy();
    };
    BenchSupport::ReportAgainstBaseline(state, throughFactory, bareControls);
}
BENCHMARK(CreateTreeThroughFactory)->Unit(benchmark::kMicrosecond);

// The dirty area kept plainly: disjoint rectangles in a vector, each new one cut out of
// those there first, as the window's region does in its list.
class PlainDirtyArea {
public:
    void Add(const RegionRect& r)
    {
        if (r.left >= r.right || r.top >= r.bottom)
            return;
        mPieces.clear();
        size_t kept = 0;
        for (const RegionRect& c : mRects) {
            if (!(c.left < r.right && r.left < c.right && c.top < r.bottom && r.top < c.bottom)) {
                mRects[kept++] = c;
                continue;
            }
            const int32_t top = std::max(c.top, r.top);
            const int32_t bottom = std::min(c.bottom, r.bottom);
            if (c.top < r.top)
                mPieces.push_back({c.left, c.top, c.right, r.top});
            if (r.bottom < c.bottom)
                mPieces.push_back({c.left, r.bottom, c.right, c.bottom});
            if (c.left < r.left)
                mPieces.push_back({c.left, top, r.left, bottom});
            if (r.right < c.right)
                mPieces.push_back({r.right, top, c.right, bottom});
        }
        mRects.resize(kept);
        mRects.insert(mRects.end(), mPieces.begin(), mPieces.end());
        mRects.push_back(r);
    }
    int64_t Area() const
    {
        int64_t area = 0;
        for (const RegionRect& r : mRects)
            area += static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
        return area;
    }

private:
    std::vector<RegionRect> mRects;
    std::vector<RegionRect> mPieces;
};

int64_t Area(const LRegion& region)
{
    int64_t area = 0;
    for (const RegionRect& r : region)
        area += static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
    return area;
}

void CollectControls(const RCPtr<LControl>& controlRCPtr, std::vector<RCPtr<LControl>>& out)
{
    out.push_back(controlRCPtr);
    for (uint32_t i = 0; i < controlRCPtr->GetChildCount(); ++i)
        CollectControls(controlRCPtr->GetChildAt(i), out);
}

void RelayoutAfterResize(benchmark::State& state)
{
    Scene scene;
    RCPtr<LControl> rootRCPtr;
    scene.factoryRCPtr->CreateControl(rootRCPtr, scene.treeRCPtr, scene.windowRCPtr);
    scene.windowRCPtr->SetRootControl(rootRCPtr);
    std::vector<RCPtr<LControl>> controls;
    CollectControls(rootRCPtr, controls);

    // Every resize changes every rectangle: the children follow the client area. The
    // fake window's list of invalidations is emptied at each, as a window's update area
    // is by its paint.
    bool wide = false;
    int64_t resizes = 0;
    const auto resizeRoot = [&] {
        wide = !wide;
        scene.services.invalidations.clear();
        scene.services.clientSize = wide ? IntPoint{1280, 720} : IntPoint{640, 480};
        rootRCPtr->UpdateLayout();
        scene.windowRCPtr->ProcessPendingLayouts(1 << 30);
        ++resizes;
    };
    // The rectangles one resize each way invalidates, in their order, once the tree has
    // been at both sizes.
    resizeRoot();
    resizeRoot();
    std::vector<IntRect> invalidated[2];
    for (std::vector<IntRect>& rects : invalidated) {
        resizeRoot();
        rects = scene.services.invalidations;
    }
    PlainDirtyArea plainDirty;
    bool plainWide = wide;
    const auto solveAndInvalidate = [&] {
        plainWide = !plainWide;
        for (const RCPtr<LControl>& controlRCPtr : controls) {
            DoubleRect out;
            LLayoutDescriptor::ComputeRect(controlRCPtr->GetLayout(), controlRCPtr->GetParent(), {0, 0, 1280, 720},
                                           {1280, 720}, {}, 1.0, out);
            benchmark::DoNotOptimize(out);
        }
        // invalidated[0] holds the resize to wide.
        for (const IntRect& rect : invalidated[plainWide ? 0 : 1])
            plainDirty.Add({rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
    };
    gUpdateLayoutCalls = 0;
    resizes = 0;
    BenchSupport::ReportAgainstBaseline(state, resizeRoot, solveAndInvalidate);
    state.counters["updates_per_resize"] = resizes > 0 ? static_cast<double>(gUpdateLayoutCalls) / resizes : 0;
    state.counters["controls"] = static_cast<double>(controls.size());
    state.counters["invalidations_per_resize"] = static_cast<double>(invalidated[0].size() + invalidated[1].size()) / 2;
    // Both sides last replayed the same resize: the same area is dirty.
    if (wide == plainWide) {
        LRegion dirty;
        scene.windowRCPtr->TakeDirtyRegion(dirty);
        if (Area(dirty) != plainDirty.Area())
            state.SkipWithError("the window's dirty region and the plain dirty area disagree");
    } else {
        state.SkipWithError("the two sides ended on different sizes");
    }
    controls.clear();
    scene.windowRCPtr->SetRootControl(nullptr);
}
BENCHMARK(RelayoutAfterResize)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
