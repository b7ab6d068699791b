#pragma once
// Images and drawing on them, in the shape the bitmap and renderer code needs: 32-bit
// ARGB bitmaps with straight (not premultiplied) alpha, decoded from PNG bytes, made in
// memory of their own, or wrapping a caller's pixel buffer so that a change through
// either shows in both; locked rectangles of pixels; and a drawing surface on a bitmap.
//
// A pixel is the little-endian word 0xAARRGGBB, so its bytes in memory are blue, green,
// red, alpha. Straight pixels are the truth: a surface that draws with premultiplied
// pixels converts at its edges, and pixels it did not change keep their exact values.
//
// No call throws. Each reports a Status, and each object keeps the status of its last
// call (LastStatus), as the callers' error handling expects.
//
// Threading: an object is used by one thread at a time; different objects are
// independent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Platform::Imaging {

enum class Status : int32_t {
    Ok = 0,
    GenericError,
    InvalidParameter,   // a null output, a size or rectangle out of range
    OutOfMemory,
    WrongState,         // locking a bitmap that is already locked, unlocking one that is not
    UnknownImageFormat, // bytes that are not a PNG image
    DecodeError,        // a PNG image that is damaged or truncated
    ImageTooLarge,      // more pixels than kMaxImagePixels, or a side above kMaxImageSide
    FileError,
};

// Decoding refuses images beyond these bounds before it allocates anything.
inline constexpr int32_t kMaxImageSide = 32767;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 25; // 32 Mi pixels, 128 MiB

struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

enum class LockMode : int32_t { Read = 1, Write = 2, ReadWrite = 3 };

// A locked rectangle: `scan0` is its top-left pixel, rows `stride` bytes apart. A write
// lock's changes reach the bitmap at UnlockBits.
struct LockedPixels {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    uint8_t* scan0 = nullptr;
    LockMode mode = LockMode::Read;
    PixelRect rect;
};

class Bitmap {
public:
    // Decodes a PNG image of any colour type, bit depth or interlacing. Returns null and
    // sets *status on failure; reads nothing outside `bytes`. A 16-bit channel becomes
    // its high byte; gamma and colour-space chunks are ignored, so sRGB values come out
    // as stored. Every status pointer of this file may be null.
    static std::unique_ptr<Bitmap> Decode(std::span<const uint8_t> bytes, Status* status);
    // A transparent black image in memory of its own (rows 16-byte aligned).
    static std::unique_ptr<Bitmap> Create(int32_t width, int32_t height, Status* status);
    // An image over the caller's pixels, which must outlive it: drawing on the bitmap
    // writes them, and the caller's writes show in the bitmap.
    static std::unique_ptr<Bitmap> Wrap(int32_t width, int32_t height, int32_t stride, void* pixels, Status* status);

    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int32_t Width() const;
    int32_t Height() const;

    // Dots per inch a surface on this bitmap reports (96 unless set); a bitmap made for a
    // window takes the window's screen resolution.
    float GetHorizontalResolution() const;
    Status SetResolution(float dpiX, float dpiY);

    // InvalidParameter outside the image.
    Status GetPixel(int32_t x, int32_t y, uint32_t* argb);
    // One lock at a time; a rectangle not wholly inside the image is InvalidParameter.
    Status LockBits(const PixelRect& rect, LockMode mode, LockedPixels* locked);
    Status UnlockBits(LockedPixels* locked);

    Status LastStatus() const;

    // Every pixel as a straight 0xAARRGGBB word, rows Width() words apart (what cursors
    // and icons are made from).
    std::vector<uint32_t> ToArgbPixels();

    struct Impl;
    Impl& GetImpl() { return *mImpl; }

private:
    friend std::unique_ptr<Bitmap> MakeBitmap(std::unique_ptr<Impl> impl);
    explicit Bitmap(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

enum class SmoothingMode : int32_t { Default = 0, HighSpeed = 1, HighQuality = 2, None = 3, AntiAlias = 4 };
enum class InterpolationMode : int32_t { Default = 0, LowQuality = 1, HighQuality = 2, Bilinear = 3, Bicubic = 4,
                                         NearestNeighbor = 5, HighQualityBilinear = 6, HighQualityBicubic = 7 };
enum class PixelOffsetMode : int32_t { Default = 0, HighSpeed = 1, HighQuality = 2, None = 3, Half = 4 };
enum class CompositingMode : int32_t { SourceOver = 0, SourceCopy = 1 };
enum class WrapMode : int32_t { Tile = 0, TileFlipX = 1, TileFlipY = 2, TileFlipXY = 3, Clamp = 4 };

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct PointF {
    float x = 0;
    float y = 0;
};

struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

enum class MatrixOrder : int32_t { Prepend = 0, Append = 1 };
enum class TextRenderingHint : int32_t { SystemDefault = 0, SingleBitPerPixelGridFit = 1, SingleBitPerPixel = 2,
                                         AntiAliasGridFit = 3, AntiAlias = 4, ClearTypeGridFit = 5 };
enum class FlushIntention : int32_t { Flush = 0, Sync = 1 };
enum class FontStyle : int32_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3, Underline = 4, Strikeout = 8 };
enum class Unit : int32_t { World = 0, Display = 1, Pixel = 2, Point = 3, Inch = 4, Document = 5, Millimeter = 6 };

// A pen: a colour and a width in world units.
struct Pen {
    uint32_t argb = 0;
    float width = 1.0f;
};

class Graphics;

// A brush: one colour, or an image repeated from a rectangle of it (the image must
// outlive the brush).
class Brush {
public:
    static Brush Solid(uint32_t argb);
    static Brush Texture(Bitmap& image, const PixelRect& source, WrapMode wrap);

    enum class Kind { Solid, Texture };
    Kind kind = Kind::Solid;
    uint32_t argb = 0;
    Bitmap* image = nullptr;
    PixelRect source;
    WrapMode wrap = WrapMode::Tile;
};

// A figure list filled by the alternate (even-odd) rule.
class Path {
public:
    Path();
    ~Path();
    Path(const Path&);
    Path& operator=(const Path&);

    // One new figure holding the one line.
    void AddLineFigure(PointF from, PointF to);
    // One open figure through the points.
    void AddLines(std::span<const PointF> points);
    // One closed figure through the points.
    void AddPolygon(std::span<const PointF> points);
    // Every point scaled about the origin.
    void Scale(float sx, float sy);

    struct Figure {
        std::vector<PointF> points;
        bool closed = false;
    };
    const std::vector<Figure>& Figures() const { return mFigures; }

private:
    std::vector<Figure> mFigures;
};

// A font family by its name as the system's font list (fontconfig) names families, with
// the design metrics of its faces, read from the font files by FreeType. Cell ascent and
// descent are the face's OS/2 table's Windows ascent and descent, the em height its head
// table's units per em, and the line spacing its hhea table's ascender minus descender
// plus line gap, at least the cell height. Each style (regular, bold, italic, bold
// italic) has the family's face of normal width nearest that weight and slant; a style
// the family has no face for uses the regular face.
class FontFamily {
public:
    // Null and InvalidParameter for a name that is not an installed family (exact
    // family names, as the font list spells them).
    static std::unique_ptr<FontFamily> FromName(const std::u16string& name, Status* status);
    ~FontFamily();
    FontFamily(const FontFamily&) = delete;
    FontFamily& operator=(const FontFamily&) = delete;

    // Design units of the face of the given style (bold and italic bits).
    uint16_t GetEmHeight(int32_t style) const;
    uint16_t GetCellAscent(int32_t style) const;
    uint16_t GetCellDescent(int32_t style) const;
    uint16_t GetLineSpacing(int32_t style) const;

    struct Impl;
    Impl& GetImpl() { return *mImpl; }

private:
    friend std::unique_ptr<FontFamily> MakeFontFamily(std::unique_ptr<Impl> impl);
    explicit FontFamily(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

// A font: a family's face of a style at a size in a unit (Pixel or Point; a point is
// 1/72 inch at the resolution asked). The underline and strikeout bits are kept but not
// drawn.
class Font {
public:
    // The family must outlive the font.
    static std::unique_ptr<Font> Create(FontFamily& family, float emSize, int32_t style, Unit unit, Status* status);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The line spacing in pixels at the given resolution: line spacing x em size in
    // pixels / em height.
    float GetHeight(float dpi) const;

    struct Impl;
    Impl& GetImpl() { return *mImpl; }

private:
    friend std::unique_ptr<Font> MakeFont(std::unique_ptr<Impl> impl);
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

// A copy of a bitmap prepared for fast drawing onto one graphics' kind of surface: its
// pixels premultiplied once, as the surface draws them. Later changes to the bitmap do
// not reach the copy.
class CachedBitmap {
public:
    static std::unique_ptr<CachedBitmap> Create(Bitmap& source, Graphics& graphics, Status* status);
    ~CachedBitmap();
    CachedBitmap(const CachedBitmap&) = delete;
    CachedBitmap& operator=(const CachedBitmap&) = delete;

    struct Impl;
    Impl& GetImpl() { return *mImpl; }

private:
    friend std::unique_ptr<CachedBitmap> MakeCachedBitmap(std::unique_ptr<Impl> impl);
    explicit CachedBitmap(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

// A drawing surface on a bitmap. Each call draws at once: the bitmap holds the result
// when the call returns.
//
// Modes. Smoothing AntiAlias and HighQuality draw shapes anti-aliased; the others do not.
// Interpolation NearestNeighbor samples the nearest pixel, the high-quality and bicubic
// modes the best filter, the rest bilinear. Pixel centres lie on whole coordinates
// unless the pixel offset mode is Half or HighQuality (then on halves), so in the
// default and high-speed modes a one-pixel line along y = 5 covers row 5 exactly, and a
// rectangle filled without anti-aliasing from whole coordinates covers exactly its
// pixels in every mode. Images are placed by pixel edges in every mode, so one drawn at
// natural size at a whole position copies its pixels and one doubled with the nearest
// neighbour repeats each pixel exactly. Every call draws under the world transform and
// inside the clip, except Clear and the gradient fill (device pixels, clip only).
class Graphics {
public:
    static std::unique_ptr<Graphics> FromBitmap(Bitmap& target, Status* status);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status SetSmoothingMode(SmoothingMode mode);
    Status SetInterpolationMode(InterpolationMode mode);
    Status SetPixelOffsetMode(PixelOffsetMode mode);
    Status SetCompositingMode(CompositingMode mode);

    // Fills the rectangle with a linear gradient from `from` (colour `argbFrom`) to `to`
    // (colour `argbTo`), repeated past its ends as `wrap` says (Clamp extends the end
    // colours), in device pixels inside the clip. Straight channels are interpolated. Unless the pixel offset mode is Half
    // or HighQuality, pixel (x, y) shows the gradient at the point (x, y), so the pixel
    // at `from` has exactly `argbFrom`. Two equal points are InvalidParameter.
    Status FillRectangleLinearGradient(const PixelRect& rect, Point from, Point to, uint32_t argbFrom, uint32_t argbTo,
                                       WrapMode wrap);
    // Draws the whole image scaled into the rectangle with the current modes, sampling
    // at pixel centres (so a one-to-one draw copies exactly); an empty rectangle draws
    // nothing. The same as DrawImageRect with the whole image as the source.
    Status DrawImage(Bitmap& image, const PixelRect& destination);

    // The world transform maps drawing coordinates to the bitmap's pixels.
    Status ResetTransform();
    Status TranslateTransform(float dx, float dy, MatrixOrder order);
    Status ScaleTransform(float sx, float sy, MatrixOrder order);
    // Replaces the clip with the rectangle, taken through the world transform in force
    // now (later transforms do not move it): the pixels whose centres lie inside it.
    Status SetClip(const RectF& rect);
    Status SetTextRenderingHint(TextRenderingHint hint);
    // The bitmap's horizontal resolution.
    float GetDpiX() const;

    // With Sync every drawing call so far has reached the bitmap when this returns.
    Status Flush(FlushIntention intention);
    // Every pixel of the bitmap set to the colour, clip and transform aside.
    Status Clear(uint32_t argb);

    Status FillRectangle(const Brush& brush, const RectF& rect);
    Status DrawRectangle(const Pen& pen, const RectF& rect);
    Status DrawLine(const Pen& pen, PointF from, PointF to);
    Status DrawPath(const Pen& pen, const Path& path);
    Status FillPath(const Brush& brush, const Path& path);

    // The source rectangle of the image scaled into the destination rectangle (pixel
    // units).
    Status DrawImageRect(Bitmap& image, const RectF& destination, const RectF& source);
    // The source rectangle of the image at natural size (one pixel per world unit) with
    // its top-left at the point.
    Status DrawImagePoint(Bitmap& image, PointF at, const PixelRect& source);
    // A cached bitmap at natural size with its top-left at the point; the transform moves
    // the point (rounded to a whole pixel) and scales nothing.
    Status DrawCachedBitmap(CachedBitmap& cached, int32_t x, int32_t y);

    // Text: one line, its line box's top at the layout rectangle's top (the baseline one
    // cell ascent, scaled to the em size, below it), starting at its left; glyphs from
    // the font's character map (no fallback to other fonts), placed by their unhinted
    // advances. A layout rectangle of non-zero width and height clips; an empty one does
    // not. The text rendering hint picks the rasterising: AntiAlias (and SystemDefault)
    // grey anti-aliasing without hinting, the grid-fit ones hinted, the single-bit ones
    // without anti-aliasing.
    Status DrawString(const std::u16string& text, const Font& font, const RectF& layout, const Brush& brush);
    // The advance box of characters [first, first + length) of the text laid out as
    // DrawString lays it out: from the pen position before the first character to the
    // one after the last, from the line box's top to its bottom (the font's height at the
    // bitmap's resolution); trailing spaces count.
    Status MeasureCharacterRange(const std::u16string& text, const Font& font, const RectF& layout, int32_t first,
                                 int32_t length, RectF* bounds);
    // The pen's x before each UTF-16 unit of the text and after the last (text.size() + 1
    // values; within a surrogate pair, the pen after it), laid out once as
    // MeasureCharacterRange lays it out: every range's edges at the cost of one layout.
    Status MeasureCharacterPositions(const std::u16string& text, const Font& font, const RectF& layout,
                                     std::vector<double>* pens);

    Status LastStatus() const;

    struct Impl;

private:
    friend std::unique_ptr<Graphics> MakeGraphics(std::unique_ptr<Impl> impl);
    explicit Graphics(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

// PNG bytes of a bitmap (8-bit RGBA), for pictures written out by tests and tools.
Status EncodePng(Bitmap& bitmap, std::vector<uint8_t>* png);

// A straight pixel put over an opaque background colour, for a surface that shows no
// alpha: each channel c * a / 255 + background * (255 - a) / 255, rounded to nearest,
// so an opaque pixel is kept exactly and a transparent one shows the background. Inline:
// a window's copy calls it for every pixel that is not opaque.
inline uint32_t OpaqueOver(uint32_t argb, uint32_t background)
{
    const uint32_t alpha = argb >> 24;
    if (alpha == 255u)
        return argb;
    auto channel = [&](uint32_t shift) {
        const uint32_t over = (argb >> shift) & 0xFFu;
        const uint32_t under = (background >> shift) & 0xFFu;
        return ((over * alpha + under * (255u - alpha) + 127u) / 255u) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

} // namespace Platform::Imaging
