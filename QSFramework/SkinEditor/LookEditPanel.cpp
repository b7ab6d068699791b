#include "QSFramework/SkinEditor/LookEditPanel.h"

namespace QS {

LLookEditPanel::LLookEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LLookEditPanel::~LLookEditPanel() = default;

} // namespace QS
