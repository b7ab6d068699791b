#include "QSFramework/Application/Clipboard.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

Result LFrameworkApp::RunApplicationStartup()
{
    LNotification::SetPoolingEnabled(true);
    try {
        // Its result is not the start-up's: without the edit requests the program still
        // runs. Only a refused registration, thrown, stops the start-up.
        if (mClipboardRCPtr)
            mClipboardRCPtr->Initialize();
    } catch (const std::exception&) {
        return QS_E_FAIL;
    }
    return QS_S_OK;
}

} // namespace QS
