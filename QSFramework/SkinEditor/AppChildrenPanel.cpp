#include "QSFramework/SkinEditor/AppChildrenPanel.h"

namespace QS {

LAppChildrenPanel::LAppChildrenPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LAppChildrenPanel::~LAppChildrenPanel() = default;

} // namespace QS
