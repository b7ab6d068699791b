#include "QSFramework/Controls/NumericUpDown.h"

namespace QS {

LNumericUpDown::LNumericUpDown(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LNumericUpDown::~LNumericUpDown() = default;

} // namespace QS
