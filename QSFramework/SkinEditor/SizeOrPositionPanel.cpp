#include "QSFramework/SkinEditor/SizeOrPositionPanel.h"

namespace QS {

LSizeOrPositionPanel::LSizeOrPositionPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LSizeOrPositionPanel::~LSizeOrPositionPanel() = default;

} // namespace QS
