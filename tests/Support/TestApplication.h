#pragma once
// The application object of one test, with no window system behind it: construction
// makes it the process's application and destruction ends that. It carries a control
// factory, the application's hot-key manager, root windows on fake window services, a
// recording renderer for measuring text, and clocks, key states and a clipboard that
// only the test moves. It answers the window-system questions of the application (key
// states, virtual screen, system cursor position, cursors by name, default font) from
// that state.
//
//   RCPtr<TestApplication> appRCPtr(new TestApplication);
//   TestWindow& window = appRCPtr->OpenWindow();
//   window.services.active = true;
//   appRCPtr->KeyState().SetModifierFlags(KeyCode::kFlagCtrl);
//   appRCPtr->Clocks().Advance(16);
//
// Hold it through a counted pointer, like every application object; one at a time.
//
// Threading: the test's thread only.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/StatusBar.h"
#include "tests/Support/FakeWindowServices.h"
#include "tests/Support/KeyStateFake.h"
#include "tests/Support/RecordingRenderer.h"
#include "tests/Support/TestClocks.h"

namespace TestSupport {

// One OS window of the test: its services, its renderer and its root window.
struct TestWindow {
    FakeWindowServices services;
    QS::RCPtr<LRecordingRenderer> rendererRCPtr;
    QS::RCPtr<QS::LRootWindow> rootRCPtr;
};

class TestApplication : public QS::LFrameworkApp {
public:
    // A factory made for the application name "TestApplication" when none is given.
    TestApplication();
    explicit TestApplication(const QS::RCPtr<QS::LControlFactory>& controlFactoryRCPtr);
    // As the application is made: with the application descriptor's string table and the
    // command line.
    TestApplication(const QS::RCPtr<QS::LControlFactory>& controlFactoryRCPtr,
                    const QS::RCPtr<QS::LStringTable>& applicationStringTableRCPtr, const QS::NString& commandLineUtf8);
    // Unregisters its windows while their services still exist.
    ~TestApplication() override;

    TestClocks& Clocks() { return mClocks; }
    // New clocks reading this count (just below the wrap, say); the application's
    // seconds clock counts on from its value without a jump.
    void StartClocksAt(uint32_t milliseconds);
    KeyStateFake& KeyState() { return mKeyState; }
    ClipboardFake& Clipboard() { return mClipboard; }
    // Measures text while no root window is registered.
    const QS::RCPtr<LRecordingRenderer>& MeasuringRenderer() const { return mMeasuringRendererRCPtr; }

    // A root window on new fake services, with a recording renderer of its own,
    // registered with the application. The application keeps the services until it
    // ends.
    TestWindow& OpenWindow();
    // The same with a root window that draws through the given renderer (a frame-buffer
    // one, for tests of pixels); the window's recording renderer is then null.
    TestWindow& OpenWindow(const QS::RCPtr<QS::LRenderer>& rendererRCPtr);

    void SetVirtualScreenRect(const QS::IntRect& rect) { mVirtualScreen = rect; }
    // The mouse position on the screen while no root window is active.
    void SetSystemCursorPos(const QS::IntPoint& point) { mSystemCursor = point; }
    void SetDefaultFont(const QS::WString& face, float sizePoints, int32_t style);

    QS::Result GetKeyState(uint32_t virtualKey, bool& down, bool& toggled) override;
    void GetVirtualScreenRect(QS::IntRect& rect) override { rect = mVirtualScreen; }
    // The same handle for the same name, a distinct one for each name; null for an
    // empty name.
    QS::CursorHandle GetCursor(const QS::WChar* name) override;
    QS::IntPoint& GetSystemCursorPos(QS::IntPoint& point) override;
    QS::Result GetSystemFont(QS::WString& face, float& sizePoints, int32_t& style) const override;
    // The main status bar that status texts go to; none unless a test sets one.
    void SetStatusBar(const QS::RCPtr<QS::LStatusBar>& statusBarRCPtr) { mStatusBarRCPtr = statusBarRCPtr; }
    void GetStatusBar(QS::RCPtr<QS::LStatusBar>& out) override { out = mStatusBarRCPtr; }

private:
    struct NamedCursor {
        QS::WString name;
        std::unique_ptr<char> object; // only its address matters
    };

    TestClocks mClocks;
    KeyStateFake mKeyState;
    ClipboardFake mClipboard;
    QS::RCPtr<LRecordingRenderer> mMeasuringRendererRCPtr;
    std::vector<std::unique_ptr<TestWindow>> mWindows;
    std::vector<NamedCursor> mCursors;
    QS::IntRect mVirtualScreen{0, 0, 1920, 1080};
    QS::IntPoint mSystemCursor{0, 0};
    QS::RCPtr<QS::LStatusBar> mStatusBarRCPtr;
    QS::WString mFontFace;
    float mFontSize = 9.0f;
    int32_t mFontStyle = 0;
};

} // namespace TestSupport
