#pragma once
// The name of one skin: the control class whose skin it is (empty for the application
// itself) and the skin's name. Identifiers are interned: Get returns the one live object
// with that text, so identifiers compare by pointer everywhere in the skin model.
//
//   RCPtr<LSkinIdentifier> mainRCPtr = LSkinIdentifier::Get(WString(), QSW("Main"));
//   mainRCPtr->ToString();                                      // "-App-:Main"
//   mainRCPtr == LSkinIdentifier::Get(WString(), QSW("Main"));  // true: the same object
//
// The registry is kept sorted by text in code-unit order and holds one internal
// reference on each entry; an identifier leaves it when its last outside holder lets go.
//
// Threading: the user-interface thread only; the registry has no lock.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

template <class T>
class InternedRegistry;

class LSkinIdentifier : public virtual LRefCountedObject {
public:
    // The owner text that stands for the application in the text form.
    static const WChar* const kApplicationOwnerText;

    // The registered identifier with this text, or a new registered one. Never null.
    static RCPtr<LSkinIdentifier> Get(const WString& ownerName, const WString& skinName);
    ~LSkinIdentifier() override;

    const WString& GetOwnerName() const { return mOwnerName; }
    const WString& GetSkinName() const { return mSkinName; }
    // "owner:skin"; "-App-:skin" for an empty owner.
    WString ToString() const override { return mText; }
    const WString& GetText() const { return mText; }
    // Equal texts, compared exactly; false for null.
    bool IsSameAs(const LSkinIdentifier* other) const;

    // Leaves the registry when only the registry still holds the identifier.
    Result ReleaseInternalReferences() override;

    static uint32_t GetRegisteredCount();

private:
    friend class InternedRegistry<LSkinIdentifier>;
    LSkinIdentifier(const WString& ownerName, const WString& skinName);

    WString mOwnerName;
    WString mSkinName;
    // Kept because the registry search compares it on every probe.
    WString mText;
};

using SkinIdentifierRCPtr = RCPtr<LSkinIdentifier>;

} // namespace QS
