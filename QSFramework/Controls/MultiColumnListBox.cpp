#include "QSFramework/Controls/MultiColumnListBox.h"

namespace QS {

LMultiColumnListBox::LMultiColumnListBox(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LMultiColumnListBox::~LMultiColumnListBox() = default;

} // namespace QS
