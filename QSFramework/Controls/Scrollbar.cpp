#include "QSFramework/Controls/Scrollbar.h"

namespace QS {

LScrollbar::LScrollbar(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LScrollbar::~LScrollbar() = default;

void LScrollbar::UpdateThumbSize() {}

void LScrollbar::PositionThumb() {}

} // namespace QS
