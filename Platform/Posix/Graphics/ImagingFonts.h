#pragma once
// What the font and text files share: a family's faces with their design metrics, and
// a font's FreeType face handed to Cairo.
#include "Platform/Imaging.h"

#include <cairo.h>

#include <array>
#include <string>

namespace Platform::Imaging {

struct FaceInfo {
    std::string file;
    int32_t index = 0;
    uint16_t emHeight = 0;
    uint16_t cellAscent = 0;
    uint16_t cellDescent = 0;
    uint16_t lineSpacing = 0;
};

// Faces by style: regular, bold, italic, bold italic (the style's two low bits).
struct FontFamily::Impl {
    std::u16string name;
    std::array<FaceInfo, 4> faces;
};

struct Font::Impl {
    FaceInfo face;
    float emSize = 0;
    Unit unit = Unit::Pixel;
    int32_t style = 0;
    // Holds the FreeType face (and its library), which Cairo frees with it once nothing
    // of Cairo's uses it any more.
    cairo_font_face_t* cairoFace = nullptr;

    ~Impl();

    // The em size in pixels at a resolution.
    double EmPixels(double dpi) const { return unit == Unit::Point ? emSize * dpi / 72.0 : emSize; }
};

} // namespace Platform::Imaging
