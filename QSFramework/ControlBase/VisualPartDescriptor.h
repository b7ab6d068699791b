#pragma once
// What one drawable piece of a skin looks like: an area of an image file or a plain
// colorizer fill, with its size, how it is fitted into the rectangle it is drawn in,
// an optional tint, a factor on the tint's opacity and an optional mask. Descriptors
// are interned like colorizers: one registry in the order of IsLess, equal values
// share one object, anonymous descriptors are named "*" and their text form. A
// descriptor caches the visual part made from it and the bitmap that part loaded.
//
//   RCPtr<LVisualPartDescriptor> partRCPtr =
//       LVisualPartDescriptor::CreateNamed(QSW("Knob"), ImageRef{QSW("knob.png"), 0, 0, 24, 24},
//                                          LVisualPartDescriptor::kStretch, nullptr, 1.0f, ImageRef());
//   RCPtr<LVisualPart> drawableRCPtr = partRCPtr->GetVisualPart();
//
// Threading: the user-interface thread only; the registry and the caches have no lock.
#include <cstdint>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/InterningRegistry.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LBitmap;
class LVisualPart;

// An area of an image file; an empty file means no image.
struct ImageRef {
    WString file;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    // File names equal ignoring case; the areas count only when there is a file.
    bool operator==(const ImageRef& other) const;
    // By file name ignoring case, then (for equal non-empty files) x and y when the
    // sizes are equal, else the size order of the part descriptors.
    bool IsLess(const ImageRef& other) const;
    // The file's name without its folders, then ":y:x:y+height:x+width".
    WString ToString() const;
};

class LVisualPartDescriptor : public virtual LRefCountedObject {
public:
    static constexpr int32_t kStretch = 0;
    static constexpr int32_t kTile = 1;
    static constexpr int32_t kCenter = 2;
    static constexpr int32_t kUniformFit = 3;

    // The named requests answer the part registered under exactly that name when its
    // values are these, else adopt an anonymous part with these values, else register a
    // new one. Null, nothing registered, for an empty or "*" name, a name registered
    // with other values, an image without a file (CreateNamed) or no colorizer
    // (CreateNamedColorizer).
    static RCPtr<LVisualPartDescriptor> CreateNamed(const WString& name, const ImageRef& image, int32_t resizeType,
                                                    const RCPtr<LColorizer>& colorizerRCPtr, float alphaModifier,
                                                    const ImageRef& mask);
    static RCPtr<LVisualPartDescriptor> CreateNamedColorizer(const WString& name,
                                                             const RCPtr<LColorizer>& colorizerRCPtr, int32_t width,
                                                             int32_t height, int32_t resizeType, float alphaModifier,
                                                             const ImageRef& mask);
    // The anonymous requests answer any registered part with these values, else a new
    // one named "*" and its text form. Null for an image without a file (Create) or no
    // colorizer (CreateColorizer).
    static RCPtr<LVisualPartDescriptor> Create(const ImageRef& image, int32_t resizeType,
                                               const RCPtr<LColorizer>& colorizerRCPtr, float alphaModifier,
                                               const ImageRef& mask);
    static RCPtr<LVisualPartDescriptor> CreateColorizer(const RCPtr<LColorizer>& colorizerRCPtr, int32_t width,
                                                        int32_t height, int32_t resizeType, float alphaModifier,
                                                        const ImageRef& mask);
    // A bitmap cut from a file is the part of that file and area, now caching this
    // bitmap; a bitmap without a file is a part of its own, told apart by the bitmap's
    // identity. Both take the bitmap's colorizer. Null for no bitmap.
    static RCPtr<LVisualPartDescriptor> CreateFromBitmap(const RCPtr<LBitmap>& bitmapRCPtr, int32_t resizeType,
                                                         float alphaModifier, const ImageRef& mask);

    // The part registered under exactly that name; else, when asked, the shared part
    // document of that name; else null.
    static RCPtr<LVisualPartDescriptor> Find(const WString& name, bool loadShared);
    // Registered names (the "*" names only when asked) and the shared part documents'
    // names, each once, sorted by code unit. Returns the count.
    static uint32_t GetNames(Array<WString>& names, bool includeAnonymous);
    // QS_E_INVALIDARG for a new name that is empty, begins with "*" or is taken exactly;
    // QS_E_FAIL when no part has the old name; QS_S_OK once renamed.
    static Result Rename(const WString& oldName, const WString& newName);

    static uint32_t GetRegisteredCount();
    static uint32_t FindInsertPosition(const LVisualPartDescriptor& descriptor);

    const WString& GetName() const { return mName; }
    const ImageRef& GetImage() const { return mImage; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetResizeType() const { return mResizeType; }
    const RCPtr<LColorizer>& GetColorizer() const { return mColorizerRCPtr; }
    float GetAlphaModifier() const { return mAlphaModifier; }
    const ImageRef& GetMask() const { return mMask; }
    bool HasExplicitBitmap() const { return mExplicitBitmap; }

    const RCPtr<LBitmap>& GetCachedBitmap() const { return mCachedBitmapRCPtr; }
    void SetCachedBitmap(const RCPtr<LBitmap>& bitmapRCPtr);

    // The visual part made from this descriptor, made on first use and cached; the
    // cache counts as an internal reference of the part, which the part's
    // ReleaseInternalReferences cuts with ClearCachedVisualPart.
    RCPtr<LVisualPart> GetVisualPart();
    bool HasCachedVisualPart() const;
    void ClearCachedVisualPart();

    // The comparisons answer false for a null other. Names do not take part in
    // HasSameValues; IsEqual adds them ignoring case; IsLess ends with them exactly.
    bool HasSameValues(const LVisualPartDescriptor* other) const;
    bool IsEqual(const LVisualPartDescriptor* other) const;
    bool IsLess(const LVisualPartDescriptor* other) const;
    bool IsLessOrEqual(const LVisualPartDescriptor* other) const;

    // "image:width:height:resize:colorizer name:alpha:mask"; a bitmap without a file
    // stands as its identity in upper-case hexadecimal.
    WString ToString() const override;
    Result ReleaseInternalReferences() override;
    ~LVisualPartDescriptor() override;

private:
    friend class InterningRegistry<LVisualPartDescriptor>;

    LVisualPartDescriptor(const WString& name, const ImageRef& image, int32_t width, int32_t height,
                          int32_t resizeType, const RCPtr<LColorizer>& colorizerRCPtr, float alphaModifier,
                          const ImageRef& mask);
    void SetName(const WString& name) { mName = name; }

    WString mName;
    ImageRef mImage;
    bool mExplicitBitmap = false;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mResizeType;
    RCPtr<LColorizer> mColorizerRCPtr;
    float mAlphaModifier;
    ImageRef mMask;
    RCPtr<LVisualPart> mCachedVisualPartRCPtr;
    RCPtr<LBitmap> mCachedBitmapRCPtr;
};

using VisualPartDescriptorRCPtr = RCPtr<LVisualPartDescriptor>;

} // namespace QS
