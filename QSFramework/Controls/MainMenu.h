#pragma once
// A menu bar: a row of combo menus.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LMainMenu : public LControl {
public:
    LMainMenu(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LMainMenu() override;
};

} // namespace QS
