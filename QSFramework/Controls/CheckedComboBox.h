#pragma once
// A combo box whose drop-down list is a checked list box.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/ComboBox.h"

namespace QS {

class LCheckedComboBox : public LComboBox {
public:
    LCheckedComboBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LCheckedComboBox() override;
};

} // namespace QS
