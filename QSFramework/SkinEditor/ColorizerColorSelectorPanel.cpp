#include "QSFramework/SkinEditor/ColorizerColorSelectorPanel.h"

namespace QS {

LColorizerColorSelectorPanel::LColorizerColorSelectorPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LColorizerColorSelectorPanel::~LColorizerColorSelectorPanel() = default;

} // namespace QS
