/*
 * Gives a child control either the registered skin the user chose or a fresh one that starts with
 * at most one look.
 */
#include "QSFramework/SkinEditor/ChildControlSkin.h"

#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Utilities/Storage/Array.h"

namespace QS {

RCPtr<LSkinDescriptor> MakeChildControlSkin(const WString& className, const WString& controlName,
                                            const WString& chosenSkin)
{
    // The early return passes on the lookup's null, so callers must expect one.
    if (!chosenSkin.IsEmpty())
        return FindSkinControlDescriptor(className, chosenSkin);
    // For example, class "LButton" and control "ok" give the skin name "LButton:ok".
    RCPtr<LSkinDescriptor> skinRCPtr =
        CreateSkinDescriptor(className + WString(QSW(":")) + controlName, className, WString(), WString(), WString());
    if (!skinRCPtr)
        return skinRCPtr;
    Array<WString> lookNames;
    LLookDescriptorBase::GetNames(lookNames, false);
    RCPtr<LookDescriptorList> looksRCPtr = CreateLookDescriptorList(0, 1);
    // With no name registered, or none found under it, the list set below stays empty.
    if (lookNames.GetCount() > 0) {
        if (const RCPtr<LLookDescriptorBase> baseRCPtr = LLookDescriptorBase::Find(lookNames[0], true))
            looksRCPtr->Add(LLookDescriptor::Create(baseRCPtr));
    }
    skinRCPtr->SetLooks(looksRCPtr);
    return skinRCPtr;
}

} // namespace QS
