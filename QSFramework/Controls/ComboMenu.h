#pragma once
// A drop-down button that opens a popup menu.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/DropDownControl.h"

namespace QS {

class LComboMenu : public LDropDownControl {
public:
    LComboMenu(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LComboMenu() override;
};

} // namespace QS
