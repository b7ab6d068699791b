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
    for (uint32_t i = 0; i < texts.GetCount(); ++i)
        arrayRCPtr->Add(CreateStringTag(texts[i]));
    return arrayRCPtr;
}

} // namespace QS
