#include "Panel/UI/Common/CalibrateFaderDialog.h"

namespace QS {

LCalibrateFaderDialog::LCalibrateFaderDialog(const RCPtr<LControl>& parentRCPtr, const WString& name) : LDialog(parentRCPtr, name) {}

LCalibrateFaderDialog::~LCalibrateFaderDialog() = default;

} // namespace QS
