#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"

namespace QS {

LControlEditStringPropertyPanel::LControlEditStringPropertyPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LControlEditStringPropertyPanel::~LControlEditStringPropertyPanel() = default;

} // namespace QS
