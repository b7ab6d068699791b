#include "QSFramework/Controls/ScrollView.h"

namespace QS {

LScrollView::LScrollView(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LScrollView::~LScrollView() = default;

} // namespace QS
