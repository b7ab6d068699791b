#pragma once
// A property panel of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LPartEditPanel : public LPanel {
public:
    LPartEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LPartEditPanel() override;
};

} // namespace QS
