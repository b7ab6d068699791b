#include "QSFramework/Controls/Knob.h"

namespace QS {

LKnob::LKnob(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LKnob::~LKnob() = default;

} // namespace QS
