// The in-memory window: client pixels in a vector, every copy into them recorded. The
// calls also serve system windows, whose native part answers for the screen.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

#include "Platform/Imaging.h"
#include "Platform/Posix/Graphics/WindowObject.h"
#include "Platform/Windowing.h"

namespace Platform {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Relaxed ordering is enough for its reads and writes, because no other data is published through
// this value.
std::atomic<int32_t> gScreenResolution{96};

// A null window still needs something to return by reference; the static lives on after the call,
// where a local would dangle.
const std::vector<uint32_t>& NoPixels()
{
    static const std::vector<uint32_t> none;
    return none;
}

const std::vector<WindowRect>& NoCopies()
{
    static const std::vector<WindowRect> none;
    return none;
}

} // namespace

WindowHandle CreateMemoryWindow(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto window = std::make_unique<WindowObject>();
    window->width = width;
    window->height = height;
    // Widened before multiplying: 50000 by 50000 is 2500000000, more than a 32-bit int holds.
    window->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kWhite);
    // The caller now owns the window and must hand it to DestroyWindow, which deletes it; null is
    // accepted there.
    return window.release();
}

void DestroyWindow(WindowHandle window)
{
    std::unique_ptr<WindowObject> owned(window);
}

void GetClientSize(WindowHandle window, int32_t* width, int32_t* height)
{
    if (width != nullptr)
        *width = window != nullptr ? window->width : 0;
    if (height != nullptr)
        *height = window != nullptr ? window->height : 0;
}

void SetClientSize(WindowHandle window, int32_t width, int32_t height)
{
    if (window == nullptr)
        return;
    width = std::max(width, 0);
    height = std::max(height, 0);
    // For a system window only the native part and the recorded size change; the pixels vector is
    // left until GetWindowPixels refills it.
    if (window->native != nullptr) {
        window->native->Resize(width, height);
        window->width = width;
        window->height = height;
        return;
    }
    // A new width moves the start of every row after the first, so the kept top-left part is
    // copied row by row into a white buffer. Going from 4x3 to 6x2 keeps 4 columns of 2 rows, and
    // row 1 moves from index 4 to index 6.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), kWhite);
    const int32_t keepWidth = std::min(width, window->width);
    const int32_t keepHeight = std::min(height, window->height);
    for (int32_t y = 0; y < keepHeight; ++y) {
        const auto from = window->pixels.begin() + static_cast<ptrdiff_t>(y) * window->width;
        std::copy(from, from + keepWidth, pixels.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    window->pixels = std::move(pixels);
    window->width = width;
    window->height = height;
}

void CopyPixelsToWindow(WindowHandle window, const uint32_t* pixels, int32_t stride, const WindowRect& source,
                        int32_t x, int32_t y)
{
    if (window == nullptr)
        return;
    // Recorded before the null check and the clipping, so the list holds the rectangle as
    // requested, even when nothing is drawn.
    window->copies.push_back({x, y, source.width, source.height});
    if (pixels == nullptr)
        return;
    // Clipped in 64 bits, so positions near the ends of the 32-bit range cannot wrap.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    // With x = -3, a source 10 wide and a window 5 wide, left is 0 and right is min(7, 5) = 5.
    const int64_t right = std::min<int64_t>(int64_t{x} + source.width, window->width);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + source.height, window->height);
    if (left >= right || top >= bottom)
        return;
    // A system window's copies go to the display's buffer; one without such a buffer
    // shows none (its pixels vector is not the client area).
    uint32_t* target = window->pixels.data();
    // Counted in 32-bit pixels, unlike stride, which counts bytes.
    int32_t rowWords = window->width;
    if (window->native != nullptr) {
        target = window->native->BeginPixelCopy(window->width, window->height, rowWords);
        if (target == nullptr)
            return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    const auto count = static_cast<size_t>(right - left);
    for (int64_t row = top; row < bottom; ++row) {
        const int64_t sourceRow = source.y + (row - y);
        // The columns clipped at the left are skipped in the source too: x = -3 with source.x = 2
        // starts reading at column 5. Only the window's side is clipped, so the caller must keep
        // source inside its pixel memory.
        const auto* from = reinterpret_cast<const uint32_t*>(bytes + sourceRow * stride) + (source.x + (left - x));
        uint32_t* to = target + row * rowWords + left;
        // A window's frames are opaque almost everywhere: a row that is wholly opaque is
        // copied as it stands, found by one pass the compiler can vectorise.
        uint32_t alphas = 0xFF000000u;
        // The AND keeps all eight alpha bits only if each pixel has alpha 255; a single 0x80
        // leaves 0x80000000 and sends the row to the blending loop.
        for (size_t i = 0; i < count; ++i)
            alphas &= from[i];
        if (alphas == 0xFF000000u) {
            std::memcpy(to, from, count * sizeof(uint32_t));
            continue;
        }
        for (size_t i = 0; i < count; ++i)
            to[i] = Imaging::OpaqueOver(from[i], kWhite);
    }
    // Reached only after BeginPixelCopy gave a buffer, as the early returns come before it or on
    // its null result. The rectangle is the clipped part, in client coordinates.
    if (window->native != nullptr)
        window->native->EndPixelCopy({static_cast<int32_t>(left), static_cast<int32_t>(top),
                                      static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)});
}

const std::vector<uint32_t>& GetWindowPixels(WindowHandle window)
{
    if (window == nullptr)
        return NoPixels();
    // Refreshed on each call for a system window. The reference returned is to the window's own
    // vector, so later resizes and copies can change what it shows, and destroying the window ends
    // it.
    if (window->native != nullptr)
        window->native->ReadPixels(window->width, window->height, window->pixels);
    return window->pixels;
}

const std::vector<WindowRect>& GetWindowCopies(WindowHandle window)
{
    return window != nullptr ? window->copies : NoCopies();
}

// Copies are only ever appended by CopyPixelsToWindow, so the list grows until this is called. A
// reference from GetWindowCopies sees it become empty.
void ClearWindowCopies(WindowHandle window)
{
    if (window != nullptr)
        window->copies.clear();
}

int32_t GetScreenResolution()
{
    return gScreenResolution.load(std::memory_order_relaxed);
}

// Touches no window: code that has already read the old value must ask again to see the new one.
void SetScreenResolution(int32_t dotsPerInch)
{
    gScreenResolution.store(dotsPerInch, std::memory_order_relaxed);
}

} // namespace Platform
