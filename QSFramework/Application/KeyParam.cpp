/*
 * Allocates each key's route at construction, so GetRoute always has an array.
 */
#include "QSFramework/Application/KeyParam.h"

#include "QSFramework/ControlBase/Control.h"

namespace QS {

struct LKeyParam::Route {
    RCPtrArray<LControl> controls;
};

LKeyParam::LKeyParam(const KeyCode& keyCode, bool fromInput)
    : mKeyCode(keyCode), mFromInput(fromInput), mRoute(std::make_unique<Route>())
{
}

// Defaulted here, where Route is complete, because unique_ptr cannot delete an incomplete type.
LKeyParam::~LKeyParam() = default;

RCPtrArray<LControl>& LKeyParam::GetRoute() { return mRoute->controls; }
const RCPtrArray<LControl>& LKeyParam::GetRoute() const { return mRoute->controls; }

} // namespace QS
