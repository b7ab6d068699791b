#pragma once
// A property panel of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LSizeOrPositionPanel : public LPanel {
public:
    LSizeOrPositionPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LSizeOrPositionPanel() override;
};

} // namespace QS
