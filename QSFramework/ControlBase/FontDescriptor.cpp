#include "QSFramework/ControlBase/FontDescriptor.h"

#include <cmath>

namespace QS {

namespace {

// A plain `<` on floats is no strict weak order once a NaN comes in (a NaN would be
// "alike" every number while the numbers are ordered among themselves), and a sorted
// container then breaks. So every NaN sorts after every number and all NaNs are alike;
// 0 and -0 stay alike, as `<` has them.
bool SizeLess(float mine, float theirs)
{
    if (std::isnan(mine))
        return false;
    return std::isnan(theirs) || mine < theirs;
}

} // namespace

LFontDescriptor::~LFontDescriptor() = default;

RCPtr<LFontDescriptor> LFontDescriptor::CreateDefault()
{
    return RCPtr<LFontDescriptor>(new LFontDescriptor());
}

RCPtr<LFontDescriptor> LFontDescriptor::CreateCopy(const LFontDescriptor& source)
{
    RCPtr<LFontDescriptor> copyRCPtr(new LFontDescriptor());
    copyRCPtr->mFamily = source.mFamily;
    copyRCPtr->mStyle = source.mStyle;
    copyRCPtr->mSize = source.mSize;
    copyRCPtr->mSizeIsRelative = source.mSizeIsRelative;
    copyRCPtr->mSecondName = source.mSecondName;
    copyRCPtr->mXOverflow = source.mXOverflow;
    copyRCPtr->mYOverflow = source.mYOverflow;
    return copyRCPtr;
}

WString LFontDescriptor::ToString() const
{
    return WString::Format(QSW("%s:%d:%.20g:%d:%s:%d:%d"), mFamily.GetString(), mStyle, static_cast<double>(mSize),
                           mSizeIsRelative ? 1 : 0, mSecondName.GetString(), mXOverflow, mYOverflow);
}

bool LFontDescriptor::IsEqual(const LFontDescriptor* other) const
{
    if (other == nullptr)
        return false;
    if (!mFamily.Equals(other->mFamily) || mStyle != other->mStyle || mSize != other->mSize)
        return false;
    // A size of 0 inherits the size, so whether it would have been relative is moot.
    if (mSize != 0.0f && mSizeIsRelative != other->mSizeIsRelative)
        return false;
    return mSecondName.Equals(other->mSecondName) && mXOverflow == other->mXOverflow &&
           mYOverflow == other->mYOverflow;
}

bool LFontDescriptor::IsLess(const LFontDescriptor* other) const
{
    if (other == nullptr)
        return false;
    if (!mFamily.Equals(other->mFamily))
        return mFamily.Less(other->mFamily);
    if (mStyle != other->mStyle)
        return mStyle < other->mStyle;
    if (SizeLess(mSize, other->mSize))
        return true;
    if (SizeLess(other->mSize, mSize))
        return false;
    // The sizes are alike here, so both are 0 or neither is.
    if (mSize != 0.0f && mSizeIsRelative != other->mSizeIsRelative)
        return !mSizeIsRelative;
    if (!mSecondName.Equals(other->mSecondName))
        return mSecondName.Less(other->mSecondName);
    if (mXOverflow != other->mXOverflow)
        return mXOverflow < other->mXOverflow;
    return mYOverflow < other->mYOverflow;
}

} // namespace QS

namespace QS {

RCPtr<LFontDescriptor> LFontDescriptor::ApplyTo(const RCPtr<LFontDescriptor>& baseRCPtr) const
{
    RCPtr<LFontDescriptor> copyRCPtr = baseRCPtr ? CreateCopy(*baseRCPtr) : CreateDefault();
    LFontDescriptor& copy = *copyRCPtr;
    if (!mFamily.IsEmpty())
        copy.mFamily = mFamily;
    if (mStyle != -1)
        copy.mStyle = mStyle;
    if (mSize != 0.0f)
        copy.mSize = mSizeIsRelative ? mSize * copy.mSize : mSize;
    if (mXOverflow != kOverflowInherit)
        copy.mXOverflow = mXOverflow;
    if (mYOverflow != kOverflowInherit)
        copy.mYOverflow = mYOverflow;
    return copyRCPtr;
}

} // namespace QS
