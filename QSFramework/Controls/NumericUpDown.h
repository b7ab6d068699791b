#pragma once
// A number entry: a text box with buttons that step the value up and down.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LNumericUpDown : public LPanel {
public:
    LNumericUpDown(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LNumericUpDown() override;
};

} // namespace QS
