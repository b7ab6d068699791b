#include "QSFramework/Controls/LevelMeter.h"

namespace QS {

LLevelMeter::LLevelMeter(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LLevelMeter::~LLevelMeter() = default;

} // namespace QS
