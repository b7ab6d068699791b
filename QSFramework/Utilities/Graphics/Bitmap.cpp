#include "QSFramework/Utilities/Graphics/Bitmap.h"

#include <cstring>
#include <map>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QS_COLORIZE_BYTE_PERMUTE 1
#endif
#include <span>
#include <utility>

#include "Platform/Directory.h"
#include "QSFramework/ControlBase/ResourceLoading.h"
#include "QSFramework/Notification/NoDestructor.h"

namespace QS {

namespace Imaging = Platform::Imaging;

namespace {

struct KeyLess {
    bool operator()(const WString& a, const WString& b) const { return a.Less(b); }
};

using Registry = std::map<WString, RCPtr<LBitmap>, KeyLess>;

Registry& GetRegistry()
{
    // Never destroyed: holders in other static objects may release bitmaps after this
    // function's statics would have gone, and the release looks the registry up.
    static Detail::NoDestructor<Registry> registry;
    return *registry;
}

bool IsResourceName(const WString& name)
{
    const WChar* text = name.GetString();
    return name.GetLength() >= 2 && text[0] == static_cast<WChar>(':') && text[1] == static_cast<WChar>(':');
}

// Resource names by their upper case; files by the path the file system tells them
// apart by (case kept, as the file system compares it). Empty for a missing file.
WString RegistryKeyOf(const WString& name)
{
    if (IsResourceName(name))
        return name.ToUpper();
    const NString path = name.ToUtf8();
    const std::string canonical =
        Platform::CanonicalPath(std::string_view(path.GetString(), static_cast<size_t>(path.GetLength())));
    return canonical.empty() ? WString() : WString(canonical.c_str());
}

bool IsWithinImageBounds(const IntPoint& size)
{
    return size.x <= Imaging::kMaxImageSide && size.y <= Imaging::kMaxImageSide &&
           static_cast<int64_t>(size.x) * size.y <= Imaging::kMaxImagePixels;
}

Color WithAlphaTimes(Color color, float alphaMultiplier)
{
    color.alpha *= alphaMultiplier;
    return color;
}

bool IsSolid(const LColorizer& colorizer)
{
    return colorizer.GetType() == LColorizer::kSolid || colorizer.GetEndColor() == colorizer.GetColor();
}

// Gives a lock back however the code that took it leaves.
class LockGuard {
public:
    LockGuard(Imaging::Bitmap& image, Imaging::LockedPixels& lock) : mImage(image), mLock(lock) {}
    ~LockGuard() { (void)mImage.UnlockBits(&mLock); } // a failed unlock leaves nothing to do
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Imaging::Bitmap& mImage;
    Imaging::LockedPixels& mLock;
};

// The solid colorizer's byte maps: each colour byte c becomes the integer part of
// ((c / 255)(1 - a) + a C) 255 + 0.5, a = alpha multiplier × colour alpha, computed in
// single precision exactly as written and kept to its low 8 bits; alpha stays. Each
// output byte depends only on its input byte, so the formula is evaluated once per
// channel and byte value, each entry already in its channel's place in the pixel.
struct SolidColorTables {
    uint32_t red[256];
    uint32_t green[256];
    uint32_t blue[256];
    // The same maps as bytes, for the vector form.
    uint8_t redBytes[256];
    uint8_t greenBytes[256];
    uint8_t blueBytes[256];

    SolidColorTables(const Color& color, float alphaMultiplier)
    {
        const float a = alphaMultiplier * color.alpha;
        const float channels[3] = {color.red, color.green, color.blue};
        uint32_t* const tables[3] = {red, green, blue};
        for (int channel = 0; channel < 3; ++channel) {
            const int shift = 16 - 8 * channel;
            for (int c = 0; c < 256; ++c) {
                const float value =
                    ((static_cast<float>(c) / 255.0f) * (1.0f - a) + a * channels[channel]) * 255.0f + 0.5f;
                tables[channel][c] = (static_cast<uint32_t>(TruncateClamped<int32_t>(value)) & 0xFFu) << shift;
            }
        }
        for (int c = 0; c < 256; ++c) {
            redBytes[c] = static_cast<uint8_t>(red[c] >> 16);
            greenBytes[c] = static_cast<uint8_t>(green[c] >> 8);
            blueBytes[c] = static_cast<uint8_t>(blue[c]);
        }
    }

    uint32_t Map(uint32_t pixel) const
    {
        return (pixel & 0xFF000000u) | red[(pixel >> 16) & 0xFF] | green[(pixel >> 8) & 0xFF] | blue[pixel & 0xFF];
    }

    // One row of `width` pixels from `from` to `to`, a pixel at a time.
    void MapRow(const uint8_t* from, uint8_t* to, int32_t width) const
    {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, from + static_cast<ptrdiff_t>(x) * 4, sizeof pixel);
            pixel = Map(pixel);
            std::memcpy(to + static_cast<ptrdiff_t>(x) * 4, &pixel, sizeof pixel);
        }
    }
};

#ifdef QS_COLORIZE_BYTE_PERMUTE
#define QS_PERMUTE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

QS_PERMUTE_TARGET inline __m512i LoadQuarter(const uint8_t* map, int quarter)
{
    return _mm512_loadu_si512(map + 64 * quarter);
}

// Sixteen pixels at a time where the processor permutes bytes across a 64-byte register:
// each 256-byte map is four registers, and an input byte's low seven bits pick its entry
// from one half while its top bit picks the half. Byte 0 of each pixel word in memory
// takes the blue map, 1 green, 2 red, and 3 (alpha) stays. A plain row does three loads
// and a store per pixel; this one does a load and a store per sixteen. Returns the
// pixels done; the caller maps the rest.
QS_PERMUTE_TARGET int32_t MapRowByPermute(const SolidColorTables& tables, const uint8_t* from, uint8_t* to,
                                          int32_t width)
{
    const __m512i blue0 = LoadQuarter(tables.blueBytes, 0), blue1 = LoadQuarter(tables.blueBytes, 1);
    const __m512i blue2 = LoadQuarter(tables.blueBytes, 2), blue3 = LoadQuarter(tables.blueBytes, 3);
    const __m512i green0 = LoadQuarter(tables.greenBytes, 0), green1 = LoadQuarter(tables.greenBytes, 1);
    const __m512i green2 = LoadQuarter(tables.greenBytes, 2), green3 = LoadQuarter(tables.greenBytes, 3);
    const __m512i red0 = LoadQuarter(tables.redBytes, 0), red1 = LoadQuarter(tables.redBytes, 1);
    const __m512i red2 = LoadQuarter(tables.redBytes, 2), red3 = LoadQuarter(tables.redBytes, 3);
    constexpr __mmask64 kBlue = 0x1111111111111111u, kGreen = kBlue << 1, kRed = kBlue << 2;
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m512i in = _mm512_loadu_si512(from + static_cast<ptrdiff_t>(x) * 4);
        const __mmask64 upper = _mm512_movepi8_mask(in);
        const __m512i blue = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(blue0, in, blue1),
                                                    _mm512_permutex2var_epi8(blue2, in, blue3));
        const __m512i green = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(green0, in, green1),
                                                     _mm512_permutex2var_epi8(green2, in, green3));
        const __m512i red = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(red0, in, red1),
                                                   _mm512_permutex2var_epi8(red2, in, red3));
        __m512i out = _mm512_mask_blend_epi8(kBlue, in, blue);
        out = _mm512_mask_blend_epi8(kGreen, out, green);
        out = _mm512_mask_blend_epi8(kRed, out, red);
        _mm512_storeu_si512(to + static_cast<ptrdiff_t>(x) * 4, out);
    }
    return x;
}
#undef QS_PERMUTE_TARGET

bool ProcessorPermutesBytes()
{
    static const bool permutes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
    }();
    return permutes;
}
#endif

// One row of the solid colorizing, in the vector form where the processor has it.
void ColorizeRow(const SolidColorTables& tables, const uint8_t* from, uint8_t* to, int32_t width)
{
    int32_t done = 0;
#ifdef QS_COLORIZE_BYTE_PERMUTE
    if (width >= 16 && ProcessorPermutesBytes())
        done = MapRowByPermute(tables, from, to, width);
#endif
    tables.MapRow(from + static_cast<ptrdiff_t>(done) * 4, to + static_cast<ptrdiff_t>(done) * 4, width - done);
}

// A new pixel buffer of the view's size whose rows `writeRow(from, to, width)` fills from
// the view's rows, read through a lock; each row's padding is cleared, as a new buffer's
// is, and nothing else is written twice. Null when the view cannot be locked.
template <class WriteRow>
RCPtr<LPixelBuffer<uint32_t>> CopyView(Imaging::Bitmap* image, const IntRect& view, WriteRow writeRow)
{
    Imaging::LockedPixels lock;
    const Imaging::PixelRect area{view.x, view.y, view.width, view.height};
    if (image == nullptr || image->LockBits(area, Imaging::LockMode::Read, &lock) != Imaging::Status::Ok)
        return nullptr;
    LockGuard unlock(*image, lock);
    RCPtr<LPixelBuffer<uint32_t>> pixels(
        new LPixelBuffer<uint32_t>(view.width, view.height, LPixelBuffer<uint32_t>::Uncleared{}));
    const size_t rowBytes = static_cast<size_t>(view.width) * 4;
    const size_t padding = static_cast<size_t>(pixels->GetStride()) - rowBytes;
    for (int32_t y = 0; y < view.height; ++y) {
        auto* const row = reinterpret_cast<uint8_t*>(pixels->GetPixelPointer(0, y));
        writeRow(lock.scan0 + static_cast<int64_t>(y) * lock.stride, row, view.width);
        if (padding != 0)
            std::memset(row + rowBytes, 0, padding);
    }
    return pixels;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Pixel data

LBitmapData::LBitmapData(const RCPtr<LPixelBuffer<uint32_t>>& pixelBuffer) : mPixelBuffer(pixelBuffer) {}

LBitmapData::LBitmapData(const ConstRCPtr<LBitmap>& bitmap, Imaging::LockMode mode,
                         const RCPtr<LPixelBuffer<uint32_t>>& pixelBuffer)
    : mBitmap(bitmap)
{
    if (pixelBuffer)
        QS_THROW(DomainError, "Locked Pixel Data Takes No Pixel Buffer");
    Imaging::Bitmap* image = mBitmap ? mBitmap->GetGdiplusBitmap() : nullptr;
    if (image == nullptr)
        return;
    const IntRect& view = mBitmap->GetViewRect();
    mLocked = image->LockBits({view.x, view.y, view.width, view.height}, mode, &mLock) == Imaging::Status::Ok;
    if (!mLocked)
        mLock = Imaging::LockedPixels{};
}

LBitmapData::~LBitmapData()
{
    if (mLocked)
        (void)mBitmap->GetGdiplusBitmap()->UnlockBits(&mLock); // nothing to do about a failure here
}

int32_t LBitmapData::GetWidth() const
{
    return mPixelBuffer ? mPixelBuffer->GetWidth() : mLock.width;
}

int32_t LBitmapData::GetHeight() const
{
    return mPixelBuffer ? mPixelBuffer->GetHeight() : mLock.height;
}

int32_t LBitmapData::GetStride() const
{
    return mPixelBuffer ? mPixelBuffer->GetStride() : mLock.stride;
}

uint32_t* LBitmapData::GetPixelPointer(int32_t x, int32_t y)
{
    if (mPixelBuffer)
        return mPixelBuffer->GetPixelPointer(x, y);
    if (mLock.scan0 == nullptr || x < 0 || y < 0 || x >= mLock.width || y >= mLock.height)
        return nullptr;
    return reinterpret_cast<uint32_t*>(mLock.scan0 + static_cast<int64_t>(y) * mLock.stride + static_cast<int64_t>(x) * 4);
}

// ---------------------------------------------------------------------------------------
// Bitmaps

LBitmap::LBitmap() = default;
LBitmap::~LBitmap() = default;

uint32_t LBitmap::GetRegisteredCount()
{
    return static_cast<uint32_t>(GetRegistry().size());
}

RCPtr<LBitmap> LBitmap::Load(const WString& name)
{
    const WString key = RegistryKeyOf(name);
    if (key.IsEmpty())
        return nullptr;
    Registry& registry = GetRegistry();
    if (const auto found = registry.find(key); found != registry.end())
        return found->second;

    GlobalMemoryBlock block;
    if (LoadBytesToHGlobal(name, QSW("GDIPLUS"), block) != QS_S_OK)
        return nullptr;
    Imaging::Status status = Imaging::Status::Ok;
    std::unique_ptr<Imaging::Bitmap> image = Imaging::Bitmap::Decode(std::span(block.GetData(), block.GetSize()), &status);
    uint32_t firstPixel = 0;
    if (!image || image->GetPixel(0, 0, &firstPixel) != Imaging::Status::Ok)
        return nullptr;

    RCPtr<LBitmap> bitmap(new LBitmap);
    bitmap->mName = name;
    bitmap->mKey = key;
    bitmap->mViewRect = {0, 0, image->Width(), image->Height()};
    bitmap->mImage = std::move(image);
    registry.emplace(key, bitmap);
    bitmap->AddInternalReference();
    return bitmap;
}

Result LBitmap::ReleaseInternalReferences()
{
    if (!mName.IsEmpty()) {
        Registry& registry = GetRegistry();
        const auto found = registry.find(mKey);
        if (found != registry.end() && found->second.Get() == this) {
            mName.Clear();
            // Take the registry's reference out before dropping it, so the registry is
            // consistent when the release runs.
            RCPtr<LBitmap> registered = std::move(found->second);
            registry.erase(found);
            RemoveInternalReference();
            registered.Reset();
        }
    }
    return LRefCountedObject::ReleaseInternalReferences();
}

RCPtr<LBitmap> LBitmap::CreateSubBitmap(const IntRect& rect) const
{
    IntRect area = rect;
    if (area.width <= 0 || area.height <= 0)
        area = {0, 0, mViewRect.width, mViewRect.height};
    RCPtr<LBitmap> view(new LBitmap);
    // Offsets past the 32-bit range stay at its end rather than wrapping round.
    view->mViewRect = {TruncateClamped<int32_t>(static_cast<double>(mViewRect.x) + area.x),
                       TruncateClamped<int32_t>(static_cast<double>(mViewRect.y) + area.y), area.width, area.height};
    view->mParent = mParent ? mParent : ConstRCPtr<LBitmap>(this);
    return view;
}

RCPtr<LBitmap> LBitmap::WrapPixels(const RCPtr<LPixelBuffer<uint32_t>>& pixels)
{
    RCPtr<LBitmap> bitmap(new LBitmap);
    bitmap->mViewRect = {0, 0, pixels->GetWidth(), pixels->GetHeight()};
    bitmap->mPixelData = RCPtr<LBitmapData>(new LBitmapData(pixels));
    Imaging::Status status = Imaging::Status::Ok;
    bitmap->mImage = Imaging::Bitmap::Wrap(pixels->GetWidth(), pixels->GetHeight(), pixels->GetStride(),
                                           pixels->GetPixelPointer(0, 0), &status);
    if (!bitmap->mImage)
        QS_THROW(BadAlloc, "");
    return bitmap;
}

RCPtr<LBitmap> LBitmap::GetWriteable() const
{
    const RCPtr<LPixelBuffer<uint32_t>> pixels =
        CopyView(GetGdiplusBitmap(), mViewRect, [](const uint8_t* from, uint8_t* to, int32_t width) {
            std::memcpy(to, from, static_cast<size_t>(width) * 4);
        });
    if (!pixels)
        QS_THROW(RuntimeError, "Cannot Lock Bitmap");
    return WrapPixels(pixels);
}

RCPtr<LBitmap> LBitmap::CreateFilledBitmap(const IntPoint& size, const Color& color)
{
    if (size.x <= 0 || size.y <= 0)
        QS_THROW(RuntimeError, "Empty Bitmap Size");
    if (!IsWithinImageBounds(size))
        QS_THROW(RuntimeError, "Bitmap Too Large");
    RCPtr<LPixelBuffer<uint32_t>> pixels(new LPixelBuffer<uint32_t>(size.x, size.y));
    const uint32_t packed = color.ToARGB();
    for (int32_t y = 0; y < size.y; ++y) {
        uint32_t* row = pixels->GetPixelPointer(0, y);
        for (int32_t x = 0; x < size.x; ++x)
            row[x] = packed;
    }
    return WrapPixels(pixels);
}

RCPtr<LBitmap> LBitmap::CreateGradientFilledBitmap(const IntPoint& size, const Color& color1, const Color& color2,
                                                   const IntPoint& start, const IntPoint& end, bool radial)
{
    if (radial)
        QS_THROW(DomainError, "Radial Gradients Are Not Drawn");
    const ColorizerRCPtr solid = LColorizer::Create(color1, LColorizer::kSolid, Color(), 0, 0, 0, 0);
    RCPtr<LBitmap> bitmap = ApplyColorizer(solid, 1.0f, size, nullptr, nullptr);
    // Drawing failures are kept as the surface's last status and otherwise ignored.
    Imaging::Status status = Imaging::Status::Ok;
    if (std::unique_ptr<Imaging::Graphics> graphics = Imaging::Graphics::FromBitmap(*bitmap->mImage, &status))
        (void)graphics->FillRectangleLinearGradient({0, 0, size.x, size.y}, {start.x, start.y}, {end.x, end.y},
                                                    color1.ToARGB(), color2.ToARGB(), Imaging::WrapMode::Tile);
    return bitmap;
}

RCPtr<LBitmap> LBitmap::CreateColorizedBitmap(const ConstColorizerRCPtr& colorizer, float alphaMultiplier,
                                              const IntPoint& size)
{
    if (!colorizer || size.x <= 0 || size.y <= 0)
        QS_THROW(RuntimeError, "No Colorizer Or Empty Size");
    RCPtr<LBitmap> bitmap;
    if (IsSolid(*colorizer)) {
        bitmap = CreateFilledBitmap(size, WithAlphaTimes(colorizer->GetColor(), alphaMultiplier));
    } else {
        // The colorizer keeps its points as fractions of the size; pixels truncate.
        const IntPoint start{TruncateClamped<int32_t>(static_cast<float>(size.x) * colorizer->GetStartX()),
                             TruncateClamped<int32_t>(static_cast<float>(size.y) * colorizer->GetStartY())};
        const IntPoint end{TruncateClamped<int32_t>(static_cast<float>(size.x) * colorizer->GetEndX()),
                           TruncateClamped<int32_t>(static_cast<float>(size.y) * colorizer->GetEndY())};
        bitmap = CreateGradientFilledBitmap(size, WithAlphaTimes(colorizer->GetColor(), alphaMultiplier),
                                            WithAlphaTimes(colorizer->GetEndColor(), alphaMultiplier), start, end,
                                            colorizer->GetType() == LColorizer::kRadialGradient);
    }
    bitmap->mColorizer = colorizer;
    return bitmap;
}

RCPtr<LBitmap> LBitmap::ApplyColorizer(const ConstColorizerRCPtr& colorizer, float alphaMultiplier,
                                       const IntPoint& size, const ConstRCPtr<LBitmap>& bitmap,
                                       const ConstRCPtr<LBitmap>& mask)
{
    if (bitmap && mask)
        QS_THROW(DomainError, "Bitmap And Mask Both Given");
    if (!bitmap && !mask)
        return CreateColorizedBitmap(colorizer, alphaMultiplier, size);
    const LBitmap& source = bitmap ? *bitmap : *mask;
    if (colorizer && IsSolid(*colorizer)) {
        // The colour pass reads the source's pixels and writes the copy's in one go.
        const SolidColorTables tables(colorizer->GetColor(), alphaMultiplier);
        const auto colorizeRow = [&tables](const uint8_t* from, uint8_t* to, int32_t width) {
            ColorizeRow(tables, from, to, width);
        };
        const RCPtr<LPixelBuffer<uint32_t>> pixels = CopyView(source.GetGdiplusBitmap(), source.mViewRect, colorizeRow);
        if (!pixels)
            QS_THROW(RuntimeError, "Cannot Lock Bitmap");
        RCPtr<LBitmap> target = WrapPixels(pixels);
        target->mColorizer = colorizer;
        return target;
    }
    RCPtr<LBitmap> target = source.GetWriteable();
    if (!colorizer)
        QS_THROW(RuntimeError, "No Colorizer");
    target->mColorizer = colorizer;
    const RCPtr<LBitmap> overlay = CreateColorizedBitmap(colorizer, alphaMultiplier, target->GetSize());
    Imaging::Status status = Imaging::Status::Ok;
    if (std::unique_ptr<Imaging::Graphics> graphics = Imaging::Graphics::FromBitmap(*target->mImage, &status)) {
        (void)graphics->SetSmoothingMode(Imaging::SmoothingMode::HighQuality);
        (void)graphics->SetInterpolationMode(Imaging::InterpolationMode::HighQualityBicubic);
        (void)graphics->SetPixelOffsetMode(Imaging::PixelOffsetMode::HighQuality);
        (void)graphics->SetCompositingMode(Imaging::CompositingMode::SourceOver);
        (void)graphics->DrawImage(*overlay->mImage, {0, 0, target->GetWidth(), target->GetHeight()});
    }
    return target;
}

Color LBitmap::GetPixelColor(int32_t x, int32_t y) const
{
    Imaging::Bitmap* image = GetGdiplusBitmap();
    const int64_t imageX = static_cast<int64_t>(mViewRect.x) + x;
    const int64_t imageY = static_cast<int64_t>(mViewRect.y) + y;
    uint32_t argb = 0;
    if (image == nullptr || imageX < INT32_MIN || imageX > INT32_MAX || imageY < INT32_MIN || imageY > INT32_MAX ||
        image->GetPixel(static_cast<int32_t>(imageX), static_cast<int32_t>(imageY), &argb) != Imaging::Status::Ok)
        return Color();
    return Color(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
}

RCPtr<LBitmapData> LBitmap::GetBitmapData() const
{
    if (mParent)
        return mParent->GetBitmapData();
    return RCPtr<LBitmapData>(new LBitmapData(ConstRCPtr<LBitmap>(this), Imaging::LockMode::Read));
}

Imaging::Bitmap* LBitmap::GetGdiplusBitmap() const
{
    if (mImage)
        return mImage.get();
    return mParent ? mParent->mImage.get() : nullptr;
}

intptr_t LBitmap::GetHandle(const ConstRCPtr<LBitmap>& bitmap)
{
    return bitmap ? reinterpret_cast<intptr_t>(bitmap->GetGdiplusBitmap()) : 0;
}

const WString& LBitmap::GetSourceName() const
{
    return mParent ? mParent->mName : mName;
}

WString LBitmap::ToString() const
{
    const WString& source = GetSourceName();
    if (source.IsEmpty() && mColorizer)
        return mColorizer->GetName();
    return source;
}

} // namespace QS
