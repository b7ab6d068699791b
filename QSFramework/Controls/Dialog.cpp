#include "QSFramework/Controls/Dialog.h"

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

LDialog::LDialog(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LDialog::~LDialog() = default;

bool LDialog::EndDialog(int32_t result)
{
    RCPtr<LControl> holdRCPtr(this);
    mResult = result;
    const RCPtr<LCancelArgs> argsRCPtr(new LCancelArgs);
    Distribute(LNotification::Create(QSW("NID_DIALOG_CLOSING"), argsRCPtr));
    if (argsRCPtr->IsCancelled())
        return false;
    if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow())
        rootWindowRCPtr->EndModal(mResult);
    return true;
}

} // namespace QS
