#include "QSFramework/Controls/ComboMenu.h"

namespace QS {

LComboMenu::LComboMenu(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDropDownControl(parentRCPtr, name) {}

LComboMenu::~LComboMenu() = default;

} // namespace QS
