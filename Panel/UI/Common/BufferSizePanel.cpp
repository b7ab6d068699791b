#include "Panel/UI/Common/BufferSizePanel.h"

namespace QS {

LBufferSizePanel::LBufferSizePanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LBufferSizePanel::~LBufferSizePanel() = default;

} // namespace QS
