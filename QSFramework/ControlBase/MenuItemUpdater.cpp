/*
 * Holds a counted reference to one control from construction until ClearControl or destruction
 * lets it go.
 */
#include "QSFramework/ControlBase/MenuItemUpdater.h"

#include "QSFramework/ControlBase/Control.h"

namespace QS {

LMenuItemUpdater::LMenuItemUpdater(const RCPtr<LControl>& controlRCPtr) : mControlRCPtr(controlRCPtr) {}

LMenuItemUpdater::~LMenuItemUpdater() = default;

void LMenuItemUpdater::ClearControl()
{
    mControlRCPtr = nullptr;
}

} // namespace QS
