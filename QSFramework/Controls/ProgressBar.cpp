#include "QSFramework/Controls/ProgressBar.h"

namespace QS {

LProgressBar::LProgressBar(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LProgressBar::~LProgressBar() = default;

} // namespace QS
