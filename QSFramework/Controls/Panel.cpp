#include "QSFramework/Controls/Panel.h"

namespace QS {

LPanel::LPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LPanel::~LPanel() = default;

} // namespace QS
