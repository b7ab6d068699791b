#include "QSFramework/ControlBase/Colorizer.h"

#include <utility>

#include "QSFramework/Notification/NoDestructor.h"

namespace QS {

namespace {

// The registry's order compares packed colours as signed 32-bit words, so an opaque
// colour (alpha byte 0x80 or more) sorts before a transparent one.
int32_t PackedSigned(const Color& color)
{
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
        mEndColor = Color();
        mStartX = mStartY = mEndX = mEndY = 0.0f;
    }
}

LColorizer::Registry& LColorizer::GetRegistry()
{
    // Never destroyed: holders in other static objects may release colorizers after
    // this function's statics would have gone, and the release looks the registry up.
    static Detail::NoDestructor<Registry> registry;
    return *registry;
}

uint32_t LColorizer::GetRegisteredCount()
{
    return static_cast<uint32_t>(GetRegistry().size());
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
    if (!(mColor == other->mColor))
        return false;
    if (mType != kSolid) {
        if (PackedSigned(mEndColor) < PackedSigned(other->mEndColor))
            return true;
        if (!(mEndColor == other->mEndColor))
            return false;
        const float mine[] = {mStartX, mStartY, mEndX, mEndY};
        const float theirs[] = {other->mStartX, other->mStartY, other->mEndX, other->mEndY};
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
    return IsEqual(other) || IsLess(other);
}

uint32_t LColorizer::FindInsertPosition(const LColorizer& colorizer)
{
    // The order is not a strict weak one (colours that pack alike are unordered), so the
    // search keeps to these exact steps: another bisection could land elsewhere.
    const Registry& registry = GetRegistry();
    const uint32_t count = static_cast<uint32_t>(registry.size());
    if (count == 0 || !registry[0]->IsLessOrEqual(&colorizer))
        return 0;
    if (count == 1)
        return 1;
    if (registry[count - 1]->IsLessOrEqual(&colorizer))
        return count;
    if (count == 2)
        return 1;
    uint32_t low = 1;
    uint32_t high = count - 1;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (registry[middle]->IsLessOrEqual(&colorizer))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void LColorizer::Register(const RCPtr<LColorizer>& colorizer, uint32_t position)
{
    Registry& registry = GetRegistry();
    registry.insert(registry.begin() + position, colorizer);
    colorizer->AddInternalReference();
}

RCPtr<LColorizer> LColorizer::Create(const Color& color, int32_t type, const Color& endColor, float startX,
                                     float startY, float endX, float endY)
{
    RCPtr<LColorizer> created(new LColorizer(WString(), type, color, endColor, startX, startY, endX, endY));
    const Registry& registry = GetRegistry();
    const uint32_t position = FindInsertPosition(*created);
    if (position > 0 && registry[position - 1]->HasSameValues(created.Get()))
        return registry[position - 1];
    if (position < registry.size() && registry[position]->HasSameValues(created.Get()))
        return registry[position];
    created->mName = WString(QSW("*")) + created->ToString();
    Register(created, position);
    return created;
}

Result LColorizer::ReleaseInternalReferences()
{
    Registry& registry = GetRegistry();
    for (auto it = registry.begin(); it != registry.end(); ++it) {
        if (it->Get() != this)
            continue;
        // Take the registry's reference out before dropping it, so the registry is
        // consistent when the release runs.
        RCPtr<LColorizer> registered = std::move(*it);
        registry.erase(it);
        RemoveInternalReference();
        registered.Reset();
        break;
    }
    return LRefCountedObject::ReleaseInternalReferences();
}

} // namespace QS
