#include "QSFramework/Controls/Label.h"

namespace QS {

LLabel::LLabel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LLabel::~LLabel() = default;

} // namespace QS
