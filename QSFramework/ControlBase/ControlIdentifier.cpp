#include "QSFramework/ControlBase/ControlIdentifier.h"

#include <algorithm>
#include <vector>

#include "QSFramework/Notification/NoDestructor.h"

namespace QS {

namespace {
using Registry = std::vector<RCPtr<LControlIdentifier>>;

Registry& GetRegistry()
{
    // Never destroyed, like the skin identifiers' registry.
    static Detail::NoDestructor<Registry> registry;
    return *registry;
}

Registry::iterator LowerBound(Registry& registry, const WString& text)
{
    return std::lower_bound(registry.begin(), registry.end(), text,
                            [](const RCPtr<LControlIdentifier>& entry, const WString& probe) {
                                return entry->GetText().Less(probe);
                            });
}
} // namespace

LControlIdentifier::LControlIdentifier(const RCPtr<LSkinIdentifier>& skinIdentifierRCPtr, const WString& name)
    : mName(name), mSkinIdentifierRCPtr(skinIdentifierRCPtr)
{
    mText = skinIdentifierRCPtr->GetText() + WString(QSW(":")) + name;
}

LControlIdentifier::~LControlIdentifier() = default;

RCPtr<LControlIdentifier> LControlIdentifier::Get(const WString& ownerName, const WString& skinName,
                                                  const WString& name)
{
    if (name.IsEmpty())
        return nullptr;
    RCPtr<LControlIdentifier> candidate(new LControlIdentifier(LSkinIdentifier::Get(ownerName, skinName), name));
    Registry& registry = GetRegistry();
    auto position = LowerBound(registry, candidate->mText);
    if (position != registry.end() && (*position)->mText.Equals(candidate->mText))
        return *position;
    registry.insert(position, candidate);
    candidate->AddInternalReference();
    return candidate;
}

bool LControlIdentifier::IsSameAs(const LControlIdentifier* other) const
{
    return other != nullptr && (other == this || mText.Equals(other->mText));
}

Result LControlIdentifier::ReleaseInternalReferences()
{
    Registry& registry = GetRegistry();
    auto position = LowerBound(registry, mText);
    if (position != registry.end() && position->Get() == this) {
        RCPtr<LControlIdentifier> registered = std::move(*position);
        registry.erase(position);
        RemoveInternalReference();
        registered.Reset();
    }
    return LRefCountedObject::ReleaseInternalReferences();
}

uint32_t LControlIdentifier::GetRegisteredCount()
{
    return static_cast<uint32_t>(GetRegistry().size());
}

} // namespace QS
