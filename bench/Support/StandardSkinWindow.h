/*
 * Builds a small running application for benchmarks to put real controls in. The constructor goes
 * from skin document to control factory to application, then adds the window and makes its root
 * control, each step using what the one before left in the members. Make then looks a descriptor
 * up in the same factory, creates the control under that root and settles the layout before
 * handing it over. The destructor takes the pieces down from the root control outwards.
 */
#pragma once
// The standard-control test skin loaded into an application with one fake window of
// the given size, its root control made, at 96 DPI; controls of the skin's descriptors
// are made under the root control on request.
//
//   BenchSupport::StandardSkinWindow window({320, 240});
//   RCPtr<LListBox> listRCPtr = window.Make<LListBox>(QSW("listBox"));
#include <cstdint>
#include <limits>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/Support/FakeWindowServices.h"

namespace BenchSupport {

struct StandardSkinWindow {
    explicit StandardSkinWindow(const QS::IntPoint& clientSize)
        : rootRCPtr(new QS::LRootWindow(QS::LRenderer::Create(QS::kRendererTypeGdi, {}, nullptr), &services))
    {
        using namespace QS;
        ControlSkinMap controlSkins;
        LoadApplicationDocument(documentRCPtr, controlSkins, WString(SkinDocumentNames::kResourceFolder),
                                WString(QSW("standard_controls.dsc")));
        factoryRCPtr = LControlFactory::Create(WString(QSW("StandardControls")));
        RegisterFrameworkControlClasses(*factoryRCPtr, nullptr);
        factoryRCPtr->RegisterControlClass(WString(QSW("StandardControls.Root")), &LControl::Create<LControl>);
        factoryRCPtr->SetApplicationDescriptor(documentRCPtr);
        factoryRCPtr->SetCurrentSkinIndex(0);
        appRCPtr = new LFrameworkApp(factoryRCPtr);
        appRCPtr->RunApplicationStartup();
        // Set before the window is added and its root control made, so that both steps find the
        // requested size in the services.
        services.clientSize = clientSize;
        appRCPtr->AddRootWindow(rootRCPtr);
        rootRCPtr->SetDpi(96, 96);
        rootRCPtr->CreateRootControl(WString(QSW("root")));
    }
    ~StandardSkinWindow()
    {
        // The root control goes first, while the window, application and factory it was made with
        // are still held here.
        rootRCPtr->SetRootControl(nullptr);
        appRCPtr->RemoveRootWindow(rootRCPtr);
        rootRCPtr = nullptr;
        appRCPtr = nullptr;
        factoryRCPtr = nullptr;
    }
    // The window holds the address of this object's services member, so a copy would share a
    // window tied to the original.
    StandardSkinWindow(const StandardSkinWindow&) = delete;
    StandardSkinWindow& operator=(const StandardSkinWindow&) = delete;

    // Null when the skin has no such descriptor or it makes another class.
    template <class T>
    QS::RCPtr<T> Make(const QS::WChar* name)
    {
        const QS::RCPtr<QS::LControlDescriptor> descriptorRCPtr =
            factoryRCPtr->FindControlDescriptor(QS::WString(name), nullptr);
        if (!descriptorRCPtr)
            return nullptr;
        QS::RCPtr<QS::LControl> controlRCPtr;
        factoryRCPtr->CreateChildControl(controlRCPtr, descriptorRCPtr, rootRCPtr->GetRootControl());
        Settle();
        // The cast comes last: on a class mismatch the caller gets null, though the control has
        // already been created under the root.
        return QS::RCPtr<T>::Downcast(controlRCPtr);
    }
    void Settle() { rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max()); }

    QS::RCPtr<QS::LApplicationDescriptor> documentRCPtr;
    QS::RCPtr<QS::LControlFactory> factoryRCPtr;
    // Declared before rootRCPtr, whose initializer passes this member's address to the window;
    // members are constructed in declaration order.
    TestSupport::FakeWindowServices services;
    QS::RCPtr<QS::LRootWindow> rootRCPtr;
    QS::RCPtr<QS::LFrameworkApp> appRCPtr;
};

} // namespace BenchSupport
