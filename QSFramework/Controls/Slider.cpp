#include "QSFramework/Controls/Slider.h"

namespace QS {

LSlider::LSlider(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LSlider::~LSlider() = default;

} // namespace QS
