#pragma once
// A property panel of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LAppSkinsPanel : public LPanel {
public:
    LAppSkinsPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAppSkinsPanel() override;
};

} // namespace QS
