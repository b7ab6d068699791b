#include "QSFramework/SkinEditor/AppSkinsPanel.h"

namespace QS {

LAppSkinsPanel::LAppSkinsPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LAppSkinsPanel::~LAppSkinsPanel() = default;

} // namespace QS
