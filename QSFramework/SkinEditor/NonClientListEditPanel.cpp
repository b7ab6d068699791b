#include "QSFramework/SkinEditor/NonClientListEditPanel.h"

namespace QS {

LNonClientListEditPanel::LNonClientListEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LNonClientListEditPanel::~LNonClientListEditPanel() = default;

} // namespace QS
