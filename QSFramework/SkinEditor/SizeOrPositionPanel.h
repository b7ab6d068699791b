#pragma once
// The skin editor's panel for one placement record of one layout axis: a position, a
// size that follows a control, or a minimum or maximum size. One class serves the three
// panel class names; the layout decides the mode: with "comboBoxPositionToControl" the
// panel edits positions, otherwise sizes (mode 1) and, once its host shows one there,
// minimum or maximum sizes (mode 2).
//
//   panelRCPtr->SetSize(layout.size[0], siblingNames, false);   // sends nothing
//   ... the panel distributes NID_VALUE_CHANGE on each user edit ...
//   panelRCPtr->GetSize(layout.size[0]);
//
// A getter gives back, for each field the user has not changed since the last setter,
// exactly what that setter was given: the host reads every panel back after any edit,
// and the entries can show some values only approximately (an offset beyond the
// entry's range clamped, a fractional absolute offset rounded, a sibling the list
// lacks as the first fixed word, a kind outside the list as nothing selected).
//
// A layout that lacks a child the panel uses (in particular one of the three
// sibling-type buttons inside "sizeToSibTypePanel") makes Initialize answer QS_E_FAIL;
// the panel then refuses every setter and getter.
//
// Threading: the user-interface thread only.
#include <cstdint>
#include <span>

#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

class LButton;
class LComboBox;
class LNumericUpDown;

class LSizeOrPositionPanel : public LPanel {
public:
    enum Mode : int32_t {
        kModeNone = -1, // before Initialize, or after it failed
        kModePosition = 0,
        kModeSizeToControl = 1,
        kModeMinMaxSize = 2,
    };

    LSizeOrPositionPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LSizeOrPositionPanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Chooses the mode from the layout, binds the children, sets the entries' ranges and
    // registers for their changes. The panel base's negative result unchanged; QS_E_FAIL
    // for a missing child or another runtime error while binding.
    Result Initialize() override;

    // Shows a position record and the axis's docked flag, which the layout keeps beside
    // its records. Siblings follow "PARENT" and "CLIENT" unless the control is a
    // top-level window, whose list is "SCREEN", "ACTIVE_WINDOW", "MOUSE_POSITION".
    // QS_E_FAIL, nothing changed, unless in position mode. Sends nothing.
    Result SetPosition(const LLayoutDescriptor::PositionRecord& record, bool docked,
                       const StringArrayT<WChar, char>& siblingNames, bool topLevel);
    // Shows a size-to-control record and switches to mode 1. QS_E_FAIL in position mode.
    Result SetSize(const LLayoutDescriptor::SizeRecord& record, const StringArrayT<WChar, char>& siblingNames,
                   bool topLevel);
    // Shows a minimum or maximum record ("SELF" or "Children"; the siblings are not
    // offered) and switches to mode 2. QS_E_FAIL in position mode.
    Result SetMinMaxSize(const LLayoutDescriptor::LimitRecord& record, const StringArrayT<WChar, char>& siblingNames);

    // The record shown, with the user's edits. QS_E_FAIL, outputs untouched, unless the
    // panel is in the matching mode.
    Result GetPosition(LLayoutDescriptor::PositionRecord& record, bool& docked) const;
    Result GetSize(LLayoutDescriptor::SizeRecord& record) const;
    Result GetMinMaxSize(LLayoutDescriptor::LimitRecord& record) const;

    Mode GetMode() const { return mMode; }

    // The children's changes: each user edit marks its field edited, keeps the
    // sibling-type panel open exactly for a sibling reference and is told to the host
    // as one NID_VALUE_CHANGE; a sibling-type button turned off is not told. 1.
    NHRESULT OnValueChangeNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                       const ConstNotificationRCPtr& notificationRCPtr);

private:
    // Which fields the user changed since the last setter.
    struct Edited {
        bool reference = true;
        bool anchor = true;
        bool relOffset = true;
        bool absOffset = true;
        bool docked = true;
    };

    // Mode and children bound; before that every call is refused.
    bool IsReady() const { return mMode != kModeNone; }
    // The words, then the sibling names.
    void FillReferenceList(std::span<const WChar* const> words, const StringArrayT<WChar, char>* siblingNames);
    // The item of that exact text, else the first item.
    void SelectNamed(const WString& name);
    void SetSiblingTypePanelOpen(bool open);
    void ShowOffsets(float relOffset, double absOffset);
    // After a setter: nothing edited, and the entries' readings as they now stand.
    void TakeShownValues();
    float ReadRelOffset() const;
    double ReadAbsOffset() const;
    // The reference combo box's selection and shown text.
    int32_t SelectedIndex() const;
    WString ShownText() const;

    RCPtr<LNotificationHandler<LSizeOrPositionPanel>> mHandlerRCPtr;
    Mode mMode = kModeNone;
    RCPtr<LComboBox> mReferenceComboRCPtr;
    RCPtr<LNumericUpDown> mAbsoluteRCPtr;
    RCPtr<LNumericUpDown> mRelativeRCPtr;
    RCPtr<LButton> mDockedRCPtr;
    RCPtr<LNumericUpDown> mAnchorRCPtr;
    bool mUpdating = false;
    // How many fixed words open the reference list.
    int32_t mFixedCount = 0;
    RCPtr<LPanel> mSiblingTypePanelRCPtr;
    RCPtr<LButton> mToSiblingLayoutRCPtr;
    RCPtr<LButton> mToSiblingWidthRCPtr;
    RCPtr<LButton> mToSiblingHeightRCPtr;

    // What the last setter was given, handed back for the fields the user left alone.
    LLayoutDescriptor::PositionRecord mGivenPosition;
    bool mGivenDocked = false;
    LLayoutDescriptor::SizeRecord mGivenSize;
    LLayoutDescriptor::LimitRecord mGivenLimit;
    // Until a setter runs, the children are all there is to read.
    Edited mEdited;
    // The entries' last readings, against which a change is told from the echo of one.
    double mShownAbsolute = 0.0;
    double mShownRelative = 0.0;
    double mShownAnchor = 0.0;
};

} // namespace QS
