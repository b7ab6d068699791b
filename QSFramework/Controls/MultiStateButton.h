#pragma once
// A button that steps through several states.
//
// Threading: the user-interface thread only.
#include "QSFramework/Controls/Button.h"

namespace QS {

class LMultiStateButton : public LButton {
public:
    LMultiStateButton(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LMultiStateButton() override;
};

} // namespace QS
