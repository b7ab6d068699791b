#pragma once
// The scrolling container: a client area that shows a window onto a larger content
// area, with optional bars and a corner piece from its own skin children.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LScrollView : public LControl {
public:
    LScrollView(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LScrollView() override;
};

} // namespace QS
