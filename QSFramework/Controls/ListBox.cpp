#include "QSFramework/Controls/ListBox.h"

namespace QS {

LListBox::LListBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LListBox::~LListBox() = default;

} // namespace QS
