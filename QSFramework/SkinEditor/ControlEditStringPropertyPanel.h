#pragma once
// A property panel of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LControlEditStringPropertyPanel : public LPanel {
public:
    LControlEditStringPropertyPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LControlEditStringPropertyPanel() override;
};

} // namespace QS
