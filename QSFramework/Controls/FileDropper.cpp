#include "QSFramework/Controls/FileDropper.h"

namespace QS {

LFileDropper::LFileDropper(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LFileDropper::~LFileDropper() = default;

} // namespace QS
