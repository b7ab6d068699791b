#include "QSFramework/Controls/ComboView.h"

namespace QS {

LComboView::LComboView(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDropDownControl(parentRCPtr, name) {}

LComboView::~LComboView() = default;

} // namespace QS
