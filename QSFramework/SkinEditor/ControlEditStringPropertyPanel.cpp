#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"

namespace QS {

LControlEditStringPropertyPanel::LControlEditStringPropertyPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name)
{
}

LControlEditStringPropertyPanel::~LControlEditStringPropertyPanel() = default;

Result LControlEditStringPropertyPanel::Initialize() { return LPanel::Initialize(); }

Result LControlEditStringPropertyPanel::SetApplicationDescriptor(const RCPtr<LApplicationDescriptor>&, const AppSkinName&)
{
    return QS_E_NOTIMPL;
}

Result LControlEditStringPropertyPanel::SetControlDescriptor(const RCPtr<LControlDescriptor>&) { return QS_E_NOTIMPL; }

Result LControlEditStringPropertyPanel::SetStringTable(const RCPtr<LStringTable>&) { return QS_E_NOTIMPL; }

Result LControlEditStringPropertyPanel::SetCreateParamTable(const RCPtr<LCreateParamTable>&) { return QS_E_NOTIMPL; }

} // namespace QS
