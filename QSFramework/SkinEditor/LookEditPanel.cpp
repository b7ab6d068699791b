/*
 * Lets a user edit one look through child controls and hands the result back as look components.
 * SetLookDescriptor fills the controls and keeps the shown objects; a child's change reaches
 * OnValueChange, which updates a kept value, rebuilds the component it belongs to and sends
 * NID_VALUE_CHANGE. The owner then fetches the result with BuildLookDescriptor in base mode or
 * GetOverrides in override mode. Initialize has to bind the whole layout first, since the
 * operations that touch a child test mComplete. mUpdating tells the filling of the controls from a
 * user's edit, and rebuilds draw mainly on the kept values, because a control may show a value
 * clamped.
 */
#include "QSFramework/SkinEditor/LookEditPanel.h"

#include <stdexcept>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/SkinEditor/ColorizerColorSelectorPanel.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"
#include "QSFramework/SkinEditor/NonClientListEditPanel.h"
#include "QSFramework/SkinEditor/PanelChildren.h"
#include "QSFramework/SkinEditor/PartEditPanel.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"

namespace QS {

namespace {

using namespace EditorIds;
using namespace PanelChildren;

// Bounds the insets on one side of zero and the absolute text edges on both sides; Initialize
// applies it.
constexpr double kEntryLimit = 9999.0;
constexpr int32_t kRelativeDecimalPlaces = 4;
// Three places are what the step of 0.005 needs to be visible: one step up from 0.5 reads 0.505.
constexpr int32_t kAlignmentDecimalPlaces = 3;
constexpr double kAlignmentStep = 0.005;
// The part a rebuilt label takes its colour from: a small solid fill, which is all the
// look painter uses of it.
constexpr int32_t kTextPartSize = 4;
constexpr int32_t kAllSides =
    DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;

// What the text section shows with the label off.
LookTextRect DefaultTextRect()
{
    // The relative start values and both alignments are not set here and keep the defaults of
    // LookTextRect. ShowText copies this rectangle into mTextRect, so it is also what a label gets
    // when the user switches it on from none.
    LookTextRect rect;
    rect.yStartAbs = 2;
    rect.xStartAbs = 2;
    rect.yEndAbs = -2;
    rect.yEndRel = 1.0f;
    rect.xEndAbs = -2;
    rect.xEndRel = 1.0f;
    return rect;
}

} // namespace

// No child is bound yet; the panel does nothing useful until Initialize has succeeded.
LLookEditPanel::LLookEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

// Defined here because the header only forward-declares the child panel and control classes, while
// destroying the RCPtr members needs their full definitions.
LLookEditPanel::~LLookEditPanel() = default;

void LLookEditPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                         const ConstNotificationRCPtr& notificationRCPtr)
{
    // Before Initialize has created the handler, a notification goes straight to the panel.
    // Afterwards a handler's answer other than NH_FORWARD_TO_BASE ends the processing, so the base
    // does not see that notification.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LLookEditPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    // The handler is null until Initialize creates it. The result returned is the panel's; what
    // Unregister answers is not looked at.
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

// Works in a fixed order: bind the children, set their ranges, listen to them, then set mComplete.
// A failure part way leaves mComplete false, so children that were already bound stay unused.
Result LLookEditPanel::Initialize()
{
    const Result result = LPanel::Initialize();
    if (Failed(result))
        return result;
    mHandlerRCPtr = new LNotificationHandler<LLookEditPanel>(this);
    if (!mHandlerRCPtr)
        return result;

    // One catch covers the whole binding: a std::runtime_error from any step, whether a child or
    // the caption lookup, becomes QS_E_FAIL. The code after the block can therefore dereference
    // the bound members without testing them.
    try {
        const RCPtr<LControl> selfRCPtr(this);
        mClientAreaPanelRCPtr = BindChild<LControl>(selfRCPtr, QSW("panelClientAreaDefinition"));
        mClientHeaderRCPtr = BindChild<LControl>(mClientAreaPanelRCPtr, QSW("panelHeader"));
        mClientPositionPanelRCPtr = BindChild<LControl>(mClientAreaPanelRCPtr, QSW("panelClientPosition"));
        mPartPanelRCPtr = BindChild<LPartEditPanel>(mClientAreaPanelRCPtr, QSW("panelPart"));
        mNonClientListPanelRCPtr = BindChild<LNonClientListEditPanel>(selfRCPtr, QSW("panelNonClientList"));
        mTextPanelRCPtr = BindChild<LControl>(selfRCPtr, QSW("panelTextDescriptor"));

        // The part panel's header is its own, not the client section's.
        const RCPtr<LControl> partHeaderRCPtr = BindChild<LControl>(AsControl(mPartPanelRCPtr), QSW("panelHeader"));
        const RCPtr<LControl> captionRCPtr = BindChild<LControl>(partHeaderRCPtr, QSW("labelPart"));
        WString caption;
        // Without a string table the lookup is skipped and the label is given the still empty
        // caption.
        if (const RCPtr<LStringTable>& tableRCPtr = captionRCPtr->GetStringTable())
            tableRCPtr->GetString(QSW("LABEL_CLIENT_AREA_DEFINITION"), caption);
        captionRCPtr->SetText(caption);

        mOverrideClientAreaRCPtr = BindChild<LButton>(mClientHeaderRCPtr, QSW("buttonOverrideClientAreaDefinition"));
        const RCPtr<LControl> editPositionRCPtr = BindChild<LControl>(mClientPositionPanelRCPtr, QSW("panelEditPosition"));
        mInsetRCPtrs[kInsetBottom] = BindChild<LNumericUpDown>(editPositionRCPtr, QSW("numericUpDownClientOffsetBottom"));
        mInsetRCPtrs[kInsetLeft] = BindChild<LNumericUpDown>(editPositionRCPtr, QSW("numericUpDownClientOffsetLeft"));
        mInsetRCPtrs[kInsetRight] = BindChild<LNumericUpDown>(editPositionRCPtr, QSW("numericUpDownClientOffsetRight"));
        mInsetRCPtrs[kInsetTop] = BindChild<LNumericUpDown>(editPositionRCPtr, QSW("numericUpDownClientOffsetTop"));

        mTextHeaderRCPtr = BindChild<LPanel>(mTextPanelRCPtr, QSW("panelHeader"));
        const RCPtr<LControl> textHeaderRCPtr = AsControl(mTextHeaderRCPtr);
        mIsEnabledRCPtr = BindChild<LButton>(textHeaderRCPtr, QSW("buttonIsEnabled"));
        mCopyToAllRCPtr = BindChild<LButton>(textHeaderRCPtr, QSW("buttonCopyToAllOtherLooks"));
        mOverrideTextRCPtr = BindChild<LButton>(textHeaderRCPtr, QSW("buttonOverrideTextDescriptor"));
        mEditTextPanelRCPtr = BindChild<LPanel>(mTextPanelRCPtr, QSW("panelEditTextDescriptor"));
        const RCPtr<LControl> editTextRCPtr = AsControl(mEditTextPanelRCPtr);
        mColorSelectorRCPtr =
            BindChild<LColorizerColorSelectorPanel>(editTextRCPtr, QSW("colorSelectorPanelFontPartColorizor"));
        mFontPanelRCPtr = BindChild<LFontSelectionPanel>(editTextRCPtr, QSW("font"));
        const RCPtr<LPanel> bottomRCPtr = BindChild<LPanel>(editTextRCPtr, QSW("relativeAbsolutePanelTextBottom"));
        const RCPtr<LPanel> leftRCPtr = BindChild<LPanel>(editTextRCPtr, QSW("relativeAbsolutePanelTextLeft"));
        const RCPtr<LPanel> rightRCPtr = BindChild<LPanel>(editTextRCPtr, QSW("relativeAbsolutePanelTextRight"));
        const RCPtr<LPanel> topRCPtr = BindChild<LPanel>(editTextRCPtr, QSW("relativeAbsolutePanelTextTop"));
        // The order must follow the TextEntry enum, because the loop computes the index from it:
        // the absolute entry goes to 2 * i and the relative one to 2 * i + 1. The bottom panel has
        // i = 2 and so fills slots 4 and 5, kBottomAbs and kBottomRel.
        const RCPtr<LPanel> edges[] = {topRCPtr, leftRCPtr, bottomRCPtr, rightRCPtr};
        for (size_t i = 0; i < 4; ++i) {
            const RCPtr<LControl> edgeRCPtr = AsControl(edges[i]);
            mTextEntryRCPtrs[2 * i] = BindChild<LNumericUpDown>(edgeRCPtr, QSW("numericUpDownAbsSize"));
            mTextEntryRCPtrs[2 * i + 1] = BindChild<LNumericUpDown>(edgeRCPtr, QSW("numericUpDownRelativeSize"));
        }
        mTextEntryRCPtrs[kHAlignment] = BindChild<LNumericUpDown>(editTextRCPtr, QSW("numericUpDownHAlignment"));
        mTextEntryRCPtrs[kVAlignment] = BindChild<LNumericUpDown>(editTextRCPtr, QSW("numericUpDownVAlignment"));
    } catch (const std::runtime_error&) {
        return QS_E_FAIL;
    }

    // Top and left insets run from 0 to 9999, bottom and right from -9999 to 0: the offsets of the
    // far sides are entered as negative numbers.
    mInsetRCPtrs[kInsetTop]->SetValueRange(0.0, kEntryLimit, 0);
    mInsetRCPtrs[kInsetLeft]->SetValueRange(0.0, kEntryLimit, 0);
    mInsetRCPtrs[kInsetBottom]->SetValueRange(-kEntryLimit, 0.0, 0);
    mInsetRCPtrs[kInsetRight]->SetValueRange(-kEntryLimit, 0.0, 0);
    // Steps over the absolute entries 0, 2, 4 and 6, and handles the relative partner at entry +
    // 1. This relies on the enum keeping each pair adjacent and the two alignments last.
    for (int32_t entry = kTopAbs; entry < kHAlignment; entry += 2) {
        mTextEntryRCPtrs[entry]->SetValueRange(-kEntryLimit, kEntryLimit, 0);
        LNumericUpDown& relative = *mTextEntryRCPtrs[entry + 1];
        relative.SetValueRange(-1.0, 1.0, 0);
        relative.SetDecimalPlaces(kRelativeDecimalPlaces);
    }
    for (const TextEntry entry : {kHAlignment, kVAlignment}) {
        LNumericUpDown& alignment = *mTextEntryRCPtrs[entry];
        alignment.SetValueRange(0.0, 1.0, 0);
        alignment.SetDecimalPlaces(kAlignmentDecimalPlaces);
        alignment.SetIncrement(kAlignmentStep);
    }

    // Listening starts after the ranges are set, so a change told while a range is applied does
    // not reach these handlers.
    const WChar* const kValueChange = QSW("NID_VALUE_CHANGE");
    // The three switches go to OnOverrideButtonChange rather than OnValueChange, because the
    // sections must be laid out again as well. That handler passes the two text switches on to
    // OnValueChange.
    for (const RCPtr<LButton>& buttonRCPtr : {mOverrideClientAreaRCPtr, mOverrideTextRCPtr, mIsEnabledRCPtr})
        mHandlerRCPtr->RegisterForNotification(&LLookEditPanel::OnOverrideButtonChange, buttonRCPtr, kValueChange, 0);
    mHandlerRCPtr->RegisterForNotification(&LLookEditPanel::OnValueChange, mPartPanelRCPtr, kValueChange, 0);
    mHandlerRCPtr->RegisterForNotification(&LLookEditPanel::OnValueChange, mNonClientListPanelRCPtr, kValueChange, 0);
    mHandlerRCPtr->RegisterForNotification(&LLookEditPanel::OnValueChange, mColorSelectorRCPtr, kValueChange, 0);
    mHandlerRCPtr->RegisterForNotification(&LLookEditPanel::OnValueChange, mFontPanelRCPtr, kValueChange, 0);
    for (int32_t entry = kTopAbs; entry < kHAlignment; ++entry)
        mHandlerRCPtr->RegisterForNotification(&LLookEditPanel::OnValueChange, mTextEntryRCPtrs[entry], kValueChange,
                                               0);
    for (const Inset inset : {kInsetTop, kInsetLeft, kInsetBottom, kInsetRight})
        mHandlerRCPtr->RegisterForNotification(&LLookEditPanel::OnValueChange, mInsetRCPtrs[inset], kValueChange, 0);
    for (const TextEntry entry : {kHAlignment, kVAlignment})
        mHandlerRCPtr->RegisterForNotification(&LLookEditPanel::OnValueChange, mTextEntryRCPtrs[entry], kValueChange,
                                               0);
    mHandlerRCPtr->RegisterForNotification(&LLookEditPanel::OnCopyToAllOtherLooks, mCopyToAllRCPtr,
                                           QSW("NID_LEFT_CLICK"), 0);

    // Set last: until here the guards in the handlers and in SetLookDescriptor turn every call
    // away.
    mComplete = true;
    return QS_S_OK;
}

// Fills the controls from the entry and resets the kept values that later edits build on. The
// steps depend on each other: the components are chosen first, then the switches are set, then
// ShowText and LayOutSections read those switches.
Result LLookEditPanel::SetLookDescriptor(const RCPtr<LLookDescriptor>& lookRCPtr, bool overrideMode,
                                         const RCPtr<LFontDescriptor>& applicationFontRCPtr)
{
    if (!IsComplete())
        return QS_S_OK;
    // Keeps the panel alive until the method returns, even if a reaction to one of the child calls
    // drops the last outside reference.
    RCPtr<LControl> holdRCPtr(this);
    // While this scope lasts OnValueChange returns at once, so controls changing under the calls
    // below neither rebuild a component nor tell the owner.
    LFlagScope updating(mUpdating);

    // Cleared before anything is read, so an empty entry shows no components instead of those of
    // the look shown before.
    mClientAreaRCPtr = nullptr;
    mNonClientListRCPtr = nullptr;
    mTextRCPtr = nullptr;
    mOverrideMode = overrideMode;

    if (!overrideMode) {
        if (lookRCPtr)
            lookRCPtr->GetBaseComponents(mClientAreaRCPtr, mNonClientListRCPtr, mTextRCPtr);
        mPartPanelRCPtr->SetPart(mClientAreaRCPtr ? mClientAreaRCPtr->GetPart() : RCPtr<LVisualPartDescriptor>());
        // Base mode has no overrides to choose, so both switches are set on and then folded away.
        // They must be on, since LayOutSections and the two rebuild methods treat an off switch as
        // "no component".
        mOverrideClientAreaRCPtr->SetChecked(true);
        mOverrideClientAreaRCPtr->StartCollapseAnimation(kHorizontal);
        mOverrideTextRCPtr->SetChecked(true);
        mOverrideTextRCPtr->StartCollapseAnimation(kHorizontal);
        mNonClientListPanelRCPtr->SetNonClientList(mNonClientListRCPtr, false, true);
    } else {
        RCPtr<LDockedPart> baseClientAreaRCPtr;
        RCPtr<LNonClientList> baseListRCPtr;
        RCPtr<LLookTextDescriptor> baseTextRCPtr;
        bool clientAreaOverridden = false;
        bool listOverridden = false;
        bool textOverridden = false;
        if (lookRCPtr) {
            lookRCPtr->GetBaseComponents(baseClientAreaRCPtr, baseListRCPtr, baseTextRCPtr);
            mClientAreaRCPtr = lookRCPtr->GetClientPartOverride();
            mNonClientListRCPtr = lookRCPtr->GetNonClientListOverride();
            mTextRCPtr = lookRCPtr->GetTextOverride();
            // The flags have to be taken before the fallback to the base below; afterwards a base
            // component could not be told from an override. An entry that overrides just its text
            // gives false, false, true, and shows the base's client area and list.
            clientAreaOverridden = static_cast<bool>(mClientAreaRCPtr);
            listOverridden = static_cast<bool>(mNonClientListRCPtr);
            textOverridden = static_cast<bool>(mTextRCPtr);
            // What is not overridden is shown as the base has it.
            if (!clientAreaOverridden)
                mClientAreaRCPtr = baseClientAreaRCPtr;
            if (!listOverridden)
                mNonClientListRCPtr = baseListRCPtr;
            if (!textOverridden)
                mTextRCPtr = baseTextRCPtr;
        }
        mPartPanelRCPtr->SetPart(mClientAreaRCPtr ? mClientAreaRCPtr->GetPart() : RCPtr<LVisualPartDescriptor>());
        mOverrideClientAreaRCPtr->SetChecked(clientAreaOverridden);
        mOverrideTextRCPtr->SetChecked(textOverridden);
        mNonClientListPanelRCPtr->SetNonClientList(mNonClientListRCPtr, true, listOverridden);
        // A base list shown for reference never goes into the overrides.
        if (!listOverridden)
            mNonClientListRCPtr = nullptr;
    }

    // Stays empty when there is no client area; RebuildClientArea then asks the part panel for its
    // part.
    mClientPartRCPtr = mClientAreaRCPtr ? mClientAreaRCPtr->GetPart() : RCPtr<LVisualPartDescriptor>();
    if (mClientAreaRCPtr) {
        const DockPlacement& placement = mClientAreaRCPtr->GetPlacement();
        mInsetRCPtrs[kInsetBottom]->SetValueInRange(placement.offsetBottom);
        mInsetRCPtrs[kInsetLeft]->SetValueInRange(placement.offsetLeft);
        mInsetRCPtrs[kInsetRight]->SetValueInRange(placement.offsetRight);
        mInsetRCPtrs[kInsetTop]->SetValueInRange(placement.offsetTop);
        // Listed in the order of the Inset enum, and taken from the placement rather than read
        // back from the entries. A left offset of -5 is shown as 0, the lower bound of its entry,
        // but -5 stays here and is what a later edit of the top inset writes out.
        mInsets = {placement.offsetLeft, placement.offsetTop, placement.offsetRight, placement.offsetBottom};
    } else {
        // The entries keep what they show, and an edit builds on that.
        for (size_t i = 0; i < mInsets.size(); ++i)
            mInsets[i] = RoundedValue(*mInsetRCPtrs[i]);
    }

    // "No label" is recognised by object identity with NoText(), not by content. When the switch
    // ends up on, mTextRCPtr is set, which ShowText relies on.
    mIsEnabledRCPtr->SetChecked(mTextRCPtr && mTextRCPtr.Get() != LLookTextDescriptor::NoText().Get());
    ShowText(applicationFontRCPtr);

    LayOutSections();
    return QS_S_OK;
}

// Loads the text controls and the kept rectangle, part and font from mTextRCPtr, or from defaults
// when the label is off. The label switch must already match mTextRCPtr, because the switch alone
// decides whether the pointer is dereferenced.
void LLookEditPanel::ShowText(const RCPtr<LFontDescriptor>& applicationFontRCPtr)
{
    RCPtr<LFontDescriptor> fontRCPtr;
    if (mIsEnabledRCPtr->IsOn()) {
        mTextRect = mTextRCPtr->GetRect();
        mTextPartRCPtr = mTextRCPtr->GetPart();
        // The look has its own part, so a font or edge edit reuses that object; a colour edit sets
        // the flag again.
        mTextPartFromSelector = false;
        // A part that gives no colour draws no label; a colour of an earlier look would
        // claim one.
        const RCPtr<LColorizer> colorizerRCPtr = mTextPartRCPtr ? mTextPartRCPtr->GetColorizer() : nullptr;
        mColorSelectorRCPtr->SetColor(colorizerRCPtr ? colorizerRCPtr->GetColor() : Color(0.0f, 0.0f, 0.0f, 0.0f));
        // The font panel gets a copy of its own; the look keeps the very font shown.
        mTextFontRCPtr = mTextRCPtr->GetFont();
        if (mTextFontRCPtr)
            fontRCPtr = LFontDescriptor::CreateCopy(*mTextFontRCPtr);
    } else {
        mTextRect = DefaultTextRect();
        mTextPartRCPtr = nullptr;
        mTextPartFromSelector = true;
    }
    Color shownColor;
    // Read back after setting instead of remembering the colour passed in, so the comparison in
    // OnValueChange is between two values the selector itself gave. With the label off the
    // selector was not set, and this records the colour it still shows.
    mColorSelectorRCPtr->GetColor(shownColor);
    mSelectorArgb = shownColor.ToARGB();
    // Reached with the label off, or with a label that has no font. The kept font and the one
    // handed to the font panel are then the same default object, so a label switched on starts
    // with the font on display.
    if (!fontRCPtr) {
        fontRCPtr = LFontDescriptor::CreateDefault();
        mTextFontRCPtr = ConstRCPtr<LFontDescriptor>(fontRCPtr.Get());
    }

    // The entries may clamp what they are given; mTextRect keeps the exact values, and
    // TakeTextEntry later replaces just the field the user edited.
    const LookTextRect& rect = mTextRect;
    mTextEntryRCPtrs[kTopAbs]->SetValueInRange(rect.yStartAbs);
    mTextEntryRCPtrs[kTopRel]->SetValueInRange(rect.yStartRel);
    mTextEntryRCPtrs[kLeftAbs]->SetValueInRange(rect.xStartAbs);
    mTextEntryRCPtrs[kLeftRel]->SetValueInRange(rect.xStartRel);
    mTextEntryRCPtrs[kBottomAbs]->SetValueInRange(rect.yEndAbs);
    mTextEntryRCPtrs[kBottomRel]->SetValueInRange(rect.yEndRel);
    mTextEntryRCPtrs[kRightAbs]->SetValueInRange(rect.xEndAbs);
    mTextEntryRCPtrs[kRightRel]->SetValueInRange(rect.xEndRel);
    mTextEntryRCPtrs[kHAlignment]->SetValueInRange(rect.xAlignment);
    mTextEntryRCPtrs[kVAlignment]->SetValueInRange(rect.yAlignment);
    mFontPanelRCPtr->SetFont(fontRCPtr, applicationFontRCPtr, RCPtr<LFontDescriptor>(), false);
}

// Derives what is visible from the switches alone and changes no component, so it can be called
// again at any time once the children are bound.
void LLookEditPanel::LayOutSections()
{
    if (mOverrideClientAreaRCPtr->IsOn()) {
        mClientPositionPanelRCPtr->StartExpandAnimation(kVertical);
        mPartPanelRCPtr->SetCollapsed(false);
    } else {
        mClientPositionPanelRCPtr->StartCollapseAnimation(kVertical);
        mPartPanelRCPtr->SetCollapsed(true);
    }
    // The text editors need both switches on: the override switch says the entry has its own text,
    // the label switch says that text is drawn. In base mode the override switch is on, which
    // leaves the label switch to decide.
    const bool textEditable = mIsEnabledRCPtr->IsOn() && mOverrideTextRCPtr->IsOn();
    mCopyToAllRCPtr->SetVisible(textEditable);
    if (textEditable)
        mEditTextPanelRCPtr->StartExpandAnimation(kVertical);
    else
        mEditTextPanelRCPtr->StartCollapseAnimation(kVertical);
    // With the text override off the label setting belongs to the base, so its switch is hidden.
    mIsEnabledRCPtr->SetVisible(mOverrideTextRCPtr->IsOn());
}

// Makes a new docked part from the kept part and insets instead of changing the current one, which
// may be the base's own object shown for reference.
void LLookEditPanel::RebuildClientArea()
{
    if (!mOverrideClientAreaRCPtr->IsOn()) {
        mClientAreaRCPtr = nullptr;
        return;
    }
    RCPtr<LVisualPartDescriptor> partRCPtr = mClientPartRCPtr;
    if (!partRCPtr)
        mPartPanelRCPtr->GetPart(partRCPtr);
    // The initialiser is positional: the sides first, then the offsets left, top, right, bottom.
    // The offsets come from mInsets; the remaining fields are constants, with the part docked to
    // all four sides.
    const DockPlacement placement{kAllSides,
                                  mInsets[kInsetLeft],
                                  mInsets[kInsetTop],
                                  mInsets[kInsetRight],
                                  mInsets[kInsetBottom],
                                  false,
                                  0,
                                  false,
                                  0};
    mClientAreaRCPtr = LDockedPart::Create(partRCPtr, placement);
}

// Writes exactly one field of mTextRect, so the others keep values their entries may have rounded
// or clamped. Absolute edges take the rounded integer; relative edges and alignments take the
// float. Entry 4 sets yEndAbs, entry 5 sets yEndRel.
void LLookEditPanel::TakeTextEntry(TextEntry entry)
{
    const LNumericUpDown& upDown = *mTextEntryRCPtrs[entry];
    const float value = static_cast<float>(ValueInRange(upDown));
    const int32_t rounded = RoundedValue(upDown);
    switch (entry) {
    case kTopAbs: mTextRect.yStartAbs = rounded; break;
    case kTopRel: mTextRect.yStartRel = value; break;
    case kLeftAbs: mTextRect.xStartAbs = rounded; break;
    case kLeftRel: mTextRect.xStartRel = value; break;
    case kBottomAbs: mTextRect.yEndAbs = rounded; break;
    case kBottomRel: mTextRect.yEndRel = value; break;
    case kRightAbs: mTextRect.xEndAbs = rounded; break;
    case kRightRel: mTextRect.xEndRel = value; break;
    case kHAlignment: mTextRect.xAlignment = value; break;
    case kVAlignment: mTextRect.yAlignment = value; break;
    case kTextEntryCount: break;
    }
}

// Makes mTextRCPtr match the switches and the kept rectangle, part and font. The early returns
// leave those kept values alone, so a label switched off and on again comes back with its former
// part, font and edges.
void LLookEditPanel::RebuildText()
{
    if (!mOverrideTextRCPtr->IsOn()) {
        mTextRCPtr = nullptr;
        return;
    }
    if (!mIsEnabledRCPtr->IsOn()) {
        // Override mode needs an override that says "no label"; a base look simply has none.
        mTextRCPtr = mOverrideMode ? LLookTextDescriptor::NoText() : RCPtr<LLookTextDescriptor>();
        return;
    }
    // Makes a solid part of the selector's colour once and clears the flag, so a following font
    // edit reuses the same part. If the label was off when the colour changed, the flag is still
    // set and the colour is applied here when the label is switched on.
    if (mTextPartFromSelector) {
        Color color;
        mColorSelectorRCPtr->GetColor(color);
        const RCPtr<LColorizer> colorizerRCPtr = LColorizer::Create(color, LColorizer::kSolid, Color(0.0f, 0.0f, 0.0f, 0.0f),
                                                                    0.0f, 0.0f, 0.0f, 0.0f);
        mTextPartRCPtr =
            LVisualPartDescriptor::CreateColorizer(colorizerRCPtr, kTextPartSize, kTextPartSize, 0, 1.0f, ImageRef());
        mTextPartFromSelector = false;
    }
    // A new descriptor each time; the one shown before is not modified, which matters when it is
    // the base's.
    mTextRCPtr = new LLookTextDescriptor(mTextRect, mTextPartRCPtr, mTextFontRCPtr);
}

// The owner learns just the id of what happened and has to fetch the result itself.
void LLookEditPanel::TellOwner(const WChar* id)
{
    Distribute(LNotification::Create(id, nullptr));
}

// Finds the edited control by comparing the sender with each child, takes over its value, rebuilds
// the matching component and then tells the owner. The two paths that return early, an unchanged
// colour and an unknown sender, tell nothing.
NHRESULT LLookEditPanel::OnValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                       const ConstNotificationRCPtr&)
{
    if (!IsComplete() || mUpdating)
        return 1;
    RCPtr<LControl> holdRCPtr(this);

    if (IsFrom(distributorRCPtr, mPartPanelRCPtr.Get())) {
        // The edited part is stored first, because RebuildClientArea prefers mClientPartRCPtr to
        // asking the panel.
        mPartPanelRCPtr->GetPart(mClientPartRCPtr);
        RebuildClientArea();
    } else if (IsFrom(distributorRCPtr, mNonClientListPanelRCPtr.Get())) {
        mNonClientListPanelRCPtr->GetNonClientList(mNonClientListRCPtr);
    } else if (IsFrom(distributorRCPtr, mColorSelectorRCPtr.Get())) {
        Color color;
        mColorSelectorRCPtr->GetColor(color);
        // Compared as packed ARGB, so a difference too small to alter the packed value does not
        // count as an edit. Without this test, validating unchanged text would replace an image or
        // gradient part with a solid colour.
        if (color.ToARGB() == mSelectorArgb)
            return 1;
        mSelectorArgb = color.ToARGB();
        mTextPartFromSelector = true;
        RebuildText();
    } else if (IsFrom(distributorRCPtr, mFontPanelRCPtr.Get())) {
        RCPtr<LFontDescriptor> fontRCPtr;
        bool fromParent = false;
        mFontPanelRCPtr->GetFont(fontRCPtr, fromParent);
        mTextFontRCPtr = ConstRCPtr<LFontDescriptor>(fontRCPtr.Get());
        RebuildText();
    } else if (IsFrom(distributorRCPtr, mOverrideTextRCPtr.Get()) || IsFrom(distributorRCPtr, mIsEnabledRCPtr.Get())) {
        RebuildText();
    } else {
        bool found = false;
        // The array index is the Inset value, so the sender's position names the inset to store.
        // The search through the text entries below works the same way with TextEntry and is
        // skipped once an inset has matched.
        for (size_t i = 0; i < mInsetRCPtrs.size() && !found; ++i) {
            if (IsFrom(distributorRCPtr, mInsetRCPtrs[i].Get())) {
                mInsets[i] = RoundedValue(*mInsetRCPtrs[i]);
                RebuildClientArea();
                found = true;
            }
        }
        for (size_t i = 0; i < mTextEntryRCPtrs.size() && !found; ++i) {
            if (IsFrom(distributorRCPtr, mTextEntryRCPtrs[i].Get())) {
                TakeTextEntry(static_cast<TextEntry>(i));
                RebuildText();
                found = true;
            }
        }
        // Nothing of the panel's own: nothing was edited.
        if (!found)
            return 1;
    }
    // Sent after the rebuild, so an owner that fetches the look from within its handler already
    // gets the edit. The reference held above covers an owner that drops the panel in response.
    TellOwner(QSW("NID_VALUE_CHANGE"));
    return 1;
}

// Lays out the sections before the edit is told, so the owner's reaction meets the final layout.
// It does not test mUpdating: a switch set by SetLookDescriptor may still refresh the layout,
// while the forwarded call stops in OnValueChange.
NHRESULT LLookEditPanel::OnOverrideButtonChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                const ConstNotificationRCPtr& notificationRCPtr)
{
    if (!IsComplete())
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    LayOutSections();
    // The client area switch is not forwarded: it causes no rebuild and no NID_VALUE_CHANGE here.
    // GetOverrides reads that switch directly when it writes the entry.
    if (IsFrom(distributorRCPtr, mOverrideTextRCPtr.Get()) || IsFrom(distributorRCPtr, mIsEnabledRCPtr.Get()))
        OnValueChange(distributorRCPtr, notificationRCPtr);
    return 1;
}

// Sends a request and copies nothing itself. LayOutSections shows the button just while both text
// switches are on.
NHRESULT LLookEditPanel::OnCopyToAllOtherLooks(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    if (!IsComplete())
        return 0;
    RCPtr<LControl> holdRCPtr(this);
    TellOwner(QSW("NID_COPY_TEXT_DESCRIPTOR_REQ"));
    return 0;
}

Result LLookEditPanel::BuildLookDescriptor(RCPtr<LLookDescriptor>& lookRCPtr)
{
    if (mOverrideMode)
        return QS_E_INVALIDARG;
    // Components without an edit are passed on as the same objects that were shown; a missing one
    // goes in as an empty reference.
    const RCPtr<LLookDescriptorBase> baseRCPtr =
        LLookDescriptorBase::Create(mClientAreaRCPtr, mNonClientListRCPtr, mTextRCPtr);
    lookRCPtr = LLookDescriptor::Create(baseRCPtr);
    return QS_S_OK;
}

// An empty reference is passed for whatever is not overridden. The list needs no switch test,
// because SetLookDescriptor already cleared it when it came from the base.
Result LLookEditPanel::GetOverrides(const RCPtr<LLookDescriptor>& lookRCPtr)
{
    if (!lookRCPtr || !mOverrideMode)
        return QS_E_INVALIDARG;
    // The switches decide: the two references hold the base's components for display
    // until the first edit.
    const bool clientAreaOn = IsComplete() && mOverrideClientAreaRCPtr->IsOn();
    const bool textOn = IsComplete() && mOverrideTextRCPtr->IsOn();
    // For an entry that overrides just its text, the client area switch is off and the list
    // reference empty, so the text is the one component written, even though the base's client
    // area is still held for display.
    return lookRCPtr->SetOverrides(clientAreaOn ? mClientAreaRCPtr : RCPtr<LDockedPart>(), mNonClientListRCPtr,
                                   textOn ? mTextRCPtr : RCPtr<LLookTextDescriptor>());
}

} // namespace QS
