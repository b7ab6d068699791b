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
// An edit rebuilds only the component whose editor the user changed: the client area
// for the part section and the insets, the list for the list section, the text
// descriptor for the colour, the font, the text edges and alignments and the text
// switches. Every other component stays the very object shown, and within the client
// area and the text descriptor every value the user left alone stays exactly as shown
// (an entry cannot always show it: a value beyond its range is shown clamped). The text
// part is rebuilt only from a colour edit, or when a label is switched on from none, so
// an image or gradient label part survives a font edit. A text part without a colorizer
// draws no label, so the colour selector shows it as transparent. A colour that the
// selector tells without a change (its text validated again) is no edit.
//
// A layout that lacks a required child, or holds one of another class, makes Initialize
// answer QS_E_FAIL; every operation then does nothing (the getters answer as for a panel
// that shows no look).
//
// Threading: the user-interface thread only.
#include <array>
#include <cstdint>

#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LButton;
class LColorizerColorSelectorPanel;
class LFontSelectionPanel;
class LNonClientListEditPanel;
class LNumericUpDown;
class LPartEditPanel;

class LLookEditPanel : public LPanel {
public:
    LLookEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LLookEditPanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds the children, sets the caption of the client part, the entries' ranges,
    // decimals and steps, and listens to the children. The base's negative answer;
    // QS_E_FAIL for a missing child or any other Runtime Error while binding.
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

protected:
    // An override switch or the label switch: the sections follow; a text switch's
    // change rebuilds the text descriptor as an edit. 1.
    NHRESULT OnOverrideButtonChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                    const ConstNotificationRCPtr& notificationRCPtr);
    // A user's edit in a section: its component is rebuilt and the edit told. 1.
    NHRESULT OnValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);
    // Asks the host to copy the text descriptor to the other looks. 0.
    NHRESULT OnCopyToAllOtherLooks(const NotificationDistributorRCPtr& distributorRCPtr,
                                   const ConstNotificationRCPtr& notificationRCPtr);

private:
    enum Inset { kInsetLeft, kInsetTop, kInsetRight, kInsetBottom, kInsetCount };
    // The text entries in the order their values are set up and listened to.
    enum TextEntry {
        kTopAbs,
        kTopRel,
        kLeftAbs,
        kLeftRel,
        kBottomAbs,
        kBottomRel,
        kRightAbs,
        kRightRel,
        kHAlignment,
        kVAlignment,
        kTextEntryCount
    };

    bool IsComplete() const { return mComplete; }
    // The layout steps of a switch change, without rebuilding anything.
    void LayOutSections();
    void ShowText(const RCPtr<LFontDescriptor>& applicationFontRCPtr);
    void RebuildClientArea();
    void RebuildText();
    // The rectangle field an entry edits, from its rounded or float value.
    void TakeTextEntry(TextEntry entry);
    void TellOwner(const WChar* id);

    RCPtr<LNotificationHandler<LLookEditPanel>> mHandlerRCPtr;
    // The components as shown or as last rebuilt.
    RCPtr<LDockedPart> mClientAreaRCPtr;
    RCPtr<LNonClientList> mNonClientListRCPtr;
    RCPtr<LLookTextDescriptor> mTextRCPtr;
    bool mOverrideMode = false;

    RCPtr<LControl> mClientAreaPanelRCPtr;
    RCPtr<LControl> mClientPositionPanelRCPtr;
    RCPtr<LPartEditPanel> mPartPanelRCPtr;
    RCPtr<LControl> mClientHeaderRCPtr;
    RCPtr<LButton> mOverrideClientAreaRCPtr;
    std::array<RCPtr<LNumericUpDown>, kInsetCount> mInsetRCPtrs;
    RCPtr<LNonClientListEditPanel> mNonClientListPanelRCPtr;
    RCPtr<LButton> mOverrideTextRCPtr;
    RCPtr<LButton> mIsEnabledRCPtr;
    RCPtr<LButton> mCopyToAllRCPtr;
    RCPtr<LControl> mTextPanelRCPtr;
    RCPtr<LPanel> mTextHeaderRCPtr;
    RCPtr<LPanel> mEditTextPanelRCPtr;
    RCPtr<LColorizerColorSelectorPanel> mColorSelectorRCPtr;
    RCPtr<LFontSelectionPanel> mFontPanelRCPtr;
    std::array<RCPtr<LNumericUpDown>, kTextEntryCount> mTextEntryRCPtrs;
    bool mUpdating = false;
    bool mComplete = false;

    // What the rebuilt components are made of: as shown, then each value as the user
    // edited it. The client part is empty until shown or edited; the part panel's own
    // part then stands for it.
    RCPtr<LVisualPartDescriptor> mClientPartRCPtr;
    std::array<int32_t, kInsetCount> mInsets{};
    LookTextRect mTextRect;
    RCPtr<LVisualPartDescriptor> mTextPartRCPtr;
    ConstRCPtr<LFontDescriptor> mTextFontRCPtr;
    // Set when the label is shown off: switched on, it takes the selector's colour, as
    // there is no part of its own to keep.
    bool mTextPartFromSelector = false;
    // The colour the selector shows, as it reads back: the selector also tells a
    // validation of its unchanged text, which is no edit.
    uint32_t mSelectorArgb = 0;
};

} // namespace QS
