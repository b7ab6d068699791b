#pragma once
// A panel whose buttons form one group: choosing one clears the others.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LRadioButtonPanel : public LPanel {
public:
    LRadioButtonPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LRadioButtonPanel() override;
};

} // namespace QS
