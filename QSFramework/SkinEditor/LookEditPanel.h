#pragma once
// A property panel of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LLookEditPanel : public LPanel {
public:
    LLookEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LLookEditPanel() override;
};

} // namespace QS
