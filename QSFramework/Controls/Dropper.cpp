#include "QSFramework/Controls/Dropper.h"

namespace QS {

LDropper::LDropper(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LDropper::~LDropper() = default;

} // namespace QS
