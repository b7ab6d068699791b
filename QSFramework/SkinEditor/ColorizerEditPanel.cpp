#include "QSFramework/SkinEditor/ColorizerEditPanel.h"

namespace QS {

LColorizerEditPanel::LColorizerEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LColorizerEditPanel::~LColorizerEditPanel() = default;

} // namespace QS
