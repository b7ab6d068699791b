#pragma once
// The skin editor's panel for one look of a control: its client area definition (the
// client part and the insets), its non-client list and its text descriptor. Base mode
// edits the entry's base look; override mode edits the entry's overrides, showing the
// base's component for reference where the entry does not override it.
//
//   panelRCPtr->SetLookDescriptor(entryRCPtr, false, applicationFontRCPtr);   // sends nothing
//   ... NID_VALUE_CHANGE from the panel after each user edit ...
//   panelRCPtr->BuildLookDescriptor(editedRCPtr);      // base mode
//   overridePanelRCPtr->GetOverrides(editedRCPtr);     // override mode
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LLookEditPanel : public LPanel {
public:
    LLookEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LLookEditPanel() override;

    Result Initialize() override;

    // Shows an entry (may be empty) in base or override mode; the application font goes
    // to the font panel. Sends nothing. 0.
    Result SetLookDescriptor(const RCPtr<LLookDescriptor>& lookRCPtr, bool overrideMode,
                             const RCPtr<LFontDescriptor>& applicationFontRCPtr);
    // Base mode: a new entry on the registered base look of the shown components. 0;
    // QS_E_INVALIDARG in override mode, the out reference untouched.
    Result BuildLookDescriptor(RCPtr<LLookDescriptor>& lookRCPtr);
    // Override mode: writes the shown overrides into the entry. 0; QS_E_INVALIDARG for
    // an empty entry or in base mode.
    Result GetOverrides(const RCPtr<LLookDescriptor>& lookRCPtr);
};

} // namespace QS
