#pragma once
// A list of items shown by a set of item controls that the list fills as it scrolls.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/ScrollView.h"

namespace QS {

class LListBox : public LScrollView {
public:
    LListBox(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LListBox() override;
};

} // namespace QS
