#pragma once
// The name of one placed control inside the skin that places it: the skin's identifier
// and the control's name. Interned like skin identifiers: Get returns the one live object
// with that text, so control identifiers compare by pointer.
//
//   RCPtr<LControlIdentifier> okRCPtr =
//       LControlIdentifier::Get(QSW("Framework.Dialog"), QSW("Main"), QSW("ok"));
//   okRCPtr->ToString();   // "Framework.Dialog:Main:ok"
//
// The registry is kept sorted by text in code-unit order and holds one internal
// reference on each entry; an identifier leaves it when its last outside holder lets go.
//
// Threading: the user-interface thread only; the registry has no lock.
#include <cstdint>

#include "QSFramework/ControlBase/SkinIdentifier.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

template <class T>
class InternedRegistry;

class LControlIdentifier : public virtual LRefCountedObject {
public:
    // The registered identifier with this text, or a new registered one; null for an
    // empty name.
    static RCPtr<LControlIdentifier> Get(const WString& ownerName, const WString& skinName, const WString& name);
    ~LControlIdentifier() override;

    const WString& GetName() const { return mName; }
    const RCPtr<LSkinIdentifier>& GetSkinIdentifier() const { return mSkinIdentifierRCPtr; }
    const WString& GetOwnerName() const { return mSkinIdentifierRCPtr->GetOwnerName(); }
    const WString& GetSkinName() const { return mSkinIdentifierRCPtr->GetSkinName(); }
    // The skin identifier's text, ":", the name.
    WString ToString() const override { return mText; }
    const WString& GetText() const { return mText; }
    // Equal texts, compared exactly; false for null.
    bool IsSameAs(const LControlIdentifier* other) const;

    // Leaves the registry when only the registry still holds the identifier.
    Result ReleaseInternalReferences() override;

    static uint32_t GetRegisteredCount();

private:
    friend class InternedRegistry<LControlIdentifier>;
    LControlIdentifier(const RCPtr<LSkinIdentifier>& skinIdentifierRCPtr, const WString& name);

    WString mName;
    RCPtr<LSkinIdentifier> mSkinIdentifierRCPtr;
    WString mText;
};

using ControlIdentifierRCPtr = RCPtr<LControlIdentifier>;

} // namespace QS
