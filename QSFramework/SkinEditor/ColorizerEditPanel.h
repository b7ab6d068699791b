#pragma once
// The skin editor's section for the colorizer of a visual part: a switch in its header
// (off: the part has no colorizer), the fill type (solid, linear or radial gradient), the
// colour, for gradients the end colour and the start and end points in units of the
// part's size, and the alpha modifier. The fill-type items come from the layout; the
// panel uses only their indices.
//
//   panelRCPtr->SetColorizer(part.colorizer, nullptr, part.alphaMod);   // sends nothing
//   ... NID_VALUE_CHANGE from the panel after each user edit ...
//   panelRCPtr->GetColorizer(colorizerRCPtr, alphaMod);                 // empty when off
//
// GetColorizer gives back, for every field the user has not edited since SetColorizer,
// exactly what SetColorizer was given (the whole colorizer object when nothing was
// edited): the entries show colours in 8-bit steps and points in three decimals, and the
// owner reads the panel back after every edit of any other section. An edited field
// takes the entry's reading, and the colorizer then comes from the registry
// (LColorizer::Create), so equal values give the registered colorizer whatever its name.
//
// A layout that lacks a required child, or holds one of another class, makes Initialize
// answer QS_E_FAIL; every operation then does nothing (GetColorizer gives an empty
// colorizer).
//
// Threading: the user-interface thread only.
#include <array>
#include <cstdint>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LButton;
class LColorizerColorSelectorPanel;
class LComboBox;
class LNumericUpDown;

class LColorizerEditPanel : public LPanel {
public:
    LColorizerEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LColorizerEditPanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds the children, sets the entries' ranges (alpha modifier 0..1, points
    // -9999..9999, the gradient from (0, 0) to (0, 1)), registers the handlers and
    // collapses the sub-sections. The base's negative result; QS_E_FAIL for a missing
    // child or any other Runtime Error while binding.
    Result Initialize() override;

    // The edited colorizer, or an empty one while the switch is off (alphaMod is then
    // left as it was). No fill type selected counts as solid. 0.
    Result GetColorizer(ColorizerRCPtr& colorizerRCPtr, float& alphaMod) const;
    // Shows a colorizer (empty: the switch off) and the alpha modifier, sending nothing.
    // A fill type other than 0, 1 and 2 turns the switch on and fills nothing else. The
    // second argument is not used. 0.
    Result SetColorizer(const ColorizerRCPtr& colorizerRCPtr, const RCPtr<LRefCountedObject>& unused, float alphaMod);
    // False turns the switch on and locks it, so the part keeps a colorizer; true
    // unlocks it as it is. Sends nothing. 0.
    Result SetColorizerOptional(bool optional);
    // Closes the whole section, or opens it as the switch and fill type call for. 0.
    Result SetCollapsed(bool collapsed);
    // Opens the colour and fill-type sections when enabled, and the gradient section
    // too for a fill type above 0; closes all three otherwise. The alpha modifier's
    // section always stays.
    void UpdateSections(bool enabled);

protected:
    // The switch or the fill type: the sections follow; a user's change is told. 1.
    NHRESULT OnSwitchOrFillTypeChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr);
    // A colour, a point or the alpha modifier: a user's change is told. 1.
    NHRESULT OnValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);

private:
    enum Point { kStartX, kStartY, kEndX, kEndY, kPointCount };

    bool IsComplete() const { return mComplete; }
    bool IsSwitchOn() const;
    void TellOwner();

    RCPtr<LNotificationHandler<LColorizerEditPanel>> mHandlerRCPtr;
    RCPtr<LColorizerColorSelectorPanel> mColorSelectorRCPtr;
    RCPtr<LColorizerColorSelectorPanel> mEndColorSelectorRCPtr;
    RCPtr<LPanel> mAlphaModPanelRCPtr;
    RCPtr<LNumericUpDown> mAlphaModRCPtr;
    std::array<RCPtr<LNumericUpDown>, kPointCount> mPointRCPtrs;
    RCPtr<LComboBox> mFillTypeRCPtr;
    RCPtr<LButton> mEnabledRCPtr;
    RCPtr<LPanel> mEditColorizerPanelRCPtr;
    RCPtr<LPanel> mGradientPanelRCPtr;
    RCPtr<LPanel> mHeaderPanelRCPtr;
    RCPtr<LPanel> mFillTypePanelRCPtr;
    bool mComplete = false;
    // Set while a host call fills the children, whose own notifications are no user's.
    bool mUpdating = false;

    // What SetColorizer was given, and which of its fields still stand as given (no
    // user edit of their editor since): the colour, the end colour and the points only
    // when SetColorizer showed them.
    ColorizerRCPtr mGivenRCPtr;
    float mGivenAlphaMod = 0.0f;
    bool mKeepType = false;
    bool mKeepColor = false;
    bool mKeepEndColor = false;
    std::array<bool, kPointCount> mKeepPoint{};
    bool mKeepAlphaMod = false;
};

} // namespace QS
