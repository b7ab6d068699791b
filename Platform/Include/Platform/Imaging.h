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

    // InvalidParameter outside the image.
    Status GetPixel(int32_t x, int32_t y, uint32_t* argb);
    // One lock at a time; a rectangle not wholly inside the image is InvalidParameter.
    Status LockBits(const PixelRect& rect, LockMode mode, LockedPixels* locked);
    Status UnlockBits(LockedPixels* locked);

    Status LastStatus() const;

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

// A drawing surface on a bitmap. Each call draws at once: the bitmap holds the result
// when the call returns.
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
    // colours). Straight channels are interpolated. Unless the pixel offset mode is Half
    // or HighQuality, pixel (x, y) shows the gradient at the point (x, y), so the pixel
    // at `from` has exactly `argbFrom`. Two equal points are InvalidParameter.
    Status FillRectangleLinearGradient(const PixelRect& rect, Point from, Point to, uint32_t argbFrom, uint32_t argbTo,
                                       WrapMode wrap);
    // Draws the whole image scaled into the rectangle with the current modes, sampling
    // at pixel centres (so a one-to-one draw copies exactly); an empty rectangle draws
    // nothing.
    Status DrawImage(Bitmap& image, const PixelRect& destination);

    Status LastStatus() const;

    struct Impl;

private:
    friend std::unique_ptr<Graphics> MakeGraphics(std::unique_ptr<Impl> impl);
    explicit Graphics(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> mImpl;
};

// PNG bytes of a bitmap (8-bit RGBA), for pictures written out by tests and tools.
Status EncodePng(Bitmap& bitmap, std::vector<uint8_t>* png);

} // namespace Platform::Imaging
