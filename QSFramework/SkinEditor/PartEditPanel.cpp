#include "QSFramework/SkinEditor/PartEditPanel.h"

namespace QS {

LPartEditPanel::LPartEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LPartEditPanel::~LPartEditPanel() = default;

Result LPartEditPanel::Initialize()
{
    return LPanel::Initialize();
}

Result LPartEditPanel::SetPart(const RCPtr<LVisualPartDescriptor>&)
{
    return QS_S_OK;
}

Result LPartEditPanel::GetPart(RCPtr<LVisualPartDescriptor>&)
{
    return QS_S_OK;
}

Result LPartEditPanel::SetCollapsed(bool)
{
    return QS_S_OK;
}

void LPartEditPanel::ShowSections(bool) {}

void LPartEditPanel::UpdateSizeRanges() {}

} // namespace QS
