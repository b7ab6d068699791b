#pragma once
// A drop-down control that shows a hosted view in its drop-down part.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/DropDownControl.h"

namespace QS {

class LComboView : public LDropDownControl {
public:
    LComboView(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LComboView() override;
};

} // namespace QS
