#pragma once
// The skin editor's panel for the non-client list of a look: a registered list chosen
// by name, or its docked parts edited one at a time (the visual part and where it is
// docked). Lists are immutable and shared, so an edit asks the registry for the list of
// the edited docked parts and shows that one.
//
//   panelRCPtr->SetNonClientList(listRCPtr, overrideMode, overridden);   // sends nothing
//   ... NID_VALUE_CHANGE from the panel after each user edit ...
//   panelRCPtr->GetNonClientList(listRCPtr);
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LNonClientListEditPanel : public LPanel {
public:
    LNonClientListEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LNonClientListEditPanel() override;

    Result Initialize() override;

    // Shows a list (may be empty); in override mode, overridden tells whether the look
    // overrides its list. Sends nothing. 0.
    Result SetNonClientList(const RCPtr<LNonClientList>& listRCPtr, bool overrideMode, bool overridden);
    // The held list; empty in override mode while the override is off. 0.
    Result GetNonClientList(RCPtr<LNonClientList>& listRCPtr) const;
    // Appends a copy of the last docked part; removes the picked one. 0.
    virtual Result AddDockedPart();
    virtual Result RemoveDockedPart();
};

} // namespace QS
