#include "Platform/Posix/Sdl/SdlWindowStyle.h"

#include <array>

#include "Platform/WindowSystem.h"

// Xlib's macros last, so they cannot reach the header above.
#include <X11/Xlib.h>

namespace Platform::Sdl {

namespace {

// The Motif hints' bits, as window managers read them.
constexpr uint32_t kHintsFunctions = 1u << 0;
constexpr uint32_t kHintsDecorations = 1u << 1;

constexpr uint32_t kFunctionResize = 1u << 1;
constexpr uint32_t kFunctionMove = 1u << 2;
constexpr uint32_t kFunctionMinimize = 1u << 3;
constexpr uint32_t kFunctionMaximize = 1u << 4;
constexpr uint32_t kFunctionClose = 1u << 5;

constexpr uint32_t kDecorationBorder = 1u << 1;
constexpr uint32_t kDecorationSizingBorder = 1u << 2;
constexpr uint32_t kDecorationTitle = 1u << 3;
constexpr uint32_t kDecorationMenu = 1u << 4;
constexpr uint32_t kDecorationMinimize = 1u << 5;
constexpr uint32_t kDecorationMaximize = 1u << 6;

// The five words of the property: flags, functions, decorations, input mode, status.
using MotifWmHints = std::array<uint32_t, 5>;

bool Has(uint32_t style, uint32_t bits)
{
    return (style & bits) == bits;
}

// All zero (no hints) for a window without a caption, which SDL makes without a frame.
MotifWmHints MotifHintsForStyle(uint32_t style)
{
    if (!Has(style, kStyleCaption))
        return {};
    // A captioned window can be moved; the close box comes with the system menu, as the
    // Windows system shows it; every other part only with its own bit.
    uint32_t functions = kFunctionMove;
    uint32_t decorations = kDecorationBorder | kDecorationTitle;
    if (Has(style, kStyleSystemMenu)) {
        functions |= kFunctionClose;
        decorations |= kDecorationMenu;
    }
    if (Has(style, kStyleSizingBorder)) {
        functions |= kFunctionResize;
        decorations |= kDecorationSizingBorder;
    }
    if (Has(style, kStyleMinimizeBox)) {
        functions |= kFunctionMinimize;
        decorations |= kDecorationMinimize;
    }
    if (Has(style, kStyleMaximizeBox)) {
        functions |= kFunctionMaximize;
        decorations |= kDecorationMaximize;
    }
    return {kHintsFunctions | kHintsDecorations, functions, decorations, 0, 0};
}

} // namespace

bool ResizableForStyle(uint32_t style)
{
    return Has(style, kStyleSizingBorder) || (Has(style, kStyleCaption) && Has(style, kStyleMaximizeBox));
}

void ApplyWindowStyle(_XDisplay* display, unsigned long xWindow, uint32_t style)
{
    const MotifWmHints hints = MotifHintsForStyle(style);
    if (display == nullptr || xWindow == 0 || hints[0] == 0)
        return;
    const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    if (property == None)
        return;
    // Xlib carries 32-bit property items in longs.
    std::array<long, std::tuple_size_v<MotifWmHints>> words{};
    for (size_t i = 0; i < hints.size(); ++i)
        words[i] = static_cast<long>(hints[i]);
    XChangeProperty(display, xWindow, property, property, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(words.data()), static_cast<int>(words.size()));
    XFlush(display);
}

} // namespace Platform::Sdl
