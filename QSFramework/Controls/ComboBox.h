#pragma once
// A combo box: a text with a drop-down list box of items to choose from.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/DropDownControl.h"

namespace QS {

class LComboBox : public LDropDownControl {
public:
    LComboBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LComboBox() override;
};

} // namespace QS
