#include "QSFramework/ControlBase/SkinIdentifier.h"

#include <algorithm>
#include <vector>

#include "QSFramework/Notification/NoDestructor.h"

namespace QS {

const WChar* const LSkinIdentifier::kApplicationOwnerText = QSW("-App-");

namespace {
using Registry = std::vector<RCPtr<LSkinIdentifier>>;

Registry& GetRegistry()
{
    // Never destroyed: holders in other static objects may release identifiers after
    // this function's statics would have gone, and the release looks the registry up.
    static Detail::NoDestructor<Registry> registry;
    return *registry;
}

Registry::iterator LowerBound(Registry& registry, const WString& text)
{
    return std::lower_bound(registry.begin(), registry.end(), text,
                            [](const RCPtr<LSkinIdentifier>& entry, const WString& probe) {
                                return entry->GetText().Less(probe);
                            });
}
} // namespace

LSkinIdentifier::LSkinIdentifier(const WString& ownerName, const WString& skinName)
    : mOwnerName(ownerName), mSkinName(skinName)
{
    mText = (ownerName.IsEmpty() ? WString(kApplicationOwnerText) : ownerName) + WString(QSW(":")) + skinName;
}

LSkinIdentifier::~LSkinIdentifier() = default;

RCPtr<LSkinIdentifier> LSkinIdentifier::Get(const WString& ownerName, const WString& skinName)
{
    RCPtr<LSkinIdentifier> candidate(new LSkinIdentifier(ownerName, skinName));
    Registry& registry = GetRegistry();
    auto position = LowerBound(registry, candidate->mText);
    if (position != registry.end() && (*position)->mText.Equals(candidate->mText))
        return *position;
    registry.insert(position, candidate);
    candidate->AddInternalReference();
    return candidate;
}

bool LSkinIdentifier::IsSameAs(const LSkinIdentifier* other) const
{
    return other != nullptr && (other == this || mText.Equals(other->mText));
}

Result LSkinIdentifier::ReleaseInternalReferences()
{
    Registry& registry = GetRegistry();
    auto position = LowerBound(registry, mText);
    // Equal texts never stand twice, but compare the object: only this one may leave.
    if (position != registry.end() && position->Get() == this) {
        // Out of the registry before the reference drops, so the registry is
        // consistent while the release runs.
        RCPtr<LSkinIdentifier> registered = std::move(*position);
        registry.erase(position);
        RemoveInternalReference();
        registered.Reset();
    }
    return LRefCountedObject::ReleaseInternalReferences();
}

uint32_t LSkinIdentifier::GetRegisteredCount()
{
    return static_cast<uint32_t>(GetRegistry().size());
}

} // namespace QS
