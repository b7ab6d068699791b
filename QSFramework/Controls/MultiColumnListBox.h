#pragma once
// A sortable table made of one list box per column.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LMultiColumnListBox : public LPanel {
public:
    LMultiColumnListBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LMultiColumnListBox() override;
};

} // namespace QS
