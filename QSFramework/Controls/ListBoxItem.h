#pragma once
// The control that shows one row of a list box.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LListBoxItem : public LControl {
public:
    LListBoxItem(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LListBoxItem() override;
};

} // namespace QS
