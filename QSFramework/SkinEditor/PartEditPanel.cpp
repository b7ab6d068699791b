#include "QSFramework/SkinEditor/PartEditPanel.h"

namespace QS {

LPartEditPanel::LPartEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LPartEditPanel::~LPartEditPanel() = default;

} // namespace QS
