// The window program on the test's own X server: what the server shows of its windows,
// real input played through the server reaching its controls, and its ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "QSFramework/Application/ApplicationBase.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/FakeLissek/FakeLibrary.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/LoginManagerStandIn.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/Support/StubAddressOpener.h"
#include "tests/Support/Xvfb.h"
#include "tests/WindowSystem/WindowColors.h"
#include "tests/WindowSystem/XClient.h"

namespace WindowProgramTests {

using TestSupport::DeadlineMs;
using TestSupport::SpawnedProgram;
using TestSupport::XClient;

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The lines without the key messages, whose order against a modal window's input the
// window system does not fix.
std::vector<std::string> WithoutKeys(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (line.rfind("key ", 0) != 0)
            kept.push_back(line);
    }
    return kept;
}

std::string MainClassName()
{
    const QS::NString utf8 = QS::WString(QS::kMainWindowClassName).ToUtf8();
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}

// One start of the window program, with what it wrote so far.
class WindowProgram {
public:
    WindowProgram() : mProgram({WINDOW_PROGRAM}, SpawnedProgram::Errors::Inherited) {}
    // With arguments after the program's name, and an environment of its own when given.
    WindowProgram(std::vector<std::string> arguments, std::optional<std::vector<std::string>> environment)
        : mProgram(WithProgram(std::move(arguments)),
                   {.errors = SpawnedProgram::Errors::Inherited, .user = std::nullopt, .environment = std::move(environment)})
    {
    }

    // Reads lines until one equals `wanted`; whether it came in time. The lines read on
    // the way are kept.
    bool WaitFor(const std::string& wanted, int timeoutMs = DeadlineMs(20'000))
    {
        std::string line;
        while (mProgram.ReadLine(line, timeoutMs) == SpawnedProgram::LineEnd::Newline) {
            mLines.push_back(line);
            if (line == wanted)
                return true;
        }
        return false;
    }
    // The lines after the last call, up to and including `last`.
    std::vector<std::string> LinesUntil(const std::string& last)
    {
        mLines.clear();
        WaitFor(last);
        return mLines;
    }
    // The same while the X client answers what the program asks of it (the clipboard's
    // text), in short turns.
    std::vector<std::string> LinesUntilServing(const std::string& last, XClient& x)
    {
        mLines.clear();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeadlineMs(20'000));
        std::string line;
        while (std::chrono::steady_clock::now() < deadline) {
            x.ServeEvents();
            const SpawnedProgram::LineEnd end = mProgram.ReadLine(line, 20);
            if (end == SpawnedProgram::LineEnd::EndOfOutput)
                break;
            if (end != SpawnedProgram::LineEnd::Newline)
                continue;
            mLines.push_back(line);
            if (line == last)
                break;
        }
        return mLines;
    }
    // The next line, or empty when none came in time.
    std::string NextLine()
    {
        std::string line;
        if (mProgram.ReadLine(line, DeadlineMs(20'000)) != SpawnedProgram::LineEnd::Newline)
            return {};
        return line;
    }
    int WaitExit() { return mProgram.WaitExit(DeadlineMs(20'000)); }

private:
    static std::vector<std::string> WithProgram(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), WINDOW_PROGRAM);
        return arguments;
    }

    SpawnedProgram mProgram;
    std::vector<std::string> mLines;
};

class WindowProgramRun : public ::testing::Test {
protected:
    WindowProgramRun() { ::setenv("KOLDIVANT_WINDOW_RENDERER", "1", 1); }
    ~WindowProgramRun() override { ::unsetenv("KOLDIVANT_WINDOW_RENDERER"); }

    // Starts the program and finds its main window, given the keyboard as a window
    // manager would give it to a new window.
    TestSupport::XWindow Start(WindowProgram& program)
    {
        EXPECT_TRUE(program.WaitFor("ready"));
        const TestSupport::XWindow window = mX.FindWindow(MainClassName(), "", DeadlineMs(10'000));
        EXPECT_NE(window, 0u);
        if (window != 0)
            mX.Focus(window);
        return window;
    }

    TestSupport::TempRoots mRoots;
    XClient mX;
};

// Pixels at chosen points of each control, away from the edges.
struct Probe {
    const char* what;
    int32_t x, y;
    uint32_t color;
};
constexpr Probe kProbes[] = {
    {"main, top left", 4, 4, TestSupport::kMainColor},
    {"main, between the areas", 160, 60, TestSupport::kMainColor},
    {"main, bottom right", 315, 195, TestSupport::kMainColor},
    {"left area", 30, 30, TestSupport::kLeftColor},
    {"left area, last pixel", 139, 99, TestSupport::kLeftColor},
    {"right area", 290, 90, TestSupport::kRightColor},
    {"field", 160, 150, TestSupport::kFieldColor},
    {"support link", 160, 30, TestSupport::kSupportLinkColor},
};

bool ShowsProbes(const TestSupport::Image& shot)
{
    if (shot.width != TestSupport::kMainWidth || shot.height != TestSupport::kMainHeight)
        return false;
    for (const Probe& probe : kProbes) {
        if (shot.At(probe.x, probe.y) != probe.color)
            return false;
    }
    return true;
}

TEST_F(WindowProgramRun, TheServerShowsEachControlsColourWhereItBelongsWithEitherRenderer)
{
    ASSERT_TRUE(mX.Connected());
    for (const char* renderer : {"1", "0"}) {
        SCOPED_TRACE(std::string("renderer type ") + renderer);
        ::setenv("KOLDIVANT_WINDOW_RENDERER", renderer, 1);
        WindowProgram program;
        const TestSupport::XWindow window = Start(program);
        ASSERT_NE(window, 0u);
        const TestSupport::Image shot = mX.ScreenshotWhen(window, DeadlineMs(5'000), ShowsProbes);
        std::error_code ignored;
        std::filesystem::create_directories(TestSupport::TestImageDirectory(), ignored);
        const std::string path = TestSupport::TestImageDirectory() + "/WindowProgram-renderer" + renderer + ".png";
        EXPECT_TRUE(TestSupport::WritePng(shot, path)) << path;
        ASSERT_EQ(shot.width, TestSupport::kMainWidth);
        ASSERT_EQ(shot.height, TestSupport::kMainHeight);
        for (const Probe& probe : kProbes) {
            SCOPED_TRACE(probe.what);
            EXPECT_EQ(shot.At(probe.x, probe.y), probe.color) << std::hex << "at " << std::dec << probe.x << ", " << probe.y;
        }
        mX.RequestClose(window);
        EXPECT_TRUE(program.WaitFor("exit"));
        EXPECT_EQ(program.WaitExit(), 0);
    }
}

TEST_F(WindowProgramRun, ClicksAndWheelStepsReachTheControlUnderThePointerAtItsPoint)
{
    ASSERT_TRUE(mX.Connected());
    WindowProgram program;
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);

    struct Click {
        int32_t x, y;
        uint32_t button;
        const char* line;
    };
    const Click kClicks[] = {
        {30, 40, 1, "press left left 10 20"},
        {299, 99, 3, "press right right 119 79"},
        {180, 20, 2, "press right middle 0 0"},
        {25, 175, 1, "press field left 5 55"},
        {160, 110, 1, "press mainControl left 160 110"},
    };
    for (const Click& click : kClicks) {
        SCOPED_TRACE(click.line);
        mX.Click(window, click.x, click.y, click.button);
        EXPECT_EQ(program.LinesUntil(click.line), (std::vector<std::string>{click.line}));
    }

    // Each wheel step is one event for the control under the pointer.
    mX.Wheel(window, 60, 60, 2);
    EXPECT_EQ(program.LinesUntil("wheel left vertical up 60 60"), (std::vector<std::string>{"wheel left vertical up 60 60"}));
    EXPECT_TRUE(program.WaitFor("wheel left vertical up 60 60")) << "one event per step";
    mX.Wheel(window, 250, 50, -1);
    EXPECT_EQ(program.LinesUntil("wheel right vertical down 250 50"),
              (std::vector<std::string>{"wheel right vertical down 250 50"}));
    mX.Wheel(window, 100, 150, 1, true);
    EXPECT_EQ(program.LinesUntil("wheel field horizontal right 100 150"),
              (std::vector<std::string>{"wheel field horizontal right 100 150"}));

    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

// Another program drags files over the window as a file manager does: each control under
// the pointer decides with the files in hand while the drag hovers, the source is told
// its decision, and the drop hands the same files to the control that takes them.
TEST_F(WindowProgramRun, DraggedFilesAreOfferedToTheControlsWhileTheyHoverAndDroppedOnTheOneThatTakesThem)
{
    ASSERT_TRUE(mX.Connected());
    WindowProgram program;
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);
    using Answer = XClient::DragAnswer;
    const int wait = DeadlineMs(10'000);

    ASSERT_TRUE(mX.BeginDrag("file:///tmp/take%20one.wav\r\nfile:///tmp/two.txt\r\n"));
    const std::string first = "/tmp/take one.wav|/tmp/two.txt";
    mX.DragEnter(window);
    mX.DragPosition(window, 30, 40);
    EXPECT_EQ(mX.NextDragAnswer(Answer::ToPosition, wait), 0) << "the left area refuses the files";
    EXPECT_EQ(program.NextLine(), "drag over left " + first);
    mX.DragPosition(window, 250, 50);
    EXPECT_EQ(mX.NextDragAnswer(Answer::ToPosition, wait), 1) << "the right area takes them";
    EXPECT_EQ(program.NextLine(), "drag over right " + first);
    mX.DragPosition(window, 260, 60);
    EXPECT_EQ(mX.NextDragAnswer(Answer::ToPosition, wait), 1) << "and keeps its answer while the drag moves over it";
    // The drag leaves: a drop now is refused and reaches no control.
    mX.DragLeave(window);
    mX.DragDrop(window);
    EXPECT_EQ(mX.NextDragAnswer(Answer::ToDrop, wait), 0);

    // The next drag is a new one, with its own files, over the control the last one left.
    ASSERT_TRUE(mX.BeginDrag("file:///tmp/next.wav"));
    mX.DragEnter(window);
    mX.DragPosition(window, 250, 50);
    EXPECT_EQ(mX.NextDragAnswer(Answer::ToPosition, wait), 1);
    EXPECT_EQ(program.NextLine(), "drag over right /tmp/next.wav");
    mX.DragDrop(window);
    EXPECT_EQ(mX.NextDragAnswer(Answer::ToDrop, wait), 1);
    EXPECT_EQ(program.NextLine(), "drop right /tmp/next.wav");

    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

TEST_F(WindowProgramRun, KeysAndTheCharactersTheyTypeReachTheFocusControl)
{
    ASSERT_TRUE(mX.Connected());
    WindowProgram program;
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);
    // Only the field takes the focus.
    mX.Type("a1");
    mX.Key("Return");
    EXPECT_EQ(program.LinesUntil("key field VKEY_RETURN up"),
              (std::vector<std::string>{"key field VKEY_A down", "char field 97", "key field VKEY_A up",
                                        "key field VKEY_1 down", "char field 49", "key field VKEY_1 up",
                                        "key field VKEY_RETURN down", "char field 13", "key field VKEY_RETURN up"}));
    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

// The modifiers of a key are those held when its message was made, not when the program
// reads it: here the whole chord arrives before the program takes the first key. Shift
// going down is held already while its own message is handled, as the system has it.
TEST_F(WindowProgramRun, AKeyPressedWithShiftHeldCarriesShiftHoweverLateItIsRead)
{
    ASSERT_TRUE(mX.Connected());
    WindowProgram program;
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);
    mX.Key("a", {"Shift_L"});
    EXPECT_EQ(program.LinesUntil("key field VKEY_SHIFT up"),
              (std::vector<std::string>{"key field Shift+VKEY_SHIFT down", "key field Shift+VKEY_A down", "char field 65",
                                        "key field Shift+VKEY_A up", "key field VKEY_SHIFT up"}));
    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

// The machine waking from sleep, as the login manager announces it on the system bus:
// the program's windows hear it and the main window is fitted and drawn anew whole, so
// what was drawn over it meanwhile is gone.
TEST_F(WindowProgramRun, AResumeFromSleepRedrawsTheWholeMainWindow)
{
    ASSERT_TRUE(mX.Connected());
    TestSupport::PrivateSystemBus bus(mRoots.Folder());
    ASSERT_TRUE(bus.Running());
    TestSupport::LoginManagerStandIn login(bus.Address());
    ASSERT_TRUE(login.Ready());
    WindowProgram program;
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);
    // The program follows the bus once it has asked the login manager where the screen is.
    ASSERT_TRUE(login.WaitForReaders(1));
    ASSERT_TRUE(ShowsProbes(mX.ScreenshotWhen(window, DeadlineMs(5'000), ShowsProbes)));
    // On a loaded machine an exposure of the window's mapping may still be on its way
    // and draw the window once more: painted over until the cover stays a while. A
    // program that kept drawing its whole window would never let it stay.
    bool covered = false;
    for (int attempt = 0; attempt < 10 && !covered; ++attempt) {
        mX.PaintOver(window, 0x000000);
        covered = !ShowsProbes(mX.ScreenshotWhen(window, DeadlineMs(250), ShowsProbes));
    }
    ASSERT_TRUE(covered);

    ASSERT_TRUE(login.PrepareForSleep(false));
    EXPECT_TRUE(ShowsProbes(mX.ScreenshotWhen(window, DeadlineMs(5'000), ShowsProbes)));
    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

TEST_F(WindowProgramRun, AltF4EndsTheProgramWithExitCode0)
{
    ASSERT_TRUE(mX.Connected());
    WindowProgram program;
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);
    mX.Key("F4", {"Alt_L"});
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_TRUE(mX.WaitWindowGone(window, DeadlineMs(5'000)));
}

TEST_F(WindowProgramRun, ADialogOverTheMainWindowEndsWithItsResultOrCancelledByTheCloseRequest)
{
    ASSERT_TRUE(mX.Connected());
    WindowProgram program;
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);
    struct Case {
        const char* how;
        bool click;
        const char* result;
    };
    for (const Case& c : {Case{"close request", false, "dialog 2"}, Case{"click", true, "dialog 1"}}) {
        SCOPED_TRACE(c.how);
        mX.Key("F2");
        const TestSupport::XWindow dialog = mX.FindWindow(MainClassName(), "", DeadlineMs(10'000), window);
        ASSERT_NE(dialog, 0u) << "the dialog is shown";
        const TestSupport::Image shot = mX.ScreenshotWhen(dialog, DeadlineMs(5'000), [](const TestSupport::Image& image) {
            return image.width == TestSupport::kDialogWidth && image.height == TestSupport::kDialogHeight &&
                   image.At(80, 50) == TestSupport::kDialogColor;
        });
        EXPECT_EQ(shot.width, TestSupport::kDialogWidth);
        EXPECT_EQ(shot.height, TestSupport::kDialogHeight);
        if (c.click) {
            mX.Click(dialog, 10, 10, 1);
            EXPECT_TRUE(program.WaitFor("press dialogControl left 10 10"));
        } else {
            mX.RequestClose(dialog);
        }
        EXPECT_TRUE(program.WaitFor(c.result));
        EXPECT_TRUE(mX.WaitWindowGone(dialog, DeadlineMs(5'000)));
        mX.Focus(window);
    }
    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

// The standard dialog (F3): a dialog window of the framework's own, made from the skin's
// descriptor and run modally over the main window.
class StandardDialogRun : public WindowProgramRun {
protected:
    // Opens the dialog from the main window and waits until the server shows it whole;
    // 0 when it did not come.
    TestSupport::XWindow Open(TestSupport::XWindow main)
    {
        mX.Focus(main);
        mX.Key("F3");
        const TestSupport::XWindow dialog = mX.FindWindow(MainClassName(), "", DeadlineMs(10'000), main);
        if (dialog == 0)
            return 0;
        const TestSupport::Image shot = mX.ScreenshotWhen(dialog, DeadlineMs(5'000), ShowsDialog);
        EXPECT_TRUE(ShowsDialog(shot)) << "the dialog and its buttons are painted";
        // Modal over its owner: moved inside the main window's area.
        const XClient::Rect owner = mX.GetRect(main);
        const XClient::Rect rect = mX.GetRect(dialog);
        EXPECT_GE(rect.x, owner.x);
        EXPECT_GE(rect.y, owner.y);
        EXPECT_LE(rect.x + rect.width, owner.x + owner.width);
        EXPECT_LE(rect.y + rect.height, owner.y + owner.height);
        return dialog;
    }

    static bool ShowsDialog(const TestSupport::Image& image)
    {
        return image.width == TestSupport::kStandardDialogWidth && image.height == TestSupport::kStandardDialogHeight &&
               image.At(100, 30) == TestSupport::kStandardDialogColor &&
               image.At(TestSupport::kButtonOKPlace.x + 5, TestSupport::kButtonOKPlace.y + 5) == TestSupport::kButtonOKColor &&
               image.At(TestSupport::kButtonCancelPlace.x + 5, TestSupport::kButtonCancelPlace.y + 5) ==
                   TestSupport::kButtonCancelColor;
    }
};

TEST_F(StandardDialogRun, ItsButtonsAndTheCloseRequestEndItWithTheirCodes)
{
    ASSERT_TRUE(mX.Connected());
    WindowProgram program;
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);

    struct Row {
        const char* how;
        const TestSupport::ControlPlace* button; // null: the close request
        std::vector<std::string> lines;
    };
    const Row kRows[] = {
        {"OK", &TestSupport::kButtonOKPlace, {"press buttonOK left 35 15", "closing", "closed", "standard dialog 1"}},
        {"Cancel", &TestSupport::kButtonCancelPlace,
         {"press buttonCancel left 35 15", "closing", "closed", "standard dialog 2"}},
        {"close request", nullptr, {"closing", "closed", "standard dialog 2"}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.how);
        const TestSupport::XWindow dialog = Open(window);
        ASSERT_NE(dialog, 0u);
        if (row.button != nullptr)
            mX.Click(dialog, row.button->x + 35, row.button->y + 15, 1);
        else
            mX.RequestClose(dialog);
        EXPECT_EQ(WithoutKeys(program.LinesUntil(row.lines.back())), row.lines);
        EXPECT_TRUE(mX.WaitWindowGone(dialog, DeadlineMs(5'000)));
    }

    mX.Focus(window);
    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

TEST_F(StandardDialogRun, AListenerThatVetoesTheCloseRequestKeepsItOpenUntilOK)
{
    ASSERT_TRUE(mX.Connected());
    WindowProgram program({"-veto-close-once"}, std::nullopt);
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);

    const TestSupport::XWindow dialog = Open(window);
    ASSERT_NE(dialog, 0u);
    mX.RequestClose(dialog);
    EXPECT_EQ(WithoutKeys(program.LinesUntil("closing vetoed")), (std::vector<std::string>{"closing vetoed"}));
    EXPECT_EQ(mX.FindWindow(MainClassName(), "", DeadlineMs(1'000), window), dialog) << "still shown";
    // The dialog's run went on: the click is what ends it.
    mX.Click(dialog, TestSupport::kButtonOKPlace.x + 35, TestSupport::kButtonOKPlace.y + 15, 1);
    EXPECT_EQ(WithoutKeys(program.LinesUntil("standard dialog 1")),
              (std::vector<std::string>{"press buttonOK left 35 15", "closing", "closed", "standard dialog 1"}));
    EXPECT_TRUE(mX.WaitWindowGone(dialog, DeadlineMs(5'000)));

    mX.Focus(window);
    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

// The support link opens its skin's address with the desktop's handler, here a stub on
// the program's PATH: the address arrives as one argument, as written, though it holds
// spaces, quotes, ";" and "$(...)".
TEST_F(WindowProgramRun, TheSupportLinkHandsItsAddressToTheDesktopHandlerAsOneArgument)
{
    ASSERT_TRUE(mX.Connected());
    TestSupport::StubAddressOpener stub(mRoots.Folder());
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).substr(0, 5) != "PATH=")
            environment.emplace_back(*variable);
    }
    environment.push_back("PATH=" + stub.Folder());
    WindowProgram program({}, environment);
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);

    const TestSupport::ControlPlace& link = TestSupport::kSupportLinkPlace;
    mX.Click(window, link.x + 5, link.y + 5, 1);
    EXPECT_EQ(program.LinesUntil("support 0"), (std::vector<std::string>{"press supportLink left 5 5", "support 0"}));
    TestSupport::StubAddressOpener::Record record;
    ASSERT_TRUE(stub.WaitForRecord(DeadlineMs(10'000), record));
    EXPECT_EQ(record.arguments, std::vector<std::string>{"https://support.example/window test?a='1'&b=\"2\";$(echo x)"});

    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

TEST_F(WindowProgramRun, ThePlacementWrittenAtExitIsRestoredByTheNextStart)
{
    ASSERT_TRUE(mX.Connected());
    {
        WindowProgram program;
        const TestSupport::XWindow window = Start(program);
        ASSERT_NE(window, 0u);
        mX.MoveWindow(window, 123, 87);
        const XClient::Rect moved = mX.GetRect(window);
        EXPECT_EQ(moved.x, 123);
        EXPECT_EQ(moved.y, 87);
        mX.RequestClose(window);
        EXPECT_TRUE(program.WaitFor("exit"));
        EXPECT_EQ(program.WaitExit(), 0);
    }
    WindowProgram program;
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);
    const XClient::Rect restored = mX.GetRect(window);
    EXPECT_EQ(restored.x, 123);
    EXPECT_EQ(restored.y, 87);
    EXPECT_EQ(restored.width, TestSupport::kMainWidth);
    EXPECT_EQ(restored.height, TestSupport::kMainHeight);
    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

// The window program's screen of the framework's own controls (-buffer-panel): the
// combo "bufferSize" (120 x 20 at (20, 20), six items of 15-pixel rows, "256" selected),
// the buttons "decrement" and "increment" (30 x 20 at (160, 20) and (200, 20)), the
// slider "latency" (212 x 24 at (20, 70); its thumb, 12 wide, at x = 20 + 200 v with
// its middle 6 further) and the text box "name" (200 x 20 at (20, 120)).
class BufferPanelRun : public WindowProgramRun {
protected:
    static constexpr int32_t kComboX = 20, kComboWidth = 120, kComboHeight = 20;
    static constexpr int32_t kRowHeight = 15;
    static constexpr int32_t kItemCount = 6;
    // The list's frame is one pixel inside its edge.
    static constexpr int32_t kListHeight = kItemCount * kRowHeight + 2;
};

TEST_F(BufferPanelRun, ComboButtonsSliderAndTextBoxTellTheProgramWhatTheUserDid)
{
    ASSERT_TRUE(mX.Connected());
    WindowProgram program({"-buffer-panel"}, std::nullopt);
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);

    // The combo opens below itself (its list from y = 40); a click on the fifth row picks it.
    mX.Click(window, 80, 30, 1);
    mX.Click(window, 80, 40 + 1 + 4 * kRowHeight + kRowHeight / 2, 1);
    EXPECT_EQ(program.LinesUntil("notify bufferSize NID_SELECTION_CHANGE 4"),
              (std::vector<std::string>{"notify bufferSize NID_SELECTION_CHANGE 4"}));

    // Held, the increment button repeats at the press and then on its own; let go, it
    // is clicked once.
    mX.Press(window, 215, 30, 1);
    for (int repeat = 0; repeat < 3; ++repeat)
        ASSERT_EQ(program.NextLine(), "notify increment NID_BUTTON_AUTOREPEAT") << "repeat " << repeat;
    mX.Release(window, 215, 30, 1);
    std::vector<std::string> lines = program.LinesUntil("notify increment NID_LEFT_CLICK");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "notify increment NID_LEFT_CLICK");
    lines.pop_back();
    for (const std::string& line : lines)
        EXPECT_EQ(line, "notify increment NID_BUTTON_AUTOREPEAT") << "only repeats before the click";

    // The thumb dragged from its middle by 100 pixels: half the track.
    mX.Press(window, 26, 82, 1);
    mX.MovePointer(window, 126, 82);
    mX.Release(window, 126, 82, 1);
    EXPECT_EQ(program.LinesUntil("notify latency NID_VALUE_CHANGE 0.50"),
              (std::vector<std::string>{"notify latency NID_VALUE_CHANGE 0.50"}));

    // Typed, entered, then pasted from another program's clipboard with Ctrl+V.
    mX.Click(window, 60, 130, 1);
    mX.Type("ab");
    mX.Key("Return");
    EXPECT_EQ(program.LinesUntil("notify name NID_TEXTBOX_VALIDATED ab"),
              (std::vector<std::string>{"notify name NID_LEFT_CLICK", "notify name NID_TEXTBOX_TEXT_CHANGE a",
                                        "notify name NID_TEXTBOX_TEXT_CHANGE ab", "notify name NID_TEXTBOX_VALIDATED ab"}));
    ASSERT_TRUE(mX.OwnClipboard("c\xC3\xA9 d"));
    mX.Key("v", {"Control_L"});
    EXPECT_EQ(program.LinesUntilServing("notify name NID_TEXTBOX_TEXT_CHANGE abc\xC3\xA9 d", mX),
              (std::vector<std::string>{"notify name NID_TEXTBOX_TEXT_CHANGE abc\xC3\xA9 d"}));

    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

// In a window 120 high the combo (at y = 95) has no room below: its list opens above it,
// ending at the combo's top. Above it are 90 pixels (5 kept from the window's edge): the
// frame and five of the six rows.
TEST_F(BufferPanelRun, InAShortWindowTheComboOpensItsListAboveItself)
{
    ASSERT_TRUE(mX.Connected());
    WindowProgram program({"-buffer-panel-short"}, std::nullopt);
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);
    constexpr int32_t kComboY = 95;
    constexpr int32_t kProbeX = kComboX + kComboWidth / 2;
    constexpr int32_t kListHeight = 5 * kRowHeight + 2;
    const auto listAbove = [&](const TestSupport::Image& image) {
        if (image.width != TestSupport::kMainWidth || image.height != 120)
            return false;
        for (int32_t y = kComboY - kListHeight + 1; y < kComboY - 1; ++y) {
            if (image.At(kProbeX, y) == TestSupport::kMainColor)
                return false;
        }
        return true;
    };
    const TestSupport::Image closed = mX.ScreenshotWhen(window, DeadlineMs(5'000), [&](const TestSupport::Image& image) {
        return image.width == TestSupport::kMainWidth && image.height == 120 &&
               image.At(kProbeX, kComboY - 20) == TestSupport::kMainColor;
    });
    ASSERT_EQ(closed.height, 120);
    EXPECT_EQ(closed.At(kProbeX, kComboY - 20), TestSupport::kMainColor) << "nothing above the combo yet";

    mX.Click(window, kProbeX, kComboY + kComboHeight / 2, 1);
    const TestSupport::Image shot = mX.ScreenshotWhen(window, DeadlineMs(5'000), listAbove);
    std::error_code ignored;
    std::filesystem::create_directories(TestSupport::TestImageDirectory(), ignored);
    const std::string path = TestSupport::TestImageDirectory() + "/WindowProgram-combo-open-above.png";
    EXPECT_TRUE(TestSupport::WritePng(shot, path)) << path;
    std::printf("combo open above: %s\n", path.c_str());
    EXPECT_TRUE(listAbove(shot)) << "the list covers the column above the combo; " << path;
    // Nothing opened below: the window's last rows stay the panel's.
    for (int32_t y = kComboY + kComboHeight + 1; y < 120; ++y)
        EXPECT_EQ(shot.At(kProbeX, y), TestSupport::kMainColor) << "at y " << y;
    // Above the list's top, the panel again.
    EXPECT_EQ(shot.At(kProbeX, kComboY - kListHeight - 2), TestSupport::kMainColor);

    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

// A right click on the text box "name" opens its edit menu at the pointer: four rows of
// 14 pixels (Cut, Copy, Paste, Delete) inside a one-pixel frame. With text but no
// selection and another program's text on the clipboard, only Paste is enabled: Copy and
// Delete show one look and Paste another. Choosing Paste inserts the clipboard's text at
// the caret.
TEST_F(BufferPanelRun, ARightClickOnTheTextBoxOpensItsEditMenuAndPasteInsertsTheClipboard)
{
    ASSERT_TRUE(mX.Connected());
    WindowProgram program({"-buffer-panel"}, std::nullopt);
    const TestSupport::XWindow window = Start(program);
    ASSERT_NE(window, 0u);
    constexpr int32_t kMenuX = 60, kMenuY = 130;
    constexpr int32_t kFrame = 1;
    const auto rowY = [&](int32_t row) { return kMenuY + kFrame + row * kRowHeight + kRowHeight / 2; };
    constexpr int32_t kProbeX = kMenuX + 40;

    mX.Click(window, 60, 130, 1);
    mX.Type("ab");
    EXPECT_EQ(program.LinesUntil("notify name NID_TEXTBOX_TEXT_CHANGE ab").back(),
              "notify name NID_TEXTBOX_TEXT_CHANGE ab");
    ASSERT_TRUE(mX.OwnClipboard("xy"));

    mX.Click(window, kMenuX, kMenuY, 3);
    // Below the text box the panel shows until the menu covers it.
    const auto menuShown = [&](const TestSupport::Image& image) {
        return image.width == TestSupport::kMainWidth && image.height == TestSupport::kMainHeight &&
               image.At(kProbeX, rowY(3)) != TestSupport::kMainColor;
    };
    const TestSupport::Image shot = mX.ScreenshotWhen(window, DeadlineMs(5'000), menuShown);
    std::error_code ignored;
    std::filesystem::create_directories(TestSupport::TestImageDirectory(), ignored);
    const std::string path = TestSupport::TestImageDirectory() + "/WindowProgram-text-box-edit-menu.png";
    EXPECT_TRUE(TestSupport::WritePng(shot, path)) << path;
    std::printf("text box edit menu: %s\n", path.c_str());
    ASSERT_TRUE(menuShown(shot)) << path;
    // Copy and Delete are disabled alike; Paste, enabled, looks otherwise. The probe is
    // on each row's left margin, clear of its label.
    const uint32_t copy = shot.At(kMenuX + 3, rowY(1));
    const uint32_t paste = shot.At(kMenuX + 3, rowY(2));
    const uint32_t del = shot.At(kMenuX + 3, rowY(3));
    EXPECT_EQ(copy, del) << path;
    EXPECT_NE(copy, paste) << path;

    mX.Click(window, kProbeX, rowY(2), 1);
    const std::vector<std::string> lines = program.LinesUntilServing("notify name NID_TEXTBOX_TEXT_CHANGE abxy", mX);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "notify name NID_TEXTBOX_TEXT_CHANGE abxy");
    // The menu is gone: the panel shows below the text box again.
    const TestSupport::Image after = mX.ScreenshotWhen(window, DeadlineMs(5'000), [&](const TestSupport::Image& image) {
        return !menuShown(image);
    });
    EXPECT_FALSE(menuShown(after));

    mX.RequestClose(window);
    EXPECT_TRUE(program.WaitFor("exit"));
    EXPECT_EQ(program.WaitExit(), 0);
}

// The user settings after a run that applied skin 0 and changed nothing else, as the
// settings files hold them: a property list with CR LF line ends.
std::string UserSettingsAfterSkinZero()
{
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n\t<key>Application</key><string>Koldivant</string>\n"
        "\t<key>1_0_0</key><dict>\n\t\t<key>CurrentSkinIndex</key><integer>0</integer>\n\t</dict>\n"
        "</dict>\n</plist>\n";
    std::string bytes;
    for (const char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

// The panel program itself, started with fresh roots and data folders: it comes up from
// its own application document with its fixed-size main window, hands a second start
// over to the first, and Alt+F4 ends it with the skin it used remembered.
class KoldivantRun : public ::testing::Test {
protected:
    KoldivantRun()
    {
        if (const char* previous = std::getenv("XDG_DATA_HOME"))
            mPreviousDataHome = previous;
        ::setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
        // Without its client library the panel ends at once: the stand-in, which lists
        // no device, is installed as the driver package installs the real one.
        EngineTest::InstallForProgram(mRoots.Folder() / "lib");
    }
    ~KoldivantRun() override
    {
        if (mPreviousDataHome)
            ::setenv("XDG_DATA_HOME", mPreviousDataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    std::filesystem::path DataHome() const { return mRoots.Folder() / "data"; }

    // The user settings file wherever the company's data folder put it; empty when none.
    std::filesystem::path FindUserSettings() const
    {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(DataHome(), error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().filename() == "UserSettings.ini")
                return it->path();
        }
        return {};
    }

    // Where pictures a person should look at go: the run's artifact folder when it has
    // one, else beside the pictures of failed comparisons.
    static std::filesystem::path ArtifactPath(const std::string& name)
    {
        const char* folder = std::getenv("TEST_ARTIFACT_DIR");
        std::filesystem::path path =
            folder != nullptr && *folder != 0 ? std::filesystem::path(folder) : std::filesystem::path(TestSupport::TestImageDirectory());
        std::error_code ignored;
        std::filesystem::create_directories(path, ignored);
        return path / name;
    }

    TestSupport::TempRoots mRoots;
    std::optional<std::string> mPreviousDataHome;
    XClient mX;
};

TEST_F(KoldivantRun, ShowsItsMainWindowTakesASecondStartAndRemembersTheSkinAtAltF4)
{
    ASSERT_TRUE(mX.Connected());
    SpawnedProgram program({KOLDIVANT_PROGRAM}, SpawnedProgram::Errors::Inherited);
    const TestSupport::XWindow window = mX.FindWindow(MainClassName(), "", DeadlineMs(20'000));
    ASSERT_NE(window, 0u) << "the main window, not the start-up error box";
    mX.Focus(window);

    // Painted once it is mapped: more than one colour in its client area.
    const TestSupport::Image shot = mX.ScreenshotWhen(window, DeadlineMs(10'000), [](const TestSupport::Image& image) {
        if (image.width != 324 || image.height != 200)
            return false;
        for (const uint32_t pixel : image.pixels) {
            if (pixel != image.pixels[0])
                return true;
        }
        return false;
    });
    EXPECT_EQ(shot.width, 324);
    EXPECT_EQ(shot.height, 200);
    EXPECT_TRUE(TestSupport::WritePng(shot, ArtifactPath("KoldivantMainWindow.png").string()));
    const XClient::Rect rect = mX.GetRect(window);
    EXPECT_EQ(rect.width, 324);
    EXPECT_EQ(rect.height, 200);

    {
        SpawnedProgram second({KOLDIVANT_PROGRAM, "-second"}, SpawnedProgram::Errors::Inherited);
        EXPECT_EQ(second.WaitExit(DeadlineMs(20'000)), 0) << "handed over to the first";
    }
    EXPECT_EQ(mX.FindWindow(MainClassName(), "", DeadlineMs(1'000), window), 0u) << "no second main window";

    mX.Focus(window);
    mX.Key("F4", {"Alt_L"});
    EXPECT_EQ(program.WaitExit(DeadlineMs(20'000)), 0);
    EXPECT_TRUE(mX.WaitWindowGone(window, DeadlineMs(5'000)));

    const std::filesystem::path settings = FindUserSettings();
    ASSERT_FALSE(settings.empty()) << "UserSettings.ini under " << DataHome();
    EXPECT_EQ(ReadWhole(settings), UserSettingsAfterSkinZero());
}

TEST(KoldivantProgram, WithoutADisplaySaysWhyOnStandardErrorAndExits1)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).substr(0, 8) != "DISPLAY=")
            environment.emplace_back(*variable);
    }
    SpawnedProgram program({KOLDIVANT_PROGRAM}, {.errors = SpawnedProgram::Errors::WithOutput, .user = std::nullopt, .environment = environment});
    std::string line;
    ASSERT_EQ(program.ReadLine(line, DeadlineMs(20'000)), SpawnedProgram::LineEnd::Newline);
    EXPECT_EQ(line.rfind("Koldivant: cannot open the display: ", 0), 0u) << line;
    EXPECT_EQ(program.WaitExit(DeadlineMs(20'000)), 1);
}

} // namespace WindowProgramTests

int main(int argc, char** argv)
{
    return TestSupport::RunAllTestsOnOwnDisplay(argc, argv, 800, 600);
}
