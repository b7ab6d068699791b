/*
 * Holds the values a visual part is made from and hands out registered descriptors for them, named
 * or anonymous. The creators answer unusable input with null; otherwise they build a candidate,
 * pass it to the registry and return what the registry gives back, so callers must go on with that
 * pointer. Equality and order are worked out here field by field, from the image area down to the
 * name. The source bitmap and the finished visual part are cached on the descriptor for reuse.
 */
#include "QSFramework/ControlBase/VisualPartDescriptor.h"

#include <cmath>
#include <cstdint>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"

namespace QS {

namespace {

using PartRegistry = InterningRegistry<LVisualPartDescriptor>;

// Alpha modifiers closer than one step of a float near 1 (0x35A00000) are the same.
constexpr float kAlphaTolerance = 1.1920929e-06f;

// A width times a height as the 32-bit product, wrapping as the stored sizes would.
int32_t Area(int32_t width, int32_t height)
{
    // The product is taken unsigned because signed overflow is undefined. 65536 by 65536 wraps to
    // 0 and so sorts before 1 by 1.
    return static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
}

// The size order shared by parts and image areas: the smaller area first; equal areas
// by height when the widths are equal, else by width.
bool SizeIsLess(int32_t width, int32_t height, int32_t otherWidth, int32_t otherHeight)
{
    if (width == otherWidth && height == otherHeight)
        return false;
    const int32_t area = Area(width, height);
    const int32_t otherArea = Area(otherWidth, otherHeight);
    // 4 by 3 comes before 2 by 8, as 12 is below 16. 2 by 6 and 3 by 4 share the area 12, so the
    // smaller width decides further down.
    if (area != otherArea)
        return area < otherArea;
    // Equal widths and areas with different heights arise when the width is 0 or a product
    // wrapped.
    if (width == otherWidth)
        return height < otherHeight;
    return width < otherWidth;
}

bool SizesEqual(int32_t width, int32_t height, int32_t otherWidth, int32_t otherHeight)
{
    return width == otherWidth && height == otherHeight;
}

RCPtr<LVisualPartDescriptor> LoadSharedPart(const WString& name)
{
    LControlFactory* factory = Interning::CurrentControlFactory();
    return factory != nullptr ? factory->LoadSharedPart(name) : nullptr;
}

} // namespace

bool ImageRef::operator==(const ImageRef& other) const
{
    if (file.Compare(other.file, false) != 0)
        return false;
    // Two references without a file are equal whatever their rectangles hold. IsLess has the
    // matching test, so neither sorts before the other.
    if (file.IsEmpty())
        return true;
    return x == other.x && y == other.y && width == other.width && height == other.height;
}

bool ImageRef::IsLess(const ImageRef& other) const
{
    const int32_t files = file.Compare(other.file, false);
    if (files != 0)
        return files < 0;
    if (file.IsEmpty())
        return false;
    if (SizesEqual(width, height, other.width, other.height)) {
        if (x != other.x)
            return x < other.x;
        return y < other.y;
    }
    return SizeIsLess(width, height, other.width, other.height);
}

WString ImageRef::ToString() const
{
    // The folders are left out, so the text is the same wherever the skin lies.
    const WChar* text = file.GetString();
    const int32_t length = file.GetLength();
    int32_t start = 0;
    // Leaves start just past the last separator that is not the final character: for a/b.png it is
    // 2, which keeps b.png.
    for (int32_t i = 0; i < length; ++i)
        if ((text[i] == QSW('\\') || text[i] == QSW('/')) && i + 1 < length)
            start = i + 1;
    WString out = file.MidFrom(start);
    // The rectangle is written as top, left, bottom, right: x 10, y 20, width 30 and height 40
    // give :20:10:60:40.
    out.Append(WString::Format(QSW(":%d:%d:%d:%d"), y, x, y + height, x + width));
    return out;
}

LVisualPartDescriptor::LVisualPartDescriptor(const WString& name, const ImageRef& image, int32_t width,
                                             int32_t height, int32_t resizeType,
                                             const RCPtr<LColorizer>& colorizerRCPtr, float alphaModifier,
                                             const ImageRef& mask)
    : mName(name), mImage(image), mWidth(width), mHeight(height), mResizeType(resizeType),
      mColorizerRCPtr(colorizerRCPtr), mAlphaModifier(alphaModifier), mMask(mask)
{
    // The image area overrules the size passed in, which is why the image creators can pass 0 by
    // 0.
    if (!image.file.IsEmpty()) {
        mWidth = image.width;
        mHeight = image.height;
    }
}

LVisualPartDescriptor::~LVisualPartDescriptor()
{
    mCachedBitmapRCPtr.Reset();
    mCachedVisualPartRCPtr.Reset();
    mMask = ImageRef();
    mColorizerRCPtr.Reset();
    mImage = ImageRef();
    mName = WString();
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::CreateNamed(const WString& name, const ImageRef& image,
                                                                int32_t resizeType,
                                                                const RCPtr<LColorizer>& colorizerRCPtr,
                                                                float alphaModifier, const ImageRef& mask)
{
    // Names that IsAnonymousName recognises are refused, which keeps the caller's names apart from
    // those of anonymous descriptors.
    if (name.IsEmpty() || image.file.IsEmpty() || Interning::IsAnonymousName(name))
        return nullptr;
    return PartRegistry::InternNamed(RCPtr<LVisualPartDescriptor>(
        new LVisualPartDescriptor(name, image, 0, 0, resizeType, colorizerRCPtr, alphaModifier, mask)));
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::CreateNamedColorizer(const WString& name,
                                                                         const RCPtr<LColorizer>& colorizerRCPtr,
                                                                         int32_t width, int32_t height,
                                                                         int32_t resizeType, float alphaModifier,
                                                                         const ImageRef& mask)
{
    if (name.IsEmpty() || !colorizerRCPtr || Interning::IsAnonymousName(name))
        return nullptr;
    return PartRegistry::InternNamed(RCPtr<LVisualPartDescriptor>(new LVisualPartDescriptor(
        name, ImageRef(), width, height, resizeType, colorizerRCPtr, alphaModifier, mask)));
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::Create(const ImageRef& image, int32_t resizeType,
                                                           const RCPtr<LColorizer>& colorizerRCPtr,
                                                           float alphaModifier, const ImageRef& mask)
{
    if (image.file.IsEmpty())
        return nullptr;
    return PartRegistry::InternAnonymous(RCPtr<LVisualPartDescriptor>(
        new LVisualPartDescriptor(WString(), image, 0, 0, resizeType, colorizerRCPtr, alphaModifier, mask)));
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::CreateColorizer(const RCPtr<LColorizer>& colorizerRCPtr,
                                                                    int32_t width, int32_t height,
                                                                    int32_t resizeType, float alphaModifier,
                                                                    const ImageRef& mask)
{
    if (!colorizerRCPtr)
        return nullptr;
    return PartRegistry::InternAnonymous(RCPtr<LVisualPartDescriptor>(new LVisualPartDescriptor(
        WString(), ImageRef(), width, height, resizeType, colorizerRCPtr, alphaModifier, mask)));
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::CreateFromBitmap(const RCPtr<LBitmap>& bitmapRCPtr,
                                                                     int32_t resizeType, float alphaModifier,
                                                                     const ImageRef& mask)
{
    if (!bitmapRCPtr)
        return nullptr;
    // Colorizers are immutable; the bitmap only holds its own read-only.
    const RCPtr<LColorizer> colorizerRCPtr(const_cast<LColorizer*>(bitmapRCPtr->GetColorizer().Get()));
    const WString& source = bitmapRCPtr->GetSourceName();
    // A bitmap with a source is described by file and area, so its descriptor has the same values
    // as one created from that image area with the same settings. Storing the bitmap afterwards
    // spares LVisualPart::Create the reading of the file.
    if (!source.IsEmpty()) {
        const IntRect& area = bitmapRCPtr->GetViewRect();
        RCPtr<LVisualPartDescriptor> partRCPtr =
            Create(ImageRef{source, area.x, area.y, area.width, area.height}, resizeType, colorizerRCPtr,
                   alphaModifier, mask);
        if (partRCPtr)
            partRCPtr->SetCachedBitmap(bitmapRCPtr);
        return partRCPtr;
    }
    RCPtr<LVisualPartDescriptor> candidateRCPtr(new LVisualPartDescriptor(
        WString(), ImageRef(), bitmapRCPtr->GetWidth(), bitmapRCPtr->GetHeight(), resizeType, colorizerRCPtr,
        alphaModifier, mask));
    // Without a source the bitmap object itself is the identity. Both fields must be set before
    // interning, because the comparisons and ToString read them; otherwise two different bitmaps
    // of one size would look equal.
    candidateRCPtr->mExplicitBitmap = true;
    candidateRCPtr->mCachedBitmapRCPtr = bitmapRCPtr;
    return PartRegistry::InternAnonymous(candidateRCPtr);
}

RCPtr<LVisualPartDescriptor> LVisualPartDescriptor::Find(const WString& name, bool loadShared)
{
    RCPtr<LVisualPartDescriptor> partRCPtr = PartRegistry::FindByName(name);
    if (!partRCPtr && loadShared)
        return LoadSharedPart(name);
    return partRCPtr;
}

uint32_t LVisualPartDescriptor::GetNames(Array<WString>& names, bool includeAnonymous)
{
    return PartRegistry::GetNames(names, includeAnonymous, &LControlFactory::GetSharedPartNames);
}

Result LVisualPartDescriptor::Rename(const WString& oldName, const WString& newName)
{
    return PartRegistry::Rename(oldName, newName, &LControlFactory::GetSharedPartNames);
}

uint32_t LVisualPartDescriptor::GetRegisteredCount()
{
    return PartRegistry::GetCount();
}

uint32_t LVisualPartDescriptor::FindInsertPosition(const LVisualPartDescriptor& descriptor)
{
    return PartRegistry::FindInsertPosition(descriptor);
}

void LVisualPartDescriptor::SetCachedBitmap(const RCPtr<LBitmap>& bitmapRCPtr)
{
    // A visual part already built keeps the bitmap it was given; the new one reaches parts built
    // afterwards.
    mCachedBitmapRCPtr = bitmapRCPtr;
}

RCPtr<LVisualPart> LVisualPartDescriptor::GetVisualPart()
{
    if (!mCachedVisualPartRCPtr) {
        mCachedVisualPartRCPtr = LVisualPart::Create(RCPtr<LVisualPartDescriptor>(this));
        // The part holds a reference back to this descriptor, so the two keep each other alive
        // while the slot is filled. Counting the slot as an internal reference lets
        // LVisualPart::ReleaseInternalReferences see that there is a slot to empty, which ends the
        // cycle.
        if (mCachedVisualPartRCPtr)
            mCachedVisualPartRCPtr->AddInternalReference();
    }
    return mCachedVisualPartRCPtr;
}

bool LVisualPartDescriptor::HasCachedVisualPart() const
{
    return static_cast<bool>(mCachedVisualPartRCPtr);
}

void LVisualPartDescriptor::ClearCachedVisualPart()
{
    // The internal count is not lowered here; LVisualPart::ReleaseInternalReferences does that
    // before it calls. The next GetVisualPart builds a new part.
    mCachedVisualPartRCPtr.Reset();
}

// The name is left out, so a named and an anonymous descriptor can have the same values; IsEqual
// adds the name.
bool LVisualPartDescriptor::HasSameValues(const LVisualPartDescriptor* other) const
{
    if (other == nullptr)
        return false;
    if (!(mImage == other->mImage) || mWidth != other->mWidth || mHeight != other->mHeight ||
        mResizeType != other->mResizeType || !(mMask == other->mMask))
        return false;
    // Past this test the colorizers are both present or both null, so the comparison below is not
    // handed a null.
    if (static_cast<bool>(mColorizerRCPtr) != static_cast<bool>(other->mColorizerRCPtr))
        return false;
    if (mColorizerRCPtr && !mColorizerRCPtr->HasSameValues(other->mColorizerRCPtr.Get()))
        return false;
    // The negation makes a NaN count as different. 0.5 and 0.5000005 are about 5e-7 apart and pass
    // as the same; 0.5 and 0.50001 do not.
    if (!(std::fabs(mAlphaModifier - other->mAlphaModifier) < kAlphaTolerance))
        return false;
    if (mExplicitBitmap != other->mExplicitBitmap)
        return false;
    // A bitmap that merely caches the image file does not count. An explicit one must be the same
    // object; equal pixels are not enough.
    return !mExplicitBitmap || mCachedBitmapRCPtr.Get() == other->mCachedBitmapRCPtr.Get();
}

bool LVisualPartDescriptor::IsEqual(const LVisualPartDescriptor* other) const
{
    return HasSameValues(other) && mName.Compare(other->mName, false) == 0;
}

bool LVisualPartDescriptor::IsLess(const LVisualPartDescriptor* other) const
{
    if (other == nullptr)
        return false;
    // A key made of several values takes two tests: less answers true, then unequal answers false,
    // and equality moves on to the next key. Without the second test a later key could overrule an
    // earlier one and the order would contradict itself.
    if (mImage.IsLess(other->mImage))
        return true;
    if (!(mImage == other->mImage))
        return false;
    if (SizeIsLess(mWidth, mHeight, other->mWidth, other->mHeight))
        return true;
    if (!SizesEqual(mWidth, mHeight, other->mWidth, other->mHeight))
        return false;
    if (mResizeType != other->mResizeType)
        return mResizeType < other->mResizeType;
    const LColorizer* colorizer = mColorizerRCPtr.Get();
    const LColorizer* otherColorizer = other->mColorizerRCPtr.Get();
    // A missing colorizer sorts before a present one, which also keeps null out of the calls
    // below.
    if (colorizer == nullptr && otherColorizer != nullptr)
        return true;
    if (colorizer != nullptr && otherColorizer == nullptr)
        return false;
    if (colorizer != nullptr) {
        if (colorizer->IsLess(otherColorizer))
            return true;
        if (!colorizer->IsEqual(otherColorizer))
            return false;
    }
    // This comparison is exact, unlike the one in HasSameValues: closeness within a tolerance is
    // not transitive, so it cannot carry a consistent order.
    if (mAlphaModifier != other->mAlphaModifier)
        return mAlphaModifier < other->mAlphaModifier;
    if (mMask.IsLess(other->mMask))
        return true;
    if (!(mMask == other->mMask))
        return false;
    if (mExplicitBitmap != other->mExplicitBitmap)
        return !mExplicitBitmap;
    // The addresses are compared as integers, since ordering pointers to unrelated objects has no
    // specified result. The order they give holds for one run of the program.
    const auto bitmap = reinterpret_cast<uintptr_t>(mCachedBitmapRCPtr.Get());
    const auto otherBitmap = reinterpret_cast<uintptr_t>(other->mCachedBitmapRCPtr.Get());
    if (bitmap != otherBitmap)
        return bitmap < otherBitmap;
    return mName.Less(other->mName);
}

bool LVisualPartDescriptor::IsLessOrEqual(const LVisualPartDescriptor* other) const
{
    if (other == nullptr)
        return false;
    // Equality is asked first, so two descriptors that differ just by an alpha modifier within the
    // tolerance are less-or-equal in both directions.
    return IsEqual(other) || IsLess(other);
}

WString LVisualPartDescriptor::ToString() const
{
    WString image;
    if (mExplicitBitmap)
        image = WString::Format(QSW("%llX"),
                                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mCachedBitmapRCPtr.Get())));
    else
        image = mImage.ToString();
    const WString colorizerName = mColorizerRCPtr ? mColorizerRCPtr->GetName() : WString();
    // Twenty significant digits keep different alpha modifiers apart in the text. For a.png at 0,
    // 0 of 20 by 10, tiled, with no colorizer and alpha 1, the text starts
    // a.png:0:0:10:20:20:10:1::1: and the mask follows. The mask's temporary string lives until
    // Format has returned.
    return WString::Format(QSW("%s:%d:%d:%d:%s:%.20g:%s"), image.GetString(), mWidth, mHeight, mResizeType,
                           colorizerName.GetString(), static_cast<double>(mAlphaModifier),
                           mMask.ToString().GetString());
}

Result LVisualPartDescriptor::ReleaseInternalReferences()
{
    // The descriptor leaves the registry first, while its values are still whole; the base class
    // does its own release afterwards.
    PartRegistry::Withdraw(*this);
    return LRefCountedObject::ReleaseInternalReferences();
}

} // namespace QS
