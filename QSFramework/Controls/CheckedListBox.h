#pragma once
// A list box whose items carry a check box and an icon.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/ListBox.h"

namespace QS {

class LCheckedListBox : public LListBox {
public:
    LCheckedListBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LCheckedListBox() override;
};

} // namespace QS
