#pragma once
// A drop-down control whose drop-down panel holds a slider.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/DropDownControl.h"

namespace QS {

class LComboSlider : public LDropDownControl {
public:
    LComboSlider(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LComboSlider() override;
};

} // namespace QS
