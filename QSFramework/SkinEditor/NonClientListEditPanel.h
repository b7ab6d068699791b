#pragma once
// A property panel of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LNonClientListEditPanel : public LPanel {
public:
    LNonClientListEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LNonClientListEditPanel() override;
};

} // namespace QS
