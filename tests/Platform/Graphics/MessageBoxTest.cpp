// The message box: a recorder takes caption and text in place of the box, and once it
// is removed nothing more reaches it; without a recorder the box is the installed
// window system's error box (the headless system's is a line on the debug output).
#include "Platform/Windowing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Platform/WindowSystem.h"
#include "tests/Support/MemoryWindowSystem.h"

namespace Platform {
namespace MessageBoxTests {

using Shown = std::vector<std::pair<std::u16string, std::u16string>>;

TEST(MessageBox, RecorderTakesCaptionAndTextUntilRemoved)
{
    Shown shown;
    SetMessageBoxRecorder([&shown](const std::u16string& caption, const std::u16string& text) {
        shown.emplace_back(caption, text);
    });
    ShowMessageBox(nullptr, u"OpenGL 錯誤", u"SetPixelFormat failed.");
    ShowMessageBox(nullptr, u"", u"");
    EXPECT_EQ(shown, (Shown{{u"OpenGL 錯誤", u"SetPixelFormat failed."}, {u"", u""}}));

    SetMessageBoxRecorder({});
    // Without a recorder the box goes to the debug output, a stray surrogate included.
    ShowMessageBox(nullptr, u"Caption", std::u16string(u"text ") + char16_t(0xD800));
    EXPECT_EQ(shown.size(), 2u);
}

TEST(MessageBox, IsTheInstalledWindowSystemsErrorBox)
{
    TestSupport::MemoryWindowSystem windows;
    InstallWindowSystem(&windows);
    const WindowHandle owner = reinterpret_cast<WindowHandle>(uintptr_t{0x1000});
    ShowMessageBox(owner, u"OpenGL Error", u"The OpenGL driver could not be started.");
    InstallWindowSystem(nullptr);
    ASSERT_EQ(windows.Boxes().size(), 1u);
    EXPECT_EQ(windows.Boxes()[0].owner, owner);
    EXPECT_EQ(windows.Boxes()[0].caption, u"OpenGL Error");
    EXPECT_EQ(windows.Boxes()[0].text, u"The OpenGL driver could not be started.");
    EXPECT_EQ(windows.Boxes()[0].style, kBoxOk | kBoxIconError);
}

} // namespace MessageBoxTests
} // namespace Platform
