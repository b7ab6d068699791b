#pragma once
// The plain container: a scroll view that routes keys through nested containers (local
// hot keys, unhandled keys, Tab navigation).
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/ScrollView.h"

namespace QS {

class LPanel : public LScrollView {
public:
    LPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LPanel() override;
};

} // namespace QS
