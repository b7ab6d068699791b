#pragma once
// What the targets that play scripts of window input share: the application with the
// fake world's answers (clocks and key states the injector moves, a distinct cursor per
// name), one window of it under fake window services, and the decoding of one event
// from the input.
//
//   FuzzSupport::FuzzWindow window(factoryRCPtr, {320, 200});
//   ... the target's controls under window.rootRCPtr ...
//   const uint8_t kind = in.Byte();
//   window.Play(FuzzSupport::NextEvent<MyTables>(in, kind, MyPoint));
//
// Each target gives its own tables of choices (buttons, modifiers, keys, characters,
// clock steps, window sizes, DPIs, wheel notches) and its mapping of two bytes to a
// point, so scripts reach where its controls lie.
#include <cstdint>
#include <cstdio>
#include <string>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/Gdi/GDIRenderer.h"
#include "QSFramework/Renderer/Renderer.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/DejaVuFontsOnly.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/KeyStateFake.h"
#include "tests/Support/RootWindowSink.h"
#include "tests/Support/TestClocks.h"

namespace FuzzSupport {

// Set before the first input (DejaVuFontsOnly.h).
inline const bool kDejaVuFontsOnly = UseDejaVuFontsOnly();

class FuzzApplication : public QS::LFrameworkApp {
public:
    FuzzApplication(const QS::RCPtr<QS::LControlFactory>& factoryRCPtr, uint32_t startMilliseconds)
        : LFrameworkApp(factoryRCPtr), clocks(startMilliseconds)
    {
        clocks.Install(*this);
    }
    ~FuzzApplication() override { SetMillisecondSource({}); }

    QS::Result GetKeyState(uint32_t virtualKey, bool& down, bool& toggled) override
    {
        return keys.GetKeyState(virtualKey, down, toggled);
    }
    QS::CursorHandle GetCursor(const QS::WChar* name) override
    {
        static char arrow, move, noDrop, other;
        if (name == nullptr || *name == 0)
            return nullptr;
        const QS::WString text(name);
        if (text == QSW("UI_CURSOR_ARROW"))
            return reinterpret_cast<QS::CursorHandle>(&arrow);
        if (text == QSW("UI_CURSOR_DROP_MOVE"))
            return reinterpret_cast<QS::CursorHandle>(&move);
        if (text == QSW("UI_CURSOR_NO_DROP"))
            return reinterpret_cast<QS::CursorHandle>(&noDrop);
        return reinterpret_cast<QS::CursorHandle>(&other);
    }

    TestSupport::TestClocks clocks;
    TestSupport::KeyStateFake keys;
};

// An application of the factory with one root window at 96 DPI under fake window
// services, and the injector and sink that play events into that window. The clocks
// start just below their wrap, so that timing code meets it within a script. The window
// leaves the application when this ends; the services it draws through go last.
class FuzzWindow {
public:
    FuzzWindow(const QS::RCPtr<QS::LControlFactory>& factoryRCPtr, QS::IntPoint clientSize)
        : appRCPtr(new FuzzApplication(factoryRCPtr, 0xFFFFF000u)),
          rootRCPtr(new QS::LRootWindow(QS::LRenderer::Create(QS::kRendererTypeGdi, {}, nullptr), &services)),
          injector(services, appRCPtr->keys, appRCPtr->clocks), sink(rootRCPtr)
    {
        services.clientSize = clientSize;
        appRCPtr->AddRootWindow(rootRCPtr);
        rootRCPtr->SetDpi(96, 96);
    }
    ~FuzzWindow() { appRCPtr->RemoveRootWindow(rootRCPtr); }
    FuzzWindow(const FuzzWindow&) = delete;
    FuzzWindow& operator=(const FuzzWindow&) = delete;

    void Play(const TestSupport::InputEvent& event) { injector.Play(event, sink); }

    TestSupport::FakeWindowServices services;
    QS::RCPtr<FuzzApplication> appRCPtr;
    QS::RCPtr<QS::LRootWindow> rootRCPtr;
    TestSupport::InputInjector injector;
    TestSupport::RootWindowSink sink;
};

// One event of kind `kind % 16`: three kinds of move, press, release, double-click,
// wheel, key down and up, character, capture loss, deactivation or activation, resize,
// DPI change, and an idle step for the rest. `Tables` holds static arrays kButtons,
// kModifiers, kVirtualKeys, kCharacters, kSteps, kSizes and kDpis, and kWheelNotches.
template <class Tables, class PointMap>
TestSupport::InputEvent NextEvent(Bytes& in, uint8_t kind, PointMap point)
{
    using namespace TestSupport::Input;
    const uint8_t xByte = in.Byte();
    const uint8_t yByte = in.Byte();
    const QS::IntPoint at = point(xByte, yByte);
    const uint32_t modifiers = in.Pick(Tables::kModifiers);
    const uint32_t step = in.Pick(Tables::kSteps);
    TestSupport::InputEvent event;
    switch (kind % 16) {
    case 0:
    case 1:
    case 2:
        event = Move(at.x, at.y, modifiers);
        break;
    case 3:
        event = Press(in.Pick(Tables::kButtons), at.x, at.y, modifiers);
        break;
    case 4:
        event = Release(in.Pick(Tables::kButtons), at.x, at.y, modifiers);
        break;
    case 5:
        event = DoubleClick(in.Pick(Tables::kButtons), at.x, at.y, modifiers);
        break;
    case 6:
        event = Wheel(static_cast<int32_t>(in.Byte() % Tables::kWheelNotches), at.x, at.y, modifiers);
        break;
    case 7:
        event = KeyDown(in.Pick(Tables::kVirtualKeys), modifiers);
        break;
    case 8:
        event = KeyUp(in.Pick(Tables::kVirtualKeys), modifiers);
        break;
    case 9:
        event = Character(in.Pick(Tables::kCharacters), modifiers);
        break;
    case 10:
        event = CaptureLost();
        break;
    case 11:
        event = in.Byte() % 2 == 0 ? Deactivate() : Activate();
        break;
    case 12: {
        const QS::IntPoint size = in.Pick(Tables::kSizes);
        event = Resize(size.x, size.y);
        break;
    }
    case 13: {
        const uint32_t dpi = in.Pick(Tables::kDpis);
        event = Dpi(dpi, dpi);
        break;
    }
    default:
        event = Idle(0);
        break;
    }
    return event.After(step);
}

// The standard-controls test skin as read once, and what the skin model's registries
// hold with it: a target's run must leave them holding no more.
struct LoadedSkin {
    QS::RCPtr<QS::LApplicationDescriptor> documentRCPtr;
    std::string registries;
};

inline const LoadedSkin& StandardControlsSkin()
{
    static const LoadedSkin skin = [] {
        LoadedSkin loaded;
        {
            QS::ControlSkinMap controlSkins;
            Check(QS::LoadApplicationDocument(loaded.documentRCPtr, controlSkins,
                                              QS::WString(QS::SkinDocumentNames::kResourceFolder),
                                              QS::WString(QSW("standard_controls.dsc"))) == QS::QS_S_OK);
        }
        loaded.registries = QS::DescribeSkinModelRegistries();
        return loaded;
    }();
    return skin;
}

// A factory of the framework's controls and the test skin's plain root control, over
// the document given, at its first skin.
inline QS::RCPtr<QS::LControlFactory> StandardControlsFactory(const QS::RCPtr<QS::LApplicationDescriptor>& documentRCPtr)
{
    QS::RCPtr<QS::LControlFactory> factoryRCPtr = QS::LControlFactory::Create(QS::WString(QSW("StandardControls")));
    QS::RegisterFrameworkControlClasses(*factoryRCPtr, nullptr);
    factoryRCPtr->RegisterControlClass(QS::WString(QSW("StandardControls.Root")), &QS::LControl::Create<QS::LControl>);
    factoryRCPtr->SetApplicationDescriptor(documentRCPtr);
    factoryRCPtr->SetCurrentSkinIndex(0);
    return factoryRCPtr;
}

// A run that left the skin model's registries holding more than the load did leaked
// part of a skin.
inline void CheckRegistriesAsLoaded()
{
    const std::string& loaded = StandardControlsSkin().registries;
    const std::string registries = QS::DescribeSkinModelRegistries();
    if (registries != loaded)
        std::fprintf(stderr, "broken: the registries hold %s, after the load %s\n", registries.c_str(),
                     loaded.c_str());
    Check(registries == loaded);
}

} // namespace FuzzSupport
