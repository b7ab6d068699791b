#pragma once
// The control skin that a control added or changed through the child-control dialog
// ends up with, shared by the editor's two lists of children (a control's and an
// application skin's top-level controls).
//
//   childRCPtr->Assign(MakeChildControlSkin(className, childName, chosenSkin));
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// With a chosen skin name, a copy of the control skin registered for the class under
// it (null when none is). Without one, a skin of the control's own, named the class,
// ':' and the control's name, whose look list holds one look of the first registered
// look name (none while no look is registered).
RCPtr<LSkinDescriptor> MakeChildControlSkin(const WString& className, const WString& controlName,
                                            const WString& chosenSkin);

} // namespace QS
