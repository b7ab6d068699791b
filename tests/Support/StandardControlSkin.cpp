/*
 * Brings up the standard-control skin in a test application's window, plays input into it and
 * paints it into an image. The constructor goes from the factory and its classes through the skin
 * document to the window, the root control and last the input injector; the destructor lets go of
 * the users before what they use. Layouts wait until Settle runs, so creating controls, playing
 * events, idling and painting all go through it. Painting needs a scene made with the frame-buffer
 * option.
 */
#include "tests/Support/StandardControlSkin.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "QSFramework/Application/FrameworkAppStartup.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/Gdi/GDIRenderContextInfo.h"
#include "tests/Support/DejaVuFonts.h"
#include "tests/Support/TestText.h"

namespace TestSupport {

using namespace QS;

namespace {

// Written out from the document's colorizers "fill0" ... "fill13", not read from it.
constexpr uint32_t kLookColors[kStandardLookCount] = {
    0xFFC0C0C0, 0xFFA0C0E0, 0xFF4060A0, 0xFFE0C0A0, 0xFFC0A080, 0xFF806040, 0xFF909090,
    0xFF60C060, 0xFF80E080, 0xFF208020, 0xFFE0E060, 0xFFC0C040, 0xFF808020, 0xFF607080,
};

// The skin's plain root: the framework has no class name for a bare control.
constexpr const WChar* kRootClass = QSW("StandardControls.Root");
constexpr const WChar* kRootName = QSW("root");

using TestSupport::Wide;
} // namespace

uint32_t StandardLookColor(uint32_t lookIndex)
{
    // An index past the table gives opaque black, which is none of the table's colours.
    return lookIndex < kStandardLookCount ? kLookColors[lookIndex] : 0xFF000000;
}

StandardControlScene::StandardControlScene(const Options& options) : mOptions(options)
{
    mFactoryRCPtr = LControlFactory::Create(WString(kStandardControlsApplicationName));
    // The classes are registered before the document is loaded and any control is made from it.
    RegisterFrameworkControlClasses(*mFactoryRCPtr, nullptr);
    mFactoryRCPtr->RegisterControlClass(WString(kRootClass), &LControl::Create<LControl>);

    RCPtr<LApplicationDescriptor> applicationRCPtr;
    ControlSkinMap controlSkins;
    if (LoadApplicationDocument(applicationRCPtr, controlSkins, WString(SkinDocumentNames::kResourceFolder),
                                WString(kStandardControlsDocument)) != QS_S_OK)
        throw std::runtime_error("the standard-control skin does not load");
    mFactoryRCPtr->SetApplicationDescriptor(applicationRCPtr);
    mFactoryRCPtr->SetCurrentSkinIndex(0);

    mAppRCPtr = new TestApplication(mFactoryRCPtr);
    if (options.frameBuffer) {
        // Pictures of text are the same on every machine only with the kit's fonts.
        if (!UseDejaVuOnlyFonts())
            throw std::runtime_error("the kit's fonts cannot be pinned");
        mFrameRendererRCPtr = LRenderer::Create(kRendererTypeGdi, {}, nullptr);
        mWindow = &mAppRCPtr->OpenWindow(mFrameRendererRCPtr);
    } else {
        mWindow = &mAppRCPtr->OpenWindow();
    }
    mWindow->services.clientSize = options.clientSize;
    mWindow->services.dpiX = options.dpi;
    mWindow->services.dpiY = options.dpi;
    // The DPI goes to the root as well as into the services, and before the root control is made,
    // so the controls are created with it already set.
    mWindow->rootRCPtr->SetDpi(options.dpi, options.dpi);
    // Made while the window does not hold the focus, so that no control has it until a
    // test gives it: the root would take it, and pass it down to the first button made.
    mWindow->services.focused = false;
    const Result made = mWindow->rootRCPtr->CreateRootControl(WString(kRootName));
    mWindow->services.focused = true;
    // A success code alone is not enough: the functions below use the root control without
    // checking it.
    if (made != QS_S_OK || !Root())
        throw std::runtime_error("the standard-control skin has no root");
    Settle();

    mInjector = std::make_unique<InputInjector>(mWindow->services, mAppRCPtr->KeyState(), mAppRCPtr->Clocks());
    // Running out of events inside a modal loop is recorded as a failure of the test, not passed
    // over.
    mInjector->onScriptRanOut = [] { ADD_FAILURE() << "the script ended while a modal loop waited for input"; };
    mSink = std::make_unique<RootWindowSink>(mWindow->rootRCPtr);
}

StandardControlScene::~StandardControlScene()
{
    // The sink holds a reference to the root window and the injector was made on the window's
    // services, so both go before the window does. The order is written out here and does not hang
    // on the order of the members.
    mSink.reset();
    mInjector.reset();
    mContextRCPtr = nullptr;
    // The tree goes with the root control, before the window and the application.
    if (mWindow != nullptr)
        mWindow->rootRCPtr->SetRootControl(nullptr);
    mWindow = nullptr;
    mAppRCPtr = nullptr;
    mFrameRendererRCPtr = nullptr;
    mFactoryRCPtr = nullptr;
}

const RCPtr<LControl>& StandardControlScene::Root() const
{
    return mWindow->rootRCPtr->GetRootControl();
}

RCPtr<LControl> StandardControlScene::Create(const WChar* descriptorName)
{
    const RCPtr<LControlDescriptor>& descriptorRCPtr = mFactoryRCPtr->FindControlDescriptor(WString(descriptorName), nullptr);
    if (!descriptorRCPtr)
        return nullptr;
    RCPtr<LControl> rootRCPtr = Root();
    // An earlier child of this name is destroyed first, so creating "buttons" twice leaves the
    // name to the newer control.
    if (RCPtr<LControl> earlierRCPtr = rootRCPtr->GetChild(descriptorName))
        earlierRCPtr->Destroy();
    RCPtr<LControl> controlRCPtr;
    mFactoryRCPtr->CreateChildControl(controlRCPtr, descriptorRCPtr, rootRCPtr);
    Settle();
    return controlRCPtr;
}

RCPtr<LControl> StandardControlScene::FindControl(const RCPtr<LControl>& from, const std::string& path) const
{
    RCPtr<LControl> controlRCPtr = from;
    size_t start = 0;
    // Takes one name per turn: for "buttons/push" it looks up "buttons" below the start, then
    // "push" below that. A name not found ends the walk with null. An empty path, or a slash at
    // the end, still looks up an empty name.
    while (controlRCPtr && start <= path.size()) {
        const size_t end = path.find('/', start);
        const std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        controlRCPtr = controlRCPtr->GetChild(Wide(name));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return controlRCPtr;
}

RCPtr<LookDescriptorList> StandardControlScene::ButtonLooks() const
{
    const RCPtr<LControlDescriptor>& buttonsRCPtr = mFactoryRCPtr->FindControlDescriptor(WString(QSW("buttons")), nullptr);
    const RCPtr<LSkinDescriptor>& skinRCPtr = buttonsRCPtr->GetControlSkin();
    const int32_t push = skinRCPtr->FindChild(WString(QSW("push")));
    EXPECT_GE(push, 0);
    // The check above records the failure but does not stop the function, so a missing child must
    // be caught again before its index is cast to unsigned.
    return push < 0 ? nullptr : skinRCPtr->GetChildren()[static_cast<uint32_t>(push)]->GetControlSkin()->GetLooks();
}

void StandardControlScene::Play(const std::vector<InputEvent>& script)
{
    // As the running script, so that a dialog run by one of its events plays the rest.
    mInjector->Start(script);
    // Layouts are settled after each event, so the next one meets controls already in their new
    // places.
    while (mInjector->PlayNext(*mSink))
        Settle();
}

void StandardControlScene::Settle()
{
    mWindow->rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
}

bool StandardControlScene::TakesTheFocus(QS::LControl& control)
{
    control.SetFocus(true);
    // Compares the control itself, so focus that ends up on one of its children counts as false.
    // The call moves the focus; it is no mere query.
    return mWindow->rootRCPtr->GetFocusControl().Get() == &control;
}

void StandardControlScene::IdlePass(uint32_t milliseconds)
{
    // The clock moves before the queue is processed, so IdlePass(16) runs its events at the time
    // 16 ms later.
    mAppRCPtr->Clocks().Advance(milliseconds);
    mWindow->rootRCPtr->ProcessQueuedEvents(true);
    Settle();
}

Image StandardControlScene::PaintWindow()
{
    if (!mFrameRendererRCPtr)
        throw std::logic_error("PaintWindow needs a frame-buffer scene");
    const IntPoint size = mWindow->services.clientSize;
    // The offscreen context is made on the first paint and kept for the later ones.
    if (!mContextRCPtr &&
        mFrameRendererRCPtr->InitRenderContextInfo({0, 0, size.x, size.y}, nullptr, true, mContextRCPtr) != QS_S_OK)
        throw std::runtime_error("no offscreen context");
    Settle();
    LRegion whole;
    whole.AddRect(0, 0, size.x, size.y);
    LRegion dirty;
    // The dirty region is taken from the root and then left unused: the whole client area is
    // painted whatever had changed.
    mWindow->rootRCPtr->TakeDirtyRegion(dirty);
    mFrameRendererRCPtr->RenderStart(mContextRCPtr);
    // Clears the kept surface to transparent, so nothing from an earlier picture shows where the
    // controls paint nothing.
    mFrameRendererRCPtr->FillRect({0, 0, size.x, size.y}, Color(0, 0, 0, 0), false);
    mWindow->rootRCPtr->Paint(whole);
    mFrameRendererRCPtr->RenderFinish(mContextRCPtr);
    // The cast to a reference throws std::bad_cast if the renderer made another kind of context.
    const auto& frame = dynamic_cast<const LGDIRenderContextInfo&>(*mContextRCPtr);
    return ImageFromBitmap(frame.GetDrawingSurface()->GetBitmap());
}

} // namespace TestSupport
