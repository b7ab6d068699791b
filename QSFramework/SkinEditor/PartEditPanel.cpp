/*
 * Edits one visual part through a set of child controls and turns their values back into a
 * registered part. Initialize binds the children and registers the handlers; until it has run to
 * its end, the other operations do nothing. SetPart fills the children from a part, and a user's
 * change to any of them arrives in OnPartControlChange, which refits the number ranges, builds the
 * part through GetPart and sends the owner one notice. The flag mUpdating separates the panel's
 * own changes from the user's, while mShownMask, mShownResizeType and mShownImageFile carry over
 * what the children cannot hold.
 */
#include "QSFramework/SkinEditor/PartEditPanel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/SkinEditor/ColorizerEditPanel.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/SkinEditor/PanelChildren.h"
#include "QSFramework/SkinEditor/RenameSkinDlg.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "QSFramework/Utilities/Storage/File.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

namespace {

using namespace EditorIds;
using namespace PanelChildren;

// Upper end of the size and offset ranges while no image sets a tighter one.
constexpr double kLimit = 9999.0;
// The line the rename command's failure is reported from.
constexpr int kRenameCommandLine = 111;

// The menu item, the handler's registration and the rename dialog must all use this one id, or the
// command does not reach OnRenameComponent.
const WChar* const kRenameCommandId = QSW("NID_RENAME_COMPONENT");

// What an empty reference shows: a 16 x 16 opaque black colour part that tiles.
constexpr int32_t kDefaultSize = 16;
constexpr int32_t kDefaultResizeType = LVisualPartDescriptor::kTile;

// The reverse of ValueInRange. The position is worked out from the range the entry has now, so the
// range must be set first; a later SetValueRange makes the same position mean another value.
void ShowValue(LNumericUpDown& entry, double value)
{
    entry.SetValue(entry.ValueToNormalized(value));
}

// Null when no application is running or it has no factory, so callers test the result before use.
RCPtr<LControlFactory> RunningControlFactory()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app != nullptr ? app->GetControlFactory() : RCPtr<LControlFactory>();
}

// Empty for an empty name or without a factory. LoadBitmap answers null for an empty path, so
// callers can pass the result straight on.
WString ImagePathOf(const WString& imageName)
{
    WString path;
    if (const RCPtr<LControlFactory> factoryRCPtr = RunningControlFactory(); factoryRCPtr && !imageName.IsEmpty())
        factoryRCPtr->GetImagePath(path, imageName);
    return path;
}

// Null for an empty path, a failed load or a bitmap without pixels. A bitmap that is returned is
// therefore at least 1 x 1, which FitAndShow relies on.
RCPtr<LBitmap> LoadBitmap(const WString& path)
{
    if (path.IsEmpty())
        return nullptr;
    RCPtr<LBitmap> bitmapRCPtr = LBitmap::Load(path);
    // An image without pixels gives no range to fit.
    if (bitmapRCPtr && (bitmapRCPtr->GetSize().x <= 0 || bitmapRCPtr->GetSize().y <= 0))
        return nullptr;
    return bitmapRCPtr;
}

// The colour used wherever a colour part lacks a colorizer: SetPart's default part and GetPart's
// fallback share it.
RCPtr<LColorizer> OpaqueBlack()
{
    return LColorizer::Create(Color(0.0f, 0.0f, 0.0f, 1.0f), LColorizer::kSolid, Color(), 0.0f, 0.0f, 0.0f, 0.0f);
}

} // namespace

LPartEditPanel::LPartEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

// Defaulted here, where the classes the members point to are complete; the header only declares
// several of them.
LPartEditPanel::~LPartEditPanel() = default;

void LPartEditPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    // The handler does not exist until Initialize creates it, and notifications that come earlier
    // go straight to the base. Afterwards an answer other than NH_FORWARD_TO_BASE ends the
    // dispatch here.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LPartEditPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // Null when Initialize has not run or failed in the base; the base's entry is removed either
    // way.
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LPartEditPanel::Initialize()
{
    const Result result = LPanel::Initialize();
    if (Failed(result))
        return result;
    mHandlerRCPtr = new LNotificationHandler<LPartEditPanel>(this);
    if (!mHandlerRCPtr)
        return result;

    // BindChild dereferences the parent it is given, so each parent panel is bound before the
    // children looked up in it. The names are those of the layout and must match it letter for
    // letter, odd spellings included.
    try {
        const RCPtr<LControl> selfRCPtr(this);
        mHeaderPanelRCPtr = BindChild<LPanel>(selfRCPtr, QSW("panelHeader"));
        mNamePanelRCPtr = BindChild<LPanel>(selfRCPtr, QSW("panelNameCollapseButton"));
        mEditorPanelRCPtr = BindChild<LPanel>(selfRCPtr, QSW("panelPartEditor"));
        const RCPtr<LControl> editorRCPtr = AsControl(mEditorPanelRCPtr);
        mImageHeaderPanelRCPtr = BindChild<LPanel>(editorRCPtr, QSW("paneImageSettingsHeader"));
        mUsesImageRCPtr = BindChild<LButton>(AsControl(mImageHeaderPanelRCPtr), QSW("buttonUsesImageFile"));
        mImageEditorPanelRCPtr = BindChild<LPanel>(editorRCPtr, QSW("panelImageSettingsEditor"));
        mSizePanelRCPtr = BindChild<LPanel>(editorRCPtr, QSW("panelPartSize"));
        mResizePanelRCPtr = BindChild<LPanel>(editorRCPtr, QSW("panelResizeType"));
        mMaskHeaderPanelRCPtr = BindChild<LPanel>(editorRCPtr, QSW("panelAlphaMaskSettingsHeader"));
        mMaskEditorPanelRCPtr = BindChild<LPanel>(editorRCPtr, QSW("panelAlphaMaskSetingsEditor"));
        mUsesMaskRCPtr = BindChild<LButton>(AsControl(mMaskHeaderPanelRCPtr), QSW("buttonUsesAlphaMask"));
        const RCPtr<LControl> nameRowRCPtr = AsControl(mNamePanelRCPtr);
        mNameBoxRCPtr = BindChild<LComboBox>(nameRowRCPtr, QSW("comboTextBoxPartName"));
        mExpandRCPtr = BindChild<LButton>(nameRowRCPtr, QSW("buttonExpandCollapse"));
        const RCPtr<LControl> sizeRCPtr = AsControl(mSizePanelRCPtr);
        mWidthRCPtr = BindChild<LNumericUpDown>(sizeRCPtr, QSW("numericUpDownWidth"));
        mHeightRCPtr = BindChild<LNumericUpDown>(sizeRCPtr, QSW("numericUpDownHeight"));
        const RCPtr<LControl> imageRCPtr = AsControl(mImageEditorPanelRCPtr);
        mImageBoxRCPtr = BindChild<LComboBox>(imageRCPtr, QSW("comboBoxImageFile"));
        // Needed only to reach its two entries, so it is not kept as a member.
        const RCPtr<LControl> offsetRCPtr = BindChild<LControl>(imageRCPtr, QSW("xyValuesPanelOffset"));
        mOffsetXRCPtr = BindChild<LNumericUpDown>(offsetRCPtr, QSW("numericUpDownX"));
        mOffsetYRCPtr = BindChild<LNumericUpDown>(offsetRCPtr, QSW("numericUpDownY"));
        mResizeTypeRCPtr = BindChild<LComboBox>(AsControl(mResizePanelRCPtr), QSW("comboBoxResizeType"));
        mColorizerPanelRCPtr = BindChild<LColorizerEditPanel>(editorRCPtr, QSW("colorizorPanel"));
        const RCPtr<LControl> colorizerHeaderRCPtr =
            BindChild<LControl>(RCPtr<LControl>(mColorizerPanelRCPtr.Get()), QSW("panelHeader"));
        mColorizerSwitchRCPtr = BindChild<LButton>(colorizerHeaderRCPtr, QSW("buttonEnabled"));
    } catch (const std::runtime_error&) {
        // Children bound before the failure stay in their members, but mComplete is still false,
        // and SetPart, GetPart and the handlers test that before they touch a child.
        return QS_E_FAIL;
    }

    mExpandRCPtr->SetAutoValueSet(true);
    mHandlerRCPtr->RegisterForNotification(&LPartEditPanel::OnExpandCollapse, mExpandRCPtr, kValueChange, 0);
    // Only a starting range: the first SetPart replaces it through FitAndShow, where sizes begin
    // at 1.
    for (const RCPtr<LNumericUpDown>& entryRCPtr : {mWidthRCPtr, mHeightRCPtr, mOffsetXRCPtr, mOffsetYRCPtr})
        entryRCPtr->SetValueRange(0.0, kLimit, 0);

    Array<WString> imageNames;
    // Without a factory the image list stays empty and the panel can still edit colour parts.
    if (const RCPtr<LControlFactory> factoryRCPtr = RunningControlFactory())
        factoryRCPtr->GetImageFileNames(imageNames);
    StringArrayT<WChar, char> imageTexts;
    for (uint32_t i = 0; i < imageNames.GetCount(); ++i)
        imageTexts.Add(imageNames[i]);
    {
        // Filled before the box's handler is registered and while mComplete is false, so selecting
        // the first image does not count as an edit.
        LFlagScope updating(mUpdating);
        mImageBoxRCPtr->SetItemTexts(imageTexts);
        mImageBoxRCPtr->SetSelectedIndex(0);
    }

    // The part's editors all report to one handler, which tells them apart by the distributor. The
    // expand button has its own, since opening the sections changes no part.
    mHandlerRCPtr->RegisterForNotification(&LPartEditPanel::OnPartControlChange, mNameBoxRCPtr, kSelectionChange, 0);
    // These four value-change registrations are the ones FitAndShow suspends; the control and the
    // id there must match those given here.
    for (const RCPtr<LNumericUpDown>& entryRCPtr : {mOffsetXRCPtr, mOffsetYRCPtr, mWidthRCPtr, mHeightRCPtr})
        mHandlerRCPtr->RegisterForNotification(&LPartEditPanel::OnPartControlChange, entryRCPtr, kValueChange, 0);
    mHandlerRCPtr->RegisterForNotification(&LPartEditPanel::OnPartControlChange, mResizeTypeRCPtr, kSelectionChange,
                                           0);
    mHandlerRCPtr->RegisterForNotification(&LPartEditPanel::OnPartControlChange, mImageBoxRCPtr, kSelectionChange, 0);
    mHandlerRCPtr->RegisterForNotification(&LPartEditPanel::OnPartControlChange, mColorizerPanelRCPtr, kValueChange,
                                           0);
    mHandlerRCPtr->RegisterForNotification(&LPartEditPanel::OnPartControlChange, mUsesImageRCPtr, kValueChange, 0);
    mHandlerRCPtr->RegisterForNotification(&LPartEditPanel::OnPartControlChange, mUsesMaskRCPtr, kValueChange, 0);

    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    menuRCPtr->InsertItem(0, RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(
                                 WString(QSW("Rename Part...")), WString(kRenameCommandId), true, false, false)));
    mNameBoxRCPtr->SetContextMenuDescriptor(menuRCPtr);
    // The box holds the panel, its ancestor, as its target; that hold counts as the
    // panel's internal reference, so it does not keep the panel alive once its last
    // outside reference goes.
    mNameBoxRCPtr->SetNotificationTarget(NotificationReceiverRCPtr(this));
    // Set as soon as the target is in place and before the registration below can fail, so that
    // ReleaseInternalReferences gives the reference back after a failure too.
    mHoldsTargetReference = true;
    // Registered by id alone, with no distributor named. Unlike a missing child, a failure here
    // leaves by exception and not by a returned result.
    if (Failed(mHandlerRCPtr->RegisterForAnyNotification(&LPartEditPanel::OnRenameComponent, kRenameCommandId)))
        Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(QS_E_FAIL),
                             Detail::ThrowSite{__PRETTY_FUNCTION__, Detail::SourcePath(__FILE__), kRenameCommandLine});

    // Set last, so that no handler or public operation works on a half-bound panel.
    mComplete = true;
    return QS_S_OK;
}

Result LPartEditPanel::ReleaseInternalReferences()
{
    if (mHoldsTargetReference) {
        // Cleared before the target is reset, so that a repeated call cannot give the same
        // reference back twice.
        mHoldsTargetReference = false;
        // A target that someone else has set since is left in place.
        if (mNameBoxRCPtr && mNameBoxRCPtr->GetNotificationTarget().Get() == this)
            mNameBoxRCPtr->SetNotificationTarget(nullptr);
    }
    return LPanel::ReleaseInternalReferences();
}

// Has no test for a missing button, so it may be called only once IsComplete answers true.
bool LPartEditPanel::UsesImage() const
{
    return mUsesImageRCPtr->IsOn();
}

WString LPartEditPanel::ImageFileForPart() const
{
    if (!UsesImage())
        return WString();
    // The shown part's own path wins even when the box has an item selected, because the box shows
    // only the file name. A part with "parts/a.png" keeps that path and does not turn into the
    // factory's path for "a.png".
    if (!mShownImageFile.IsEmpty())
        return mShownImageFile;
    const int32_t index = mImageBoxRCPtr->GetSelectedIndex();
    // No item is selected while the box shows an unlisted image as plain text, or when it has no
    // items.
    if (index < 0)
        return WString();
    const RCPtr<LTaggableObject> itemRCPtr = mImageBoxRCPtr->GetItemObjectAt(static_cast<uint32_t>(index));
    return itemRCPtr ? ImagePathOf(itemRCPtr->ToString()) : WString();
}

// Serves the ranges only: when the listed image stands in for a file that does not load, GetPart
// still builds the part with the file name from ImageFileForPart.
RCPtr<LBitmap> LPartEditPanel::LoadImageForRanges() const
{
    const WString file = ImageFileForPart();
    RCPtr<LBitmap> bitmapRCPtr = LoadBitmap(file);
    // A part may name its image as the skin does, by the listed name alone, which the
    // factory resolves.
    if (!bitmapRCPtr && !file.IsEmpty() && mImageBoxRCPtr->GetSelectedIndex() >= 0)
        bitmapRCPtr = LoadBitmap(ImagePathOf(File::GetFileName(file)));
    return bitmapRCPtr;
}

// The values are read through the entries' current ranges, so this must run before any
// SetValueRange.
LPartEditPanel::Area LPartEditPanel::ReadArea() const
{
    return Area{RoundedValue(*mOffsetXRCPtr), RoundedValue(*mOffsetYRCPtr), RoundedValue(*mWidthRCPtr),
                RoundedValue(*mHeightRCPtr)};
}

void LPartEditPanel::FitAndShow(const RCPtr<LBitmap>& bitmapRCPtr, Area area)
{
    // The entries' own changes here are the panel's, not the user's; suspended in this
    // order, they come back in the reverse one.
    CAutoNotificationDisabler<LPartEditPanel> quietWidth(this, mWidthRCPtr, kValueChange);
    // Each entry needs its own suspension. Without them, showing a value would call
    // OnPartControlChange, which would fit the ranges again and tell the owner of an edit nobody
    // made.
    CAutoNotificationDisabler<LPartEditPanel> quietHeight(this, mHeightRCPtr, kValueChange);
    CAutoNotificationDisabler<LPartEditPanel> quietX(this, mOffsetXRCPtr, kValueChange);
    CAutoNotificationDisabler<LPartEditPanel> quietY(this, mOffsetYRCPtr, kValueChange);
    if (bitmapRCPtr) {
        // LoadBitmap refuses bitmaps without pixels, so both sizes are at least 1 and the upper
        // bounds given to std::clamp below are never under 0.
        const int32_t imageWidth = bitmapRCPtr->GetSize().x;
        const int32_t imageHeight = bitmapRCPtr->GetSize().y;
        // An offset past the image would leave no width to choose from.
        area.x = std::clamp(area.x, 0, imageWidth - 1);
        area.y = std::clamp(area.y, 0, imageHeight - 1);
        mOffsetXRCPtr->SetValueRange(0.0, imageWidth - 1, 0);
        mOffsetYRCPtr->SetValueRange(0.0, imageHeight - 1, 0);
        // The size may reach from the offset to the image's far edge. For a 64 x 32 image and the
        // offset 60, 10 the width runs from 1 to 4 and the height from 1 to 22. This needs the
        // offset already clamped, or the upper end could fall below 1.
        mWidthRCPtr->SetValueRange(1.0, imageWidth - area.x, 0);
        mHeightRCPtr->SetValueRange(1.0, imageHeight - area.y, 0);
    } else {
        mWidthRCPtr->SetValueRange(1.0, kLimit, 0);
        mHeightRCPtr->SetValueRange(1.0, kLimit, 0);
        mOffsetXRCPtr->SetValueRange(0.0, kLimit, 0);
        mOffsetYRCPtr->SetValueRange(0.0, kLimit, 0);
    }
    // A range keeps the stored position, not the value: every value is shown again.
    ShowValue(*mWidthRCPtr, area.width);
    ShowValue(*mHeightRCPtr, area.height);
    ShowValue(*mOffsetXRCPtr, area.x);
    ShowValue(*mOffsetYRCPtr, area.y);
}

void LPartEditPanel::UpdateSizeRanges()
{
    if (!IsComplete())
        return;
    RCPtr<LControl> holdRCPtr(this);
    // ReadArea finishes before FitAndShow starts, so the values are taken under the old ranges and
    // shown again under the new ones.
    FitAndShow(LoadImageForRanges(), ReadArea());
}

void LPartEditPanel::ShowImageFile(const WString& file)
{
    // The box lists bare file names, so the folder is dropped for the search and the label. The
    // full path stays in mShownImageFile.
    const WString name = File::GetFileName(file);
    const RCPtr<LListBox> listRCPtr = mImageBoxRCPtr->GetListBox();
    const int32_t index = listRCPtr ? listRCPtr->FindItemByText(name, true) : -1;
    mImageBoxRCPtr->SetSelectedIndex(index);
    // Shown as it is, so that the user sees which image the part names.
    if (index < 0)
        mImageBoxRCPtr->SetLabelText(name, true);
}

// Rebuilds the list each time, since parts may have been registered or renamed since the last
// fill. The changes can notify, so callers set mUpdating first.
void LPartEditPanel::FillNameBox(const WString& selectedName)
{
    Array<WString> names;
    LVisualPartDescriptor::GetNames(names, false);
    StringArrayT<WChar, char> texts;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        texts.Add(names[i]);
    mNameBoxRCPtr->SetItemTexts(texts);
    const RCPtr<LListBox> listRCPtr = mNameBoxRCPtr->GetListBox();
    // A name that starts with an asterisk is not searched for; like a name that is not found, it
    // is shown as text with no item selected.
    const int32_t index =
        selectedName.StartsWith(QSW("*")) || !listRCPtr ? -1 : listRCPtr->SelectItemByText(selectedName, -1, true);
    mNameBoxRCPtr->SetSelectedIndex(index);
    if (index < 0)
        mNameBoxRCPtr->SetText(selectedName);
}

Result LPartEditPanel::SetPart(const RCPtr<LVisualPartDescriptor>& partRCPtr)
{
    if (!IsComplete())
        return QS_S_OK;
    // Keeps the panel alive to the end of the call, should a notification sent on the way drop its
    // last outside reference.
    RCPtr<LControl> holdRCPtr(this);
    LFlagScope updating(mUpdating);

    RCPtr<LVisualPartDescriptor> shownRCPtr = partRCPtr;
    if (!shownRCPtr)
        shownRCPtr = LVisualPartDescriptor::CreateColorizer(OpaqueBlack(), kDefaultSize, kDefaultSize,
                                                            kDefaultResizeType, 1.0f, ImageRef());
    const LVisualPartDescriptor& part = *shownRCPtr;
    // Stored before the children are filled, because LoadImageForRanges below reads
    // mShownImageFile through ImageFileForPart and would otherwise load the previous part's image.
    mShownMask = part.GetMask();
    mShownImageFile = part.GetImage().file;

    FillNameBox(part.GetName());
    mShownResizeType = part.GetResizeType();
    // The resize type itself serves as the index, here and in GetPart, so the box's items must
    // stand in the order of the type values.
    mResizeTypeRCPtr->SetSelectedIndex(mShownResizeType);
    mColorizerPanelRCPtr->SetColorizer(part.GetColorizer(), nullptr, part.GetAlphaModifier());

    const ImageRef& image = part.GetImage();
    if (image.file.IsEmpty()) {
        mUsesImageRCPtr->SetChecked(false);
        // The box may still show the previous part's unlisted image; a later switch to
        // an image starts from a listed one.
        if (mImageBoxRCPtr->GetSelectedIndex() < 0)
            mImageBoxRCPtr->SetSelectedIndex(0);
        FitAndShow(nullptr, Area{0, 0, part.GetWidth(), part.GetHeight()});
    } else {
        // Switched on before the ranges are fitted: while it is off, ImageFileForPart answers an
        // empty string and no bitmap would load.
        mUsesImageRCPtr->SetChecked(true);
        ShowImageFile(image.file);
        // Fitted to this part's image first, so that the previous part's ranges clamp
        // nothing of this one.
        FitAndShow(LoadImageForRanges(), Area{image.x, image.y, part.GetWidth(), part.GetHeight()});
    }
    // Only a part with an image can do without a colorizer. Called after the image switch has its
    // new state, which UsesImage reads.
    mColorizerPanelRCPtr->SetColorizerOptional(UsesImage());

    // Switching the button off notifies OnExpandCollapse, which closes the sections. A button that
    // is already off has no change to report, so the sections are closed directly.
    if (mExpandRCPtr->IsOn())
        mExpandRCPtr->SetChecked(false);
    else
        ShowSections(false);
    return QS_S_OK;
}

Result LPartEditPanel::GetPart(RCPtr<LVisualPartDescriptor>& partRCPtr)
{
    if (!IsComplete())
        return QS_S_OK;
    RCPtr<LControl> holdRCPtr(this);
    const WString file = ImageFileForPart();
    const Area area = ReadArea();
    // A type the box does not list stays as the part had it.
    const int32_t selectedType = mResizeTypeRCPtr->GetSelectedIndex();
    const int32_t resizeType = selectedType >= 0 ? selectedType : mShownResizeType;
    RCPtr<LColorizer> colorizerRCPtr;
    float alphaMod = 1.0f;
    mColorizerPanelRCPtr->GetColorizer(colorizerRCPtr, alphaMod);

    RCPtr<LVisualPartDescriptor> builtRCPtr;
    // The file name decides here, not the switch. An image part may have no colorizer, so a null
    // one is passed on as it is.
    if (!file.IsEmpty()) {
        builtRCPtr = LVisualPartDescriptor::Create(ImageRef{file, area.x, area.y, area.width, area.height}, resizeType,
                                                   colorizerRCPtr, alphaMod, mShownMask);
    } else {
        // A colour part has a colorizer, or there is nothing to draw: with the image
        // switch on and no image at hand, the default colour stands in.
        if (!colorizerRCPtr)
            colorizerRCPtr = OpaqueBlack();
        builtRCPtr = LVisualPartDescriptor::CreateColorizer(colorizerRCPtr, area.width, area.height, resizeType,
                                                            alphaMod, mShownMask);
    }
    if (builtRCPtr) {
        // Without the flag, the new text could be taken for the user choosing another part by
        // name.
        LFlagScope updating(mUpdating);
        mNameBoxRCPtr->SetText(builtRCPtr->GetName());
    }
    // Assigned even when no part could be built: the caller's reference is then null although the
    // result is QS_S_OK, so it has to be tested.
    partRCPtr = builtRCPtr;
    return QS_S_OK;
}

void LPartEditPanel::ShowSections(bool expanded)
{
    if (!IsComplete())
        return;
    if (expanded) {
        // Opens all six sections first; the mask and image switches then decide whether their own
        // editors stay open or close again.
        for (const RCPtr<LPanel>& sectionRCPtr : {mImageHeaderPanelRCPtr, mImageEditorPanelRCPtr, mResizePanelRCPtr,
                                                  mSizePanelRCPtr, mMaskHeaderPanelRCPtr, mMaskEditorPanelRCPtr})
            sectionRCPtr->StartExpandAnimation(kVertical);
        if (mUsesMaskRCPtr->IsOn())
            mMaskEditorPanelRCPtr->StartExpandAnimation(kVertical);
        else
            mMaskEditorPanelRCPtr->StartCollapseAnimation(kVertical);
        if (UsesImage())
            mImageEditorPanelRCPtr->StartExpandAnimation(kVertical);
        else
            mImageEditorPanelRCPtr->StartCollapseAnimation(kVertical);
        mColorizerPanelRCPtr->SetCollapsed(false);
    } else {
        for (const RCPtr<LPanel>& sectionRCPtr : {mImageHeaderPanelRCPtr, mImageEditorPanelRCPtr, mResizePanelRCPtr,
                                                  mSizePanelRCPtr, mMaskEditorPanelRCPtr, mMaskHeaderPanelRCPtr})
            sectionRCPtr->StartCollapseAnimation(kVertical);
        mColorizerPanelRCPtr->SetCollapsed(true);
    }
}

// Unlike ShowSections this also covers the header and the name row. The expand button is not
// changed, so reopening brings the sections back as they were.
Result LPartEditPanel::SetCollapsed(bool collapsed)
{
    if (!IsComplete())
        return QS_S_OK;
    RCPtr<LControl> holdRCPtr(this);
    if (collapsed) {
        for (const RCPtr<LPanel>& sectionRCPtr :
             {mHeaderPanelRCPtr, mNamePanelRCPtr, mImageHeaderPanelRCPtr, mImageEditorPanelRCPtr, mResizePanelRCPtr,
              mSizePanelRCPtr, mMaskEditorPanelRCPtr, mMaskHeaderPanelRCPtr})
            sectionRCPtr->StartCollapseAnimation(kVertical);
        mColorizerPanelRCPtr->SetCollapsed(true);
    } else {
        mHeaderPanelRCPtr->StartExpandAnimation(kVertical);
        mNamePanelRCPtr->StartExpandAnimation(kVertical);
        ShowSections(mExpandRCPtr->IsOn());
    }
    return QS_S_OK;
}

void LPartEditPanel::TellOwner()
{
    // Built once and reused. The notice carries no part; the owner fetches it with GetPart.
    static const NotificationId kValueChangeNotice(kValueChange);
    Distribute(LNotification::Create(kValueChangeNotice, nullptr));
}

NHRESULT LPartEditPanel::OnExpandCollapse(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    // Does not test mUpdating, because SetPart relies on this handler to close the sections when
    // it switches the button off.
    if (IsComplete())
        ShowSections(mExpandRCPtr->IsOn());
    return 1;
}

NHRESULT LPartEditPanel::OnPartControlChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                             const ConstNotificationRCPtr&)
{
    if (!IsComplete())
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    // This and the section update below come before the test of mUpdating, since they must follow
    // the switches also when SetPart changes them.
    mColorizerPanelRCPtr->SetColorizerOptional(UsesImage());

    if (IsFrom(distributorRCPtr, mUsesImageRCPtr.Get()) || IsFrom(distributorRCPtr, mUsesMaskRCPtr.Get())) {
        ShowSections(mExpandRCPtr->IsOn());
        if (mUpdating)
            return 1;
        if (UsesImage()) {
            UpdateSizeRanges();
            // An image usually stands alone; the colorizer's own report of that switch
            // is part of this edit, which is told once below.
            if (mColorizerSwitchRCPtr->IsEnabled(true)) {
                // The scope ends before mUpdating is tested below. Held any longer, it would end
                // the user's own edit there, with no part built and the owner not told.
                LFlagScope updating(mUpdating);
                mColorizerSwitchRCPtr->SetChecked(false);
            }
        }
    }
    // Changes the panel makes while it fills its children stop here. Without this, SetPart would
    // build parts from half-filled children, and GetPart's new name text could start another
    // round.
    if (mUpdating)
        return 1;

    if (IsFrom(distributorRCPtr, mImageBoxRCPtr.Get())) {
        // The user chose a listed image: the part takes it whole, from its top left.
        mShownImageFile = WString();
        const RCPtr<LBitmap> bitmapRCPtr = LoadImageForRanges();
        const Area current = ReadArea();
        // A 64 x 32 image gives the area 0, 0, 64, 32. If it does not load, the size stays and
        // only the offset goes back to 0.
        FitAndShow(bitmapRCPtr, bitmapRCPtr ? Area{0, 0, bitmapRCPtr->GetSize().x, bitmapRCPtr->GetSize().y}
                                            : Area{0, 0, current.width, current.height});
    } else if (IsFrom(distributorRCPtr, mWidthRCPtr.Get()) || IsFrom(distributorRCPtr, mHeightRCPtr.Get()) ||
               IsFrom(distributorRCPtr, mOffsetXRCPtr.Get()) || IsFrom(distributorRCPtr, mOffsetYRCPtr.Get())) {
        // An offset limits the size. On an image 100 wide, moving the horizontal offset from 0 to
        // 40 lowers the largest width from 100 to 60, so a width of 100 no longer fits.
        UpdateSizeRanges();
    }

    if (IsFrom(distributorRCPtr, mNameBoxRCPtr.Get())) {
        // Choosing a name loads that part in place of the edited values. Should Find answer null,
        // SetPart shows its default part.
        SetPart(LVisualPartDescriptor::Find(mNameBoxRCPtr->GetLabelText(), true));
    } else {
        // The reference is dropped at once. The call is made so that the name box shows the name
        // of the part the new values give.
        RCPtr<LVisualPartDescriptor> partRCPtr;
        GetPart(partRCPtr);
    }
    // Sent last, when ranges, values and name agree, so an owner that calls GetPart from within
    // the notice reads the finished edit.
    TellOwner();
    return 1;
}

NHRESULT LPartEditPanel::OnRenameComponent(const NotificationDistributorRCPtr&,
                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!IsComplete() || !GetDescriptor())
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    Array<WString> names;
    LVisualPartDescriptor::GetNames(names, true);
    // Read before the dialog opens and used for both the question and the rename, so both mean the
    // same part.
    const WString oldName = mNameBoxRCPtr->GetLabelText();
    WString newName;
    // A refused rename leaves the part, and so the name shown, as they were.
    if (AskComponentRename(notificationRCPtr, kRenameCommandId, WString(QSW("Visual Part")), oldName, names,
                           newName) &&
        Succeeded(LVisualPartDescriptor::Rename(oldName, newName))) {
        // Refilling the box changes its selection; without the flag that would count as choosing a
        // part, which would run SetPart and tell the owner.
        LFlagScope updating(mUpdating);
        FillNameBox(newName);
    }
    return 0;
}

} // namespace QS
