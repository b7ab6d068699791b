#pragma once
// A property panel of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LColorizerEditPanel : public LPanel {
public:
    LColorizerEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LColorizerEditPanel() override;
};

} // namespace QS
