#pragma once
// The ground of benchmarks that drive controls built from specs: an application over a
// factory that knows the given classes (and "Bench.Plain", a plain control), with one
// root window of 320 x 200 at 96 DPI under fake window services, and a flat look that
// the hit test finds. The benchmark's control tree becomes the window's root control.
//
//   BenchSupport::ControlWindow window(QSW("SliderBench"), {{QSW("Framework.Slider"), &LControl::Create<LSlider>}});
//   window.Show(rootSpec);
//   window.rootRCPtr->OnMouseMove({20, 20}, 0, 0);
//
// A benchmark that keeps controls of the tree drops them before the window goes (a
// derived window's members do).
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <utility>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/SkinBuilder.h"

namespace BenchSupport {

// A flat opaque look filling the control, so that the hit test finds it.
inline QS::RCPtr<QS::LLookDescriptorBase> FlatLook(const QS::WChar* name, uint32_t argb)
{
    using namespace QS;
    DockPlacement placement;
    placement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    Color color;
    color.SetFromARGB(argb);
    RCPtr<LColorizer> colorizerRCPtr = LColorizer::CreateNamed(WString(name), color, LColorizer::kSolid, Color(), 0, 0, 0, 0);
    RCPtr<LVisualPartDescriptor> partRCPtr = LVisualPartDescriptor::CreateNamedColorizer(
        WString(name), colorizerRCPtr, 1, 1, LVisualPartDescriptor::kStretch, 1.0f, ImageRef());
    return LLookDescriptorBase::CreateNamed(WString(name), LDockedPart::Create(partRCPtr, placement), nullptr, nullptr);
}

struct ControlWindow {
    using ControlClass = std::pair<const QS::WChar*, QS::LControlFactory::CreateFunction>;

    ControlWindow(const QS::WChar* factoryName, std::initializer_list<ControlClass> classes)
        : factoryRCPtr(QS::LControlFactory::Create(QS::WString(factoryName))),
          rootRCPtr(new QS::LRootWindow(QS::LRenderer::Create(QS::kRendererTypeGdi, {}, nullptr), &services))
    {
        using namespace QS;
        for (const ControlClass& controlClass : classes)
            factoryRCPtr->RegisterControlClass(WString(controlClass.first), controlClass.second);
        factoryRCPtr->RegisterControlClass(WString(QSW("Bench.Plain")), &LControl::Create<LControl>);
        appRCPtr = new LFrameworkApp(factoryRCPtr);
        appRCPtr->RunApplicationStartup();
        services.clientSize = {320, 200};
        appRCPtr->AddRootWindow(rootRCPtr);
        rootRCPtr->SetDpi(96, 96);
    }
    ~ControlWindow()
    {
        mainRCPtr = nullptr;
        appRCPtr->RemoveRootWindow(rootRCPtr);
        rootRCPtr = nullptr;
        appRCPtr = nullptr;
        factoryRCPtr = nullptr;
    }
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    // The tree made under the root window, its root control, laid out.
    void Show(const TestSupport::ControlSpec& root)
    {
        QS::LControl::Create<QS::LControl>(mainRCPtr, nullptr, root.Build(), rootRCPtr);
        rootRCPtr->SetRootControl(mainRCPtr);
        rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
    }

    QS::RCPtr<QS::LControlFactory> factoryRCPtr;
    TestSupport::FakeWindowServices services;
    QS::RCPtr<QS::LRootWindow> rootRCPtr;
    QS::RCPtr<QS::LFrameworkApp> appRCPtr;
    QS::RCPtr<QS::LControl> mainRCPtr;
};

} // namespace BenchSupport
