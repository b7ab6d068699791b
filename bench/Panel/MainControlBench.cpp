// ReReportTwelveValues: the device re-reports all twelve values of the tree unchanged,
// as it does after every reconnect, and the batch reaches the panel's main control as
// the engine's notification: each value goes through the module tree's routing to the
// screen that owns it (the driver properties panel with its buffer-size and sample-rate
// panels, the device view's version and audio-status modules), which finds it shown
// already. The window is the shipped document's main window on a fake window. The
// baseline is the same batch taken by the engine's own module tree with no screens
// (compared with the cache, nothing stored, nothing reported).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "Panel/UI/Common/Application.h"
#include "Panel/UI/Common/DeviceView.h"
#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"
#include "Panel/UI/Common/MainControl.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Renderer/Renderer.h"
#include "bench/Support/InRunBaseline.h"
#include "tests/Support/FakeWindowServices.h"

namespace {

using namespace QS;

// The panel's window without an engine of its own: the screens get values only from
// the batches the benchmark hands the main control.
struct PanelWindow {
    PanelWindow()
    {
        factoryRCPtr = LControlFactory::Create(WString(QSW("Koldivant")));
        factoryRCPtr->LoadSkins(WString(QSW("::")), LStringTable::kEnglishLocale);
        RegisterFrameworkControlClasses(*factoryRCPtr, nullptr);
        LApplication::RegisterControlClasses(*factoryRCPtr);
        appRCPtr = new LFrameworkApp(factoryRCPtr);
        appRCPtr->RunApplicationStartup();
        rootRCPtr = new LRootWindow(LRenderer::Create(kRendererTypeGdi, {}, nullptr), &services);
        services.clientSize = {324, 200};
        appRCPtr->AddRootWindow(rootRCPtr);
        rootRCPtr->SetDpi(96, 96);
        rootRCPtr->CreateRootControl(WString(QSW("mainControl")));
        mainRCPtr = RCPtr<LMainControl>::Downcast(rootRCPtr->GetRootControl());
    }
    ~PanelWindow()
    {
        mainRCPtr = nullptr;
        rootRCPtr->SetRootControl(nullptr);
        appRCPtr->RemoveRootWindow(rootRCPtr);
        rootRCPtr = nullptr;
        appRCPtr = nullptr;
        factoryRCPtr = nullptr;
    }
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    RCPtr<LControlFactory> factoryRCPtr;
    TestSupport::FakeWindowServices services;
    RCPtr<LRootWindow> rootRCPtr;
    RCPtr<LFrameworkApp> appRCPtr;
    RCPtr<LMainControl> mainRCPtr;
};

int32_t IgnoreReports(void*, const Array<ParamValue>*, int32_t)
{
    return 0;
}

// The tree's twelve values as the device reports them after a connect: the tree's
// defaults, the buffer size and sample rate of a running device.
ParamValues TwelveValues(LRootModule& root)
{
    std::vector<ParamValue> records(kTreeParamCount);
    for (int32_t id = 0; id < kTreeParamCount; ++id) {
        records[id].mDescriptor.mID = id;
        (void)root.GetParamValueFromClient(records[id].mDescriptor, records[id].mValue);
    }
    ParamValues values;
    values.Set(records.data(), static_cast<uint32_t>(records.size()));
    return values;
}

void ReReportTwelveValues(benchmark::State& state)
{
    // The device view reads the installation's records: from a state root of its own.
    const std::filesystem::path stateRoot =
        std::filesystem::temp_directory_path() / ("koldivant-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(stateRoot);
    ::setenv("KOLDIVANT_STATE_DIR", stateRoot.c_str(), 1);
    {
        RCPtr<LParamCache> cacheRCPtr(new LParamCache(kTreeParamCount));
        RCPtr<LRootModule> treeRCPtr = LRootModule::Create(false);
        treeRCPtr->Initialize(&IgnoreReports, nullptr, cacheRCPtr, nullptr, 0);
        const ParamValues values = TwelveValues(*treeRCPtr);

        PanelWindow window;
        if (!window.mainRCPtr) {
            state.SkipWithError("the shipped document made no main control");
            return;
        }
        const NotificationDistributorRCPtr centerRCPtr(GetApplicationNotificationCenter());
        const ConstNotificationRCPtr batchRCPtr = LNotification::Create(
            kNidParamModuleStateChange, RCPtr<LRootModuleEngine::ParamChangeList>(new LRootModuleEngine::ParamChangeList(values)));
        // The first report shows the values; every one after it finds them shown.
        window.mainRCPtr->ReceiveNotification(centerRCPtr, batchRCPtr);

        BenchSupport::ReportAgainstBaseline(
            state, [&] { window.mainRCPtr->ReceiveNotification(centerRCPtr, batchRCPtr); },
            [&] { treeRCPtr->ReceiveParamValues(values); }, 200);
    }
    std::filesystem::remove_all(stateRoot);
}
BENCHMARK(ReReportTwelveValues)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
