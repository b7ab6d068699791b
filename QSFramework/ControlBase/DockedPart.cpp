/*
 * Compares, prints and interns pairs of a visual part and a placement. Create hands a fresh
 * candidate to the registry, which answers with the object already registered for an equal pair if
 * there is one. The registry is sorted by the comparisons here, so part and placement must not
 * change while an object is registered. ReleaseInternalReferences takes the object out again.
 */
#include "QSFramework/ControlBase/DockedPart.h"

namespace QS {

namespace {
using DockedPartRegistry = InterningRegistry<LDockedPart>;
} // namespace

bool DockPlacement::IsEqual(const DockPlacement& other) const
{
    // A width or height counts only while its flag is set, the same rule as in IsLess, so two
    // placements are equal exactly when neither is less.
    return edges == other.edges && offsetLeft == other.offsetLeft && offsetTop == other.offsetTop &&
           offsetRight == other.offsetRight && offsetBottom == other.offsetBottom && hasWidth == other.hasWidth &&
           (!hasWidth || width == other.width) && hasHeight == other.hasHeight &&
           (!hasHeight || height == other.height);
}

bool DockPlacement::IsLess(const DockPlacement& other) const
{
    const int32_t mine[] = {edges, offsetLeft, offsetTop, offsetRight, offsetBottom};
    const int32_t theirs[] = {other.edges, other.offsetLeft, other.offsetTop, other.offsetRight, other.offsetBottom};
    for (int i = 0; i < 5; ++i)
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i];
    // The flags differ here, so the side without a width is the lesser.
    if (hasWidth != other.hasWidth)
        return !hasWidth;
    if (hasWidth && width != other.width)
        return width < other.width;
    if (hasHeight != other.hasHeight)
        return !hasHeight;
    // Both height flags agree by now; when both are clear the placements tie and the answer is
    // false.
    return hasHeight && height < other.height;
}

WString DockPlacement::ToString() const
{
    const WString widthText = hasWidth ? WString::Format(QSW(":W%d"), width) : WString();
    const WString heightText = hasHeight ? WString::Format(QSW(":H%d"), height) : WString();
    // Edges 3 with zero offsets and a width of 20 give "3:0:0:0:0:W20"; a size that is not set
    // adds nothing.
    return WString::Format(QSW("%d:%d:%d:%d:%d%s%s"), edges, offsetLeft, offsetTop, offsetRight, offsetBottom,
                           widthText.GetString(), heightText.GetString());
}

LDockedPart::LDockedPart(const RCPtr<LVisualPartDescriptor>& partRCPtr, const DockPlacement& placement)
    : mPartRCPtr(partRCPtr), mPlacement(placement)
{
}

RCPtr<LDockedPart> LDockedPart::Create(const RCPtr<LVisualPartDescriptor>& partRCPtr, const DockPlacement& placement)
{
    return DockedPartRegistry::InternByWalk(RCPtr<LDockedPart>(new LDockedPart(partRCPtr, placement)));
}

uint32_t LDockedPart::GetRegisteredCount()
{
    return DockedPartRegistry::GetCount();
}

uint32_t LDockedPart::FindInsertPosition(const LDockedPart& dockedPart)
{
    return DockedPartRegistry::FindInsertPosition(dockedPart);
}

bool LDockedPart::IsEqual(const LDockedPart* other) const
{
    return other != nullptr && mPartRCPtr.Get() == other->mPartRCPtr.Get() && mPlacement.IsEqual(other->mPlacement);
}

bool LDockedPart::IsLess(const LDockedPart* other) const
{
    if (other == nullptr)
        return false;
    const LVisualPartDescriptor* part = mPartRCPtr.Get();
    const LVisualPartDescriptor* otherPart = other->mPartRCPtr.Get();
    // A missing part sorts before every present one, and two missing parts fall through to the
    // placement.
    if (part == nullptr && otherPart != nullptr)
        return true;
    if (part != nullptr && otherPart == nullptr)
        return false;
    if (part != nullptr) {
        if (part->IsLess(otherPart))
            return true;
        // Neither less nor equal means this part is the greater, so the placement must not be
        // consulted.
        if (!part->IsEqual(otherPart))
            return false;
    }
    return mPlacement.IsLess(other->mPlacement);
}

bool LDockedPart::IsLessOrEqual(const LDockedPart* other) const
{
    return IsEqual(other) || IsLess(other);
}

WString LDockedPart::ToString() const
{
    const WString partName = mPartRCPtr ? mPartRCPtr->GetName() : WString();
    // The temporary placement text lives until the full expression ends, so its pointer stays
    // valid during the call. Without a part the text ends in the colon.
    return WString::Format(QSW("%s:%s"), mPlacement.ToString().GetString(), partName.GetString());
}

Result LDockedPart::ReleaseInternalReferences()
{
    DockedPartRegistry::Withdraw(*this);
    return LRefCountedObject::ReleaseInternalReferences();
}

} // namespace QS
