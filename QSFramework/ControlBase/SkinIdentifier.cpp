/*
 * Builds the text that names a skin and hands out identifiers through a registry that matches on
 * that text, so the text alone decides which object a caller gets.
 */
#include "QSFramework/ControlBase/SkinIdentifier.h"

#include "QSFramework/ControlBase/InternedRegistry.h"

namespace QS {

const WChar* const LSkinIdentifier::kApplicationOwnerText = QSW("-App-");

LSkinIdentifier::LSkinIdentifier(const WString& ownerName, const WString& skinName)
    : mOwnerName(ownerName), mSkinName(skinName)
{
    mText = (ownerName.IsEmpty() ? WString(kApplicationOwnerText) : ownerName) + WString(QSW(":")) + skinName;
}

LSkinIdentifier::~LSkinIdentifier() = default;

RCPtr<LSkinIdentifier> LSkinIdentifier::Get(const WString& ownerName, const WString& skinName)
{
    // A candidate is made on each call because the registry compares finished texts; when an equal
    // one is already registered, the caller gets that one and the candidate goes with this
    // pointer.
    RCPtr<LSkinIdentifier> candidate(new LSkinIdentifier(ownerName, skinName));
    return InternedRegistry<LSkinIdentifier>::Intern(candidate);
}

bool LSkinIdentifier::IsSameAs(const LSkinIdentifier* other) const
{
    return other != nullptr && (other == this || mText.Equals(other->mText));
}

Result LSkinIdentifier::ReleaseInternalReferences()
{
    InternedRegistry<LSkinIdentifier>::Withdraw(*this);
    return LRefCountedObject::ReleaseInternalReferences();
}

uint32_t LSkinIdentifier::GetRegisteredCount()
{
    return InternedRegistry<LSkinIdentifier>::GetCount();
}

} // namespace QS
