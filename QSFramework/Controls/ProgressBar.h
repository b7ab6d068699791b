#pragma once
// A progress bar: an overlay that covers the share of the range done.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LProgressBar : public LControl {
public:
    LProgressBar(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LProgressBar() override;
};

} // namespace QS
