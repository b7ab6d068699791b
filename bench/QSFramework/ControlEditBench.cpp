// ApplyEditTo500ControlWindow: one edit applied by the control edit dialog to the live
// top control of a window of 500 labels (the x offset of its layout, alternating between
// two values): the working copy committed into the application's skins and the control
// re-skinned with its whole subtree, the window invalidated and the announcement queued
// (and dropped again, as no other dialog listens). The baseline re-applies the same skin
// to the same window through the application's SetSkin, in the same run.
//
// OpenControlEditDialog: the control edit dialog opened for the main window's top control
// of an application on the application base, with the editor's skin beside its own as
// the skin tools load it, on the in-memory window system: from the request until the
// dialog's window has presented its first frame (its window made from the editor's
// skin, its panels filled for the control, the messages and idle passes that follow
// until the paint). The baseline makes the same dialog's window from the same skin
// descriptor and shows it to its first frame without opening it for a control; each is
// closed again untimed. ms is the median time of ours in milliseconds, first_ms the
// first opening of the run, with nothing of the editor's skin drawn before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include "Platform/WindowSystem.h"
#include "Platform/Windowing.h"
#include "QSFramework/Application/ApplicationBase.h"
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
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/MemoryWindowSystem.h"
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

// The skin tools' test program's application: its root control "mainControl", drawn on
// the frame-buffer renderer, in a font every machine here has.
class LEditorBenchApplication : public LApplicationBase<LEditorBenchApplication> {
public:
    explicit LEditorBenchApplication(const RCPtr<LControlFactory>& factoryRCPtr)
        : LApplicationBase(factoryRCPtr, nullptr, WString(QSW("koldivant")))
    {
    }
    bool CanClose() override { return true; }
    void GetRootControlName(WString& text) override { text = WString(QSW("mainControl")); }
    int32_t GetRendererType() const override { return kRendererTypeGdi; }
    Result GetSystemFont(WString& face, float& sizePoints, int32_t& style) const override
    {
        face = WString(QSW("DejaVu Sans"));
        sizePoints = 9.0f;
        style = 0;
        return QS_S_OK;
    }
};

// Dispatches the waiting messages and runs idle passes until nothing is left, or until
// `done` holds.
template <class Done>
void PumpUntil(TestSupport::MemoryWindowSystem& system, LFrameworkApp& app, Done&& done)
{
    for (int32_t pass = 0; pass < 64 && !done(); ++pass) {
        bool dispatched = false;
        Platform::WindowMessage message;
        while (!done() && system.PeekMessage(message, true)) {
            Platform::DispatchWindowMessage(message);
            dispatched = true;
        }
        const bool more = app.OnIdle(pass == 0);
        if (!dispatched && !more && !system.PeekMessage(message, false))
            return;
    }
}

bool Presented(const RCPtr<LRootWindow>& windowRCPtr)
{
    IWindowOSServices* services = windowRCPtr ? windowRCPtr->GetWindowServices() : nullptr;
    return services != nullptr && !Platform::GetWindowCopies(services->GetWindowHandle()).empty();
}

void OpenControlEditDialog(benchmark::State& state)
{
    TestSupport::MemoryWindowSystem system;
    Platform::InstallWindowSystem(&system);
    {
        RCPtr<LApplicationDescriptor> documentRCPtr;
        ControlSkinMap controlSkins;
        if (LoadApplicationDocument(documentRCPtr, controlSkins, WString(SkinDocumentNames::kResourceFolder),
                                    WString(QSW("Application.dsc"))) < 0) {
            state.SkipWithError("the application document did not load");
            Platform::InstallWindowSystem(nullptr);
            return;
        }
        RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(documentRCPtr->GetName());
        factoryRCPtr->SetApplicationDescriptor(documentRCPtr);
        factoryRCPtr->SetCurrentSkinIndex(0);
        RCPtr<LEditorBenchApplication> appRCPtr(new LEditorBenchApplication(factoryRCPtr));
        appRCPtr->RunApplicationStartup();
        appRCPtr->CreateMainWindow(appRCPtr->GetRendererType());
        const RCPtr<LRootWindow> mainRCPtr = appRCPtr->GetFirstRootWindow();
        RCPtr<LControl> topRCPtr;
        if (mainRCPtr) {
            factoryRCPtr->CreateNamedControl(topRCPtr, WString(QSW("mainControl")), nullptr, mainRCPtr);
            mainRCPtr->SetRootControl(topRCPtr);
        }
        PumpUntil(system, *appRCPtr, [] { return false; });
        if (!topRCPtr) {
            state.SkipWithError("no main control");
        } else {
            using Clock = std::chrono::steady_clock;
            const auto milliseconds = [](Clock::duration elapsed) {
                return std::chrono::duration<double, std::milli>(elapsed).count();
            };
            // Ours: from the request to the dialog's first frame; closed again untimed.
            const auto open = [&] {
                const auto start = Clock::now();
                RCPtr<LControlEditDlg> dialogRCPtr = OpenControlEditDialogForControl(topRCPtr);
                const RCPtr<LRootWindow> windowRCPtr = dialogRCPtr ? dialogRCPtr->GetRootWindow() : nullptr;
                PumpUntil(system, *appRCPtr, [&] { return Presented(windowRCPtr); });
                const auto elapsed = Clock::now() - start;
                if (!Presented(windowRCPtr))
                    state.SkipWithError("the dialog's window presented nothing");
                dialogRCPtr = nullptr;
                CloseAllControlEditDialogs();
                PumpUntil(system, *appRCPtr, [] { return false; });
                return milliseconds(elapsed);
            };
            // The baseline: the same dialog's window made and shown to its first frame.
            const auto show = [&] {
                const auto start = Clock::now();
                RCPtr<LRootWindow> windowRCPtr;
                CreateEditorWindow(windowRCPtr, WString(QSW("dialogControlEditor")), kEditorModelessWindowFlags);
                IWindowOSServices* services = windowRCPtr ? windowRCPtr->GetWindowServices() : nullptr;
                if (services != nullptr)
                    services->ShowWindow(1);
                PumpUntil(system, *appRCPtr, [&] { return Presented(windowRCPtr); });
                const auto elapsed = Clock::now() - start;
                if (!Presented(windowRCPtr))
                    state.SkipWithError("the dialog's window presented nothing");
                if (auto* dialog = windowRCPtr ? dynamic_cast<LDialog*>(windowRCPtr->GetRootControl().Get()) : nullptr)
                    dialog->EndDialog(0);
                windowRCPtr = nullptr;
                PumpUntil(system, *appRCPtr, [] { return false; });
                return milliseconds(elapsed);
            };
            const double first = open();
            std::vector<double> ours;
            BenchSupport::Detail::ReportAlternating(
                state,
                [&] {
                    ours.push_back(open());
                    return ours.back() * 1e6;
                },
                [&] { return show() * 1e6; });
            std::nth_element(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(ours.size() / 2), ours.end());
            state.counters["ms"] = ours.empty() ? 0.0 : ours[ours.size() / 2];
            state.counters["first_ms"] = first;
        }
        topRCPtr = nullptr;
        if (mainRCPtr)
            mainRCPtr->SetRootControl(nullptr);
        appRCPtr = nullptr;
        factoryRCPtr = nullptr;
    }
    Platform::InstallWindowSystem(nullptr);
}
BENCHMARK(OpenControlEditDialog)->Unit(benchmark::kMillisecond)->Iterations(BenchSupport::Iterations(15));

} // namespace

BENCHMARK_MAIN();
