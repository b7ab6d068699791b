#pragma once
// The skin's description of one placed control: its class and name, layout, font,
// looks, texts, create parameters and children. Controls hold the descriptor they were
// made from; for now it is only held, its contents arrive with the skin model.
//
// Threading: the user-interface thread only.
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class LControlDescriptor : public virtual LRefCountedObject {
public:
    ~LControlDescriptor() override = default;
};

using ControlDescriptorRCPtr = RCPtr<LControlDescriptor>;

} // namespace QS
