#include "QSFramework/Controls/CenteredSlider.h"

namespace QS {

LCenteredSlider::LCenteredSlider(const RCPtr<LControl>& parentRCPtr, const WString& name) : LSlider(parentRCPtr, name) {}

LCenteredSlider::~LCenteredSlider() = default;

} // namespace QS
