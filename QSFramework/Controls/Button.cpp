#include "QSFramework/Controls/Button.h"

namespace QS {

LButton::LButton(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LButton::~LButton() = default;

Result LButton::SetAutoValueSet(bool autoValueSet)
{
    mAutoValueSet = autoValueSet;
    return QS_S_OK;
}

Result LButton::SetRadio(bool radio)
{
    mIsRadio = radio;
    return QS_S_OK;
}

bool LButton::SetChecked(bool checked)
{
    return SetValue(checked ? 1.0 : 0.0) >= 0.5;
}

Result LButton::UpdateLook()
{
    return QS_S_OK;
}

void LButton::SimulateClick() {}

} // namespace QS
