#pragma once
// A property panel of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LAppChildrenPanel : public LPanel {
public:
    LAppChildrenPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAppChildrenPanel() override;
};

} // namespace QS
