#include "Panel/UI/Common/DriverStandardPropertiesPanel.h"

namespace QS {

LDriverStandardPropertiesPanel::LDriverStandardPropertiesPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LDriverStandardPropertiesPanel::~LDriverStandardPropertiesPanel() = default;

} // namespace QS
