#include "QSFramework/Controls/DropDownControl.h"

namespace QS {

LDropDownControl::LDropDownControl(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LDropDownControl::~LDropDownControl() = default;

} // namespace QS
