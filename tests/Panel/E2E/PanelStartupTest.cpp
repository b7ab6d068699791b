// The panel program where it cannot work, and asked for its switches: in roots without
// an installation it tells the user in a box on the display that it must exit, and a
// click on the box's OK ends it with a failure status; "--help" answers on standard
// output without opening a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Posix/Sdl/X11MessageBox.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/Application/MFCFrameworkApp.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/SpawnedProgram.h"
#include "tests/WindowSystem/XClient.h"

namespace PanelStartupTests {

namespace fs = std::filesystem;
using TestSupport::DeadlineMs;
using TestSupport::SpawnedProgram;
using TestSupport::XClient;
using TestSupport::XWindow;

// The shipped document's English texts of the box.
constexpr const char* kTitle = "Error";
constexpr const char16_t* kMessage =
    u"This control panel must exit because the Driver Interface process was not found. If this error persists, "
    u"you may need to reinstall the driver package.";

std::string MainClassName()
{
    const QS::NString utf8 = QS::WString(QS::kMainWindowClassName).ToUtf8();
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}

// A variable of this process set for the test's length, as it was afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : mName(name)
    {
        if (const char* previous = std::getenv(name))
            mPrevious = previous;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (mPrevious)
            ::setenv(mName.c_str(), mPrevious->c_str(), 1);
        else
            ::unsetenv(mName.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string mName;
    std::optional<std::string> mPrevious;
};

std::string ArtifactPath(const std::string& name)
{
    const char* folder = std::getenv("TEST_ARTIFACT_DIR");
    const fs::path path =
        folder != nullptr && *folder != 0 ? fs::path(folder) : fs::path(TestSupport::TestImageDirectory());
    std::error_code ignored;
    fs::create_directories(path, ignored);
    return (path / name).string();
}

TEST(PanelStartup, WithoutAnInstallationShowsWhyInABoxAndEndsWithAFailureStatus)
{
    XClient x;
    ASSERT_TRUE(x.Connected());
    // Fresh roots: no installation records, so the panel cannot bind the client library.
    TestSupport::TempRoots roots;
    // The user's data folder (the settings file the panel writes) lies in the roots too.
    ScopedVariable dataHome("XDG_DATA_HOME", (roots.Folder() / "data").c_str());
    ScopedVariable english("LC_ALL", "C");
    const Platform::Sdl::MessageBoxPicture expected = Platform::Sdl::DrawMessageBox(
        Platform::Sdl::MessageBoxContent::ForStyle(u"Error", kMessage, Platform::kBoxOk | Platform::kBoxIconError));
    ASSERT_TRUE(expected.image) << "no font for the box";
    ASSERT_EQ(expected.buttons.size(), 1u);
    const TestSupport::Image picture = TestSupport::ImageFromBitmap(*expected.image);

    SpawnedProgram panel({KOLDIVANT_PROGRAM});
    const XWindow box = x.FindWindow(MainClassName(), kTitle, DeadlineMs(20'000));
    ASSERT_NE(box, 0u) << "no box on the display; the panel ended with " << panel.WaitExit(0);
    const TestSupport::Image shot = x.ScreenshotWhen(box, DeadlineMs(10'000), [&](const TestSupport::Image& image) {
        return image.width == picture.width && image.height == picture.height && image.pixels == picture.pixels;
    });
    EXPECT_TRUE(TestSupport::WritePng(shot, ArtifactPath("PanelStartup-must-exit.png")));
    EXPECT_TRUE(TestSupport::ImagesMatch(shot, picture, TestSupport::CompareOptions().Name("PanelStartup-must-exit")))
        << "the box shows its caption, text, icon and button";
    EXPECT_EQ(panel.WaitExit(0), -1) << "the panel waits for the user";

    const Platform::WindowRect& ok = expected.buttons[0];
    x.MovePointer(box, ok.x + 2, ok.y + 2);
    x.Click(box, ok.x + ok.width / 2, ok.y + ok.height / 2, 1);
    EXPECT_EQ(panel.WaitExit(DeadlineMs(20'000)), QS::kFailureExitCode);
    EXPECT_TRUE(x.WaitWindowGone(box, DeadlineMs(5'000)));
}

TEST(PanelStartup, AnswersHelpWithItsSwitchesWithoutADisplay)
{
    // Without a display the panel could only fail: an answer at all shows that "--help"
    // opened none, so it can neither show a panel nor reach a running one.
    ScopedVariable noDisplay("DISPLAY", nullptr);
    SpawnedProgram help({KOLDIVANT_PROGRAM, "--help"});
    std::string output;
    std::string line;
    while (help.ReadLine(line, DeadlineMs(10'000)) == SpawnedProgram::LineEnd::Newline)
        output += line + "\n";
    EXPECT_EQ(help.WaitExit(DeadlineMs(10'000)), 0);
    for (const char* switchName : {"-renderer_gdi", "-DEBUG_CONSOLE[:port[:host]]", "--help"})
        EXPECT_NE(output.find(switchName), std::string::npos) << switchName << " in:\n" << output;
}

} // namespace PanelStartupTests
