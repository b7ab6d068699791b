/*
 * Joins a skin identifier's text and a control name into one text, and passes a new candidate
 * through the shared registry, so Get may hand back an object made by an earlier call. Withdrawal
 * from the registry comes before the base class releases its internal references.
 */
#include "QSFramework/ControlBase/ControlIdentifier.h"

#include "QSFramework/ControlBase/InternedRegistry.h"

namespace QS {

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
    // The candidate is built in full first, as its text is what the registry compares.
    RCPtr<LControlIdentifier> candidate(new LControlIdentifier(LSkinIdentifier::Get(ownerName, skinName), name));
    return InternedRegistry<LControlIdentifier>::Intern(candidate);
}

bool LControlIdentifier::IsSameAs(const LControlIdentifier* other) const
{
    return other != nullptr && (other == this || mText.Equals(other->mText));
}

Result LControlIdentifier::ReleaseInternalReferences()
{
    InternedRegistry<LControlIdentifier>::Withdraw(*this);
    return LRefCountedObject::ReleaseInternalReferences();
}

uint32_t LControlIdentifier::GetRegisteredCount()
{
    return InternedRegistry<LControlIdentifier>::GetCount();
}

} // namespace QS
