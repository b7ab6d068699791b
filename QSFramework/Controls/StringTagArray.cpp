#include "QSFramework/Controls/StringTagArray.h"

#include "QSFramework/ObjectBase/Wrappers.h"

namespace QS {

RCPtr<ItemObjectArray> CreateStringTagArray(const StringArrayT<WChar, char>& texts)
{
    RCPtr<ItemObjectArray> arrayRCPtr(new ItemObjectArray);
    for (uint32_t i = 0; i < texts.GetCount(); ++i)
        arrayRCPtr->Add(RCPtr<LTaggableObject>(new LTaggableString(texts[i])));
    return arrayRCPtr;
}

} // namespace QS
