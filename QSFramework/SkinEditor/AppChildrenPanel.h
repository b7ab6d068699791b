#pragma once
// The application editor's list of one application skin's top-level controls, with
// their classes. Add, edit and remove change the skin's top-level descriptors through
// the child-control dialog and a question, then distribute NID_VALUE_CHANGE; the
// context menu's two go-to commands open the control edit dialog on the chosen control
// through the application editor, without and with a preview window.
//
//   childrenPanelRCPtr->SetAppSkin(skinRCPtr);
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LAppChildrenPanel : public LPanel {
public:
    LAppChildrenPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAppChildrenPanel() override;

    // Stores the skin and lists its top-level controls. 0; QS_E_INVALIDARG for a null
    // skin.
    Result SetAppSkin(const RCPtr<LAppSkin>& skinRCPtr);
};

} // namespace QS
