#pragma once
// A property panel of the skin editor.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LFontSelectionPanel : public LPanel {
public:
    LFontSelectionPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LFontSelectionPanel() override;
};

} // namespace QS
