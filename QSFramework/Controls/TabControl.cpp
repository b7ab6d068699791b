#include "QSFramework/Controls/TabControl.h"

namespace QS {

LTabControl::LTabControl(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LTabControl::~LTabControl() = default;

} // namespace QS
