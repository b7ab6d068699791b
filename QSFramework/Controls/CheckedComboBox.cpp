#include "QSFramework/Controls/CheckedComboBox.h"

namespace QS {

LCheckedComboBox::LCheckedComboBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LComboBox(parentRCPtr, name) {}

LCheckedComboBox::~LCheckedComboBox() = default;

} // namespace QS
