#pragma once
// The link from a menu back to the control that decides its items' states. Its
// reference to the control counts as an internal reference of that control, which cuts
// the link when its last outside reference goes.
//
// Threading: the user-interface thread only.
#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {

class LControl;

class LMenuItemUpdater : public virtual LRefCountedObject {
public:
    explicit LMenuItemUpdater(const RCPtr<LControl>& controlRCPtr);
    ~LMenuItemUpdater() override;

    const RCPtr<LControl>& GetControl() const { return mControlRCPtr; }
    // Cuts the back link; the control does this as it is released.
    void ClearControl();

private:
    RCPtr<LControl> mControlRCPtr;
};

using MenuItemUpdaterRCPtr = RCPtr<LMenuItemUpdater>;

} // namespace QS
