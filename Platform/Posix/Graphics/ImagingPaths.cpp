// Brushes and paths: plain descriptions that the drawing calls turn into Cairo paths and
// sources when they draw.
#include "Platform/Imaging.h"

namespace Platform::Imaging {

Brush Brush::Solid(uint32_t argb)
{
    Brush brush;
    brush.kind = Kind::Solid;
    brush.argb = argb;
    return brush;
}

// Keeps the address of the image and copies no pixels here, so the bitmap must outlive the brush's
// use.
Brush Brush::Texture(Bitmap& image, const PixelRect& source, WrapMode wrap)
{
    Brush brush;
    brush.kind = Kind::Texture;
    brush.image = &image;
    brush.source = source;
    brush.wrap = wrap;
    return brush;
}

Path::Path() = default;
Path::~Path() = default;
Path::Path(const Path&) = default;
Path& Path::operator=(const Path&) = default;

// The flag stored with the points is false here and in AddLines, true in AddPolygon.
void Path::AddLineFigure(PointF from, PointF to) { mFigures.push_back({{from, to}, false}); }

void Path::AddLines(std::span<const PointF> points)
{
    // An empty span adds no figure, so a stored figure has at least one point.
    if (!points.empty())
        mFigures.push_back({{points.begin(), points.end()}, false});
}

void Path::AddPolygon(std::span<const PointF> points)
{
    if (!points.empty())
        mFigures.push_back({{points.begin(), points.end()}, true});
}

// Changes the stored points in place, so calls multiply: Scale(2, 1) twice takes x = 3 to 12.
// Points added afterwards are unaffected.
void Path::Scale(float sx, float sy)
{
    for (Figure& figure : mFigures) {
        for (PointF& p : figure.points) {
            p.x *= sx;
            p.y *= sy;
        }
    }
}

} // namespace Platform::Imaging
