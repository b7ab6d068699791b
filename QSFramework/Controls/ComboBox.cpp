#include "QSFramework/Controls/ComboBox.h"

namespace QS {

LComboBox::LComboBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDropDownControl(parentRCPtr, name) {}

LComboBox::~LComboBox() = default;

} // namespace QS
