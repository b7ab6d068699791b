#pragma once
// A panel of pages, one shown at a time, chosen by a row of tab buttons.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LTabControl : public LPanel {
public:
    LTabControl(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LTabControl() override;
};

} // namespace QS
