// The message box: a recorder takes caption and text in place of the box, and once it
// is removed nothing more reaches it.
#include "Platform/Windowing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

} // namespace MessageBoxTests
} // namespace Platform
