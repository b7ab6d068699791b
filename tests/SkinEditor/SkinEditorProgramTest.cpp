// The skin editor program on the test's own X server: the rename-or-branch dialog as the
// server shows it, and a new name with its branch choice typed and clicked through the
// server and handed back only by OK.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "QSFramework/Application/ApplicationBase.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/FakeLissek/FakeLibrary.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/Support/Xvfb.h"
#include "tests/WindowSystem/XClient.h"

namespace {

using TestSupport::DeadlineMs;
using TestSupport::Image;
using TestSupport::SpawnedProgram;
using TestSupport::XClient;
using TestSupport::XWindow;

constexpr const char* kTitle = "Rename/Branch Skin";

// The test display: large enough for the control edit dialog, the largest window of the
// editor.
constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 768;

// The dialog's client area and its children's places in it, as the editor's skin lays
// them out (OK and Cancel from the bottom right corner).
constexpr int32_t kDialogWidth = 420;
constexpr int32_t kDialogHeight = 260;
struct Place {
    const char* name;
    int32_t x, y, width, height;
};
constexpr Place kCurrentLabel{"labelCurrentSkinName", 12, 14, 110, 20};
constexpr Place kCurrentBox{"textBoxCurrentSkinName", 130, 12, 270, 22};
constexpr Place kNewLabel{"labelNewSkinName", 12, 46, 110, 20};
constexpr Place kNewBox{"textBoxNewSkinName", 130, 44, 270, 22};
constexpr Place kRenameAll{"buttonRenameAllInstances", 130, 84, 270, 22};
constexpr Place kBranch{"buttonBranchToNewSkin", 130, 112, 270, 22};
constexpr Place kBranchAndRevert{"buttonBranchAndRevertAllOthers", 130, 140, 270, 22};
constexpr Place kOK{"buttonOK", 244, 228, 80, 24};
constexpr Place kCancel{"buttonCancel", 332, 228, 80, 24};

// The editor skin's colours.
constexpr uint32_t kFace = 0xFFE4E4E4;
constexpr uint32_t kFaceOn = 0xFFB8C8E4;
constexpr uint32_t kFaceDisabled = 0xFFECECEC;
constexpr uint32_t kEdge = 0xFF8C8C8C;
constexpr uint32_t kEdgeFocused = 0xFF3464B4;

std::string MainClassName()
{
    const QS::NString utf8 = QS::WString(QS::kMainWindowClassName).ToUtf8();
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}

// A pixel just inside the place's top left corner, clear of any centred text.
uint32_t CornerOf(const Image& shot, const Place& place)
{
    return shot.At(place.x + 3, place.y + 3);
}

// Whether text in the skin's ink is drawn inside the place: a pixel dark in every channel.
bool HasInk(const Image& shot, const Place& place)
{
    for (int32_t y = place.y + 1; y < place.y + place.height - 1; ++y) {
        for (int32_t x = place.x + 1; x < place.x + place.width - 1; ++x) {
            const uint32_t pixel = shot.At(x, y);
            if (((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 && (pixel & 0xFF) < 0x60)
                return true;
        }
    }
    return false;
}

// Whether the two shots, of one size, differ inside the place.
bool ChangedIn(const Image& shot, const Image& before, const Place& place)
{
    if (shot.width != before.width || shot.height != before.height)
        return false;
    for (int32_t y = place.y; y < place.y + place.height; ++y) {
        for (int32_t x = place.x; x < place.x + place.width; ++x) {
            if (shot.At(x, y) != before.At(x, y))
                return true;
        }
    }
    return false;
}

bool IsDialogSized(const Image& shot)
{
    return shot.width == kDialogWidth && shot.height == kDialogHeight;
}

// Where pictures a person should look at go: the run's artifact folder when it has one,
// else beside the pictures of failed comparisons in the build tree.
std::string ArtifactPath(const std::string& name)
{
    const char* folder = std::getenv("TEST_ARTIFACT_DIR");
    const std::filesystem::path path = folder != nullptr && *folder != 0
                                           ? std::filesystem::path(folder)
                                           : std::filesystem::path(TestSupport::TestImageDirectory());
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return (path / name).string();
}

class SkinEditorProgramRun : public ::testing::Test {
protected:
    // The programs' own roots: the registry and settings they keep for the user, the
    // folders the tests hand them, and what the stand-in installation holds.
    TestSupport::TempRoots mRoots;

    // Starts the program and finds the dialog's window once the program says it shows.
    XWindow Start()
    {
        mProgram = std::make_unique<SpawnedProgram>(std::vector<std::string>{SKIN_EDITOR_PROGRAM},
                                                    SpawnedProgram::Errors::Inherited);
        if (NextLine() != "ready")
            return 0;
        const XWindow dialog = mX.FindWindow(MainClassName(), kTitle, DeadlineMs(10'000));
        if (dialog != 0)
            mX.Focus(dialog);
        return dialog;
    }

    // The next line of the program, or empty when none came in time.
    std::string NextLine()
    {
        std::string line;
        if (mProgram->ReadLine(line, DeadlineMs(20'000)) != SpawnedProgram::LineEnd::Newline)
            return {};
        return line;
    }

    // A left click at the middle of the place, the pointer moved there first in two steps
    // (entering the window and moving inside it), since the window looks for the control
    // under the pointer at a move. With `until`, the click waits (bounded) for the window
    // to show what the hovered control looks like.
    template <class Check>
    void ClickAt(XWindow window, const Place& place, Check until)
    {
        const int32_t x = place.x + place.width / 2;
        const int32_t y = place.y + place.height / 2;
        mX.MovePointer(window, x - 1, y);
        mX.MovePointer(window, x, y);
        (void)mX.ScreenshotWhen(window, DeadlineMs(5'000), until);
        mX.Click(window, x, y, 1);
    }

    // The program's last lines: the dialog's end, then the process's.
    void ExpectEnd(XWindow dialog, const std::string& renameLine)
    {
        EXPECT_EQ(NextLine(), renameLine);
        EXPECT_TRUE(mX.WaitWindowGone(dialog, DeadlineMs(5'000)));
        EXPECT_EQ(NextLine(), "exit");
        EXPECT_EQ(mProgram->WaitExit(DeadlineMs(20'000)), 0);
    }

    XClient mX;
    std::unique_ptr<SpawnedProgram> mProgram;
};

TEST_F(SkinEditorProgramRun, ShowsTheRenameDialogWithItsThreeChoicesAndHandsBackATypedBranch)
{
    ASSERT_TRUE(mX.Connected());
    const XWindow dialog = Start();
    ASSERT_NE(dialog, 0u) << "a window titled \"" << kTitle << "\"";
    const XClient::Rect rect = mX.GetRect(dialog);
    EXPECT_EQ(rect.width, kDialogWidth);
    EXPECT_EQ(rect.height, kDialogHeight);

    // The first picture a person sees: rename-all chosen, OK waiting for a new name.
    const Image shot = mX.ScreenshotWhen(dialog, DeadlineMs(10'000), [](const Image& image) {
        return IsDialogSized(image) && CornerOf(image, kRenameAll) == kFaceOn && HasInk(image, kCancel);
    });
    EXPECT_TRUE(TestSupport::WritePng(shot, ArtifactPath("rename-dialog.png")));
    ASSERT_TRUE(IsDialogSized(shot)) << shot.width << " x " << shot.height;

    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t color;
    };
    const Probe kProbes[] = {
        {"face between the labels and the choices", 60, 120, kFace},
        {"face left of the current-name box", kCurrentBox.x - 1, kCurrentBox.y + 11, kFace},
        // The read-only current name is no tab stop: the new name has the focus from the start.
        {"new-name box's frame, focused", kNewBox.x + 70, kNewBox.y, kEdgeFocused},
        {"current-name box's frame, unfocused", kCurrentBox.x + 70, kCurrentBox.y, kEdge},
        {"face below the new-name box", kNewBox.x + 70, kNewBox.y + kNewBox.height, kFace},
        {"rename-all, chosen", kRenameAll.x + 3, kRenameAll.y + 3, kFaceOn},
        {"branch, not chosen", kBranch.x + 3, kBranch.y + 3, kFace},
        {"branch and revert, not chosen", kBranchAndRevert.x + 3, kBranchAndRevert.y + 3, kFace},
        {"OK, disabled", kOK.x + 3, kOK.y + 3, kFaceDisabled},
        {"Cancel", kCancel.x + 3, kCancel.y + 3, kFace},
    };
    for (const Probe& probe : kProbes) {
        SCOPED_TRACE(probe.what);
        EXPECT_EQ(shot.At(probe.x, probe.y), probe.color) << std::hex << "at " << std::dec << probe.x << ", " << probe.y;
    }
    // Texts in the skin's ink: the labels, the current name, the three choices and Cancel
    // (OK's is greyed); the new-name box is empty.
    for (const Place& place : {kCurrentLabel, kNewLabel, kCurrentBox, kRenameAll, kBranch, kBranchAndRevert, kCancel})
        EXPECT_TRUE(HasInk(shot, place)) << place.name << " shows its text";
    EXPECT_FALSE(HasInk(shot, kOK)) << "OK's text is greyed";
    EXPECT_FALSE(HasInk(shot, kNewBox)) << "the new name starts empty";

    // A new name typed through the server enables OK.
    const auto notHovered = [](const Image&) { return true; };
    ClickAt(dialog, kNewBox, notHovered);
    mX.Type("club2");
    const Image typed = mX.ScreenshotWhen(dialog, DeadlineMs(5'000), [](const Image& image) {
        return IsDialogSized(image) && HasInk(image, kNewBox) && CornerOf(image, kOK) == kFace;
    });
    ASSERT_TRUE(IsDialogSized(typed));
    EXPECT_TRUE(HasInk(typed, kNewBox)) << "the typed name shows";
    EXPECT_EQ(CornerOf(typed, kOK), kFace) << "OK enabled";

    // The branch choice takes over from rename-all.
    ClickAt(dialog, kBranch, [](const Image& image) { return IsDialogSized(image) && CornerOf(image, kBranch) != kFace; });
    mX.MovePointer(dialog, 60, 120);
    const Image branched = mX.ScreenshotWhen(dialog, DeadlineMs(5'000), [](const Image& image) {
        return IsDialogSized(image) && CornerOf(image, kBranch) == kFaceOn && CornerOf(image, kRenameAll) == kFace;
    });
    ASSERT_TRUE(IsDialogSized(branched));
    EXPECT_EQ(CornerOf(branched, kBranch), kFaceOn);
    EXPECT_EQ(CornerOf(branched, kRenameAll), kFace);
    EXPECT_EQ(CornerOf(branched, kBranchAndRevert), kFace);
    EXPECT_TRUE(TestSupport::WritePng(branched, ArtifactPath("rename-dialog-branch.png")));

    ClickAt(dialog, kOK, [](const Image& image) { return IsDialogSized(image) && CornerOf(image, kOK) != kFace; });
    ExpectEnd(dialog, "rename 1 1 club2");
}

// Cancel, and the close request a window manager sends, end it with nothing handed back
// however far the name was typed.
TEST_F(SkinEditorProgramRun, CancelAndTheCloseRequestHandBackNothing)
{
    ASSERT_TRUE(mX.Connected());
    for (const bool click : {true, false}) {
        SCOPED_TRACE(click ? "Cancel" : "close request");
        const XWindow dialog = Start();
        ASSERT_NE(dialog, 0u);
        ClickAt(dialog, kNewBox, [](const Image&) { return true; });
        mX.Type("dark2");
        (void)mX.ScreenshotWhen(dialog, DeadlineMs(5'000), [](const Image& image) {
            return IsDialogSized(image) && CornerOf(image, kOK) == kFace;
        });
        if (click)
            ClickAt(dialog, kCancel, [](const Image& image) { return IsDialogSized(image) && CornerOf(image, kCancel) != kFace; });
        else
            mX.RequestClose(dialog);
        ExpectEnd(dialog, "rename 2");
    }
}

// The other small dialogs of the editor's skin on the display as they open, not set up: each
// shows under the title its skin gives it, photographed for a person to look at, and ends
// with nothing handed back on the close request.
TEST_F(SkinEditorProgramRun, ShowsTheOtherSmallDialogsAndEndsThemOnTheCloseRequest)
{
    ASSERT_TRUE(mX.Connected());
    struct Case {
        const char* descriptor;
        const char* picture;
    };
    const Case kCases[] = {
        {"dialogAddEditChildControl", "child-dialog.png"},
        {"dialogAddEditStringTableEntry", "string-entry-dialog.png"},
        {"dialogAddEditCreateParam", "create-param-dialog.png"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.descriptor);
        mProgram = std::make_unique<SpawnedProgram>(std::vector<std::string>{SKIN_EDITOR_PROGRAM, c.descriptor},
                                                    SpawnedProgram::Errors::Inherited);
        const std::string ready = NextLine();
        ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
        const std::string title = ready.substr(6);
        EXPECT_FALSE(title.empty());
        const XWindow dialog = mX.FindWindow(MainClassName(), title, DeadlineMs(10'000));
        ASSERT_NE(dialog, 0u) << "a window titled \"" << title << "\"";
        const XClient::Rect rect = mX.GetRect(dialog);
        const Image shot = mX.ScreenshotWhen(dialog, DeadlineMs(10'000), [&rect](const Image& image) {
            return image.width == rect.width && image.height == rect.height;
        });
        EXPECT_TRUE(TestSupport::WritePng(shot, ArtifactPath(c.picture)));
        // Its texts are drawn: somewhere the skin's ink shows.
        EXPECT_TRUE(HasInk(shot, Place{c.descriptor, 0, 0, shot.width, shot.height}));
        mX.RequestClose(dialog);
        ExpectEnd(dialog, "dialog 2");
    }
}

// The framework's own file chooser over a folder of the test's: its first picture for a
// person to look at, then a name typed through the server comes back with the default
// extension added.
TEST_F(SkinEditorProgramRun, ShowsTheFileChooserAndHandsBackATypedNameWithTheExtension)
{
    ASSERT_TRUE(mX.Connected());
    const std::filesystem::path folder = mRoots.Folder() / "file-chooser";
    std::filesystem::create_directories(folder / "samples");
    for (const char* name : {"mixer settings.xml", "notes.txt", "strings.xml"})
        std::ofstream(folder / name) << "x";

    // The chooser's places, as the editor's skin lays them out in its 520 x 380 area.
    constexpr int32_t kChooserWidth = 520;
    constexpr int32_t kChooserHeight = 380;
    constexpr Place kFolderBox{"textBoxFolder", 100, 12, 408, 22};
    constexpr Place kList{"listBoxEntries", 12, 44, 496, 226};
    constexpr Place kNameBox{"textBoxFileName", 100, 282, 408, 22};
    constexpr Place kTypeCombo{"comboBoxFileType", 100, 314, 408, 22};
    constexpr Place kChooserOK{"buttonOK", 344, 348, 80, 24};
    const auto sized = [&](const Image& image) { return image.width == kChooserWidth && image.height == kChooserHeight; };

    mProgram = std::make_unique<SpawnedProgram>(
        std::vector<std::string>{SKIN_EDITOR_PROGRAM, "--file-chooser", folder.string()}, SpawnedProgram::Errors::Inherited);
    ASSERT_EQ(NextLine(), "ready Save As");
    const XWindow dialog = mX.FindWindow(MainClassName(), "Save As", DeadlineMs(10'000));
    ASSERT_NE(dialog, 0u) << "a window titled \"Save As\"";
    mX.Focus(dialog);
    const XClient::Rect rect = mX.GetRect(dialog);
    EXPECT_EQ(rect.width, kChooserWidth);
    EXPECT_EQ(rect.height, kChooserHeight);

    const Image shot = mX.ScreenshotWhen(dialog, DeadlineMs(10'000), [&](const Image& image) {
        return sized(image) && HasInk(image, kList) && HasInk(image, kNameBox) && HasInk(image, kChooserOK);
    });
    EXPECT_TRUE(TestSupport::WritePng(shot, ArtifactPath("file-chooser.png")));
    ASSERT_TRUE(sized(shot)) << shot.width << " x " << shot.height;
    for (const Place& place : {kFolderBox, kList, kNameBox, kTypeCombo, kChooserOK})
        EXPECT_TRUE(HasInk(shot, place)) << place.name << " shows its text";

    // The proposed "Untitled" goes, a bare name comes in, and OK hands it back.
    ClickAt(dialog, kNameBox, [](const Image&) { return true; });
    mX.Key("End");
    for (int i = 0; i < 8; ++i)
        mX.Key("BackSpace");
    mX.Type("report");
    (void)mX.ScreenshotWhen(dialog, DeadlineMs(2'000), [&](const Image& image) { return sized(image) && HasInk(image, kNameBox); });
    ClickAt(dialog, kChooserOK, [&](const Image& image) { return sized(image) && CornerOf(image, kChooserOK) != kFace; });
    ExpectEnd(dialog, "chosen " + (folder / "report.xml").string());
}


// What the program says of a page or look panel that shows (its "view" line): the client
// area in window pixels, the scroll offset and the offset of its end, the bar (all 0
// when hidden) and the controls that reach past the client area's bottom or right edge
// (at its end only; -1 elsewhere).
struct View {
    std::string path;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t offset = 0, end = 0;
    int32_t barX = 0, barY = 0, barWidth = 0, barHeight = 0;
    int32_t cutCount = 0;
    std::string cut;
};

bool ParseView(const std::string& text, View& view)
{
    std::istringstream line(text);
    std::string word, barWord, cutWord, count;
    if (!(line >> word >> view.path >> view.x >> view.y >> view.width >> view.height >> view.offset >> view.end >>
          barWord >> view.barX >> view.barY >> view.barWidth >> view.barHeight >> cutWord >> count) ||
        word != "view" || barWord != "bar" || cutWord != "cut")
        return false;
    // The program looks for cut controls at the view's end only.
    view.cutCount = count == "-" ? -1 : std::atoi(count.c_str());
    std::getline(line, view.cut);
    return true;
}

// The control edit dialog at 96 and 144 DPI, each on an X server of that resolution,
// opened on the program's main control: each of its three pages through a real click on
// its tab, then scrolled to its end by the wheel over its bar, and the look panel of the
// look-list page too. At its end no control of a page reaches past the page's bottom or
// right edge; the pictures at the top and at the end are for a person to look at. The
// close request ends the dialog without a question (nothing was edited), and with it the
// program.
struct DpiCase {
    int32_t dotsPerInch;
    double scale;
};
const DpiCase kDpiCases[] = {{96, 1.0}, {144, 1.5}};

// Large enough for the dialog at 144 DPI.
constexpr int32_t kLargeScreenWidth = 1400;
constexpr int32_t kLargeScreenHeight = 1200;

class ControlEditorPagesRun : public SkinEditorProgramRun {
protected:
    // The next "view" line for the path that satisfies the check; the last one read when
    // none did before the program went quiet.
    template <class Check>
    View WaitView(const std::string& path, Check check)
    {
        View last;
        for (std::string line = NextLine(); !line.empty(); line = NextLine()) {
            View view;
            if (!ParseView(line, view) || view.path != path)
                continue;
            last = view;
            if (check(view))
                break;
        }
        return last;
    }

    // The window's picture once two shots in a row agree but for a blinking caret
    // (bounded): what the program painted after its last change.
    template <class Check>
    static Image Settled(TestSupport::XClient& x, XWindow window, Check check)
    {
        constexpr size_t kCaretPixels = 200;
        const auto differ = [](const Image& a, const Image& b) {
            if (a.pixels.size() != b.pixels.size())
                return true;
            size_t changed = 0;
            for (size_t p = 0; p < a.pixels.size() && changed <= kCaretPixels; ++p)
                changed += a.pixels[p] != b.pixels[p] ? 1 : 0;
            return changed > kCaretPixels;
        };
        Image last = x.Screenshot(window);
        for (int round = 0; round < 50; ++round) {
            Image shot = x.ScreenshotWhen(window, DeadlineMs(100), [&](const Image& image) {
                return check(image) && differ(image, last);
            });
            if (!differ(shot, last))
                return shot;
            last = std::move(shot);
        }
        return last;
    }

    // Turns the wheel over the view's bar until the view has reached its end: a bounded
    // number of rounds, each waiting for the view to move.
    View ScrollToEnd(TestSupport::XClient& x, XWindow window, View view)
    {
        for (int round = 0; round < 40 && view.offset < view.end; ++round) {
            if (view.barWidth <= 0) {
                ADD_FAILURE() << view.path << " has more to show but no bar";
                break;
            }
            x.Wheel(window, view.barX + view.barWidth / 2, view.barY + view.barHeight / 2, -5);
            const int32_t before = view.offset;
            view = WaitView(view.path, [before](const View& moved) { return moved.offset != before; });
        }
        return view;
    }
};

TEST_F(ControlEditorPagesRun, EveryPageScrollsToItsEndWithNoControlCutAt96And144Dpi)
{
    for (const DpiCase& dpi : kDpiCases) {
        // A checked build looks at memory and threads, which one resolution exercises as
        // well as two: it takes the scaled one.
        if (TestSupport::kSanitizerBuild && dpi.scale == 1.0)
            continue;
        const std::string suffix = "-" + std::to_string(dpi.dotsPerInch) + "dpi";
        SCOPED_TRACE(suffix);
        TestSupport::Xvfb server(kLargeScreenWidth, kLargeScreenHeight, dpi.dotsPerInch);
        ASSERT_TRUE(server.Started());
        XClient x(server.DisplayName());
        ASSERT_TRUE(x.Connected());
        // The window system reads the resolution from the screen's size in millimetres,
        // which the server's RandR output does not carry.
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string_view(*entry).rfind("DISPLAY=", 0) != 0)
                environment.emplace_back(*entry);
        }
        environment.push_back("DISPLAY=" + server.DisplayName());
        environment.push_back("SDL_VIDEO_X11_XRANDR=0");
        mProgram = std::make_unique<SpawnedProgram>(
            std::vector<std::string>{SKIN_EDITOR_PROGRAM, "--control-editor"},
            SpawnedProgram::Options{SpawnedProgram::Errors::Inherited, std::nullopt, environment});
        ASSERT_EQ(NextLine(), "ready");
        struct Tab {
            std::string name;
            int32_t x = 0, y = 0, width = 0, height = 0;
        };
        std::vector<Tab> tabs;
        for (int32_t i = 0; i < 3; ++i) {
            std::istringstream line(NextLine());
            std::string word;
            Tab tab;
            ASSERT_TRUE(line >> word >> tab.name >> tab.x >> tab.y >> tab.width >> tab.height && word == "tab");
            tabs.push_back(tab);
        }
        // The tabs are laid out at the display's scale.
        EXPECT_NEAR(tabs[1].x - tabs[0].x, 104 * dpi.scale, 1.0);
        // The editor is brought to the top when it opens.
        const XWindow dialog = x.FindWindow(MainClassName(), "", DeadlineMs(10'000));
        ASSERT_NE(dialog, 0u);
        x.Focus(dialog);
        const XClient::Rect rect = x.GetRect(dialog);
        const auto sized = [&rect](const Image& image) { return image.width == rect.width && image.height == rect.height; };
        // The first page is painted once its tab shows in the skin's light face with its text.
        const Place firstTab{tabs[0].name.c_str(), tabs[0].x, tabs[0].y, tabs[0].width, tabs[0].height};
        const Image first = x.ScreenshotWhen(dialog, DeadlineMs(10'000), [&](const Image& image) {
            return sized(image) && (CornerOf(image, firstTab) & 0xFF) > 0xA0 && HasInk(image, firstTab);
        });
        ASSERT_TRUE(sized(first)) << rect.width << " x " << rect.height;
        std::set<std::string> scrolled;
        Image before = first;
        for (size_t i = 0; i < tabs.size(); ++i) {
            SCOPED_TRACE(tabs[i].name);
            const Place place{tabs[i].name.c_str(), tabs[i].x, tabs[i].y, tabs[i].width, tabs[i].height};
            if (i > 0) {
                const int32_t cx = place.x + place.width / 2;
                const int32_t cy = place.y + place.height / 2;
                x.MovePointer(dialog, cx - 1, cy);
                x.MovePointer(dialog, cx, cy);
                x.Click(dialog, cx, cy, 1);
            }
            // The program says when the page shows; the picture is taken once it is painted.
            View page = WaitView(tabs[i].name, [](const View&) { return true; });
            ASSERT_EQ(page.path, tabs[i].name);
            const Image shot = Settled(x, dialog, sized);
            ASSERT_TRUE(sized(shot));
            ASSERT_LE(place.x + place.width, shot.width);
            ASSERT_LE(place.y + place.height, shot.height);
            EXPECT_TRUE(HasInk(shot, place));
            if (i > 0) {
                // Another page shows: much of the picture changes below the tabs.
                size_t changed = 0;
                for (size_t p = static_cast<size_t>(place.y + place.height) * static_cast<size_t>(rect.width);
                     p < shot.pixels.size(); ++p)
                    changed += shot.pixels[p] != before.pixels[p] ? 1 : 0;
                EXPECT_GT(changed, 2000u);
            }
            EXPECT_TRUE(TestSupport::WritePng(shot, ArtifactPath("control-editor-" + tabs[i].name + suffix + ".png")));
            before = shot;

            std::vector<std::string> paths{tabs[i].name};
            if (tabs[i].name == "looklist")
                paths.push_back("looklist/originalLook");
            for (const std::string& path : paths) {
                SCOPED_TRACE(path);
                View view = path == page.path ? page : WaitView(path, [](const View&) { return true; });
                ASSERT_EQ(view.path, path);
                // The page lies inside the window, and nothing reaches past its right edge.
                EXPECT_LE(view.x + view.width, rect.width);
                EXPECT_LE(view.y + view.height, rect.height);
                if (view.end > 0)
                    scrolled.insert(path);
                view = ScrollToEnd(x, dialog, view);
                EXPECT_EQ(view.offset, view.end);
                EXPECT_EQ(view.cutCount, 0) << view.cut;
                // A view that fits did not move: its end is the picture at its top.
                const Image end = view.end > 0 ? Settled(x, dialog, sized) : shot;
                std::string name = path;
                std::replace(name.begin(), name.end(), '/', '-');
                EXPECT_TRUE(TestSupport::WritePng(end, ArtifactPath("control-editor-" + name + "-end" + suffix + ".png")));
                // What the end shows is the page moved on, not the picture at its top.
                if (view.end > 0) {
                    EXPECT_NE(end.pixels, shot.pixels);
                }
                before = end;
            }
        }
        // The layout page and the look panel hold more than their hosts show.
        EXPECT_EQ(scrolled, (std::set<std::string>{"layout", "looklist/originalLook"}));
        x.RequestClose(dialog);
        EXPECT_TRUE(x.WaitWindowGone(dialog, DeadlineMs(5'000)));
        EXPECT_EQ(NextLine(), "exit");
        EXPECT_EQ(mProgram->WaitExit(DeadlineMs(20'000)), 0);
        mProgram.reset();
    }
}

// The whole application editor over the running control panel: its key opens it with
// the panel's skins and top-level controls, and the close request and the exit key end it
// and the program.
class AppEditorProgramRun : public SkinEditorProgramRun {
protected:
    struct Shown {
        std::string title;
        std::map<std::string, Place> places;
        std::deque<std::string> names; // keeps the places' name texts alive
    };

    // The lines from "<what> <title>" to "end": the title and each named control's place.
    bool ReadShown(const std::string& what, Shown& shown)
    {
        const std::string first = NextEvent();
        if (first.rfind(what + " ", 0) != 0) {
            ADD_FAILURE() << "\"" << first << "\" in place of \"" << what << " <title>\"";
            return false;
        }
        shown.title = first.substr(what.size() + 1);
        const std::string controlWord = what == "editor" ? "control" : what + "-control";
        for (std::string line = NextEvent(); line != "end"; line = NextEvent()) {
            std::istringstream words(line);
            std::string word;
            std::string path;
            Place place{};
            if (!(words >> word >> place.x >> place.y >> place.width >> place.height) || word != controlWord ||
                !std::getline(words >> std::ws, path)) {
                ADD_FAILURE() << "\"" << line << "\" in place of a control's place";
                return false;
            }
            shown.names.push_back(path);
            place.name = shown.names.back().c_str();
            shown.places[path] = place;
        }
        return true;
    }

    // Reads lines until this one comes: false when the program ended or went quiet first.
    bool WaitForLine(const std::string& wanted)
    {
        std::string skipped;
        for (std::string line = NextEvent(); !line.empty(); line = NextEvent()) {
            if (line == wanted)
                return true;
            skipped += "\n  " + line;
        }
        ADD_FAILURE() << "no \"" << wanted << "\"; after it:" << skipped;
        return false;
    }

    // Types the text, capitals with Shift.
    void TypeText(std::string_view text)
    {
        for (const char c : text) {
            if (c >= 'A' && c <= 'Z')
                mX.Key(std::string(1, static_cast<char>(c - 'A' + 'a')), {"Shift_L"});
            else
                mX.Type(std::string_view(&c, 1));
        }
    }

    // The next line but the main control's places, which come whenever it moves; the
    // last of those is kept.
    std::string NextEvent()
    {
        std::string line = NextLine();
        while (line.rfind("main ", 0) == 0) {
            mMainPlace = line.substr(5);
            line = NextLine();
        }
        return line;
    }

    // Starts the program and finds its main window once it shows. With a source tree, the
    // program reads the panel's document, its images and the editor's skin from a copy of
    // them in a temporary folder, as a skin developer's tree holds them, and the editor's
    // export writes there.
    XWindow Start(bool withSourceTree)
    {
        // The panel ends at once without its client library: the stand-in, which lists
        // no device, is installed as the driver package installs the real one.
        EngineTest::InstallForProgram(mRoots.Folder() / "lib");
        std::vector<std::string> arguments{APP_EDITOR_PROGRAM};
        if (withSourceTree) {
            namespace fs = std::filesystem;
            fs::remove_all(mSource);
            fs::create_directories(mSource);
            fs::create_directories(mSource / "AppSkins");
            fs::create_directories(mSource / "SharedComponents" / "Skins");
            fs::copy(fs::path(PANEL_SKINS_DIR) / "Application.dsc", mSource / "AppSkins" / "Application.dsc");
            fs::copy(fs::path(PANEL_SKINS_DIR) / "Images", mSource / "Images", fs::copy_options::recursive);
            fs::copy(fs::path(EDITOR_SKIN_DOCUMENT), mSource / "SharedComponents" / "Skins" / "Framework.Skinning.appskin");
            arguments.insert(arguments.end(), {"--source", mSource.string()});
        }
        mProgram = std::make_unique<SpawnedProgram>(arguments, SpawnedProgram::Errors::Inherited);
        if (NextEvent() != "ready")
            return 0;
        return mX.FindWindow(MainClassName(), "", DeadlineMs(10'000));
    }

    std::string mMainPlace;
    std::filesystem::path mSource = mRoots.Folder() / "source";
};

TEST_F(AppEditorProgramRun, TheHotKeyOpensTheApplicationEditorOverThePanel)
{
    ASSERT_TRUE(mX.Connected());
    const XWindow main = Start(false);
    ASSERT_NE(main, 0u);
    mX.Focus(main);
    mX.Key("e", {"Control_L"});

    Shown editor;
    ASSERT_TRUE(ReadShown("editor", editor));
    EXPECT_EQ(editor.title, "Edit Application: Koldivant");
    const XWindow window = mX.FindWindow(MainClassName(), editor.title, DeadlineMs(10'000));
    ASSERT_NE(window, 0u);
    mX.Focus(window);
    ASSERT_EQ(editor.places.count("panelAppName/textBox"), 1u);
    const Place nameBox = editor.places["panelAppName/textBox"];
    const XClient::Rect rect = mX.GetRect(window);
    const auto sized = [&rect](const Image& image) { return image.width == rect.width && image.height == rect.height; };
    const Image shot = mX.ScreenshotWhen(window, DeadlineMs(10'000),
                                         [&](const Image& image) { return sized(image) && HasInk(image, nameBox); });
    EXPECT_TRUE(HasInk(shot, nameBox));
    EXPECT_TRUE(TestSupport::WritePng(shot, ArtifactPath("app-editor.png")));

    // Nothing was edited: the close request ends it without a question.
    mX.RequestClose(window);
    EXPECT_TRUE(mX.WaitWindowGone(window, DeadlineMs(5'000)));
    EXPECT_EQ(NextEvent(), "editor closed");
    mX.Focus(main);
    mX.Key("F4", {"Alt_L"});
    EXPECT_TRUE(mX.WaitWindowGone(main, DeadlineMs(10'000)));
    EXPECT_EQ(NextEvent(), "exit");
    EXPECT_EQ(mProgram->WaitExit(DeadlineMs(20'000)), 0);
}

// The editor at work over the panel, as a person would use it: the application renamed,
// a skin added through the skin name dialog, the live main control opened from the
// children panel's menu and moved in the control edit dialog, and the export writing
// the documents into the source tree; after the export nothing is unsaved, so the editor
// closes without a question.
TEST_F(AppEditorProgramRun, RenamesAddsASkinMovesTheMainControlAndExports)
{
    ASSERT_TRUE(mX.Connected());
    const XWindow main = Start(true);
    ASSERT_NE(main, 0u);
    mX.Focus(main);
    mX.Key("e", {"Control_L"});
    Shown editor;
    ASSERT_TRUE(ReadShown("editor", editor));
    const XWindow window = mX.FindWindow(MainClassName(), editor.title, DeadlineMs(10'000));
    ASSERT_NE(window, 0u);
    mX.Focus(window);
    const auto place = [&editor](const std::string& path) {
        EXPECT_EQ(editor.places.count(path), 1u) << path;
        return editor.places[path];
    };
    const auto clickAt = [&](XWindow target, int32_t x, int32_t y, uint32_t button = 1) {
        mX.MovePointer(target, x - 1, y);
        mX.MovePointer(target, x, y);
        mX.Click(target, x, y, button);
    };
    const auto clickOn = [&](XWindow target, const Place& where, uint32_t button = 1) {
        clickAt(target, where.x + where.width / 2, where.y + where.height / 2, button);
    };

    // The name box takes the new name at Return.
    clickOn(window, place("panelAppName/textBox"));
    mX.Key("End");
    for (int32_t i = 0; i < 9; ++i)
        mX.Key("BackSpace");
    TypeText("Mixer");
    mX.Key("Return");
    ASSERT_EQ(NextEvent(), "editor Edit Application: Mixer(*)");

    // A skin added through the skin name dialog.
    clickOn(window, place("panelSkinAndFont/panelSkins/buttonAddSkin"));
    Shown skinDialog;
    ASSERT_TRUE(ReadShown("dialog", skinDialog));
    EXPECT_EQ(skinDialog.title, "Add Application Skin");
    const XWindow skinWindow = mX.FindWindow(MainClassName(), skinDialog.title, DeadlineMs(10'000));
    ASSERT_NE(skinWindow, 0u);
    mX.Focus(skinWindow);
    clickOn(skinWindow, skinDialog.places["textBoxSkinName"]);
    TypeText("Night");
    clickOn(skinWindow, skinDialog.places["buttonOK"]);
    EXPECT_TRUE(mX.WaitWindowGone(skinWindow, DeadlineMs(5'000)));
    ASSERT_EQ(NextEvent(), "dialog closed");

    // The skin the panel shows chosen in the list (its first row, after another), so that
    // the editor works on the live controls; then the main control's editor from the
    // children panel's context menu.
    mX.Focus(window);
    const Place skinRows = place("panelSkinAndFont/panelSkins/multiColumnListBox/listboxNoScroll1");
    clickAt(window, skinRows.x + 20, skinRows.y + 21);
    clickAt(window, skinRows.x + 20, skinRows.y + 7);
    const Place childRows = place("panelAppChildren/multiColumnListBox/listboxNoScroll1");
    const int32_t menuX = childRows.x + 20;
    const int32_t menuY = childRows.y + 7;
    // The context menu floats in the editor's window with its corner at the pointer.
    const Image beforeMenu = mX.Screenshot(window);
    clickAt(window, menuX, menuY, 3);
    const auto menuShows = [&](const Image& image) {
        if (image.width != beforeMenu.width || image.height != beforeMenu.height)
            return false;
        int32_t changed = 0;
        for (int32_t y = menuY + 2; y < menuY + 30; ++y)
            for (int32_t x = menuX + 2; x < menuX + 80; ++x)
                changed += image.At(x, y) != beforeMenu.At(x, y) ? 1 : 0;
        return changed > 200;
    };
    const Image withMenu = mX.ScreenshotWhen(window, DeadlineMs(5'000), menuShows);
    ASSERT_TRUE(menuShows(withMenu));
    EXPECT_TRUE(TestSupport::WritePng(withMenu, ArtifactPath("app-editor-children-menu.png")));
    clickAt(window, menuX + 25, menuY + 9);
    Shown controlEditor;
    ASSERT_TRUE(ReadShown("control-editor", controlEditor));
    const XWindow controlWindow = mX.FindWindow(MainClassName(), controlEditor.title, DeadlineMs(10'000));
    ASSERT_NE(controlWindow, 0u);

    // The main control is placed on the screen: three steps up of its horizontal offset on
    // the layout page, which the export then saves. The control editor goes aside first,
    // so that the editor's menu stays in view.
    mX.MoveWindow(controlWindow, kScreenWidth - controlEditor.places["tabControl"].width - 24, 0);
    mX.Focus(controlWindow);
    clickOn(controlWindow, controlEditor.places["tabControl/buttonHolder/layout"]);
    const Place xLabel = controlEditor.places["tabControl/pageHolder/layout/xPosition/labelPositionToControl"];
    const auto layoutShows = [&](const Image& image) { return HasInk(image, xLabel); };
    ASSERT_TRUE(layoutShows(mX.ScreenshotWhen(controlWindow, DeadlineMs(5'000), layoutShows)));
    // Each step is seen to change the number, so that all three count.
    const std::string offset = "tabControl/pageHolder/layout/xPosition/relativeAbsolutePanel/numericUpDownAbsSize";
    const Place up = controlEditor.places[offset + "/buttonUp"];
    ASSERT_GT(up.width, 0);
    Place number = controlEditor.places[offset];
    number.width = up.x - number.x;
    for (int32_t i = 0; i < 3; ++i) {
        const Image before = mX.Screenshot(controlWindow);
        clickOn(controlWindow, up);
        const auto stepped = [&](const Image& image) { return ChangedIn(image, before, number); };
        ASSERT_TRUE(stepped(mX.ScreenshotWhen(controlWindow, DeadlineMs(5'000), stepped))) << "step " << i;
    }
    // Its title marks the pending edits.
    std::string titleLine = NextEvent();
    while (!titleLine.empty() && titleLine.rfind("control-editor (*", 0) != 0)
        titleLine = NextEvent();
    EXPECT_FALSE(titleLine.empty());
    EXPECT_TRUE(TestSupport::WritePng(mX.Screenshot(controlWindow), ArtifactPath("app-editor-control-editor.png")));

    // The export, from the editor's File menu (its first item). The control editor takes
    // the saved descriptor as its own, so its edits are no longer pending.
    mX.Focus(window);
    const Place file = place("mainMenu/File");
    const Image beforeFileMenu = mX.Screenshot(window);
    clickOn(window, file);
    const auto fileMenuShows = [&](const Image& image) {
        return image.width == beforeFileMenu.width && image.height == beforeFileMenu.height &&
               image.At(file.x + 10, file.y + file.height + 6) != beforeFileMenu.At(file.x + 10, file.y + file.height + 6);
    };
    const Image withFileMenu = mX.ScreenshotWhen(window, DeadlineMs(5'000), fileMenuShows);
    if (!fileMenuShows(withFileMenu)) {
        (void)TestSupport::WritePng(withFileMenu, ArtifactPath("app-editor-file-menu-missing.png"));
        (void)TestSupport::WritePng(mX.Screenshot(mX.Root()), ArtifactPath("app-editor-file-menu-screen.png"));
    }
    ASSERT_TRUE(fileMenuShows(withFileMenu));
    EXPECT_TRUE(TestSupport::WritePng(withFileMenu, ArtifactPath("app-editor-file-menu.png")));
    clickAt(window, file.x + 25, file.y + file.height + 9);
    EXPECT_TRUE(WaitForLine("editor Edit Application: Mixer"));
    EXPECT_TRUE(WaitForLine("control-editor ROOT : ControlPanel.MainControl : mainControl"));
    namespace fs = std::filesystem;
    std::ifstream saved(mSource / "AppSkins" / "Application.dsc");
    std::stringstream document;
    document << saved.rdbuf();
    EXPECT_NE(document.str().find("\"Mixer\""), std::string::npos);
    EXPECT_NE(document.str().find("\"Night\""), std::string::npos);
    EXPECT_NE(document.str().find("\"absOffset\": 203"), std::string::npos);

    EXPECT_TRUE(fs::exists(mSource / "AppSkins" / "Application.classes"));
    EXPECT_TRUE(fs::exists(mSource / "GeneratedCode" / "ControlClassRegistrations.h"));

    // Nothing is unsaved: the editor closes without a question, and the control editor
    // with it.
    mX.RequestClose(window);
    EXPECT_TRUE(mX.WaitWindowGone(window, DeadlineMs(5'000)));
    EXPECT_TRUE(mX.WaitWindowGone(controlWindow, DeadlineMs(5'000)));
    EXPECT_TRUE(WaitForLine("editor closed"));
    mX.Focus(main);
    mX.Key("F4", {"Alt_L"});
    EXPECT_TRUE(mX.WaitWindowGone(main, DeadlineMs(10'000)));
    EXPECT_TRUE(WaitForLine("exit"));
    EXPECT_EQ(mProgram->WaitExit(DeadlineMs(20'000)), 0);
}

} // namespace

int main(int argc, char** argv)
{
    return TestSupport::RunAllTestsOnOwnDisplay(argc, argv, kScreenWidth, kScreenHeight);
}
