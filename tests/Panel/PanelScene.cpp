/*
 * Runs the panel's real application in a test, over a fake library and a simulated window system,
 * and lets the test drive and inspect it. Start puts the environment in place and then brings the
 * application up in the program's own order; the destructor takes it down in reverse, since the
 * application relies on both fakes. Nothing runs by itself in between: Step delivers messages and
 * idle passes, and the helpers that post, push or click end in a Step so that their effect is
 * visible on return. Step and Paint share mInvalid, the area of the main window repainted since
 * the last Paint, which UpdateRect reports.
 */
#include "tests/Panel/PanelScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "Platform/Time.h"
#include "Platform/Windowing.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "tests/Support/TestText.h"

namespace PanelTest {

using QS::RCPtr;
using QS::WString;

namespace {

// Smallest rectangle around both. An empty one adds nothing, so its position must not stretch the
// result: {0, 0, 10, 10} with {20, 5, 10, 10} gives {0, 0, 30, 15}, but with {20, 5, 0, 0} it
// stays {0, 0, 10, 10}.
Platform::WindowRect Union(const Platform::WindowRect& a, const Platform::WindowRect& b)
{
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int32_t left = std::min(a.x, b.x);
    const int32_t top = std::min(a.y, b.y);
    const int32_t right = std::max(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

using TestSupport::Wide;
} // namespace

PanelScene::PanelScene() : PanelScene(Options()) {}

PanelScene::PanelScene(const Options& options)
{
    // The ASSERT macros return from the function they stand in, which a constructor does not
    // allow, so the work is in a void method. A failed start therefore still leaves a constructed
    // scene, and the accessors return null for what was not made.
    Start(options);
}

void PanelScene::Start(const Options& options)
{
    // The library's roots are the scene's: the state root holds the installation's
    // registry values, and the user's data folder (settings file 1) lies beside them.
    mLibrary = std::make_unique<EngineTest::FakeLibrary>(FAKE_LISSEK_PATH, options.libraryInstalled);
    if (!options.libraryInstalled) {
        // Named but missing: without a name the binding would take a library beside the
        // test program.
        const std::filesystem::path path(mLibrary->Path());
        EngineTest::SetInstallValue(QS::LissekInterface::kSoftwarePathValue, path.parent_path().string());
        EngineTest::SetInstallValue(QS::LissekInterface::kLibraryNameValue, "libMissing.so");
    }
    // Set before the application exists, so the engine finds these devices from its first search.
    mLibrary->Edit([&](FakeLissekState& state) { state.devices = options.devices; });
    // Copied, because setenv may invalidate the pointer getenv returned. If the variable was not
    // set, the member stays empty and the destructor unsets it again.
    if (const char* previous = std::getenv("XDG_DATA_HOME"))
        mPreviousDataHome = previous;
    ::setenv("XDG_DATA_HOME", (mLibrary->Roots().Folder() / "data").c_str(), 1);
    Platform::InstallWindowSystem(&mSystem);
    // The hook runs with the library, the data folder and the window system in place, but before
    // the document is loaded or the application made.
    if (options.beforeWindow)
        options.beforeWindow();

    // As the program starts: the factory with the document loaded, the application over
    // it, its switches, its start-up, the main window and its root control.
    RCPtr<QS::LControlFactory> factoryRCPtr = QS::LControlFactory::Create(WString(QSW("Koldivant")));
    const WString folder = options.document.empty() ? WString(QSW("::")) : Wide(PrepareDocumentFolder(options.document));
    if (factoryRCPtr->LoadSkins(folder, QS::LStringTable::kEnglishLocale) < 0) {
        ADD_FAILURE() << "the document does not load: " << options.document;
        return;
    }
    const RCPtr<QS::LStringTable> tableRCPtr = RCPtr<QS::LStringTable>::Downcast(factoryRCPtr->GetFrameworkStringTable());
    const WString commandLine(QSW("koldivant"));
    mAppRCPtr = new LApplication(factoryRCPtr, tableRCPtr, commandLine);
    mAppRCPtr->Initialize(commandLine);
    EXPECT_EQ(mAppRCPtr->RunApplicationStartup(), QS::QS_S_OK);
    // A failure here ends Start with the application made but no usable window; the destructor
    // copes with that state.
    ASSERT_EQ(mAppRCPtr->CreateMainWindow(options.rendererType), QS::QS_S_OK);
    ASSERT_TRUE(RootWindow());
    WString rootName;
    mAppRCPtr->GetRootControlName(rootName);
    EXPECT_EQ(RootWindow()->CreateRootControl(rootName), QS::QS_S_OK);
    mSystem.ShowWindow(MainWindow(), Platform::kShow);
    Step();

    if (options.libraryInstalled && !options.devices.empty()) {
        // The engine's own state, not the library's: the engine posts its change after
        // the library has connected, and a slow worker would otherwise deliver it in
        // the middle of the test.
        const bool connected = StepUntil([&] {
            return mAppRCPtr->GetEngine() && mAppRCPtr->GetEngine()->GetConnectionState() == LRootModuleEngine::kConnected;
        });
        EXPECT_TRUE(connected) << "the engine never connected the listed device";
        // The state can read connected before the notification about it is delivered; one more
        // step hands it out before the test begins.
        Step();
    }
}

// The order matters: dialogs, control tree, application, window system, environment, and the
// library last, because the application's engine works through it until it is released.
PanelScene::~PanelScene()
{
    if (mAppRCPtr) {
        // Dialogs left open go first: each ends as its close does, which lets its MIDI
        // ports go while the application still stands.
        for (int32_t i = mAppRCPtr->GetRootWindowCount(); i-- > 1;) {
            if (const RCPtr<QS::LRootWindow> windowRCPtr = mAppRCPtr->GetRootWindow(i))
                windowRCPtr->EndModal(0);
        }
        Step();
        // The tree goes while the window and the application still stand.
        if (const RCPtr<QS::LRootWindow>& rootRCPtr = RootWindow())
            rootRCPtr->SetRootControl(nullptr);
        mAppRCPtr = nullptr;
    }
    Platform::InstallWindowSystem(nullptr);
    if (mPreviousDataHome)
        ::setenv("XDG_DATA_HOME", mPreviousDataHome->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    mLibrary.reset();
}

// Builds a skin folder under the library's temporary root and returns its path. A bare file name
// is taken from the fixtures, one with a folder is used as it stands. The document is copied under
// the name Application.dsc, with the shipped images beside it, so a test document can use the same
// pictures. Needs mLibrary to be made already.
std::string PanelScene::PrepareDocumentFolder(const std::string& document)
{
    namespace fs = std::filesystem;
    const fs::path source = fs::path(document).has_parent_path() ? fs::path(document)
                                                                 : fs::path(PANEL_FIXTURES_DIR) / document;
    const fs::path folder = mLibrary->Roots().Folder() / "document";
    fs::create_directories(folder);
    fs::copy_file(source, folder / "Application.dsc", fs::copy_options::overwrite_existing);
    fs::copy(fs::path(PANEL_SKINS_DIR) / "Images", folder / "Images",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return folder.string();
}

const RCPtr<QS::LRootWindow>& PanelScene::RootWindow() const
{
    // The result is a reference, so the empty answer needs an object that outlives the call.
    static const RCPtr<QS::LRootWindow> kNone;
    return mAppRCPtr ? mAppRCPtr->GetFirstRootWindow() : kNone;
}

Platform::WindowHandle PanelScene::MainWindow() const
{
    const RCPtr<QS::LRootWindow>& rootRCPtr = RootWindow();
    return rootRCPtr && rootRCPtr->GetWindowServices() != nullptr ? rootRCPtr->GetWindowServices()->GetWindowHandle()
                                                                  : nullptr;
}

RCPtr<QS::LMainControl> PanelScene::Main() const
{
    const RCPtr<QS::LRootWindow>& rootRCPtr = RootWindow();
    return rootRCPtr ? RCPtr<QS::LMainControl>::Downcast(rootRCPtr->GetRootControl()) : nullptr;
}

// Returns the first control with this name, the root included, or null. With children A (holding
// a1) and B, the order is root, A, a1, B, so a duplicate name deeper under A wins over one at B.
// Use FindPath where a name is not unique.
RCPtr<QS::LControl> PanelScene::FindControl(const QS::WChar* name) const
{
    const RCPtr<QS::LRootWindow>& rootRCPtr = RootWindow();
    if (!rootRCPtr || !rootRCPtr->GetRootControl())
        return nullptr;
    std::vector<RCPtr<QS::LControl>> pending{rootRCPtr->GetRootControl()};
    while (!pending.empty()) {
        RCPtr<QS::LControl> controlRCPtr = pending.front();
        pending.erase(pending.begin());
        if (controlRCPtr->GetName().Equals(name))
            return controlRCPtr;
        // Children before the siblings that follow: depth first, in insertion order.
        std::vector<RCPtr<QS::LControl>> children;
        for (uint32_t i = 0; i < controlRCPtr->GetChildCount(); ++i)
            children.push_back(controlRCPtr->GetChildAt(i));
        pending.insert(pending.begin(), children.begin(), children.end());
    }
    return nullptr;
}

// Walks from the root control through direct children only; the root's own name is not part of the
// path. For "viewDevice/labelStreamingStatus" (31 characters) the first segment ends at 10, the
// second starts at 11 and ends at 31, and start becomes 32, which stops the loop. A segment that
// finds no child ends the walk with null, and an empty path looks for a child with an empty name,
// not for the root.
RCPtr<QS::LControl> PanelScene::FindPath(const std::string& path) const
{
    const RCPtr<QS::LRootWindow>& rootRCPtr = RootWindow();
    RCPtr<QS::LControl> controlRCPtr = rootRCPtr ? rootRCPtr->GetRootControl() : nullptr;
    size_t start = 0;
    while (controlRCPtr && start <= path.size()) {
        // The last segment has no slash after it: find gives npos, which is cut to the length of
        // the path.
        const size_t end = std::min(path.find('/', start), path.size());
        controlRCPtr = controlRCPtr->GetChild(Wide(path.substr(start, end - start)));
        start = end + 1;
    }
    return controlRCPtr;
}

// The control's place in its window's coordinates, in whole pixels. Position and size are rounded
// separately, halves away from zero: x 10.5 and width 20.5 give 11 and 21.
Platform::WindowRect PanelScene::RectOf(const QS::LControl& control)
{
    const QS::DoublePoint origin = control.GetRootPosition();
    const QS::DoubleRect& rect = control.GetRect();
    return {static_cast<int32_t>(std::lround(origin.x)), static_cast<int32_t>(std::lround(origin.y)),
            static_cast<int32_t>(std::lround(rect.width)), static_cast<int32_t>(std::lround(rect.height))};
}

// One turn of the message loop: waiting messages, two idle passes, then the messages those passes
// caused. It does not wait, so work on the engine's own thread may need StepUntil.
void PanelScene::Step()
{
    if (!mAppRCPtr)
        return;
    const auto dispatchWaiting = [this] {
        Platform::WindowMessage message;
        while (mSystem.PeekMessage(message, true)) {
            // The quit message is only noted, for QuitPosted, and the queue is emptied further, so
            // a test can go on looking at the scene after the panel has ended itself.
            if (message.message == Platform::kMessageQuit && message.window == nullptr) {
                mQuitPosted = true;
                continue;
            }
            // The paint validates what it draws: what was invalid is kept for the test.
            if (message.message == Platform::kMessagePaint && message.window == MainWindow())
                mInvalid = Union(mInvalid, mSystem.GetUpdateRect(message.window));
            Platform::DispatchWindowMessage(message);
        }
    };
    dispatchWaiting();
    // As the program's loop: two idle passes per idle period, the first marked first, so
    // what one pass posts is delivered by the second.
    mAppRCPtr->OnIdle(true);
    mAppRCPtr->OnIdle(false);
    dispatchWaiting();
}

// Steps at least once, even with a timeout of 0, and tests the condition before the deadline, so
// success in the last turn still counts. The short sleep gives the engine's worker time to run.
bool PanelScene::StepUntil(const std::function<bool()>& condition, uint32_t timeoutMs)
{
    const uint64_t deadline = Platform::MonotonicMilliseconds() + timeoutMs;
    for (;;) {
        Step();
        if (condition())
            return true;
        if (Platform::MonotonicMilliseconds() >= deadline)
            return false;
        Platform::SleepMilliseconds(2);
    }
}

// Sends the values the whole way, as a report from the device through the library and the engine.
// PostChange and PostBatch skip both and post what the engine would.
void PanelScene::PushValues(const QS::ParamValues& changes)
{
    // The library returns once the engine's callback has posted.
    mLibrary->Notify(changes);
    Step();
}

// Posts a single change straight to the application's notification center, which also allows the
// negative pseudo ids. The engine's own stored values are not touched by this.
void PanelScene::PostChange(int32_t id, const QS::Variant& value, const QS::Variant& subAddress)
{
    QS::ParamDescriptor descriptor(id);
    descriptor.mSubAddress = subAddress;
    QS::GetApplicationNotificationCenter()->Post(QS::LNotification::Create(
        kNidParamModuleStateChange, RCPtr<LRootModuleEngine::ParamChange>(new LRootModuleEngine::ParamChange(descriptor, value))));
    Step();
}

// All records travel in one notification, so their order is kept and they are applied together.
void PanelScene::PostBatch(const QS::ParamValues& records)
{
    QS::GetApplicationNotificationCenter()->Post(QS::LNotification::Create(
        kNidParamModuleStateChange, RCPtr<LRootModuleEngine::ParamChangeList>(new LRootModuleEngine::ParamChangeList(records))));
    Step();
}

// Joins what Step has already painted with what still waits to be painted. The window's own update
// area alone would miss a change that was repainted within the same Step.
Platform::WindowRect PanelScene::UpdateRect()
{
    return MainWindow() != nullptr ? Union(mInvalid, mSystem.GetUpdateRect(MainWindow())) : Platform::WindowRect{};
}

void PanelScene::Paint()
{
    if (MainWindow() != nullptr)
        mSystem.UpdateWindow(MainWindow());
    // Starts a new record: from here UpdateRect stays empty until something is invalidated again.
    mInvalid = {};
}

TestSupport::Image PanelScene::Snapshot()
{
    return Snapshot(MainWindow());
}

TestSupport::Image PanelScene::Snapshot(Platform::WindowHandle window)
{
    if (window == nullptr)
        return {};
    // Invalidates the whole window first, so the picture shows the current state in full and not
    // just the parts that were due. A pixel takes four bytes, so a row of 300 pixels is 1200 bytes
    // long.
    mSystem.InvalidateWindow(window);
    mSystem.UpdateWindow(window);
    int32_t width = 0;
    int32_t height = 0;
    Platform::GetClientSize(window, &width, &height);
    const std::vector<uint32_t>& pixels = Platform::GetWindowPixels(window);
    return TestSupport::ImageFromPixels(width, height, width * 4, pixels.data());
}

// Opens the dialog without entering its modal loop, which would not return to the test. The
// attached state is set after the first paint, and the Step delivers what follows from it. Null if
// there is no application or the dialog cannot be made; one left open is ended by the destructor.
RCPtr<QS::LCalibrateFaderDialog> PanelScene::OpenCalibrationDialog(bool attached)
{
    if (!mAppRCPtr)
        return nullptr;
    RCPtr<QS::LCalibrateFaderDialog> dialogRCPtr =
        RCPtr<QS::LCalibrateFaderDialog>::Downcast(QS::CreateDialogWindow(WString(QSW("dialogCalibrateFader"))));
    if (!dialogRCPtr)
        return nullptr;
    const Platform::WindowHandle window = WindowOf(*dialogRCPtr);
    // As the modal run begins: shown and painted.
    mSystem.ShowWindow(window, Platform::kShowNormal);
    mSystem.UpdateWindow(window);
    dialogRCPtr->SetDeviceConnected(attached);
    Step();
    return dialogRCPtr;
}

Platform::WindowHandle PanelScene::WindowOf(const QS::LControl& control)
{
    const RCPtr<QS::LRootWindow> rootRCPtr = control.GetRootWindow();
    return rootRCPtr && rootRCPtr->GetWindowServices() != nullptr ? rootRCPtr->GetWindowServices()->GetWindowHandle()
                                                                  : nullptr;
}

// Clicks the middle of the control with the left button, in the window that holds it, which may be
// a dialog. Each event gets its own Step, so the move is handled before the press and the press
// before the release.
void PanelScene::Click(const QS::LControl& control)
{
    constexpr uint32_t kLeftButton = 1;
    const Platform::WindowHandle window = WindowOf(control);
    const Platform::WindowRect rect = RectOf(control);
    const int32_t x = rect.x + rect.width / 2;
    const int32_t y = rect.y + rect.height / 2;
    mSystem.InjectMouseMove(window, x, y);
    Step();
    mSystem.InjectButton(window, kLeftButton, true, x, y);
    Step();
    mSystem.InjectButton(window, kLeftButton, false, x, y);
    Step();
    int32_t width = 0;
    int32_t height = 0;
    Platform::GetClientSize(window, &width, &height);
    // Ends 40 pixels beyond the client area, so that no control is left under the pointer to
    // change a later picture.
    mSystem.InjectMouseMove(window, width + 40, height + 40);
    Step();
}

} // namespace PanelTest
