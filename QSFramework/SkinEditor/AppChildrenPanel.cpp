#include "QSFramework/SkinEditor/AppChildrenPanel.h"

namespace QS {

LAppChildrenPanel::LAppChildrenPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name)
{
}

LAppChildrenPanel::~LAppChildrenPanel() = default;

Result LAppChildrenPanel::SetAppSkin(const RCPtr<LAppSkin>& skinRCPtr) { return skinRCPtr ? QS_S_OK : QS_E_INVALIDARG; }

} // namespace QS
