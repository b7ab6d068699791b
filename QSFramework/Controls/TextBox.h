#pragma once
// An editable text field.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/ScrollView.h"

namespace QS {

class LTextBox : public LScrollView {
public:
    LTextBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LTextBox() override;
};

} // namespace QS
