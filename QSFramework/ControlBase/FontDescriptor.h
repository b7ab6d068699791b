#pragma once
// Which font a control's text uses, as a skin states it. Every field either sets a value
// or leaves it to the application's default font: an empty family, style -1, a size
// below 1 point and overflow -1 all mean "inherit". Control descriptors, look texts and
// skin font entries hold one; the document readers fill it field by field.
//
//   RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateDefault();
//   fontRCPtr->SetSize(1.5f);
//   fontRCPtr->SetSizeIsRelative(true);   // one and a half times the inherited size
//   fontRCPtr->ToString();                // ":-1:1.5:1::-1:-1"
//
// Descriptors are shared by reference count; whoever changes a shared one first takes
// its own copy with CreateCopy. The copy-on-write hook inherited from the base is not
// one of the ways to copy a descriptor.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LFontDescriptor : public virtual LRefCountedObject {
public:
    // How text that does not fit is treated on one axis.
    static constexpr int32_t kOverflowInherit = -1;
    static constexpr int32_t kOverflowClip = 0;
    static constexpr int32_t kOverflowExpand = 1;
    static constexpr int32_t kOverflowWrap = 2;

    LFontDescriptor() = default;
    ~LFontDescriptor() override;

    static RCPtr<LFontDescriptor> CreateDefault();
    // A new descriptor with every field of the source. Static so that holders of a
    // read-only pointer can copy too; `descriptor->CreateCopy()` does not compile, which
    // keeps callers off the base's copy hook.
    static RCPtr<LFontDescriptor> CreateCopy(const LFontDescriptor& source);

    const WString& GetFamily() const { return mFamily; }
    void SetFamily(const WString& family) { mFamily = family; }
    int32_t GetStyle() const { return mStyle; }
    void SetStyle(int32_t style) { mStyle = style; }
    // Points, or a factor on the inherited size when the size is relative.
    float GetSize() const { return mSize; }
    void SetSize(float size) { mSize = size; }
    bool GetSizeIsRelative() const { return mSizeIsRelative; }
    void SetSizeIsRelative(bool sizeIsRelative) { mSizeIsRelative = sizeIsRelative; }
    // No document carries it; it is copied, printed and compared like the rest.
    const WString& GetSecondName() const { return mSecondName; }
    void SetSecondName(const WString& secondName) { mSecondName = secondName; }
    int32_t GetXOverflow() const { return mXOverflow; }
    void SetXOverflow(int32_t overflow) { mXOverflow = overflow; }
    int32_t GetYOverflow() const { return mYOverflow; }
    void SetYOverflow(int32_t overflow) { mYOverflow = overflow; }

    // A copy of the base with every field this descriptor sets laid over it: a face name,
    // a style other than -1, a size other than 0 (a relative one multiplies the base's),
    // an overflow other than inherit. The relative flag itself is not copied. Null base:
    // a default base.
    RCPtr<LFontDescriptor> ApplyTo(const RCPtr<LFontDescriptor>& baseRCPtr) const;

    // "family:style:size:relative:second name:x overflow:y overflow", the size with 20
    // significant digits. Equal texts describe the same font.
    WString ToString() const override;

    // False for null. Whether the size is relative matters only for a size other than 0.
    bool IsEqual(const LFontDescriptor* other) const;
    // The order of sorted containers of descriptors, field by field as ToString prints
    // them; false for null.
    bool IsLess(const LFontDescriptor* other) const;

private:
    WString mFamily;
    int32_t mStyle = -1;
    float mSize = 0.0f;
    bool mSizeIsRelative = false;
    WString mSecondName;
    int32_t mXOverflow = kOverflowInherit;
    int32_t mYOverflow = kOverflowInherit;
};

} // namespace QS
