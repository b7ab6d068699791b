#include "QSFramework/Controls/ComboSlider.h"

namespace QS {

LComboSlider::LComboSlider(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDropDownControl(parentRCPtr, name) {}

LComboSlider::~LComboSlider() = default;

} // namespace QS
