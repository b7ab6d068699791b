/*
 * Builds a drawable from a descriptor's image area, mask and colorizer, paints it, and tells which
 * colour lies under a point of the painted result. Loading and tinting are done during
 * construction, so painting copies a finished bitmap or fills one rectangle. The point query maps
 * a drawn coordinate back onto the part's own pixel grid by resize type and reads there. Painting
 * and the query share one bit mask of failures already written, so whichever meets a failure first
 * silences the other.
 */
#include "QSFramework/ControlBase/VisualPart.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/System/DebugOutput.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"

namespace QS {

namespace {

// Floats compare to sizes within this much.
constexpr float kSizeTolerance = 1.1920929e-6f;
// Relative slack when a probe edge is snapped to whole pixels, so that a product such
// as 3 × (2 / 3) that lands just below a whole number still counts as that number.
constexpr float kEdgeSlack = 1.1920929e-7f;
// Part sizes beyond this are not exact in a float anyway.
constexpr float kSizeLimit = 8388608.0f;

int32_t Round(float value)
{
    return RoundHalfAway<int32_t>(static_cast<double>(value));
}

int32_t Truncate(float value)
{
    return TruncateClamped<int32_t>(static_cast<double>(value));
}

// Down to a whole pixel, with slack for products that miss a whole number narrowly.
int32_t SnapDown(float value)
{
    if (value >= 0)
        return Truncate(value + value * kEdgeSlack);
    // Truncation goes towards zero, so a negative value is first moved down by nearly 1: -2.5
    // becomes about -3.5 and gives -3. For a whole -2 the slack leaves about -2.9999998, which
    // still gives -2.
    return Truncate(value - (value * kEdgeSlack + 1.0f));
}

int32_t SnapUp(float value)
{
    const int32_t down = SnapDown(-value);
    // Rounding up is rounding the negated value down: 2.25 gives -3, then 3. The lowest int32_t
    // has no positive counterpart and negating it would overflow, so the largest value is
    // returned.
    return down == std::numeric_limits<int32_t>::lowest() ? std::numeric_limits<int32_t>::max() : -down;
}

bool HasAlpha(uint32_t argb)
{
    return (argb >> 24) != 0;
}

RCPtr<LBitmap> LoadArea(const ImageRef& image)
{
    RCPtr<LBitmap> loaded = LBitmap::Load(image.file);
    if (!loaded)
        return loaded;
    return loaded->CreateSubBitmap({image.x, image.y, image.width, image.height});
}

} // namespace

RCPtr<LVisualPart> LVisualPart::Create(const RCPtr<LVisualPartDescriptor>& descriptor)
{
    if (!descriptor)
        return nullptr;
    // The image is shared by every part of the descriptor; the mask is not kept.
    const ImageRef& image = descriptor->GetImage();
    // A bitmap already in the cache, such as one that CreateFromBitmap stored, is used without
    // reading the file. A load that gives null leaves the cache empty, so the next Create tries
    // again.
    if (!image.file.IsEmpty() && !descriptor->GetCachedBitmap())
        descriptor->SetCachedBitmap(LoadArea(image));
    RCPtr<LBitmap> mask;
    if (!descriptor->GetMask().file.IsEmpty())
        mask = LoadArea(descriptor->GetMask());
    RCPtr<LVisualPart> partRCPtr(new LVisualPart(descriptor->GetName(), descriptor->GetCachedBitmap(),
                                                 descriptor->GetResizeType(), descriptor->GetColorizer(),
                                                 {descriptor->GetWidth(), descriptor->GetHeight()},
                                                 descriptor->GetAlphaModifier(), mask));
    // The part now refers to its descriptor, whose cache may refer back to the part.
    // ReleaseInternalReferences needs this link to empty that cache and break the cycle.
    partRCPtr->mDescriptor = descriptor;
    return partRCPtr;
}

LVisualPart::LVisualPart(const WString& name, const RCPtr<LBitmap>& bitmap, int32_t resizeType,
                         const RCPtr<LColorizer>& colorizer, const IntPoint& size, float alphaModifier,
                         const RCPtr<LBitmap>& mask)
    : mName(name),
      mBitmap(bitmap),
      mWidth(bitmap ? bitmap->GetWidth() : size.x),
      mHeight(bitmap ? bitmap->GetHeight() : size.y),
      mResizeType(resizeType),
      mColorizer(colorizer),
      mAlphaModifier(alphaModifier),
      mMask(mask)
{
    // For a plain fill the alpha modifier is applied later, when GetPlainFill or Sample works out
    // the colour.
    if (!mColorizer || (!mBitmap && !mMask && mColorizer->GetType() == LColorizer::kSolid))
        return;
    // Tinted or filled once here, so drawing only copies pixels.
    try {
        mBitmap = LBitmap::ApplyColorizer(mColorizer, mAlphaModifier, {mWidth, mHeight}, mBitmap, mMask);
    } catch (const std::exception& failure) {
        // Built while a look is applied, on the paint path: broken skin data leaves the
        // part as it is and says so.
        mReported |= 1u << static_cast<uint32_t>(Failure::kTint);
        auto lock = GetDebugOutput().Lock();
        GetDebugOutput().Narrow() << failure.what() << std::endl;
    }
}

LVisualPart::~LVisualPart() = default;

Result LVisualPart::Draw(LRenderer& renderer, const FloatPoint& size)
{
    if (mBitmap) {
        // The renderers know no other way to fit an image; a plain fill needs none.
        if (mResizeType < kStretch || mResizeType > kUniformFit) {
            Report(Failure::kResizeType, QS_THROW_SITE);
            return QS_S_OK;
        }
        renderer.DrawBitmap(mBitmap, {0, 0, Round(size.x), Round(size.y)}, mResizeType);
        return QS_S_OK;
    }
    IntRect rect;
    Color color;
    if (GetPlainFill(size, rect, color)) {
        if (color.alpha > 0.0f)
            renderer.FillRect(rect, color, true);
    } else if (!mColorizer) {
        Report(Failure::kNoFill, QS_THROW_SITE);
    } else {
        Report(mColorizer->GetType() == LColorizer::kLinearGradient ? Failure::kLinearGradient
                                                                     : Failure::kOtherGradient,
               QS_THROW_SITE);
    }
    return QS_S_OK;
}

bool LVisualPart::GetPlainFill(const FloatPoint& size, IntRect& rect, Color& color) const
{
    if (mBitmap || !mColorizer || mColorizer->GetType() != LColorizer::kSolid)
        return false;
    color = mColorizer->GetColor();
    color.alpha *= mAlphaModifier;
    const int32_t width = Round(size.x);
    const int32_t height = Round(size.y);
    if (mResizeType == kCenter) {
        // In 64 bits: the halves of far-apart sizes do not fit 32.
        const auto half = [](int32_t outer, int32_t inner) {
            return static_cast<int32_t>((static_cast<int64_t>(outer) - inner) / 2);
        };
        // Centred, the fill keeps the part's own size: 10 wide in 40 starts at 15. In a smaller
        // drawn size the offset turns negative and the caller's clip has to cut the rest.
        rect = {half(width, mWidth), half(height, mHeight), mWidth, mHeight};
    } else {
        rect = {0, 0, width, height};
    }
    return true;
}

uint32_t LVisualPart::Sample(int32_t x, int32_t y, Failure& failure) const
{
    // Bounds come before the failure checks, so a point outside a broken part is plain transparent
    // and reports nothing. GetColorAtPoint relies on this for points beside a centred or fitted
    // image.
    if (x < 0 || x >= mWidth || y < 0 || y >= mHeight)
        return kTransparent;
    if (mBitmap)
        return mBitmap->GetPixelColor(x, y).ToARGB();
    if (!mColorizer) {
        failure = Failure::kNoFill;
        return kTransparent;
    }
    if (mColorizer->GetType() != LColorizer::kSolid) {
        failure = mColorizer->GetType() == LColorizer::kLinearGradient ? Failure::kLinearGradient
                                                                        : Failure::kOtherGradient;
        return kTransparent;
    }
    Color color = mColorizer->GetColor();
    color.alpha *= mAlphaModifier;
    return color.ToARGB();
}

uint32_t LVisualPart::SampleAt(int32_t x, int32_t y) const
{
    Failure failure = Failure::kNone;
    const uint32_t color = Sample(x, y, failure);
    if (failure != Failure::kNone)
        QS_THROW(RuntimeError, "");
    return color;
}

uint32_t LVisualPart::ProbeBox(float cornerX, float cornerY, float width, float height, Failure& failure) const
{
    // Only pixels of the part can answer, so the box is cut to it: a part scaled down
    // to almost nothing scans its own pixels at most.
    const int32_t left = std::max(SnapDown(cornerX), 0);
    const int32_t top = std::max(SnapDown(cornerY), 0);
    // The right and bottom edges are exclusive. A part 10 wide drawn 4 wide has 2.5 source pixels
    // per drawn one: at x = 1 the box runs from 2.5 to 5 and covers columns 2, 3 and 4.
    const int32_t right = std::min(SnapUp(cornerX + width), mWidth);
    const int32_t bottom = std::min(SnapUp(cornerY + height), mHeight);
    for (int32_t x = left; x < right; ++x)
        for (int32_t y = top; y < bottom; ++y) {
            const uint32_t color = Sample(x, y, failure);
            if (failure != Failure::kNone)
                return kTransparent;
            if (HasAlpha(color))
                return color;
        }
    return kTransparent;
}

uint32_t LVisualPart::GetColorAtPoint(const FloatPoint& point, const FloatPoint& drawnSize) const
{
    const float x = point.x;
    const float y = point.y;
    const float w = drawnSize.x;
    const float h = drawnSize.y;
    const float pw = std::clamp(static_cast<float>(mWidth), -kSizeLimit, kSizeLimit);
    const float ph = std::clamp(static_cast<float>(mHeight), -kSizeLimit, kSizeLimit);
    Failure failure = Failure::kNone;
    uint32_t color = kTransparent;
    if (std::fabs(w - pw) <= kSizeTolerance && std::fabs(h - ph) <= kSizeTolerance) {
        color = Sample(Round(x), Round(y), failure);
    } else if (!(x >= 0 && x < w && y >= 0 && y < h)) {
        // The test is a negation, so a NaN coordinate ends here too. Past it, w and h are above 0,
        // which the divisions below depend on.
        return kTransparent;
    } else {
        int32_t type = mResizeType;
        // Cross-multiplying compares the aspect ratios without a division: 20 by 10 drawn 40 by 20
        // gives 400 on both sides. Such a fit leaves no bars, so it is a stretch.
        if (type == kUniformFit && ph * w == pw * h)
            type = kStretch;
        switch (type) {
        case kTile: {
            const int32_t tileWidth = Truncate(pw + 0.5f);
            const int32_t tileHeight = Truncate(ph + 0.5f);
            // A tile under half a pixel never shows.
            if (tileWidth <= 0 || tileHeight <= 0)
                return kTransparent;
            // Tiles repeat from the origin, so the remainder is the place inside one tile: x = 23
            // over tiles of 10 reads column 3.
            color = Sample(Truncate(x + 0.5f) % tileWidth, Truncate(y + 0.5f) % tileHeight, failure);
            break;
        }
        case kCenter:
            // The margin is taken off first: a part 10 wide in 40 has 15 on both sides, so x = 17
            // reads column 2, while x = 3 gives -12 and is transparent.
            color = Sample(Round(x - (w - pw) / 2), Round(y - (h - ph) / 2), failure);
            break;
        case kUniformFit: {
            const float t = pw / w;
            const float u = ph / h;
            // The larger ratio of source to drawn pixels wins, so the whole image fits and the
            // other axis gets the bars. A part 20 by 10 drawn 40 by 40 has t = 0.5 and u = 0.25,
            // so s = 0.5 and offsetY = (20 - 10) / 2 = 5; y = 12 then reads row 1.
            const float s = std::max(t, u);
            const float offsetX = t > u ? 0.0f : (w * s - pw) / 2;
            const float offsetY = t > u ? (h * s - ph) / 2 : 0.0f;
            const float sourceX = s * x - offsetX;
            const float sourceY = s * y - offsetY;
            // Up to s = 1 a drawn pixel is no wider than a source pixel and one sample will do.
            // Above that, several source pixels share a drawn one, so a box is probed to avoid
            // missing a thin solid line.
            if (s <= 1.0f)
                color = Sample(Truncate(sourceX), Truncate(sourceY), failure);
            else
                color = ProbeBox(sourceX, sourceY, s, s, failure);
            break;
        }
        case kStretch: {
            const float t = pw / w;
            const float u = ph / h;
            // Shrinking on one axis is enough to need the box; the other side is held at 1 pixel.
            // A part 10 by 10 drawn 5 by 20 probes 2 by 1.
            if (w >= pw && h >= ph)
                color = Sample(Truncate(t * x), Truncate(u * y), failure);
            else
                color = ProbeBox(t * x, u * y, std::max(t, 1.0f), std::max(u, 1.0f), failure);
            break;
        }
        default:
            failure = Failure::kResizeType;
            break;
        }
    }
    if (failure != Failure::kNone) {
        Report(failure, QS_THROW_SITE);
        return kTransparent;
    }
    return color;
}

void LVisualPart::Report(Failure failure, const Detail::ThrowSite& site) const
{
    const uint32_t bit = 1u << static_cast<uint32_t>(failure);
    if ((mReported & bit) != 0)
        return;
    mReported |= bit;
    const std::string message = Detail::FormatFailure(FailureKind::RuntimeError, {}, {}, site);
    auto lock = GetDebugOutput().Lock();
    GetDebugOutput().Narrow() << message << std::endl;
}

Result LVisualPart::ReleaseInternalReferences()
{
    if (GetInternalRefCount() == 0)
        return QS_S_FALSE;
    if (mDescriptor && mDescriptor->HasCachedVisualPart()) {
        // Counted down first, so the release of the cache slot below is an ordinary one.
        RemoveInternalReference();
        // This may drop the last reference to the part, so no member is touched afterwards.
        mDescriptor->ClearCachedVisualPart();
    }
    return QS_S_OK;
}

} // namespace QS
