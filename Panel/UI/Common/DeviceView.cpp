#include "Panel/UI/Common/DeviceView.h"

namespace QS {

LDeviceView::LDeviceView(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LDeviceView::~LDeviceView() = default;

} // namespace QS
