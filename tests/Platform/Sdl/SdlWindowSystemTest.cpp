// The SDL window system on a bare X server: windows made, shown, sized and moved with
// the rectangles read back; pixel copies read back from the server; the queue woken by
// another thread; timers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Windowing.h"
#include "tests/Platform/Sdl/SdlTestFixture.h"

namespace SdlWindowSystemTests {

using Platform::WindowHandle;
using Platform::WindowRect;
using SdlTest::SdlFixture;

TEST_F(SdlFixture, WindowIsMadeHiddenAndShownWhereItWasAsked)
{
    const WindowHandle window = MakeWindow({40, 30, 200, 120});
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(System().IsWindow(window));
    EXPECT_FALSE(System().IsVisible(window));
    // No message is pumped between making the window and this check, so the create message must
    // have reached the handler before MakeWindow returned.
    ASSERT_EQ(handler.Of(Platform::kMessageCreate).size(), 1u);
    System().ShowWindow(window, Platform::kShowNormal);
    EXPECT_TRUE(System().IsVisible(window));
    // No window manager: no frame, the client area is the window rectangle.
    EXPECT_EQ(System().GetWindowRect(window), (WindowRect{40, 30, 200, 120}));
    // Rectangles hold x, y, width and height, not edges. The client rectangle starts at 0, 0
    // wherever the window stands on the screen.
    EXPECT_EQ(System().GetClientRect(window), (WindowRect{0, 0, 200, 120}));
    int32_t width = 0;
    int32_t height = 0;
    Platform::GetClientSize(window, &width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 120);
    EXPECT_EQ(System().GetActiveWindow(), window);
}

TEST_F(SdlFixture, MoveAndSizeAreReadBackAndTold)
{
    const WindowHandle window = MakeWindow({10, 10, 100, 80});
    ASSERT_NE(window, nullptr);
    System().ShowWindow(window, Platform::kShowNormal);
    // Making and showing the window told the handler things too. Emptying the list here lets the
    // counts below stand for the move alone.
    handler.messages.clear();
    System().MoveWindow(window, {60, 50, 150, 90}, true);
    EXPECT_EQ(System().GetWindowRect(window), (WindowRect{60, 50, 150, 90}));
    // The messages are read before anything is pumped, so MoveWindow itself has to tell the
    // handler, once for the size and once for the position.
    const auto sizes = handler.Of(Platform::kMessageSize);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, Platform::kSizeRestored);
    EXPECT_EQ(Platform::PointParamX(sizes[0].lParam), 150);
    EXPECT_EQ(Platform::PointParamY(sizes[0].lParam), 90);
    const auto moves = handler.Of(Platform::kMessageMove);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(Platform::PointParamX(moves[0].lParam), 60);
    EXPECT_EQ(Platform::PointParamY(moves[0].lParam), 50);
    // The server's answers to the change tell nothing new.
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    // The condition above never holds, so the pump runs its full 200 ms. A server event passed on
    // as a second size message would make this count 2.
    EXPECT_EQ(handler.Of(Platform::kMessageSize).size(), 1u);
    EXPECT_EQ(System().GetWindowRect(window), (WindowRect{60, 50, 150, 90}));
}

TEST_F(SdlFixture, MaximiseWithoutWindowManagerCoversWorkAreaAndRestores)
{
    const WindowHandle window = MakeWindow({20, 20, 160, 100});
    ASSERT_NE(window, nullptr);
    System().ShowWindow(window, Platform::kShowNormal);
    System().ShowWindow(window, Platform::kShowMaximized);
    EXPECT_TRUE(System().IsMaximized(window));
    EXPECT_EQ(System().GetWindowRect(window), System().GetScreens().front().workArea);
    Platform::WindowPlacement placement;
    ASSERT_TRUE(System().GetPlacement(window, placement));
    EXPECT_EQ(placement.showCommand, static_cast<uint32_t>(Platform::kShowMaximized));
    // While the window is maximised the placement still holds its normal rectangle, given as
    // edges: left 20 and width 160 make right 180.
    EXPECT_EQ(placement.left, 20);
    EXPECT_EQ(placement.right, 180);
    System().ShowWindow(window, Platform::kShowRestore);
    EXPECT_FALSE(System().IsMaximized(window));
    EXPECT_EQ(System().GetWindowRect(window), (WindowRect{20, 20, 160, 100}));
    const auto sizes = handler.Of(Platform::kMessageSize);
    // The list was not cleared, so it may begin with sizes from the first showing, and only the
    // last two entries are checked. This assertion also keeps the unsigned size() - 2 below from
    // wrapping round.
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[sizes.size() - 2].wParam, Platform::kSizeMaximized);
    EXPECT_EQ(sizes.back().wParam, Platform::kSizeRestored);
}

TEST_F(SdlFixture, PixelCopyShowsOnTheServer)
{
    const WindowHandle window = MakeWindow({0, 0, 64, 48});
    ASSERT_NE(window, nullptr);
    System().ShowWindow(window, Platform::kShowNormal);
    // Left half red, right half blue, with a half-transparent green square put over white.
    std::vector<uint32_t> frame(64 * 48);
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x)
            frame[static_cast<size_t>(y * 64 + x)] = x < 32 ? 0xFFFF0000u : 0xFF0000FFu;
    }
    for (int32_t y = 10; y < 20; ++y) {
        for (int32_t x = 10; x < 20; ++x)
            frame[static_cast<size_t>(y * 64 + x)] = 0x8000FF00u;
    }
    // The row pitch is in bytes, 64 pixels of 4 bytes each. The source rectangle comes next, then
    // the place in the client area.
    Platform::CopyPixelsToWindow(window, frame.data(), 64 * 4, {0, 0, 64, 48}, 0, 0);
    const std::vector<uint32_t>& shown = Platform::GetWindowPixels(window);
    ASSERT_EQ(shown.size(), frame.size());
    struct Point {
        int32_t x, y;
        uint32_t colour;
    };
    // Columns 31 and 32 are the two sides of the red and blue seam. At 15, 15 the alpha of 0x80
    // lets 127 of 255 parts of white through, so red and blue become 0x7F, green stays 0xFF and
    // the result is opaque.
    const Point points[] = {{0, 0, 0xFFFF0000u}, {31, 47, 0xFFFF0000u}, {32, 0, 0xFF0000FFu}, {63, 47, 0xFF0000FFu},
                            {15, 15, 0xFF7FFF7Fu}};
    for (const Point& point : points) {
        SCOPED_TRACE(testing::Message() << point.x << "," << point.y);
        EXPECT_EQ(shown[static_cast<size_t>(point.y * 64 + point.x)], point.colour);
    }
    // A copy of part of a frame lands where asked, clipped to the client area.
    const std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu);
    // Placed at 56, 40, the 16 by 16 block would reach 72, 56, so only its first 8 columns and 8
    // rows fit in the 64 by 48 window. The corner pixel turns white, and the one at row 39, just
    // above the block, stays blue.
    Platform::CopyPixelsToWindow(window, white.data(), 16 * 4, {0, 0, 16, 16}, 56, 40);
    const std::vector<uint32_t>& after = Platform::GetWindowPixels(window);
    EXPECT_EQ(after[static_cast<size_t>(47 * 64 + 63)], 0xFFFFFFFFu);
    EXPECT_EQ(after[static_cast<size_t>(39 * 64 + 63)], 0xFF0000FFu);
}

TEST_F(SdlFixture, PostFromAnotherThreadWakesTheWait)
{
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        Platform::WindowMessage message;
        message.message = 0x8001;
        message.wParam = 7;
        System().PostWindowMessage(std::move(message));
        posted = true;
    });
    const auto start = std::chrono::steady_clock::now();
    Platform::WindowMessage message;
    // Peeking comes before waiting, so a message posted early is taken at once. The wait gets the
    // largest timeout, which leaves the post to end it, and the five-second limit is looked at
    // only between waits.
    while (!System().PeekMessage(message, true) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        System().WaitMessage(UINT32_MAX);
    // The flag is set after the post, so the message can be taken here while it is still false.
    // Joining first makes the check below certain.
    poster.join();
    EXPECT_TRUE(posted);
    EXPECT_EQ(message.message, 0x8001u);
    EXPECT_EQ(message.wParam, 7u);
}

TEST_F(SdlFixture, TimerMessageArrivesAndGoesWithItsWindow)
{
    const WindowHandle window = MakeWindow({0, 0, 50, 50});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(System().SetTimer(window, 3, 20));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return !handler.Of(Platform::kMessageTimer).empty(); }));
    // The clock starts after SetTimer returns, so slightly less than the 20 ms interval can be
    // measured; 15 ms still catches a timer that fires at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
    EXPECT_EQ(handler.Of(Platform::kMessageTimer).front().wParam, 3u);
    System().DestroyTopLevelWindow(window);
    EXPECT_FALSE(System().IsWindow(window));
    // The destroy message must be the last one told, with no timer message behind it.
    EXPECT_EQ(handler.messages.back().message, Platform::kMessageDestroy);
    EXPECT_FALSE(System().SetTimer(window, 3, 20));
    // The pump below lasts five timer intervals, so a timer that outlived its window would have
    // time to raise this count.
    const size_t count = handler.messages.size();
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(handler.messages.size(), count);
}

} // namespace SdlWindowSystemTests
