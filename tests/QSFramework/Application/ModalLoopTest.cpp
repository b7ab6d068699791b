// The OS window's modal loop on the in-memory window system: the parent disabled and
// given back, the hidden window shown when the queue first runs empty, the idle phase,
// nested loops, a quit met inside a loop, and windows that end while loops run.
//
// The tests drive a running loop through the window system's wait hook: each time the
// loop is about to wait, the next step of the test runs; a step acts by posting a
// message whose answer callback does the work, as input would arrive while it waits.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "QSFramework/Application/OSWindow.h"
#include "tests/QSFramework/Application/ScriptedStepsFixture.h"

namespace QS {
namespace ModalLoopTests {

// The application's idle passes, written down, and whether it wants more.
class LIdleProbeApplication : public LProbeApplication {
public:
    using LProbeApplication::LProbeApplication;

    bool OnIdle(bool firstPass) override
    {
        idlePasses.push_back(firstPass);
        const bool more = LProbeApplication::OnIdle(firstPass);
        return wantsMoreIdle || more;
    }

    bool wantsMoreIdle = false;
    std::vector<bool> idlePasses;
};

// A window of another kind that only writes down what it gets.
class RecordingHandler : public Platform::IWindowMessageHandler {
public:
    int64_t OnWindowMessage(const Platform::WindowMessage& message) override
    {
        received.push_back(message);
        return 0;
    }
    std::vector<Platform::WindowMessage> received;
};

class ModalLoopTest : public ScriptedStepsFixture {
protected:
    LIdleProbeApplication& Start()
    {
        mAppRCPtr = nullptr;
        auto* app = new LIdleProbeApplication(MakeFactory(FixedSizeLayout(100, 50, 324, 200)));
        mAppRCPtr = RCPtr<LProbeApplication>(app);
        EXPECT_EQ(app->RunApplicationStartup(), QS_S_OK);
        EXPECT_EQ(app->CreateMainWindow(2), QS_S_OK);
        mSystem.ShowWindow(MainHandle(), Platform::kShowNormal);
        return *app;
    }
    Platform::WindowHandle MainHandle() { return HandleOf(mAppRCPtr->GetFirstRootWindow()); }
    RCPtr<LRootWindow> NewestRoot() { return mAppRCPtr->GetRootWindow(mAppRCPtr->GetRootWindowCount() - 1); }

    // A dialog window over the active root window, not yet running; its root window.
    RCPtr<LRootWindow> OpenDialog()
    {
        const int32_t index =
            mAppRCPtr->CreateRootWindow(DialogControl(QSW("dialog"), {0, 0, 80, 40}), false, true, false, false);
        EXPECT_GT(index, 0);
        return mAppRCPtr->GetRootWindow(index);
    }
};

TEST_F(ModalLoopTest, RunsOverItsParentAndEndsWithItsResult)
{
    LIdleProbeApplication& app = Start();
    const Platform::WindowHandle main = MainHandle();
    Platform::WindowHandle dialog = nullptr;
    Steps({[&] {
        const RCPtr<LRootWindow> rootRCPtr = NewestRoot();
        dialog = HandleOf(rootRCPtr);
        IWindowOSServices& services = *rootRCPtr->GetWindowServices();
        EXPECT_TRUE(services.IsModal());
        EXPECT_FALSE(mSystem.IsEnabled(main)) << "the parent is disabled";
        EXPECT_TRUE(mSystem.IsEnabled(dialog));
        EXPECT_TRUE(mSystem.IsVisible(dialog));
        EXPECT_EQ(mSystem.GetActiveWindow(), dialog);
        EXPECT_EQ(app.GetFirstRootWindow()->GetModalChild().Get(), rootRCPtr.Get());
        // The dialog's end comes through its root window at the next idle step.
        PostAction([rootRCPtr] { rootRCPtr->EndModal(7); });
    }});
    EXPECT_EQ(app.DoModal(DialogControl(QSW("dialog"), {0, 0, 80, 40}), true), 7);

    EXPECT_TRUE(mSystem.IsEnabled(main));
    EXPECT_EQ(mSystem.GetActiveWindow(), main) << "the parent was activated again";
    EXPECT_FALSE(mSystem.IsWindow(dialog));
    EXPECT_FALSE(mSystem.AcceptsDrops(dialog));
    EXPECT_FALSE(app.GetFirstRootWindow()->GetModalChild());
    EXPECT_EQ(app.GetRootWindowCount(), 1);
    EXPECT_EQ(app.GetOSWindows().GetCount(), 2u) << "deleted by its owner, not by the loop";
    app.OnIdle(true);
    EXPECT_EQ(app.GetOSWindows().GetCount(), 1u);
}

TEST_F(ModalLoopTest, HiddenWindowIsShownWhenTheQueueFirstRunsEmpty)
{
    struct Case {
        const char* name;
        bool shownBefore;
        std::vector<uint32_t> queued;    // messages to the dialog before the loop runs
        std::vector<bool> visibleAfter;  // after each is handled
    };
    const Case cases[] = {
        {"messages waiting are handled while it stays hidden", false,
         {Platform::kMessageEraseBackground, Platform::kMessageEraseBackground}, {false, false}},
        {"a system timer shows it at once", false,
         {Platform::kMessageSysTimer, Platform::kMessageEraseBackground}, {true, true}},
        {"an empty queue shows it at the first idle pass", false, {}, {}},
        {"a window shown already stays shown", true, {Platform::kMessageEraseBackground}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        const RCPtr<LRootWindow> rootRCPtr = OpenDialog();
        const Platform::WindowHandle dialog = HandleOf(rootRCPtr);
        if (c.shownBefore)
            mSystem.ShowWindow(dialog, Platform::kShowNormal);
        ASSERT_EQ(mSystem.IsVisible(dialog), c.shownBefore);
        std::vector<bool> visible;
        for (const uint32_t number : c.queued) {
            Platform::WindowMessage message;
            message.window = dialog;
            message.message = number;
            message.onHandled = [&, dialog](int64_t) { visible.push_back(mSystem.IsVisible(dialog)); };
            mSystem.PostWindowMessage(std::move(message));
        }
        Steps({[&, dialog] {
            EXPECT_TRUE(mSystem.IsVisible(dialog));
            PostAction([rootRCPtr] { rootRCPtr->GetWindowServices()->EndModal(1); });
        }});
        EXPECT_EQ(rootRCPtr->GetWindowServices()->RunModalLoop(), 1);
        EXPECT_EQ(visible, c.visibleAfter);
        mAppRCPtr = nullptr;
    }
}

TEST_F(ModalLoopTest, IdlePhaseRunsTheApplicationsIdlePassThroughTheWindow)
{
    struct Case {
        const char* name;
        bool wantsMore;
        std::vector<bool> passesPerPhase;
    };
    const Case cases[] = {
        {"an application that wants more idle time gets three passes", true, {true, false, false}},
        {"one that wants none gets one", false, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LIdleProbeApplication& app = Start();
        app.wantsMoreIdle = c.wantsMore;
        // The dialog's parent is a window that writes down what it gets.
        RecordingHandler parent;
        Platform::WindowCreation creation;
        creation.kind = Platform::WindowKind::Dialog;
        creation.rect = {0, 0, 200, 100};
        const Platform::WindowHandle parentHandle = mSystem.CreateTopLevelWindow(creation, &parent);
        OSWindow& window = app.GetOSWindows().Create();
        ASSERT_TRUE(window.CreateEx(0, WString(QSW("QSFrameworkWindow")), WString(), 0x00CA0000, {10, 10, 80, 40},
                                    parentHandle));
        window.OnCreated(app.GetFirstRootWindow()->GetRenderer());
        const auto enterIdles = [&] {
            size_t count = 0;
            for (const Platform::WindowMessage& message : parent.received) {
                if (message.message != Platform::kMessageEnterIdle)
                    continue;
                ++count;
                EXPECT_EQ(message.wParam, 0u);
                EXPECT_EQ(message.lParam, static_cast<int64_t>(reinterpret_cast<intptr_t>(window.GetWindowHandle())));
            }
            return count;
        };
        std::vector<bool> twoPhases = c.passesPerPhase;
        twoPhases.insert(twoPhases.end(), c.passesPerPhase.begin(), c.passesPerPhase.end());

        app.idlePasses.clear();
        Steps({
            [&] {
                EXPECT_EQ(app.idlePasses, c.passesPerPhase);
                EXPECT_EQ(enterIdles(), 1u);
                // Any message but a paint starts a new idle phase.
                PostAction([] {});
            },
            [&] {
                EXPECT_EQ(app.idlePasses, twoPhases);
                EXPECT_EQ(enterIdles(), 2u);
                Platform::WindowMessage paint;
                paint.window = parentHandle;
                paint.message = Platform::kMessagePaint;
                mSystem.PostWindowMessage(std::move(paint));
            },
            [&] {
                EXPECT_EQ(app.idlePasses, twoPhases) << "a paint starts no idle phase";
                EXPECT_EQ(enterIdles(), 2u);
                PostAction([&] { window.EndModal(0); });
            },
        });
        EXPECT_EQ(window.RunModalLoop(), 0);
        EXPECT_TRUE(mSystem.IsEnabled(parentHandle));
        mSystem.DestroyTopLevelWindow(parentHandle);
        mAppRCPtr = nullptr;
    }
}

TEST_F(ModalLoopTest, NestedLoops)
{
    LIdleProbeApplication& app = Start();
    const Platform::WindowHandle main = MainHandle();
    Platform::WindowHandle outer = nullptr;
    Platform::WindowHandle inner = nullptr;
    int32_t innerResult = 0;
    Steps({
        [&] {
            // In the outer dialog: it opens the inner one over itself.
            outer = HandleOf(NewestRoot());
            PostAction([&] {
                innerResult = app.DoModal(DialogControl(QSW("inner"), {0, 0, 60, 30}), true);
                EXPECT_TRUE(mSystem.IsEnabled(outer)) << "given back by the inner loop";
                EXPECT_FALSE(mSystem.IsEnabled(main)) << "still the outer loop's";
                EXPECT_EQ(mSystem.GetActiveWindow(), outer);
            });
        },
        [&] {
            const RCPtr<LRootWindow> innerRCPtr = NewestRoot();
            inner = HandleOf(innerRCPtr);
            EXPECT_EQ(mSystem.GetOwner(inner), outer);
            EXPECT_FALSE(mSystem.IsEnabled(main));
            EXPECT_FALSE(mSystem.IsEnabled(outer));
            EXPECT_TRUE(mSystem.IsEnabled(inner));
            PostAction([innerRCPtr] { innerRCPtr->EndModal(5); });
        },
        [&] {
            // Back in the outer loop, the inner window gone.
            EXPECT_FALSE(mSystem.IsWindow(inner));
            const RCPtr<LRootWindow> outerRCPtr = NewestRoot();
            EXPECT_EQ(HandleOf(outerRCPtr), outer);
            PostAction([outerRCPtr] { outerRCPtr->EndModal(6); });
        },
    });
    EXPECT_EQ(app.DoModal(DialogControl(QSW("outer"), {0, 0, 80, 40}), true), 6);
    EXPECT_EQ(innerResult, 5);
    EXPECT_TRUE(mSystem.IsEnabled(main));
    EXPECT_EQ(mSystem.GetActiveWindow(), main);
    EXPECT_FALSE(mSystem.IsWindow(outer));
    app.OnIdle(true);
    EXPECT_EQ(app.GetOSWindows().GetCount(), 1u);
}

TEST_F(ModalLoopTest, QuitInsideALoopEndsTheProgram)
{
    for (const int32_t depth : {1, 2}) {
        SCOPED_TRACE(depth == 1 ? "one loop" : "two nested loops");
        LIdleProbeApplication& app = Start();
        const Platform::WindowHandle main = MainHandle();
        std::vector<int32_t> results;
        std::vector<Platform::WindowHandle> dialogs;
        std::function<void(int32_t)> open = [&](int32_t level) {
            PostAction([&] {
                results.push_back(app.DoModal(DialogControl(QSW("dialog"), {0, 0, 80, 40}), true));
            });
            Steps({[&, level] {
                dialogs.push_back(HandleOf(NewestRoot()));
                if (level < depth)
                    open(level + 1);
                else
                    mSystem.PostQuit(3);
            }});
        };
        open(1);
        // The program's own loop sees the quit the modal loops passed on.
        EXPECT_EQ(Platform::RunMessageLoop([&](int32_t count) { return app.OnIdle(count == 0); }), 3);
        EXPECT_EQ(results, std::vector<int32_t>(static_cast<size_t>(depth), -1));
        ASSERT_EQ(dialogs.size(), static_cast<size_t>(depth));
        // The loops left everything in place for the application's end.
        EXPECT_FALSE(mSystem.IsEnabled(main));
        for (const Platform::WindowHandle dialog : dialogs)
            EXPECT_TRUE(mSystem.IsWindow(dialog));
        mAppRCPtr = nullptr;
        EXPECT_TRUE(mSystem.Windows().empty());
    }
}

TEST_F(ModalLoopTest, WindowsEndingWhileLoopsRun)
{
    // The main window closes under a running dialog: the system ends the dialog with it
    // and its loop ends.
    {
        SCOPED_TRACE("the parent closes");
        LIdleProbeApplication& app = Start();
        const Platform::WindowHandle main = MainHandle();
        Steps({[&] { PostAction([main] { ApplicationBaseFixture::Send(main, Platform::kMessageClose); }); }});
        EXPECT_EQ(app.DoModal(DialogControl(QSW("dialog"), {0, 0, 80, 40}), true), -1);
        EXPECT_TRUE(mSystem.Windows().empty());
        app.OnIdle(true);
        EXPECT_EQ(app.GetOSWindows().GetCount(), 0u);
        mAppRCPtr = nullptr;
    }
    // A dialog ends while a loop beside it runs, whose idle passes collect ended windows:
    // the ended dialog's object stays until its own loop has returned.
    {
        SCOPED_TRACE("a window ends under another loop's idle pass");
        LIdleProbeApplication& app = Start();
        const Platform::WindowHandle main = MainHandle();
        Platform::WindowHandle first = nullptr;
        int32_t secondResult = 0;
        Steps({
            [&] {
                first = HandleOf(NewestRoot());
                PostAction([&] {
                    // The second dialog runs over the main window, beside the first.
                    mSystem.BringToTop(main);
                    secondResult = app.DoModal(DialogControl(QSW("second"), {0, 0, 60, 30}), true);
                });
            },
            [&] {
                const RCPtr<LRootWindow> secondRCPtr = NewestRoot();
                EXPECT_EQ(mSystem.GetOwner(HandleOf(secondRCPtr)), main);
                PostAction([&] { ApplicationBaseFixture::Send(first, Platform::kMessageClose); });
            },
            [&] {
                EXPECT_FALSE(mSystem.IsWindow(first));
                EXPECT_EQ(app.GetOSWindows().GetCount(), 3u) << "kept while its loop is on the stack";
                const RCPtr<LRootWindow> secondRCPtr = NewestRoot();
                PostAction([secondRCPtr] { secondRCPtr->EndModal(2); });
            },
        });
        EXPECT_EQ(app.DoModal(DialogControl(QSW("first"), {0, 0, 80, 40}), true), -1);
        EXPECT_EQ(secondResult, 2);
        // The second loop found the main window disabled and left it so; the first, which
        // disabled it, gave it back at its end.
        EXPECT_TRUE(mSystem.IsEnabled(main));
        app.OnIdle(true);
        EXPECT_EQ(app.GetOSWindows().GetCount(), 1u);
        mAppRCPtr = nullptr;
    }
}

} // namespace ModalLoopTests
} // namespace QS
