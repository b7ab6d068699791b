#pragma once
// One way a control looks: the visual parts it draws, its text and its client area.
// A control holds its looks in descriptor order and blends them by weight; for now a
// look is only held and counted, its drawing arrives with the painting code.
//
// Threading: the user-interface thread only.
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class LLook : public virtual LRefCountedObject {
public:
    ~LLook() override = default;
};

using LookRCPtr = RCPtr<LLook>;

} // namespace QS
