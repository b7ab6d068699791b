// ApplyEditTo500ControlWindow: one edit applied by the control edit dialog to the live
// top control of a window of 500 labels (the x offset of its layout, alternating between
// two values): the working copy committed into the application's skins and the control
// re-skinned with its whole subtree, the window invalidated and the announcement queued
// (and dropped again, as no other dialog listens). The baseline re-applies the same skin
// to the same window through the application's SetSkin, in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/SkinBuilder.h"

namespace {

using namespace QS;
using TestSupport::ControlSpec;

constexpr int32_t kColumns = 25;
constexpr int32_t kRows = 20;
constexpr int32_t kCellWidth = 40;
constexpr int32_t kCellHeight = 20;

RCPtr<LLookDescriptorBase> FlatLook()
{
    DockPlacement placement;
    placement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    Color color;
    color.SetFromARGB(0xFF304050u);
    const WString name(QSW("benchFill"));
    RCPtr<LColorizer> colorizerRCPtr = LColorizer::CreateNamed(name, color, LColorizer::kSolid, Color(), 0, 0, 0, 0);
    RCPtr<LVisualPartDescriptor> partRCPtr = LVisualPartDescriptor::CreateNamedColorizer(
        name, colorizerRCPtr, 1, 1, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
    return LLookDescriptorBase::CreateNamed(WString(QSW("benchLook")), LDockedPart::Create(partRCPtr, placement),
                                            nullptr, nullptr);
}

void ApplyEditTo500ControlWindow(benchmark::State& state)
{
    RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(WString(QSW("ControlEditBench")));
    RegisterFrameworkControlClasses(*factoryRCPtr, nullptr);
    {
        const RCPtr<LLookDescriptorBase> lookRCPtr = FlatLook();
        ControlSpec mainSpec(QSW("Framework.Panel"), QSW("main"));
        mainSpec.Layout(TestSupport::FixedLayout(0, 0, kColumns * kCellWidth, kRows * kCellHeight)).Looks({lookRCPtr});
        for (int32_t row = 0; row < kRows; ++row) {
            for (int32_t column = 0; column < kColumns; ++column) {
                const WString name = WString::Format(QSW("label%d_%d"), column, row);
                ControlSpec label(QSW("Framework.Label"), name.GetString());
                label.Layout(TestSupport::FixedLayout(column * kCellWidth, row * kCellHeight, kCellWidth, kCellHeight))
                    .Looks({lookRCPtr})
                    .Text(QSW("LABEL"), name.GetString());
                mainSpec.Child(label);
            }
        }
        RCPtrArray<LControlDescriptor> descriptors;
        descriptors.Add(mainSpec.Build(QSW("Bench")));
        RCPtrArray<LAppSkin> skins;
        skins.Add(LAppSkin::Create(AppSkinName(WString(QSW("Bench"))), nullptr, nullptr, descriptors));
        factoryRCPtr->SetApplicationDescriptor(LApplicationDescriptor::Create(WString(QSW("EditBench")), skins));
        factoryRCPtr->SetCurrentSkinIndex(0);
    }
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp(factoryRCPtr));
    appRCPtr->RunApplicationStartup();
    {
        TestSupport::FakeWindowServices services;
        services.clientSize = {kColumns * kCellWidth, kRows * kCellHeight};
        RCPtr<LRootWindow> windowRCPtr(new LRootWindow(LRenderer::Create(kRendererTypeGdi, {}, nullptr), &services));
        appRCPtr->AddRootWindow(windowRCPtr);
        windowRCPtr->SetDpi(96, 96);
        windowRCPtr->CreateRootControl(WString(QSW("main")));
        windowRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());

        // The dialog alone, without its window: the edit is applied as the dialog
        // applies every edit, whatever its panels show.
        RCPtr<LControlEditDlg> dialogRCPtr(new LControlEditDlg(RCPtr<LControl>(), WString(QSW("bench"))));
        const RCPtr<LControl> mainRCPtr = windowRCPtr->GetRootControl();
        dialogRCPtr->SetEditedControl(mainRCPtr);
        dialogRCPtr->UpdateControlInfo(mainRCPtr->GetDescriptor());
        dialogRCPtr->TakeReferenceCopy();
        const NotificationCenterRCPtr centerRCPtr = GetApplicationNotificationCenter();

        bool shifted = false;
        const auto applyEdit = [&] {
            const RCPtr<LControlDescriptor>& workingRCPtr = dialogRCPtr->GetWorkingDescriptor();
            RCPtr<LLayoutDescriptor> layoutRCPtr = LLayoutDescriptor::CreateCopy(*workingRCPtr->GetLayout());
            shifted = !shifted;
            layoutRCPtr->position[0].absOffset = shifted ? 1.0 : 0.0;
            workingRCPtr->SetLayout(layoutRCPtr);
            dialogRCPtr->RequestUpdate(false);
            centerRCPtr->ClearQueue();
            windowRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        };
        const auto reapplySkin = [&] {
            appRCPtr->SetSkin(0);
            windowRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        };
        BenchSupport::ReportAgainstBaseline(state, applyEdit, reapplySkin, 3);
        state.counters["controls"] = static_cast<double>(windowRCPtr->GetRootControl()->GetChildCount());

        dialogRCPtr->ReleaseInternalReferences();
        dialogRCPtr = nullptr;
        windowRCPtr->SetRootControl(nullptr);
        appRCPtr->RemoveRootWindow(windowRCPtr);
        windowRCPtr = nullptr;
    }
    appRCPtr = nullptr;
    factoryRCPtr = nullptr;
}
BENCHMARK(ApplyEditTo500ControlWindow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
