#pragma once
// The application editor's list of the application's skins: one row per skin (its name
// and its suffixes as ".a.b"), the skin the application shows in the alternate row
// style. Load makes the application show the selected skin; add, edit and remove change
// the descriptor's skins through the skin name dialog and a question. The panel
// distributes NID_SELECTION_CHANGE when the user selects a row (not for the selection it
// makes itself while filling) and NID_VALUE_CHANGE after it changed the descriptor.
//
//   skinsPanelRCPtr->SetApplication(workingDescriptorRCPtr);
//   const RCPtr<LAppSkin>& skinRCPtr = skinsPanelRCPtr->GetSelectedSkin();
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/Panel.h"

namespace QS {

class LAppSkinsPanel : public LPanel {
public:
    LAppSkinsPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAppSkinsPanel() override;

    // Stores the descriptor and lists its skins, the application's current skin
    // selected. 0.
    Result SetApplication(const RCPtr<LApplicationDescriptor>& descriptorRCPtr);
    // The skin of the selected row; null without a selection.
    RCPtr<LAppSkin> GetSelectedSkin() const;
    // The selected row; -1 without one.
    int32_t GetSelectedIndex() const;
    // The selected skin's name; an empty name without a selection.
    AppSkinName GetSelectedSkinName() const;
    // Removes the skin at that row. QS_E_FAIL, nothing changed, for an index outside the
    // skins, the skin the application shows and the skin editor's own skin.
    Result RemoveSkin(int32_t index);
};

} // namespace QS
