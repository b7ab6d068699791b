#include "QSFramework/Controls/CheckedListBox.h"

namespace QS {

LCheckedListBox::LCheckedListBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LListBox(parentRCPtr, name) {}

LCheckedListBox::~LCheckedListBox() = default;

} // namespace QS
