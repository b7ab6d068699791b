#pragma once
// A panel whose button children form one radio group and which tells which of them is
// on. At initialisation every direct child that is a button becomes a radio button that
// a click turns on, and the first is switched on without a report; from then on each
// button that goes on sends one "NID_SELECTION_CHANGE" with an LHolder<unsigned int> of
// its index, kNoSelection when none is on. The exclusion is the buttons' own.
//
// Indexes follow the panel's tab order at initialisation (tab stop, then insertion);
// other children do not count, and buttons added later are not in the group. A
// multi-state button refuses the radio behaviour: it switches nobody off and nobody
// switches it off, but it is in the group and reported when it goes on.
//
// Threading: the user-interface thread only.
#include <cstdint>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {

class LRadioButtonPanel : public LPanel {
public:
    static constexpr uint32_t kNoSelection = 0xFFFFFFFFu;

    LRadioButtonPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LRadioButtonPanel() override;

    // Its own handlers first, then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // The panel's (whose failure does not stop it), then the group made and its first
    // button switched on. 0; the panel's result when the handler table cannot be made.
    Result Initialize() override;

    // The group's buttons by index.
    const RCPtrArray<LButton, 1, 0>& GetButtons() const { return mButtons; }

protected:
    // "NID_VALUE_CHANGE" of a group button: a button gone on is reported with the index
    // of the first button on. Not handled (0), so the panel's handlers see it too.
    NHRESULT OnButtonValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr);

    RCPtr<LNotificationHandler<LRadioButtonPanel>> mNotificationHandler;
    RCPtrArray<LButton, 1, 0> mButtons;
    // Switching the first button on at initialisation is no selection.
    bool mInitializing = false;
};

} // namespace QS
