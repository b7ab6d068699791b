#include "QSFramework/Controls/MainMenu.h"

namespace QS {

LMainMenu::LMainMenu(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LMainMenu::~LMainMenu() = default;

} // namespace QS
