/*
 * Compares, orders and describes fills, and leaves their creation and release to a registry shared
 * by the whole class. Both creation functions build a candidate first and pass it on; the registry
 * answers with that candidate or with one it already holds, so only the returned pointer counts.
 * HasSameValues settles whether two fills are the same, while IsLess gives the order by which the
 * registry is searched. What a solid fill ignores is zeroed at construction and skipped in every
 * comparison.
 */
#include "QSFramework/ControlBase/Colorizer.h"

namespace QS {

namespace {

// The registry's order compares packed colours as signed 32-bit words, so an opaque
// colour (alpha byte 0x80 or more) sorts before a transparent one.
int32_t PackedSigned(const Color& color)
{
    // 0xFF000000 becomes -16777216 while 0x00FFFFFF stays 16777215, so opaque black comes first.
    return static_cast<int32_t>(color.ToARGB());
}

} // namespace

LColorizer::LColorizer(const WString& name, int32_t type, const Color& color, const Color& endColor, float startX,
                       float startY, float endX, float endY)
    : mName(name), mType(type), mColor(color)
{
    if (type != kSolid) {
        mEndColor = endColor;
        mStartX = startX;
        mStartY = startY;
        mEndX = endX;
        mEndY = endY;
    } else {
        // Two equal solid fills hold equal fields, whatever end colour and points their callers
        // passed.
        mEndColor = Color();
        mStartX = mStartY = mEndX = mEndY = 0.0f;
    }
}

using ColorizerRegistry = InterningRegistry<LColorizer>;

uint32_t LColorizer::GetRegisteredCount()
{
    return ColorizerRegistry::GetCount();
}

WString LColorizer::ToString() const
{
    WString text = WString::Format(QSW("%d:%s"), mType, mColor.ToHexText().GetString());
    if (mType != kSolid)
        text.Append(WString::Format(QSW(":%s:%f:%f:%f:%f"), mEndColor.ToHexText().GetString(),
                                    static_cast<double>(mStartX), static_cast<double>(mStartY),
                                    static_cast<double>(mEndX), static_cast<double>(mEndY)));
    return text;
}

bool LColorizer::HasSameValues(const LColorizer* other) const
{
    if (other == nullptr || mType != other->mType || !(mColor == other->mColor))
        return false;
    if (mType == kSolid)
        return true;
    return mEndColor == other->mEndColor && mStartX == other->mStartX && mStartY == other->mStartY &&
           mEndX == other->mEndX && mEndY == other->mEndY;
}

bool LColorizer::IsEqual(const LColorizer* other) const
{
    return other != nullptr && HasSameValues(other) && mName.Equals(other->mName);
}

bool LColorizer::IsLess(const LColorizer* other) const
{
    if (other == nullptr)
        return false;
    if (mType != other->mType)
        return mType < other->mType;
    if (PackedSigned(mColor) < PackedSigned(other->mColor))
        return true;
    // Reached when this colour does not pack lower; if the colours still differ, this one cannot
    // come first.
    if (!(mColor == other->mColor))
        return false;
    if (mType != kSolid) {
        if (PackedSigned(mEndColor) < PackedSigned(other->mEndColor))
            return true;
        if (!(mEndColor == other->mEndColor))
            return false;
        const float mine[] = {mStartX, mStartY, mEndX, mEndY};
        const float theirs[] = {other->mStartX, other->mStartY, other->mEndX, other->mEndY};
        // The first differing coordinate decides: (0, 0, 1, 0) comes before (0, 0.5, 0, 0), since
        // 0 < 0.5 in second place and the later 1 is not looked at.
        for (int i = 0; i < 4; ++i) {
            if (mine[i] < theirs[i])
                return true;
            if (mine[i] != theirs[i])
                return false;
        }
    }
    return mName.Less(other->mName);
}

bool LColorizer::IsLessOrEqual(const LColorizer* other) const
{
    if (other == nullptr)
        return false;
    // IsLess is strict, so equality has to be asked separately.
    return IsEqual(other) || IsLess(other);
}

uint32_t LColorizer::FindInsertPosition(const LColorizer& colorizer)
{
    return ColorizerRegistry::FindInsertPosition(colorizer);
}

RCPtr<LColorizer> LColorizer::CreateNamed(const WString& name, const Color& color, int32_t type,
                                          const Color& endColor, float startX, float startY, float endX, float endY)
{
    // Generated names begin with "*", so refusing them here keeps a program's name from colliding
    // with one.
    if (name.IsEmpty() || Interning::IsAnonymousName(name))
        return nullptr;
    return ColorizerRegistry::InternNamed(
        RCPtr<LColorizer>(new LColorizer(name, type, color, endColor, startX, startY, endX, endY)));
}

RCPtr<LColorizer> LColorizer::Create(const Color& color, int32_t type, const Color& endColor, float startX,
                                     float startY, float endX, float endY)
{
    // The empty name is a placeholder: the registry, a friend of this class, can give the final
    // one through SetName.
    return ColorizerRegistry::InternAnonymous(
        RCPtr<LColorizer>(new LColorizer(WString(), type, color, endColor, startX, startY, endX, endY)));
}

Result LColorizer::ReleaseInternalReferences()
{
    ColorizerRegistry::Withdraw(*this);
    return LRefCountedObject::ReleaseInternalReferences();
}

} // namespace QS
