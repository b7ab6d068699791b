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
// Edit and remove are refused on the skin the application shows and on the skin editor's
// own skin "Framework.Skinning", load on the latter; a name that another skin already has
// (ignoring case) is refused with a message box, since the name's text form keys the
// skin's controls and string tables.
//
// The layout gives "multiColumnListBox" (two columns) and the buttons "buttonAddSkin",
// "buttonEditSkin", "buttonRemoveSkin" and "buttonLoadSelectedSkin"; without one of them
// Initialize answers QS_E_FAIL and the panel stays inert. A row keeps its skin, so a
// sort by a column header changes nothing but the order shown.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LAppSkinsPanel : public LPanel {
public:
    LAppSkinsPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LAppSkinsPanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The panel's (a failure of it is answered), the children bound, the headings set
    // and the handlers registered; QS_E_FAIL when a child is missing or of another class.
    Result Initialize() override;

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

protected:
    // Load, add, edit or remove, by the button that sent it. 1.
    NHRESULT OnButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);
    // The buttons follow the selected row; the user's selection goes on to the
    // listeners. 1.
    NHRESULT OnSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);

private:
    bool IsComplete() const;
    void Refill();
    void ClearSelection();
    // The index in the descriptor's skins of the skin a row shows; -1 when none.
    int32_t SkinIndexOfRow(int32_t row) const;
    int32_t RowOfSkinIndex(int32_t skinIndex) const;
    void EnableButtons();
    void LoadSelectedSkin();
    void AskToRemoveSelectedSkin();
    void AddOrEditSkin(bool edit);
    // Another skin than `except` with a name equal to `name`; the box when there is one.
    bool RefuseTakenName(const AppSkinName& name, int32_t except) const;
    void NotifyValueChange();

    RCPtr<LNotificationHandler<LAppSkinsPanel>> mHandlerRCPtr;
    bool mUpdating = false;
    RCPtr<LMultiColumnListBox> mListRCPtr;
    RCPtr<LButton> mAddRCPtr;
    RCPtr<LButton> mEditRCPtr;
    RCPtr<LButton> mRemoveRCPtr;
    RCPtr<LButton> mLoadRCPtr;
    RCPtr<LApplicationDescriptor> mApplicationRCPtr;
};

} // namespace QS
