#include "Panel/UI/Common/MainControl.h"

namespace QS {

LMainControl::LMainControl(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LMainControl::~LMainControl() = default;

} // namespace QS
