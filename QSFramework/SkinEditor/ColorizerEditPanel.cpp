/*
 * Lets a user switch a colorizer on or off and edit its fill type, colours, gradient points and
 * alpha modifier, then turns the entries back into a colorizer object. Loading stores the given
 * object with one keep flag for each field; a user's edit clears the flag of the field it came
 * from and tells the owner. Reading takes each field from the given object or from its entry, as
 * the flag says. Loading runs under mUpdating, so that the entries' own notifications neither
 * clear flags nor reach the owner. Until binding has succeeded and set mComplete, loading, reading
 * and animating do nothing.
 */
#include "QSFramework/SkinEditor/ColorizerEditPanel.h"

#include <stdexcept>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/ObjectBase/FlagScope.h"
#include "QSFramework/SkinEditor/ColorizerColorSelectorPanel.h"
#include "QSFramework/SkinEditor/EditorIds.h"
#include "QSFramework/SkinEditor/PanelChildren.h"

namespace QS {

namespace {

using namespace EditorIds;
using namespace PanelChildren;

constexpr double kAlphaModMinimum = 0.0;
constexpr double kAlphaModMaximum = 1.0;
// A step of 0.005 can be read off the entry only with three decimals, so this value and
// kDecimalPlaces belong together.
constexpr double kAlphaModStep = 0.005;
constexpr double kPointLimit = 9999.0;
constexpr int32_t kDecimalPlaces = 3;

void SetUpPointEntry(LNumericUpDown& entry, double value)
{
    // The value set below is given in the units of this range, so the range has to be in place
    // first.
    entry.SetValueRange(-kPointLimit, kPointLimit, 0);
    entry.SetDecimalPlaces(kDecimalPlaces);
    entry.SetValueInRange(value);
}

} // namespace

LColorizerEditPanel::LColorizerEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name)
    : LPanel(parentRCPtr, name)
{
}

LColorizerEditPanel::~LColorizerEditPanel() = default;

void LColorizerEditPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                              const ConstNotificationRCPtr& notificationRCPtr)
{
    // The handler map is null until Initialize makes it, so before that everything goes straight
    // to LPanel. Afterwards LPanel sees only what the map answers with NH_FORWARD_TO_BASE.
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LColorizerEditPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LColorizerEditPanel::Initialize()
{
    const Result result = LPanel::Initialize();
    if (Failed(result))
        return result;
    mHandlerRCPtr = new LNotificationHandler<LColorizerEditPanel>(this);
    if (!mHandlerRCPtr)
        return result;

    try {
        // BindChild throws for a child it cannot bind, so each result can serve as the parent of
        // the next binding without a test. A parent therefore has to be bound before its children.
        const RCPtr<LControl> selfRCPtr(this);
        mEditColorizerPanelRCPtr = BindChild<LPanel>(selfRCPtr, QSW("panelEditColorizer"));
        mHeaderPanelRCPtr = BindChild<LPanel>(selfRCPtr, QSW("panelHeader"));
        mEnabledRCPtr = BindChild<LButton>(AsControl(mHeaderPanelRCPtr), QSW("buttonEnabled"));
        const RCPtr<LControl> editRCPtr = AsControl(mEditColorizerPanelRCPtr);
        mFillTypePanelRCPtr = BindChild<LPanel>(editRCPtr, QSW("panelFillType"));
        mFillTypeRCPtr = BindChild<LComboBox>(AsControl(mFillTypePanelRCPtr), QSW("comboBoxFillType"));
        mColorSelectorRCPtr = BindChild<LColorizerColorSelectorPanel>(editRCPtr, QSW("colorSelector"));
        mGradientPanelRCPtr = BindChild<LPanel>(editRCPtr, QSW("gradientEditPanel"));
        const RCPtr<LControl> gradientRCPtr = AsControl(mGradientPanelRCPtr);
        mEndColorSelectorRCPtr =
            BindChild<LColorizerColorSelectorPanel>(gradientRCPtr, QSW("colorSelectorPanelGradientEndColor"));
        mAlphaModPanelRCPtr = BindChild<LPanel>(editRCPtr, QSW("panelAlphaMod"));
        mAlphaModRCPtr = BindChild<LNumericUpDown>(AsControl(mAlphaModPanelRCPtr), QSW("numericUpDownAlphaMod"));
        const RCPtr<LControl> startRCPtr = BindChild<LControl>(gradientRCPtr, QSW("xyValuesPanelGradientStart"));
        mPointRCPtrs[kStartX] = BindChild<LNumericUpDown>(startRCPtr, QSW("numericUpDownX"));
        mPointRCPtrs[kStartY] = BindChild<LNumericUpDown>(startRCPtr, QSW("numericUpDownY"));
        const RCPtr<LControl> endRCPtr = BindChild<LControl>(gradientRCPtr, QSW("xyValuesPanelGradientEnd"));
        mPointRCPtrs[kEndX] = BindChild<LNumericUpDown>(endRCPtr, QSW("numericUpDownX"));
        mPointRCPtrs[kEndY] = BindChild<LNumericUpDown>(endRCPtr, QSW("numericUpDownY"));
    } catch (const std::runtime_error&) {
        // No handler is registered yet and mComplete is still false, so the panel stays inert.
        // Children bound before the throw keep their references.
        return QS_E_FAIL;
    }

    // The entry keeps the value it starts with; only its form is set here.
    mAlphaModRCPtr->SetValueRange(kAlphaModMinimum, kAlphaModMaximum, 0);
    mAlphaModRCPtr->SetDecimalPlaces(kDecimalPlaces);
    mAlphaModRCPtr->SetIncrement(kAlphaModStep);
    // The default gradient runs from the top edge (0, 0) to the bottom edge (0, 1).
    SetUpPointEntry(*mPointRCPtrs[kStartY], 0.0);
    SetUpPointEntry(*mPointRCPtrs[kStartX], 0.0);
    SetUpPointEntry(*mPointRCPtrs[kEndY], 1.0);
    SetUpPointEntry(*mPointRCPtrs[kEndX], 0.0);

    // Registered after the ranges and defaults are set, so that the set-up above is not taken for
    // an edit. The switch and the fill type share a handler because both decide which sections are
    // open.
    mHandlerRCPtr->RegisterForNotification(&LColorizerEditPanel::OnSwitchOrFillTypeChange, mEnabledRCPtr,
                                           QSW("NID_VALUE_CHANGE"), 0);
    mHandlerRCPtr->RegisterForNotification(&LColorizerEditPanel::OnSwitchOrFillTypeChange, mFillTypeRCPtr,
                                           QSW("NID_SELECTION_CHANGE"), 0);
    for (const RCPtr<LNumericUpDown>& pointRCPtr : mPointRCPtrs)
        mHandlerRCPtr->RegisterForNotification(&LColorizerEditPanel::OnValueChange, pointRCPtr,
                                               QSW("NID_VALUE_CHANGE"), 0);
    mHandlerRCPtr->RegisterForNotification(&LColorizerEditPanel::OnValueChange, mColorSelectorRCPtr,
                                           QSW("NID_VALUE_CHANGE"), 0);
    mHandlerRCPtr->RegisterForNotification(&LColorizerEditPanel::OnValueChange, mEndColorSelectorRCPtr,
                                           QSW("NID_VALUE_CHANGE"), 0);
    // Like every other entry: a change of the modifier alone must reach the owner, or
    // closing the dialog would lose it.
    mHandlerRCPtr->RegisterForNotification(&LColorizerEditPanel::OnValueChange, mAlphaModRCPtr,
                                           QSW("NID_VALUE_CHANGE"), 0);

    // UpdateSections returns at once while this flag is false, so it has to be set before the call
    // that collapses the sections.
    mComplete = true;
    UpdateSections(false);
    mUpdating = false;
    return QS_S_OK;
}

bool LColorizerEditPanel::IsSwitchOn() const
{
    return mEnabledRCPtr && mEnabledRCPtr->IsOn();
}

void LColorizerEditPanel::UpdateSections(bool enabled)
{
    if (!IsComplete())
        return;
    if (enabled) {
        mColorSelectorRCPtr->StartExpandAnimation(kVertical);
        mFillTypePanelRCPtr->StartExpandAnimation(kVertical);
        // A negative index means that no type is selected and counts as solid, as in GetColorizer;
        // index 1 or 2 opens the gradient section.
        if (mFillTypeRCPtr->GetSelectedIndex() <= 0)
            mGradientPanelRCPtr->StartCollapseAnimation(kVertical);
        else
            mGradientPanelRCPtr->StartExpandAnimation(kVertical);
    } else {
        mColorSelectorRCPtr->StartCollapseAnimation(kVertical);
        mGradientPanelRCPtr->StartCollapseAnimation(kVertical);
        mFillTypePanelRCPtr->StartCollapseAnimation(kVertical);
    }
}

Result LColorizerEditPanel::SetCollapsed(bool collapsed)
{
    if (!IsComplete())
        return QS_S_OK;
    if (collapsed) {
        UpdateSections(false);
        mHeaderPanelRCPtr->StartCollapseAnimation(kVertical);
    } else {
        // Opening follows the switch: with it off only the header expands, and the three sections
        // below it stay closed.
        UpdateSections(IsSwitchOn());
        mHeaderPanelRCPtr->StartExpandAnimation(kVertical);
    }
    return QS_S_OK;
}

Result LColorizerEditPanel::SetColorizerOptional(bool optional)
{
    if (!IsComplete())
        return QS_S_OK;
    RCPtr<LControl> holdRCPtr(this);
    // The owner asked for it, so the switch turning on is no user's edit.
    LFlagScope updating(mUpdating);
    // The sections are not updated here; that is left to OnSwitchOrFillTypeChange, which moves
    // them even while mUpdating is set and only skips telling the owner.
    if (!optional)
        mEnabledRCPtr->SetChecked(true);
    mEnabledRCPtr->SetEnabled(optional);
    return QS_S_OK;
}

Result LColorizerEditPanel::SetColorizer(const ColorizerRCPtr& colorizerRCPtr, const RCPtr<LRefCountedObject>&,
                                         float alphaMod)
{
    if (!IsComplete())
        return QS_S_OK;
    RCPtr<LControl> holdRCPtr(this);
    LFlagScope updating(mUpdating);

    mAlphaModRCPtr->SetValue(mAlphaModRCPtr->ValueToNormalized(alphaMod));
    mGivenRCPtr = colorizerRCPtr;
    mGivenAlphaMod = alphaMod;
    mKeepAlphaMod = true;
    // The flags for type, colours and points may be true only while mGivenRCPtr is set, because
    // GetColorizer dereferences it without a test where they are. An empty colorizer therefore
    // leaves them all false. mKeepAlphaMod can be true regardless, as it stands for mGivenAlphaMod
    // and not for the object.
    mKeepType = static_cast<bool>(colorizerRCPtr);
    mKeepColor = false;
    mKeepEndColor = false;
    mKeepPoint.fill(false);

    if (!colorizerRCPtr) {
        mEnabledRCPtr->SetChecked(false);
    } else {
        mEnabledRCPtr->SetChecked(true);
        const int32_t type = colorizerRCPtr->GetType();
        if (type == LColorizer::kSolid) {
            // The type value doubles as the index in the combo, so the layout's items must stand
            // in the order of the type values.
            mFillTypeRCPtr->SetSelectedIndex(type);
            mColorSelectorRCPtr->SetColor(colorizerRCPtr->GetColor());
            // The end colour and the points stay unkept for a solid fill. If the user then picks a
            // gradient, GetColorizer reads them from their entries, which still hold the defaults
            // or what an earlier gradient left there.
            mKeepColor = true;
        } else if (type == LColorizer::kLinearGradient || type == LColorizer::kRadialGradient) {
            mFillTypeRCPtr->SetSelectedIndex(type);
            mColorSelectorRCPtr->SetColor(colorizerRCPtr->GetColor());
            mEndColorSelectorRCPtr->SetColor(colorizerRCPtr->GetEndColor());
            mPointRCPtrs[kStartX]->SetValueInRange(colorizerRCPtr->GetStartX());
            mPointRCPtrs[kStartY]->SetValueInRange(colorizerRCPtr->GetStartY());
            mPointRCPtrs[kEndX]->SetValueInRange(colorizerRCPtr->GetEndX());
            mPointRCPtrs[kEndY]->SetValueInRange(colorizerRCPtr->GetEndY());
            mKeepColor = true;
            mKeepEndColor = true;
            mKeepPoint.fill(true);
        }
    }
    // Called directly, so the sections fit the loaded values even when the children had no change
    // to report.
    UpdateSections(IsSwitchOn());
    return QS_S_OK;
}

Result LColorizerEditPanel::GetColorizer(ColorizerRCPtr& colorizerRCPtr, float& alphaMod) const
{
    colorizerRCPtr = nullptr;
    if (!IsComplete() || !IsSwitchOn())
        return QS_S_OK;

    Color color;
    // mKeepColor implies a given object, so no null test is needed. The exact colour is taken
    // because the selector's reading is rounded to 8-bit steps.
    if (mKeepColor)
        color = mGivenRCPtr->GetColor();
    else
        mColorSelectorRCPtr->GetColor(color);
    alphaMod = mKeepAlphaMod ? mGivenAlphaMod : static_cast<float>(ValueInRange(*mAlphaModRCPtr));
    // No fill type chosen at all is the plainest fill, not a type the registry lacks.
    int32_t type = mKeepType ? mGivenRCPtr->GetType() : mFillTypeRCPtr->GetSelectedIndex();
    if (type < 0)
        type = LColorizer::kSolid;

    // One edited point is enough to rule out handing back the given object. If only the end X was
    // edited, mKeepPoint[kEndX] is false and a new gradient is made from the given colours, the
    // other three given coordinates and the entry's end X.
    const bool gradientKept = mKeepEndColor && mKeepPoint[kStartX] && mKeepPoint[kStartY] && mKeepPoint[kEndX] &&
                              mKeepPoint[kEndY];
    // Only the fields that the type uses are asked about: a solid fill needs just its colour. A
    // type outside the three had no field shown, so its object goes back whole as long as the type
    // is kept.
    const bool shownFieldsKept = type == LColorizer::kSolid ? mKeepColor
                                 : (type == LColorizer::kLinearGradient || type == LColorizer::kRadialGradient)
                                     ? mKeepColor && gradientKept
                                     : true;
    if (mKeepType && shownFieldsKept) {
        colorizerRCPtr = mGivenRCPtr;
        return QS_S_OK;
    }
    // Reached when the colour was edited or the type was changed to solid. The gradient fields go
    // in as fixed zeros, so leftovers in the hidden entries cannot make two equal solid fills
    // differ.
    if (type == LColorizer::kSolid) {
        colorizerRCPtr = LColorizer::Create(color, LColorizer::kSolid, Color(), 0.0f, 0.0f, 0.0f, 0.0f);
        return QS_S_OK;
    }

    Color endColor;
    if (mKeepEndColor)
        endColor = mGivenRCPtr->GetEndColor();
    else
        mEndColorSelectorRCPtr->GetColor(endColor);
    std::array<float, kPointCount> points{};
    // The order has to match the Point enumeration, since both arrays are read by the same index.
    // The zeros used without a given object are never picked, because the point flags are false
    // then.
    const std::array<float, kPointCount> given =
        mGivenRCPtr ? std::array<float, kPointCount>{mGivenRCPtr->GetStartX(), mGivenRCPtr->GetStartY(),
                                                     mGivenRCPtr->GetEndX(), mGivenRCPtr->GetEndY()}
                    : std::array<float, kPointCount>{};
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = mKeepPoint[i] ? given[i] : static_cast<float>(ValueInRange(*mPointRCPtrs[i]));
    colorizerRCPtr = LColorizer::Create(color, type, endColor, points[kStartX], points[kStartY], points[kEndX],
                                        points[kEndY]);
    return QS_S_OK;
}

void LColorizerEditPanel::TellOwner()
{
    static const NotificationId kValueChange(QSW("NID_VALUE_CHANGE"));
    Distribute(LNotification::Create(kValueChange, nullptr));
}

NHRESULT LColorizerEditPanel::OnSwitchOrFillTypeChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                       const ConstNotificationRCPtr&)
{
    if (!IsComplete())
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    // The sections move for a host call as well as for a user's change; the mUpdating test comes
    // after this and holds back only the message to the owner.
    UpdateSections(IsSwitchOn());
    if (mUpdating)
        return 1;
    // Only a new fill type drops the kept type. Turning the switch off and on again leaves the
    // flags alone, so the given object comes back unchanged.
    if (IsFrom(distributorRCPtr, mFillTypeRCPtr.Get()))
        mKeepType = false;
    TellOwner();
    return 1;
}

NHRESULT LColorizerEditPanel::OnValueChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                            const ConstNotificationRCPtr&)
{
    if (!IsComplete() || mUpdating)
        return 1;
    // Telling the owner runs its handlers, which may release the panel; this reference keeps it
    // alive until the method returns.
    RCPtr<LControl> holdRCPtr(this);
    if (IsFrom(distributorRCPtr, mColorSelectorRCPtr.Get()))
        mKeepColor = false;
    else if (IsFrom(distributorRCPtr, mEndColorSelectorRCPtr.Get()))
        mKeepEndColor = false;
    else if (IsFrom(distributorRCPtr, mAlphaModRCPtr.Get()))
        mKeepAlphaMod = false;
    // The sender is matched against each point entry, so only the edited coordinate loses its
    // given value and the others keep their full precision.
    for (size_t i = 0; i < mPointRCPtrs.size(); ++i) {
        if (IsFrom(distributorRCPtr, mPointRCPtrs[i].Get()))
            mKeepPoint[i] = false;
    }
    TellOwner();
    return 1;
}

} // namespace QS
