#include "QSFramework/SkinEditor/NonClientListEditPanel.h"

namespace QS {

LNonClientListEditPanel::LNonClientListEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name)
{
}

LNonClientListEditPanel::~LNonClientListEditPanel() = default;

Result LNonClientListEditPanel::Initialize()
{
    return LPanel::Initialize();
}

Result LNonClientListEditPanel::SetNonClientList(const RCPtr<LNonClientList>&, bool, bool)
{
    return QS_S_OK;
}

Result LNonClientListEditPanel::GetNonClientList(RCPtr<LNonClientList>& listRCPtr) const
{
    listRCPtr = nullptr;
    return QS_S_OK;
}

Result LNonClientListEditPanel::AddDockedPart()
{
    return QS_S_OK;
}

Result LNonClientListEditPanel::RemoveDockedPart()
{
    return QS_S_OK;
}

} // namespace QS
