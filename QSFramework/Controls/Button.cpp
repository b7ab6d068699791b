#include "QSFramework/Controls/Button.h"

namespace QS {

LButton::LButton(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LButton::~LButton() = default;

} // namespace QS
