#pragma once
// A polyline through a list of point controls.
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/Control.h"

namespace QS {

class LGraph : public LControl {
public:
    LGraph(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LGraph() override;
};

} // namespace QS
