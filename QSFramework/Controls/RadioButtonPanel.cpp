#include "QSFramework/Controls/RadioButtonPanel.h"

namespace QS {

LRadioButtonPanel::LRadioButtonPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LRadioButtonPanel::~LRadioButtonPanel() = default;

} // namespace QS
