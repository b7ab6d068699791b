#pragma once
// The image type of the user interface. A bitmap is one of three kinds, and no
// operation turns one into another:
// - a decoded image, loaded once by name (a "::" resource or a file) and shared through
//   a process-wide registry for as long as anything outside the registry holds it;
// - a view: a rectangle of a decoded or generated image, sharing its pixels (a view of
//   a view is made a view of the image itself, offsets added; nothing is clipped);
// - a generated image: a fill, a gradient or a writeable copy, whose image wraps its own
//   pixel buffer.
// Loaded pixels are never written: every operation that changes pixels takes a private
// writeable copy first. Pixels are straight 32-bit ARGB words 0xAARRGGBB.
//
//   RCPtr<LBitmap> button = LBitmap::Load(QSW("::buttonOn.png"));
//   RCPtr<LBitmap> left = button->CreateSubBitmap({0, 0, 4, 4});
//   RCPtr<LBitmap> tinted = LBitmap::ApplyColorizer(colorizer, 1.0f, left->GetSize(), left, nullptr);
//
// Failures are Runtime and Domain Errors (see each operation); an image that cannot be
// read or decoded is no failure: Load returns null.
//
// Threading: the user-interface thread only; the registry has no lock.
#include <cstdint>
#include <memory>

#include "Platform/Imaging.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Graphics/BitmapData.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LBitmap : public virtual LRefCountedObject {
public:
    // The registered bitmap of that name, decoded and registered on first use. Names
    // beginning with "::" are resources of type "GDIPLUS" and are keyed by their upper
    // case; others are files, keyed by the path as the file system tells files apart.
    // Null, nothing registered, when the image cannot be read or decoded.
    static RCPtr<LBitmap> Load(const WString& name);

    // A view of {x, y, width, height} relative to this bitmap's view; a width or height
    // of 0 or less takes this bitmap's whole view.
    RCPtr<LBitmap> CreateSubBitmap(const IntRect& rect) const;
    // A generated copy of the visible pixels. Runtime Error when the view cannot be
    // locked (it lies outside the image, or the image is locked).
    RCPtr<LBitmap> GetWriteable() const;

    // Every pixel the colour. Runtime Error for a width or height of 0 or less, or an
    // image larger than the images facility holds.
    static RCPtr<LBitmap> CreateFilledBitmap(const IntPoint& size, const Color& color);
    // A linear gradient from `start` (colour1) to `end` (colour2), repeated past its
    // ends. Domain Error for a radial one.
    static RCPtr<LBitmap> CreateGradientFilledBitmap(const IntPoint& size, const Color& color1, const Color& color2,
                                                     const IntPoint& start, const IntPoint& end, bool radial);
    // The colorizer alone, its colours' alpha times `alphaMultiplier`. Runtime Error
    // without a colorizer or for a width or height of 0 or less.
    static RCPtr<LBitmap> CreateColorizedBitmap(const ConstColorizerRCPtr& colorizer, float alphaMultiplier,
                                                const IntPoint& size);
    // The colorized writeable copy of the bitmap or of the mask (a mask keeps its alpha
    // shape and takes the colour), or CreateColorizedBitmap when neither is given. Domain
    // Error with both; Runtime Error with either but no colorizer.
    static RCPtr<LBitmap> ApplyColorizer(const ConstColorizerRCPtr& colorizer, float alphaMultiplier,
                                         const IntPoint& size, const ConstRCPtr<LBitmap>& bitmap,
                                         const ConstRCPtr<LBitmap>& mask);

    // The pixel at (x, y) of the view, each channel its byte / 255; all zeros outside
    // the image.
    Color GetPixelColor(int32_t x, int32_t y) const;
    // A read lock of the whole image behind this bitmap.
    RCPtr<LBitmapData> GetBitmapData() const;
    // The image of this bitmap or of the bitmap it views; null when there is none.
    Platform::Imaging::Bitmap* GetGdiplusBitmap() const;
    // The address of the image behind the bitmap, at full pointer width: the key of the
    // renderers' texture and image caches. 0 for null.
    static intptr_t GetHandle(const ConstRCPtr<LBitmap>& bitmap);
    // The name given to Load of the image behind this bitmap.
    const WString& GetSourceName() const;
    // The source name; when that is empty, the name of the colorizer it was made with.
    WString ToString() const override;

    const IntRect& GetViewRect() const { return mViewRect; }
    int32_t GetWidth() const { return mViewRect.width; }
    int32_t GetHeight() const { return mViewRect.height; }
    IntPoint GetSize() const { return {mViewRect.width, mViewRect.height}; }
    const ConstRCPtr<LBitmap>& GetParent() const { return mParent; }
    const ConstColorizerRCPtr& GetColorizer() const { return mColorizer; }

    // Drops the registry's entry when only the registry still holds the bitmap.
    Result ReleaseInternalReferences() override;
    ~LBitmap() override;

    // The number of registered images.
    static uint32_t GetRegisteredCount();

private:
    LBitmap();
    LBitmap(const LBitmap&) = delete;
    LBitmap& operator=(const LBitmap&) = delete;

    // A generated image wrapping `pixels`.
    static RCPtr<LBitmap> WrapPixels(const RCPtr<LPixelBuffer<uint32_t>>& pixels);

    IntRect mViewRect;
    ConstRCPtr<LBitmap> mParent;
    WString mName;
    WString mKey;
    RCPtr<LBitmapData> mPixelData;
    ConstColorizerRCPtr mColorizer;
    // Declared after the pixel data, so an image that wraps it goes first.
    std::unique_ptr<Platform::Imaging::Bitmap> mImage;
};

using BitmapRCPtr = RCPtr<LBitmap>;
using ConstBitmapRCPtr = ConstRCPtr<LBitmap>;

} // namespace QS
