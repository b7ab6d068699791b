#include "QSFramework/Controls/StringTagArray.h"

#include "QSFramework/ObjectBase/Wrappers.h"

namespace QS {

RCPtr<LTaggableObject> CreateStringTag(const WString& text)
{
    return RCPtr<LTaggableObject>(new LTaggableString(text));
}

WString GetObjectText(const RCPtr<LTaggableObject>& objectRCPtr)
{
    return objectRCPtr ? objectRCPtr->ToString() : WString();
}

RCPtr<ItemObjectArray> CreateStringTagArray(const StringArrayT<WChar, char>& texts)
{
    RCPtr<ItemObjectArray> arrayRCPtr(new ItemObjectArray);
    // Sized once: the array grows its storage to the exact count, so adding one at a
    // time would copy it at every text of a long list.
    arrayRCPtr->SetCount(texts.GetCount());
    for (uint32_t i = 0; i < arrayRCPtr->GetCount(); ++i)
        (*arrayRCPtr)[i] = CreateStringTag(texts[i]);
    return arrayRCPtr;
}

} // namespace QS
