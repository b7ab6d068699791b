#include "QSFramework/Controls/MultiStateButton.h"

namespace QS {

LMultiStateButton::LMultiStateButton(const RCPtr<LControl>& parentRCPtr, const WString& name) : LButton(parentRCPtr, name) {}

LMultiStateButton::~LMultiStateButton() = default;

} // namespace QS
