#pragma once
// The native part of a system window: an X window on the process's display, which the
// OpenGL facility draws to through a window surface.
#include <cstdint>
#include <vector>

#include "Platform/Posix/Graphics/WindowObject.h"

struct _XDisplay;

namespace Platform::OpenGL {

class XWindowPart final : public NativeWindowPart {
public:
    XWindowPart(_XDisplay* display, unsigned long window) : display_(display), window_(window) {}
    ~XWindowPart() override;
    void ReadPixels(int32_t width, int32_t height, std::vector<uint32_t>& pixels) override;
    void Resize(int32_t width, int32_t height) override;
    const unsigned long* X11WindowIdRef() const override { return &window_; }

private:
    _XDisplay* display_;
    unsigned long window_;
};

} // namespace Platform::OpenGL
