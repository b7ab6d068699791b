#include "Panel/UI/Common/SampleRatePanel.h"

namespace QS {

LSampleRatePanel::LSampleRatePanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LSampleRatePanel::~LSampleRatePanel() = default;

} // namespace QS
