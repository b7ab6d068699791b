#pragma once
// The drawable made from one visual-part descriptor: an image area, or a colorizer fill
// of a given size, drawn stretched, tiled, centred or fitted into a rectangle. Looks draw
// their client area, frame pieces and label colour with parts, and hit testing asks a
// part for the colour at a point to tell transparent pixels from solid ones. A part is
// immutable once built; the descriptor caches it, so every look using that descriptor
// shares one part, and tinting or gradient filling happens once, here.
//
//   RCPtr<LVisualPart> partRCPtr = descriptorRCPtr->GetVisualPart();
//   partRCPtr->Draw(renderer, {40.0f, 20.0f});                              // the caller set origin and clip
//   bool solid = (partRCPtr->GetColorAtPoint({3.0f, 4.0f}, {40.0f, 20.0f}) >> 24) != 0;
//
// Draw and GetColorAtPoint run on the paint and mouse-move paths, so broken skin data
// (a part with neither image nor colorizer, a gradient without its image, an unknown
// resize type) never throws out of them: they draw nothing or answer transparent and
// write the failure once per part to the debug output. SampleAt raises those failures.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LBitmap;
class LRenderer;
class LVisualPartDescriptor;

class LVisualPart : public virtual LRefCountedObject {
public:
    // The answer for a transparent point or a point outside the part.
    static constexpr uint32_t kTransparent = 0x00FFFFFF;

    // Resize types, as the descriptors store them.
    static constexpr int32_t kStretch = 0;
    static constexpr int32_t kTile = 1;
    static constexpr int32_t kCenter = 2;
    static constexpr int32_t kUniformFit = 3;

    // The part of a descriptor: its image area loaded and cut once into the descriptor's
    // cached bitmap, its mask area loaded and cut every time. Null for a null descriptor.
    static RCPtr<LVisualPart> Create(const RCPtr<LVisualPartDescriptor>& descriptor);

    // With a bitmap the part takes the bitmap's size. A colorizer tints the bitmap, or
    // fills a bitmap of its own when there is a mask or it is a gradient; only a solid
    // colorizer without image and mask stays a plain fill. A tint that cannot be made
    // (a radial gradient, an empty size, image and mask both) is reported once and
    // leaves the image untinted, or no image.
    LVisualPart(const WString& name, const RCPtr<LBitmap>& bitmap, int32_t resizeType,
                const RCPtr<LColorizer>& colorizer, const IntPoint& size, float alphaModifier,
                const RCPtr<LBitmap>& mask);
    ~LVisualPart() override;

    // Draws the part into {0, 0, size} of the renderer's current coordinates, the size
    // rounded to whole pixels; the caller sets origin and clip. Always QS_S_OK.
    virtual Result Draw(LRenderer& renderer, const FloatPoint& size);
    // Whether the part, drawn at `size`, is one blended rectangle of one colour (a solid
    // colorizer without image): then `rect`, in the part's coordinates, and `color`,
    // which Draw fills when its alpha is above 0.
    bool GetPlainFill(const FloatPoint& size, IntRect& rect, Color& color) const;

    // The packed 0xAARRGGBB colour of the part drawn at `drawnSize`, at `point`;
    // kTransparent outside the drawn size. Scaled down, a pixel is transparent only when
    // every source pixel under it is.
    uint32_t GetColorAtPoint(const FloatPoint& point, const FloatPoint& drawnSize) const;
    // The packed colour at a point of the part's own pixel grid; kTransparent outside
    // it. Runtime Error for a part with neither image nor colorizer, or with a gradient
    // colorizer and no image.
    uint32_t SampleAt(int32_t x, int32_t y) const;

    const WString& GetName() const { return mName; }
    const RCPtr<LBitmap>& GetBitmap() const { return mBitmap; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetResizeType() const { return mResizeType; }
    const RCPtr<LColorizer>& GetColorizer() const { return mColorizer; }
    float GetAlphaModifier() const { return mAlphaModifier; }
    const RCPtr<LBitmap>& GetMask() const { return mMask; }
    const RCPtr<LVisualPartDescriptor>& GetDescriptor() const { return mDescriptor; }

    // The descriptor's cache is this part's internal reference: empties it when set.
    // QS_S_FALSE when the part has no internal reference.
    Result ReleaseInternalReferences() override;

private:
    // The descriptor counts its cache slot as an internal reference of the part.
    friend class LVisualPartDescriptor;

    enum class Failure : uint8_t {
        kNone = 0,
        kNoFill,         // neither image nor colorizer
        kLinearGradient, // a linear gradient without its image
        kOtherGradient,  // another non-solid colorizer without its image
        kResizeType,     // a resize type that is none of the four
        kTint,           // the colorizer could not be applied at construction
    };

    // The colour at a point of the part's pixel grid, or a failure with kTransparent.
    uint32_t Sample(int32_t x, int32_t y, Failure& failure) const;
    // The first sample whose alpha is not 0 in the probe box at `corner` of `size`.
    uint32_t ProbeBox(float cornerX, float cornerY, float width, float height, Failure& failure) const;
    // Writes the failure's message to the debug output, once per kind for this part.
    void Report(Failure failure, const Detail::ThrowSite& site) const;

    WString mName;
    RCPtr<LBitmap> mBitmap;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mResizeType = kStretch;
    RCPtr<LColorizer> mColorizer;
    float mAlphaModifier = 1.0f;
    RCPtr<LBitmap> mMask;
    RCPtr<LVisualPartDescriptor> mDescriptor;
    // One bit per Failure already reported.
    mutable uint32_t mReported = 0;
};

using VisualPartRCPtr = RCPtr<LVisualPart>;

} // namespace QS
