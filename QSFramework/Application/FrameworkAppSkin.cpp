#include "QSFramework/Application/FrameworkApp.h"

namespace QS {

int32_t LFrameworkApp::GetCurrentSkinIndex() const
{
    return 0;
}

Result LFrameworkApp::SetSkin(int32_t)
{
    return QS_E_FAIL;
}

} // namespace QS
