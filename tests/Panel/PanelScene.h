#pragma once
// The panel as the program runs it, in memory: the panel's application over the
// in-memory window system, started as the program starts it (its start-up makes the
// engine, which binds the stand-in client library), with its main window and the root
// control "mainControl" made from the shipped document or from a test document. The
// engine's thread only posts; nothing reaches a screen until the test steps the scene,
// which drains the application's queues and runs an idle pass, as the loop would.
//
//   PanelTest::PanelScene scene;                                     // one device listed
//   scene.PushValues(EngineTest::Values({EngineTest::Record(2, Int32(512))}));
//   auto labelRCPtr = scene.Find<QS::LLabel>(QSW("labelBufferSize"));
//
// The fake library's state and recorded calls: scene.Library(). Message boxes and
// update rectangles: scene.Windows(). One scene at a time (the process has one
// application).
//
// Threading: the test's thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Panel/UI/Common/Application.h"
#include "Panel/UI/Common/CalibrateFaderDialog.h"
#include "Panel/UI/Common/MainControl.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "tests/Support/FakeLissek/FakeLibrary.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/MemoryWindowSystem.h"

namespace PanelTest {

class PanelScene {
public:
    struct Options {
        // Empty: the shipped document from the program's resources. Otherwise a document
        // file: a bare name is looked up in tests/Fixtures/Panel, a path is taken as it
        // is. It is loaded as the program loads its own (with the shipped images beside
        // it), so it may name the shipped images.
        std::string document;
        // What the stand-in library lists; the engine connects the first.
        std::vector<QS::Variant> devices = {EngineTest::Identifier(1)};
        // False: the installation names a library that is not there, so the engine's
        // link has none to ask (it lists and connects nothing).
        bool libraryInstalled = true;
        // The main window's renderer (the dialogs take their owner's): 2 draws nothing, 1
        // the frame-buffer renderer, 0 the OpenGL renderer (headless, on Mesa).
        int32_t rendererType = 2;
        // Runs once the scene's roots are in place and before the application is made:
        // the place to write the registry values the screens read while they are made.
        std::function<void()> beforeWindow;
    };

    PanelScene();
    explicit PanelScene(const Options& options);
    // The window and its tree go first, then the application with its engine, then the
    // library.
    ~PanelScene();
    PanelScene(const PanelScene&) = delete;
    PanelScene& operator=(const PanelScene&) = delete;

    LApplication& App() { return *mAppRCPtr; }
    EngineTest::FakeLibrary& Library() { return *mLibrary; }
    TestSupport::MemoryWindowSystem& Windows() { return mSystem; }
    const QS::RCPtr<QS::LRootWindow>& RootWindow() const;
    Platform::WindowHandle MainWindow() const;
    // The root control; null when the document made another class (or nothing).
    QS::RCPtr<QS::LMainControl> Main() const;

    // The first control of that name in the window's tree, depth first from the root
    // (the root itself included), as T; null when there is none or it is not a T.
    template <class T = QS::LControl>
    QS::RCPtr<T> Find(const QS::WChar* name) const
    {
        return QS::RCPtr<T>::Downcast(FindControl(name));
    }
    QS::RCPtr<QS::LControl> FindControl(const QS::WChar* name) const;
    // The control at the end of a path of child names from the root control
    // ("viewDevice/panelDriverStandardProperties"); null when a step is missing.
    QS::RCPtr<QS::LControl> FindPath(const std::string& path) const;
    // The control's rectangle in the main window's client coordinates, whole pixels.
    static Platform::WindowRect RectOf(const QS::LControl& control);

    // Dispatches every waiting window message (input, timers, paints), then the two idle
    // passes of the program's loop: the application's queues (the engine's
    // notifications) and the windows', then the messages those passes posted.
    void Step();
    // Steps until the condition holds, up to the time given (the engine's thread runs
    // in real time); whether it held.
    bool StepUntil(const std::function<bool()>& condition, uint32_t timeoutMs = 10000);
    // Whether a quit was posted since the scene began (an accepted exit request).
    bool QuitPosted() const { return mQuitPosted; }

    // The device reports these values: the stand-in library calls the engine's callback
    // on a thread of its own and the engine posts; then one step brings them on screen.
    void PushValues(const QS::ParamValues& changes);
    // Notifications as the engine posts them, put straight into the application
    // centre's queue, then one step: one change, or a batch of records.
    void PostChange(int32_t id, const QS::Variant& value, const QS::Variant& subAddress = QS::Variant());
    void PostBatch(const QS::ParamValues& records);

    // What of the main window's client area became invalid since the last Paint (or
    // since the scene began), whether a step has painted it meanwhile or not; empty when
    // nothing did.
    Platform::WindowRect UpdateRect();
    // Paints what is invalid and forgets what UpdateRect recorded.
    void Paint();
    // The whole client area painted now, as its pixels (renderer types 0 and 1 draw them):
    // the main window's, or the given window's.
    TestSupport::Image Snapshot();
    TestSupport::Image Snapshot(Platform::WindowHandle window);

    // The calibration dialog as the device view makes it: "dialogCalibrateFader" in a
    // window of its own over the main window, shown as its modal run shows it and told
    // the attached state. No loop runs it: the test steps it, which gives it the idle
    // passes the run would. Null when the document makes no such dialog.
    QS::RCPtr<QS::LCalibrateFaderDialog> OpenCalibrationDialog(bool attached);
    // The window of the control's root window; null when it has none.
    static Platform::WindowHandle WindowOf(const QS::LControl& control);
    // A left click at the middle of the control, in its own window, each event stepped;
    // then the pointer leaves the window, so that no control is left under it.
    void Click(const QS::LControl& control);

private:
    void Start(const Options& options);
    // A folder holding the test document as the application document, and the shipped
    // images beside it.
    std::string PrepareDocumentFolder(const std::string& document);

    std::unique_ptr<EngineTest::FakeLibrary> mLibrary;
    std::optional<std::string> mPreviousDataHome;
    TestSupport::MemoryWindowSystem mSystem;
    QS::RCPtr<LApplication> mAppRCPtr;
    bool mQuitPosted = false;
    Platform::WindowRect mInvalid; // invalid areas the steps' paints took, united
};

} // namespace PanelTest
