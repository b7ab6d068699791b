#pragma once
// The skin editor's panel for one visual part: an image cut out of an image file, or a
// plain colour area, with its size, resize type, colorizer and mask. The panel never
// changes a part in place: every edit asks the part registry for the part with the
// edited values and tells the owner, which reads it back.
//
//   panelRCPtr->SetPart(partRCPtr);          // sends nothing
//   ... NID_VALUE_CHANGE from the panel after each user edit ...
//   panelRCPtr->GetPart(partRCPtr);          // the registered part of the shown values
//
// What the user has not touched stays as it was: the shown part's mask goes into every
// part built (the panel has no mask editor), and so does its image file until the user
// chooses a listed image; an image the list lacks is shown as the image box's text with
// no item selected. The size and offset ranges are fitted to the image before the part's
// values are shown, so the previous part never clamps them; an image that does not load
// leaves the ranges of a part without an image (1 to 9999, offsets 0 to 9999).
//
// The name box's context menu offers "Rename Part..."; the panel is the box's
// notification target, which counts as one internal reference of the panel until
// ReleaseInternalReferences gives it back. A rename changes the registered part in
// place and sends nothing; one the registry refuses leaves the old name shown.
//
// A layout that lacks a required child, or holds one of another class, makes Initialize
// answer QS_E_FAIL; every operation then does nothing (GetPart leaves the reference).
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LBitmap;
class LButton;
class LColorizerEditPanel;
class LComboBox;
class LNumericUpDown;

class LPartEditPanel : public LPanel {
public:
    LPartEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LPartEditPanel() override;

    // Its own handlers first (once initialised), then the panel's.
    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    // Its own entry, then the panel's.
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    // Binds the children, sets the entries' ranges, lists the factory's images (the
    // first selected), registers the handlers and gives the name box its context menu.
    // The base's negative result; QS_E_FAIL for a missing child or any other Runtime
    // Error while binding; a Failed Result when the rename command cannot be entered.
    Result Initialize() override;
    // Gives back the reference the name box's notification target counts, then the
    // control's release step.
    Result ReleaseInternalReferences() override;

    // Shows a part; an empty reference shows a default 16 x 16 opaque black colour part.
    // Closes the sections. Sends nothing. 0.
    Result SetPart(const RCPtr<LVisualPartDescriptor>& partRCPtr);
    // The registered part of the shown values, whose name the name box then shows. 0.
    Result GetPart(RCPtr<LVisualPartDescriptor>& partRCPtr);
    // Hides or shows the whole content. 0.
    Result SetCollapsed(bool collapsed);
    // Opens or closes the part's sections as the switches call for.
    void ShowSections(bool expanded);
    // Fits the ranges of the size and offset entries to the selected image.
    void UpdateSizeRanges();

protected:
    // The expand switch: the sections follow; nothing is told. 1.
    NHRESULT OnExpandCollapse(const NotificationDistributorRCPtr& distributorRCPtr,
                              const ConstNotificationRCPtr& notificationRCPtr);
    // Any editor of the part: a user's edit builds the part and is told once. 1.
    NHRESULT OnPartControlChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr);
    // "Rename Part..." from the name box's context menu. 0, so the panel's own
    // dispatch sees the command too.
    NHRESULT OnRenameComponent(const NotificationDistributorRCPtr& distributorRCPtr,
                               const ConstNotificationRCPtr& notificationRCPtr);

private:
    // The registrations the size and offset entries' suspension works on.
    friend class CAutoNotificationDisabler<LPartEditPanel>;
    const RCPtr<LNotificationHandler<LPartEditPanel>>& GetNotificationHandler() const { return mHandlerRCPtr; }

    struct Area {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    bool IsComplete() const { return mComplete; }
    bool UsesImage() const;
    // The image file the part is built with: the shown part's own until the user
    // chooses a listed image, else the chosen image's path; empty without an image.
    WString ImageFileForPart() const;
    // The bitmap of that file (of the listed image of its name when the file itself does
    // not load); null when there is none or it does not load.
    RCPtr<LBitmap> LoadImageForRanges() const;
    Area ReadArea() const;
    // The ranges for the bitmap (none: a part without an image), then the values, each
    // clamped into its range. The entries' registrations are suspended meanwhile.
    void FitAndShow(const RCPtr<LBitmap>& bitmapRCPtr, Area area);
    // Shows the image file in the image box: its item when listed, else its name as the
    // box's text with no item selected.
    void ShowImageFile(const WString& file);
    void FillNameBox(const WString& selectedName);
    void TellOwner();

    RCPtr<LNotificationHandler<LPartEditPanel>> mHandlerRCPtr;
    RCPtr<LPanel> mHeaderPanelRCPtr;
    RCPtr<LPanel> mNamePanelRCPtr;
    RCPtr<LButton> mExpandRCPtr;
    RCPtr<LComboBox> mNameBoxRCPtr;
    RCPtr<LPanel> mEditorPanelRCPtr;
    RCPtr<LPanel> mMaskHeaderPanelRCPtr;
    RCPtr<LPanel> mMaskEditorPanelRCPtr;
    RCPtr<LButton> mUsesMaskRCPtr;
    RCPtr<LColorizerEditPanel> mColorizerPanelRCPtr;
    // The colorizer section's own switch, which turning an image on switches off.
    RCPtr<LButton> mColorizerSwitchRCPtr;
    RCPtr<LPanel> mImageHeaderPanelRCPtr;
    RCPtr<LPanel> mImageEditorPanelRCPtr;
    RCPtr<LButton> mUsesImageRCPtr;
    RCPtr<LNumericUpDown> mOffsetXRCPtr;
    RCPtr<LNumericUpDown> mOffsetYRCPtr;
    RCPtr<LPanel> mSizePanelRCPtr;
    RCPtr<LNumericUpDown> mWidthRCPtr;
    RCPtr<LNumericUpDown> mHeightRCPtr;
    RCPtr<LPanel> mResizePanelRCPtr;
    RCPtr<LComboBox> mResizeTypeRCPtr;
    RCPtr<LComboBox> mImageBoxRCPtr;
    bool mComplete = false;
    // Set while the panel itself fills its children, whose notifications are no user's.
    bool mUpdating = false;
    bool mHoldsTargetReference = false;

    // Of the shown part: its mask, its resize type (for a type the box does not list),
    // and its image file while the user has not chosen another (empty for a part
    // without an image).
    ImageRef mShownMask;
    int32_t mShownResizeType = LVisualPartDescriptor::kStretch;
    WString mShownImageFile;
};

} // namespace QS
