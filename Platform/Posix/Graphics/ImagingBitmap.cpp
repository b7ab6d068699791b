// Bitmaps in memory: their own, or the caller's.
#include "Platform/Posix/Graphics/ImagingInternal.h"

#include <cmath>
#include <cstring>

namespace Platform::Imaging {
namespace {

// Sets upper limits only, so callers turn away zero and negative sizes first. Each side is checked
// before the product, which is taken in 64 bits and so can't overflow.
bool WithinBounds(int32_t width, int32_t height)
{
    return width <= kMaxImageSide && height <= kMaxImageSide &&
           static_cast<int64_t>(width) * height <= kMaxImagePixels;
}

} // namespace

// Gives zeroed memory, so every new pixel starts as transparent black, or null storage when the
// allocation fails.
PixelStorage AllocatePixels(int32_t stride, int32_t height)
{
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
    // A zero size still asks for 16 bytes, since an allocation of nothing may return null and
    // would then look like a failure.
    PixelStorage storage(static_cast<uint8_t*>(std::aligned_alloc(16, size == 0 ? 16 : size)));
    if (storage)
        std::memset(storage.get(), 0, size);
    return storage;
}

// Takes over the storage: the bitmap reaches its pixels through `pixels` and keeps them alive
// through `owned`.
std::unique_ptr<Bitmap> MakeOwnedBitmap(int32_t width, int32_t height, int32_t stride, PixelStorage storage)
{
    auto impl = std::make_unique<Bitmap::Impl>();
    impl->width = width;
    impl->height = height;
    impl->stride = stride;
    // Read before the move on the next line, which leaves `storage` empty.
    impl->pixels = storage.get();
    impl->owned = std::move(storage);
    return MakeBitmap(std::move(impl));
}

// The one place a bitmap is made: its constructor is private so that every bitmap comes
// from a factory that checked its arguments.
std::unique_ptr<Bitmap> MakeBitmap(std::unique_ptr<Bitmap::Impl> impl)
{
    // make_unique can't reach the private constructor, hence the plain new.
    return std::unique_ptr<Bitmap>(new Bitmap(std::move(impl)));
}

Bitmap::Bitmap(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}

// Defaulted here because destroying mImpl needs the complete Impl type.
Bitmap::~Bitmap() = default;

std::unique_ptr<Bitmap> Bitmap::Create(int32_t width, int32_t height, Status* status)
{
    if (width <= 0 || height <= 0) {
        Tell(status, Status::InvalidParameter);
        return nullptr;
    }
    if (!WithinBounds(width, height)) {
        Tell(status, Status::ImageTooLarge);
        return nullptr;
    }
    const int32_t stride = AlignedStride(width);
    PixelStorage storage = AllocatePixels(stride, height);
    if (!storage) {
        Tell(status, Status::OutOfMemory);
        return nullptr;
    }
    Tell(status, Status::Ok);
    return MakeOwnedBitmap(width, height, stride, std::move(storage));
}

// The memory stays the caller's: `owned` is left unset, so the pixels must outlive the bitmap. A
// width of 3 needs a stride of at least 12, and 14 is refused as no multiple of 4. Dividing the
// stride, not multiplying the width, avoids overflow.
std::unique_ptr<Bitmap> Bitmap::Wrap(int32_t width, int32_t height, int32_t stride, void* pixels, Status* status)
{
    // Rows must hold their pixels and keep them word-aligned; a bottom-up layout
    // (negative stride) is not something our callers make.
    if (width <= 0 || height <= 0 || pixels == nullptr || stride % 4 != 0 ||
        stride / 4 < width || (reinterpret_cast<uintptr_t>(pixels) & 3) != 0) {
        Tell(status, Status::InvalidParameter);
        return nullptr;
    }
    if (!WithinBounds(width, height)) {
        Tell(status, Status::ImageTooLarge);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->stride = stride;
    impl->pixels = static_cast<uint8_t*>(pixels);
    Tell(status, Status::Ok);
    return MakeBitmap(std::move(impl));
}

int32_t Bitmap::Width() const { return mImpl->width; }

int32_t Bitmap::Height() const { return mImpl->height; }

float Bitmap::GetHorizontalResolution() const { return mImpl->dpiX; }

// Both values are checked before either is stored, so a refused call keeps the old pair. The
// negated comparisons also catch NaN.
Status Bitmap::SetResolution(float dpiX, float dpiY)
{
    // Resolutions divide sizes later, so they must be real and above zero.
    if (!(dpiX > 0.0f) || !(dpiY > 0.0f) || !std::isfinite(dpiX) || !std::isfinite(dpiY))
        return mImpl->Report(Status::InvalidParameter);
    mImpl->dpiX = dpiX;
    mImpl->dpiY = dpiY;
    return mImpl->Report(Status::Ok);
}

Status Bitmap::GetPixel(int32_t x, int32_t y, uint32_t* argb)
{
    if (argb == nullptr || x < 0 || y < 0 || x >= mImpl->width || y >= mImpl->height)
        return mImpl->Report(Status::InvalidParameter);
    *argb = mImpl->Row(y)[x];
    return mImpl->Report(Status::Ok);
}

Status Bitmap::LockBits(const PixelRect& rect, LockMode mode, LockedPixels* locked)
{
    // The size is compared with the room left after the corner, because adding corner and size
    // could overflow. In a bitmap 10 wide, x = 8 leaves 2, so a width of 3 is refused.
    if (locked == nullptr || rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 ||
        rect.width > mImpl->width - rect.x || rect.height > mImpl->height - rect.y ||
        (mode != LockMode::Read && mode != LockMode::Write && mode != LockMode::ReadWrite))
        return mImpl->Report(Status::InvalidParameter);
    // One lock at a time, even for reading or for areas that don't overlap.
    if (mImpl->locked)
        return mImpl->Report(Status::WrongState);
    // The pixels are already 32-bit straight ARGB, so the lock is a window onto them and
    // a write lock's changes are in place when it is released.
    locked->width = rect.width;
    locked->height = rect.height;
    // The whole bitmap's stride, so a caller must step rows by it and not by the locked width.
    locked->stride = mImpl->stride;
    // Row counts in pixels, so x = 3 moves the start 12 bytes along.
    locked->scan0 = reinterpret_cast<uint8_t*>(mImpl->Row(rect.y) + rect.x);
    locked->mode = mode;
    locked->rect = rect;
    mImpl->locked = true;
    return mImpl->Report(Status::Ok);
}

// Only clears the flag: nothing is copied back, and `locked` is merely checked for null.
Status Bitmap::UnlockBits(LockedPixels* locked)
{
    if (locked == nullptr)
        return mImpl->Report(Status::InvalidParameter);
    if (!mImpl->locked)
        return mImpl->Report(Status::WrongState);
    mImpl->locked = false;
    return mImpl->Report(Status::Ok);
}

Status Bitmap::LastStatus() const { return mImpl->last; }

// Packs the rows without stride padding: at width 5, pixel (2, 1) lands at index 7. Reading
// through GetPixel also overwrites the last status.
std::vector<uint32_t> Bitmap::ToArgbPixels()
{
    const int32_t width = Width();
    const int32_t height = Height();
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            GetPixel(x, y, &pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
    }
    return pixels;
}

} // namespace Platform::Imaging
