#include "QSFramework/Controls/TextBox.h"

namespace QS {

LTextBox::LTextBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LTextBox::~LTextBox() = default;

} // namespace QS
