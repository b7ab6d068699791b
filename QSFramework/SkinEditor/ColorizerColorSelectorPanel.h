#pragma once
// A property panel of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LColorizerColorSelectorPanel : public LPanel {
public:
    LColorizerColorSelectorPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LColorizerColorSelectorPanel() override;
};

} // namespace QS
