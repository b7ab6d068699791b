/*
 * Backs a test's application with plain member state, so each framework query answered here
 * returns what the test last set. The shorter constructors delegate to the three-argument one,
 * whose body alone connects the clocks and the measuring renderer. Opened windows stay in one list
 * until destruction, when their roots are unregistered and released before the clocks are
 * detached.
 */
#include "tests/Support/TestApplication.h"

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/StringTable.h"

namespace TestSupport {

using namespace QS;

TestApplication::TestApplication() : TestApplication(LControlFactory::Create(QSW("TestApplication"))) {}

TestApplication::TestApplication(const RCPtr<LControlFactory>& controlFactoryRCPtr)
    : TestApplication(controlFactoryRCPtr, RCPtr<LStringTable>(), NString())
{
}

TestApplication::TestApplication(const RCPtr<LControlFactory>& controlFactoryRCPtr,
                                 const RCPtr<LStringTable>& applicationStringTableRCPtr, const NString& commandLineUtf8)
    : LFrameworkApp(controlFactoryRCPtr, applicationStringTableRCPtr, commandLineUtf8),
      mMeasuringRendererRCPtr(new LRecordingRenderer),
      mFontFace(QSW("DejaVu Sans"))
{
    mClocks.Install(*this);
    SetMeasurementRenderer(mMeasuringRendererRCPtr);
}

TestApplication::~TestApplication()
{
    // Each root holds a raw pointer to its window's services, so the application and this list
    // drop their references while mWindows still owns those services.
    for (auto& window : mWindows) {
        RemoveRootWindow(window->rootRCPtr);
        window->rootRCPtr = nullptr;
    }
    // The clocks go before the base class does.
    SetMillisecondSource({});
}

TestWindow& TestApplication::OpenWindow()
{
    RCPtr<LRecordingRenderer> rendererRCPtr(new LRecordingRenderer);
    TestWindow& window = OpenWindow(rendererRCPtr);
    window.rendererRCPtr = rendererRCPtr;
    return window;
}

TestWindow& TestApplication::OpenWindow(const RCPtr<LRenderer>& rendererRCPtr)
{
    auto window = std::make_unique<TestWindow>();
    window->rootRCPtr = RCPtr<LRootWindow>(new LRootWindow(rendererRCPtr, &window->services));
    AddRootWindow(window->rootRCPtr);
    // The list stores pointers, so the returned reference and the services address given to the
    // root stay valid when later windows make the vector grow.
    mWindows.push_back(std::move(window));
    return *mWindows.back();
}

void TestApplication::StartClocksAt(uint32_t milliseconds)
{
    // Detached first, so the application has no source reading mClocks while it is replaced.
    SetMillisecondSource({});
    mClocks = TestClocks(milliseconds);
    mClocks.Install(*this);
}

void TestApplication::SetDefaultFont(const WString& face, float sizePoints, int32_t style)
{
    mFontFace = face;
    mFontSize = sizePoints;
    mFontStyle = style;
}

Result TestApplication::GetKeyState(uint32_t virtualKey, bool& down, bool& toggled)
{
    return mKeyState.GetKeyState(virtualKey, down, toggled);
}

CursorHandle TestApplication::GetCursor(const WChar* name)
{
    if (name == nullptr || *name == 0)
        return nullptr;
    const WString key(name);
    for (const NamedCursor& cursor : mCursors) {
        if (cursor.name == key)
            return reinterpret_cast<CursorHandle>(cursor.object.get());
    }
    // The handle is the address of a one-byte heap object, which stays put when mCursors
    // reallocates. Asking for "a", "b", "a" allocates two objects, and the third call returns the
    // first handle.
    mCursors.push_back({key, std::make_unique<char>()});
    return reinterpret_cast<CursorHandle>(mCursors.back().object.get());
}

IntPoint& TestApplication::GetSystemCursorPos(IntPoint& point)
{
    point = mSystemCursor;
    return point;
}

Result TestApplication::GetSystemFont(WString& face, float& sizePoints, int32_t& style) const
{
    face = mFontFace;
    sizePoints = mFontSize;
    style = mFontStyle;
    return QS_S_OK;
}

} // namespace TestSupport
