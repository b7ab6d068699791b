#include "QSFramework/SkinEditor/AppSkinsPanel.h"

namespace QS {

LAppSkinsPanel::LAppSkinsPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LAppSkinsPanel::~LAppSkinsPanel() = default;

Result LAppSkinsPanel::SetApplication(const RCPtr<LApplicationDescriptor>&) { return QS_S_OK; }

RCPtr<LAppSkin> LAppSkinsPanel::GetSelectedSkin() const { return nullptr; }

int32_t LAppSkinsPanel::GetSelectedIndex() const { return -1; }

AppSkinName LAppSkinsPanel::GetSelectedSkinName() const { return AppSkinName(); }

Result LAppSkinsPanel::RemoveSkin(int32_t) { return QS_E_FAIL; }

} // namespace QS
