#pragma once
// A menu's items as the skin or a control's strings describe them. For now a control
// only holds its context menu's descriptor; the items arrive with the menus.
//
// Threading: the user-interface thread only.
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class LMenuDescriptor : public virtual LRefCountedObject {
public:
    ~LMenuDescriptor() override = default;
};

using MenuDescriptorRCPtr = RCPtr<LMenuDescriptor>;

} // namespace QS
