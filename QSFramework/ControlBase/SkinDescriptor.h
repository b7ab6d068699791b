#pragma once
// A control skin: how one control class looks in one skin. It holds the class's look
// list and the child controls the class places in that skin, and names the placed
// control that uses it.
//
//   RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(QSW("Main"), QSW("Framework.Dialog"), nullptr));
//   skinRCPtr->GetSkinIdentifier()->ToString();   // "Framework.Dialog:Main"
//   skinRCPtr->GetChildren().GetCount();          // 0: a new skin places nothing
//
// The look list and the children list are shared between copies of a skin; a writer
// takes a private list first (MutableChildren, SetLooks). Every live control skin stands
// in a process-wide list in creation order, which the editor's queries walk; the list
// holds an internal reference and a skin leaves it when its last outside holder lets go,
// so a skin is always made with new and held through counted pointers.
//
// Threading: the user-interface thread only; the list has no lock.
#include <cstdint>

#include "QSFramework/ControlBase/ControlIdentifier.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/SkinIdentifier.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LControlDescriptor;

using ControlDescriptorList = LRCPtrArray<LControlDescriptor>;

class LSkinDescriptor : public virtual LRefCountedObject {
public:
    // The skin identifier is (owner, skin); no look list yet and an empty children list.
    LSkinDescriptor(const WString& skinName, const WString& ownerName,
                    const RCPtr<LControlIdentifier>& controlIdentifierRCPtr);
    ~LSkinDescriptor() override;

    // A new control skin under the skin name (this one's when empty), with this skin's
    // owner and control identifier, a new look list (of this one's name) of new entries on
    // this skin's bases (with their overrides unless baseOnly; empty where this skin's
    // entry is, or while the skin reader builds a look), this skin's children list,
    // shared until either side writes, and this skin's stored-separately flag, integer
    // slot and string list.
    RCPtr<LSkinDescriptor> CopyAs(const WString& skinName, bool baseOnly) const;

    const RCPtr<LSkinIdentifier>& GetSkinIdentifier() const { return mSkinIdentifierRCPtr; }
    // The edit operations re-key a skin to another class or skin name; never null.
    void SetSkinIdentifier(const RCPtr<LSkinIdentifier>& skinIdentifierRCPtr);
    const WString& GetSkinName() const { return mSkinIdentifierRCPtr->GetSkinName(); }
    const WString& GetOwnerName() const { return mSkinIdentifierRCPtr->GetOwnerName(); }

    const RCPtr<LControlIdentifier>& GetControlIdentifier() const { return mControlIdentifierRCPtr; }
    // QS_E_INVALIDARG for null, nothing changed; else QS_S_OK.
    Result SetControlIdentifier(const RCPtr<LControlIdentifier>& controlIdentifierRCPtr);

    // Null until a reader or the editor sets one.
    const RCPtr<LookDescriptorList>& GetLooks() const { return mLooksRCPtr; }
    void SetLooks(const RCPtr<LookDescriptorList>& looksRCPtr) { mLooksRCPtr = looksRCPtr; }
    uint32_t GetLookCount() const { return mLooksRCPtr ? mLooksRCPtr->GetCount() : 0; }
    // Every entry of the look list takes the overrides of the given list's entry at its
    // index, or none where the given list has no entry. QS_E_INVALIDARG for null, else
    // QS_S_OK.
    Result ReplaceLook(const ConstRCPtr<LookDescriptorList>& looksRCPtr);

    // Never null.
    const ControlDescriptorList& GetChildren() const { return *mChildrenRCPtr; }
    const RCPtr<ControlDescriptorList>& GetChildrenList() const { return mChildrenRCPtr; }
    // The children list for writing: a private copy first when another skin shares it.
    ControlDescriptorList& MutableChildren();
    // The children become the given list's entries, in its order, in this skin's own
    // list (copied first when shared). QS_S_OK.
    Result SetChildren(const RCPtrArray<LControlDescriptor>& children);

    // The index of the last child named so (searching from the end), or -1.
    int32_t FindChild(const WString& name) const;
    // The largest lOrder and zOrder of the children's layouts and the largest tabStop,
    // each 0 without children and the tab stop 0 when all are negative. QS_S_OK.
    Result GetChildBounds(int32_t& lOrder, int32_t& tabStop, int32_t& zOrder) const;

    // Whether the skin lives in a control skin document of its own: set by the load of
    // such a document and read by the writer. A copy takes it over.
    bool IsStoredSeparately() const { return mStoredSeparately != 0; }
    void SetStoredSeparately(bool storedSeparately) { mStoredSeparately = storedSeparately ? 1 : 0; }

    // Carried with every control skin; no operation of the model reads them.
    int32_t GetIntegerSlot() const { return mIntegerSlot; }
    void SetIntegerSlot(int32_t value) { mIntegerSlot = value; }
    const Array<WString>& GetStringList() const { return mStringList; }
    Array<WString>& GetStringList() { return mStringList; }

    // The first registered control skin whose skin identifier is that object, or null.
    static RCPtr<LSkinDescriptor> FindByKey(const LSkinIdentifier* skinIdentifier);
    // The class names of every registered control descriptor: ascending by code unit,
    // once each, empty names skipped. The list is cleared first.
    static void GetAllNames(Array<WString>& names);
    // The skin names of every registered control skin of that owner class: ascending by
    // code unit, once each, empty names skipped. The list is cleared first.
    static void GetNamesForClass(const WString& className, Array<WString>& names);

    // Leaves the registry when only the registry still holds the skin.
    Result ReleaseInternalReferences() override;

    static uint32_t GetRegisteredCount();

private:
    RCPtr<LSkinIdentifier> mSkinIdentifierRCPtr;
    RCPtr<LControlIdentifier> mControlIdentifierRCPtr;
    RCPtr<LookDescriptorList> mLooksRCPtr;
    RCPtr<ControlDescriptorList> mChildrenRCPtr;
    int32_t mIntegerSlot = 0;
    uint8_t mStoredSeparately = 0;
    Array<WString> mStringList;
};

using SkinDescriptorRCPtr = RCPtr<LSkinDescriptor>;

// A new control skin of (owner, skin) whose control identifier is (identifier owner,
// identifier skin, identifier name), or none when the identifier skin is empty.
RCPtr<LSkinDescriptor> CreateSkinDescriptor(const WString& skinName, const WString& ownerName,
                                            const WString& identifierOwner, const WString& identifierSkin,
                                            const WString& identifierName);

} // namespace QS
