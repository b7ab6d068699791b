#pragma once
// One entry of a control skin's look list: a look as the skin defines it, with the
// overrides the editor sets. For now an entry is only held and counted; its base look
// and overrides arrive with the looks.
//
// Threading: the user-interface thread only.
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class LLookDescriptor : public LTaggableObject {
public:
    ~LLookDescriptor() override = default;
};

using LookDescriptorRCPtr = RCPtr<LLookDescriptor>;

} // namespace QS
