#include "QSFramework/SkinEditor/LookEditPanel.h"

namespace QS {

LLookEditPanel::LLookEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LLookEditPanel::~LLookEditPanel() = default;

Result LLookEditPanel::Initialize()
{
    return LPanel::Initialize();
}

Result LLookEditPanel::SetLookDescriptor(const RCPtr<LLookDescriptor>&, bool, const RCPtr<LFontDescriptor>&)
{
    return QS_S_OK;
}

Result LLookEditPanel::BuildLookDescriptor(RCPtr<LLookDescriptor>&)
{
    return QS_S_OK;
}

Result LLookEditPanel::GetOverrides(const RCPtr<LLookDescriptor>&)
{
    return QS_S_OK;
}

} // namespace QS
