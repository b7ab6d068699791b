// The clipboard of the SDL window system against another X client (xclip): our text
// read by it, its text read by us with the change seen as our window losing the
// clipboard, the private marker that claims the clipboard with no text, and a client
// that asks for our text and goes before the answer.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/Platform/Sdl/SdlTestFixture.h"
#include "tests/Support/SpawnedProgram.h"

// Xlib's macros last, so they cannot reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace SdlClipboardTests {

using Platform::WindowHandle;
using TestSupport::SpawnedProgram;

constexpr const char* kXclip = "/usr/bin/xclip";
// The copier runs in a UTF-8 locale whatever the test's is: in the C locale it offers
// text that is not UTF-8 only as a plain string, which is not the text SDL asks for.
constexpr const char* kEnv = "/usr/bin/env";
constexpr const char* kUtf8Locale = "LC_ALL=C.UTF-8";
// Each case holds text outside ASCII, so both conversions show.
constexpr const char* kOurText = "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x99\xAA \xF0\x9F\x8E\xB5";
constexpr const char* kTheirText = "from xclip \xC3\xA9t\xC3\xA9";

std::vector<uint8_t> Utf16Block(const std::u16string& text)
{
    std::vector<uint8_t> block((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(block.data(), text.data(), text.size() * sizeof(char16_t));
    return block;
}

std::vector<uint8_t> Utf8Block(const std::string& text)
{
    std::vector<uint8_t> block(text.begin(), text.end());
    block.push_back(0);
    return block;
}

class SdlClipboardTest : public SdlTest::SdlFixture {
protected:
    void SetUp() override
    {
        SdlFixture::SetUp();
        mWindow = MakeWindow({20, 20, 120, 80});
        ASSERT_NE(mWindow, nullptr);
    }

    void TearDown() override
    {
        // A copier still serving is made to end by taking the clipboard back, not
        // killed: a killed owner leaves a clipboard change behind for the next test of
        // this binary's one window system.
        if (mCopier && mCopier->WaitExit(0) == -1) {
            WriteOurText();
            EXPECT_TRUE(PumpUntil([&] { return mCopier->WaitExit(0) != -1; }));
        }
        mCopier.reset();
        for (const std::string& file : mTextFiles)
            ::unlink(file.c_str());
        SdlFixture::TearDown();
    }

    // Writes text the way the clipboard service does: both forms, our window the owner.
    void WriteOurText()
    {
        ASSERT_TRUE(System().OpenClipboard(mWindow));
        ASSERT_TRUE(System().EmptyClipboard());
        const std::vector<uint8_t> utf16 = Utf16Block(u"Gr\u00FC\u00DFe \u266A \U0001F3B5");
        const std::vector<uint8_t> utf8 = Utf8Block(kOurText);
        EXPECT_TRUE(System().SetClipboardData(Platform::kClipboardUnicodeText, &utf16));
        EXPECT_TRUE(System().SetClipboardData(Platform::kClipboardText, &utf8));
        ASSERT_TRUE(System().CloseClipboard());
    }

    // What xclip reads from the clipboard. The loop runs meanwhile, since this program
    // answers its request.
    std::string ReadWithXclip()
    {
        SpawnedProgram reader({kEnv, kUtf8Locale, kXclip, "-selection", "clipboard", "-o"});
        EXPECT_TRUE(reader.Started());
        int code = -1;
        EXPECT_TRUE(PumpUntil([&] { return (code = reader.WaitExit(0)) != -1; }));
        std::string text;
        reader.ReadLine(text, 1000);
        return code == 0 ? text : std::string();
    }

    // Another program takes the clipboard with the text; it serves it until it loses
    // the clipboard.
    std::unique_ptr<SpawnedProgram> StartCopier(const std::string& text)
    {
        char path[] = "/tmp/sdl-clipboard-XXXXXX";
        const int fd = ::mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
        mTextFiles.emplace_back(path);
        // A pump flushes our connection first: the request to hear of clipboard changes,
        // made with the window, must reach the server before the copier takes it.
        Platform::WindowMessage ignored;
        System().PeekMessage(ignored, false);
        // In the foreground ("-quiet"), so that it stays this test's child; its
        // chatter goes into the pipe.
        return std::make_unique<SpawnedProgram>(
            std::vector<std::string>{kEnv, kUtf8Locale, kXclip, "-selection", "clipboard", "-quiet", "-i", path},
            SpawnedProgram::Errors::WithOutput);
    }
    SpawnedProgram& CopyWithXclip(const std::string& text)
    {
        mCopier = StartCopier(text);
        return *mCopier;
    }

    std::string ReadOurselves(uint32_t format)
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(System().OpenClipboard(mWindow));
        const bool read = System().GetClipboardData(format, bytes);
        EXPECT_TRUE(System().CloseClipboard());
        if (!read || bytes.empty())
            return "<nothing>";
        if (format == Platform::kClipboardText)
            return std::string(reinterpret_cast<const char*>(bytes.data()));
        std::u16string wide(bytes.size() / 2 - 1, u'\0');
        std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
        EXPECT_EQ(bytes[bytes.size() - 1], 0);
        EXPECT_EQ(bytes[bytes.size() - 2], 0);
        std::string utf8;
        for (char16_t unit : wide)
            utf8.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        return utf8 + "|" + std::to_string(wide.size());
    }

    WindowHandle mWindow = nullptr;
    std::vector<std::string> mTextFiles;
    std::unique_ptr<SpawnedProgram> mCopier;
};

TEST_F(SdlClipboardTest, OurTextIsReadByAnotherClientAndOurWriteIsNoChangeOfOwner)
{
    const uint32_t before = System().GetClipboardSequenceNumber();
    WriteOurText();
    const uint32_t written = System().GetClipboardSequenceNumber();
    EXPECT_NE(written, before);
    EXPECT_TRUE(System().IsClipboardFormatAvailable(Platform::kClipboardUnicodeText));
    EXPECT_TRUE(System().IsClipboardFormatAvailable(Platform::kClipboardText));
    EXPECT_FALSE(System().IsClipboardFormatAvailable(Platform::kClipboardPrivateFirst));

    EXPECT_EQ(ReadWithXclip(), kOurText);
    // Our own write reached the loop as no change: the sequence number stays, and our
    // window still owns the clipboard.
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(System().GetClipboardSequenceNumber(), written);
    EXPECT_TRUE(handler.Of(Platform::kMessageDestroyClipboard).empty());
}

TEST_F(SdlClipboardTest, AnotherClientsCopyTakesTheClipboardFromOurWindow)
{
    WriteOurText();
    const uint32_t written = System().GetClipboardSequenceNumber();
    SpawnedProgram& copier = CopyWithXclip(kTheirText);
    ASSERT_TRUE(copier.Started());
    ASSERT_TRUE(PumpUntil([&] { return !handler.Of(Platform::kMessageDestroyClipboard).empty(); }));
    const auto told = handler.Of(Platform::kMessageDestroyClipboard);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].window, mWindow);
    EXPECT_NE(System().GetClipboardSequenceNumber(), written);

    EXPECT_TRUE(System().IsClipboardFormatAvailable(Platform::kClipboardUnicodeText));
    EXPECT_EQ(ReadOurselves(Platform::kClipboardText), kTheirText);
    // "from xclip été": the two accented letters are one unit each.
    EXPECT_EQ(ReadOurselves(Platform::kClipboardUnicodeText), "from xclip ?t?|14");

    // Taking it back tells nobody: no window of ours owned it.
    WriteOurText();
    EXPECT_EQ(handler.Of(Platform::kMessageDestroyClipboard).size(), 1u);
    // The copier lost the clipboard and ends by itself.
    EXPECT_TRUE(PumpUntil([&] { return copier.WaitExit(0) != -1; }));
}

TEST_F(SdlClipboardTest, IllFormedTextOfAnotherClientReadsWithReplacementCharacters)
{
    // A stray continuation byte, an overlong NUL and a sequence cut at the end each
    // become one U+FFFD in the UTF-16 form; the UTF-8 form is what the client gave.
    const std::string given = "a\xFF\xC0\x80" "b\xC3";
    // Also when this program never held the clipboard: the server's notice of the new
    // owner moves the number.
    const uint32_t before = System().GetClipboardSequenceNumber();
    ASSERT_TRUE(CopyWithXclip(given).Started());
    ASSERT_TRUE(PumpUntil([&] { return ReadOurselves(Platform::kClipboardText) == given; }));
    EXPECT_NE(System().GetClipboardSequenceNumber(), before);
    EXPECT_EQ(ReadOurselves(Platform::kClipboardUnicodeText), "a??b?|5");
    EXPECT_EQ(ReadOurselves(Platform::kClipboardText), given);
}

// While other programs hold the clipboard, the number moves when one's copy replaces
// another's and when the owner goes, and never for reads alone: a reader that waits for
// the number to move reads each change once.
TEST_F(SdlClipboardTest, AnotherProgramsClipboardMovesTheNumberOnlyWhenItChanges)
{
    const uint32_t start = System().GetClipboardSequenceNumber();
    std::unique_ptr<SpawnedProgram> first = StartCopier(kTheirText);
    ASSERT_TRUE(first->Started());
    ASSERT_TRUE(PumpUntil([&] { return System().GetClipboardSequenceNumber() != start; }));
    // The read is a round trip behind the copier's taking: every notice of it is here
    // once the read is, and one pump takes them all.
    ASSERT_EQ(ReadOurselves(Platform::kClipboardText), kTheirText);
    Platform::WindowMessage ignored;
    System().PeekMessage(ignored, false);

    const uint32_t held = System().GetClipboardSequenceNumber();
    EXPECT_EQ(System().GetClipboardSequenceNumber(), held);
    EXPECT_TRUE(System().IsClipboardFormatAvailable(Platform::kClipboardText));
    EXPECT_EQ(ReadOurselves(Platform::kClipboardUnicodeText), "from xclip ?t?|14");
    EXPECT_EQ(System().GetClipboardSequenceNumber(), held);

    // One program's copy replaces another's: SDL says nothing, since our window held
    // nothing, but the number moves.
    const std::string next = "second copy";
    SpawnedProgram& second = CopyWithXclip(next);
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(PumpUntil([&] { return System().GetClipboardSequenceNumber() != held; }));
    EXPECT_EQ(ReadOurselves(Platform::kClipboardText), next);
    EXPECT_TRUE(PumpUntil([&] { return first->WaitExit(0) != -1; }));
    System().PeekMessage(ignored, false);
    const uint32_t replaced = System().GetClipboardSequenceNumber();
    EXPECT_EQ(System().GetClipboardSequenceNumber(), replaced);

    // The owner goes without a word: the clipboard is empty, and that is a change too.
    second.Signal(SIGKILL);
    EXPECT_NE(second.WaitExit(5000), -1);
    ASSERT_TRUE(PumpUntil([&] { return System().GetClipboardSequenceNumber() != replaced; }));
    EXPECT_FALSE(System().IsClipboardFormatAvailable(Platform::kClipboardText));
    EXPECT_TRUE(handler.Of(Platform::kMessageDestroyClipboard).empty());
}

TEST_F(SdlClipboardTest, MarkerClaimsTheClipboardWithNoTextUntilItChanges)
{
    WriteOurText();
    ASSERT_TRUE(System().OpenClipboard(mWindow));
    ASSERT_TRUE(System().EmptyClipboard());
    EXPECT_TRUE(System().SetClipboardData(Platform::kClipboardPrivateFirst, nullptr));
    ASSERT_TRUE(System().CloseClipboard());
    // Our window emptied a clipboard it owned: it was told, as the system tells it.
    EXPECT_EQ(handler.Of(Platform::kMessageDestroyClipboard).size(), 1u);

    EXPECT_TRUE(System().IsClipboardFormatAvailable(Platform::kClipboardPrivateFirst));
    EXPECT_FALSE(System().IsClipboardFormatAvailable(Platform::kClipboardUnicodeText));
    EXPECT_EQ(ReadOurselves(Platform::kClipboardUnicodeText), "<nothing>");
    EXPECT_EQ(ReadWithXclip(), "");

    ASSERT_TRUE(CopyWithXclip(kTheirText).Started());
    ASSERT_TRUE(PumpUntil([&] { return handler.Of(Platform::kMessageDestroyClipboard).size() == 2; }));
    EXPECT_FALSE(System().IsClipboardFormatAvailable(Platform::kClipboardPrivateFirst));
    EXPECT_EQ(ReadOurselves(Platform::kClipboardText), kTheirText);
}

TEST_F(SdlClipboardTest, OpenIsExclusiveAndTheCallsNeedIt)
{
    std::vector<uint8_t> bytes;
    const std::vector<uint8_t> text = Utf8Block("x");
    EXPECT_FALSE(System().EmptyClipboard());
    EXPECT_FALSE(System().SetClipboardData(Platform::kClipboardText, &text));
    EXPECT_FALSE(System().GetClipboardData(Platform::kClipboardText, bytes));
    EXPECT_FALSE(System().CloseClipboard());
    ASSERT_TRUE(System().OpenClipboard(mWindow));
    EXPECT_FALSE(System().OpenClipboard(nullptr));
    // Formats SDL cannot carry are refused, as is text without its bytes.
    EXPECT_FALSE(System().SetClipboardData(8, &text));
    EXPECT_FALSE(System().SetClipboardData(Platform::kClipboardUnicodeText, nullptr));
    EXPECT_TRUE(System().CloseClipboard());
}

// A client asks for our text and destroys its window before we answer: the answer finds
// no window, which costs that one transfer and never the program; the next client is
// answered as ever.
TEST_F(SdlClipboardTest, ARequesterThatGoesBeforeTheAnswerCostsOnlyItsTransfer)
{
    WriteOurText();
    Display* requester = XOpenDisplay(std::getenv("DISPLAY"));
    ASSERT_NE(requester, nullptr);
    const Atom clipboard = XInternAtom(requester, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(requester, "UTF8_STRING", False);
    const Atom property = XInternAtom(requester, "KOLDIVANT_TEST_PASTE", False);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Window window = XCreateSimpleWindow(requester, DefaultRootWindow(requester), 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(requester, clipboard, utf8, property, window, CurrentTime);
        XDestroyWindow(requester, window);
        // Both reach the server before our loop sees the request.
        XSync(requester, False);
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    }
    XCloseDisplay(requester);
    EXPECT_EQ(ReadWithXclip(), kOurText);
}

} // namespace SdlClipboardTests
