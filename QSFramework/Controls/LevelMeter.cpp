/*
 * Turns a level, a peak and a clip value into the size, place and value of child controls. The
 * feeds meet in SetLevelsAndClip: SetLevels hands on the stored clip value, and a plain SetValue
 * gets there through OnValueChanged. OnInitialized has to run first, since it finds the children,
 * picks the axis and records the two marker positions that the later arithmetic rests on. A
 * latched clip light also listens for clicks, and that registration has to follow the button when
 * a skin change replaces it.
 */
#include "QSFramework/Controls/LevelMeter.h"

#include "QSFramework/Controls/ControlNotificationIds.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

using namespace ControlNotificationIds;

const WChar* const kUnlatchedId = QSW("NID_CLIPLIGHT_UNLATCHED");

// A light counts as lit from half way up, as every on-off control reads its value.
constexpr double kLitThreshold = 0.5;

void HideUnfocusable(LControl& child)
{
    child.SetVisible(false);
    child.SetFocusable(true);
}

// Takes the same axis number as mVertical: 1 reads y, and anything else reads x.
double OnAxis(const DoublePoint& point, int32_t axis)
{
    return axis == 1 ? point.y : point.x;
}

} // namespace

LLevelMeter::LLevelMeter(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LLevelMeter::~LLevelMeter() = default;

// Until the meter is initialised and has its handler, a notification goes straight to the control.
// After that the control sees just those for which the handler answers NH_FORWARD_TO_BASE.
void LLevelMeter::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                      const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mNotificationHandler &&
        mNotificationHandler->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

// The null check covers a call made before Initialize has created the handler.
Result LLevelMeter::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mNotificationHandler)
        mNotificationHandler->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

Result LLevelMeter::Initialize()
{
    const Result result = LControl::Initialize();
    mNotificationHandler = new LNotificationHandler<LLevelMeter>(this);
    return result;
}

int32_t LLevelMeter::OnInitialized()
{
    // Bound here, so that a skin change that brings, drops or keeps a part leaves it
    // with the meter's rules as a new meter's.
    mPeakMarkerRCPtr = RCPtr<LPanel>::Downcast(GetChild(QSW("peakLo")));
    if (mPeakMarkerRCPtr)
        mPeakMarkerRCPtr->SetUseParentToolTip(true);
    mActiveOverlayRCPtr = RCPtr<LPanel>::Downcast(GetChild(QSW("activeOverlay")));
    if (mActiveOverlayRCPtr)
        mActiveOverlayRCPtr->SetUseParentToolTip(true);
    // The former button is held so that it can still be detached once the member points to the new
    // one. Comparing the two keeps a button that outlived the skin change from being registered
    // twice.
    const RCPtr<LControl> oldClipButtonRCPtr = mClipButtonRCPtr;
    mClipButtonRCPtr = GetChild(QSW("clipButton"));
    if (mClipLatched && oldClipButtonRCPtr.Get() != mClipButtonRCPtr.Get()) {
        // A latched light goes on unlatching by a click on whichever button it has now.
        if (oldClipButtonRCPtr)
            Detach(oldClipButtonRCPtr, kLeftClickId);
        if (mClipButtonRCPtr)
            mNotificationHandler->RegisterForNotification(&LLevelMeter::OnClipButtonClick, mClipButtonRCPtr,
                                                          kLeftClickId, 0);
    }
    // A square meter counts as horizontal, because the height has to exceed the width.
    mVertical = GetRect().height > GetRect().width ? 1 : 0;
    if (mPeakMarkerRCPtr) {
        HideUnfocusable(*mPeakMarkerRCPtr);
        mPeakLoPosition = {mPeakMarkerRCPtr->GetRect().x, mPeakMarkerRCPtr->GetRect().y};
        const RCPtr<LControl>& peakHiRCPtr = GetChild(QSW("peakHi"));
        if (peakHiRCPtr) {
            HideUnfocusable(*peakHiRCPtr);
            mPeakHiPosition = {peakHiRCPtr->GetRect().x, peakHiRCPtr->GetRect().y};
        } else {
            // One end alone gives no scale to place a peak on.
            mPeakMarkerRCPtr = nullptr;
        }
    }
    if (mActiveOverlayRCPtr)
        HideUnfocusable(*mActiveOverlayRCPtr);
    if (mClipButtonRCPtr)
        mClipButtonRCPtr->SetFocusable(true);
    SetFocusable(true);
    // Comes last because showing the value needs the children, the axis and the marker positions
    // set above.
    OnValueChanged();
    return 0;
}

void LLevelMeter::OnValueChanged()
{
    if (!mUpdating)
        SetLevelsAndClip(GetValue(), 0.0, mClipValue);
}

// --- Levels -----------------------------------------------------------------------------------

Result LLevelMeter::SetLevels(double level, double peak)
{
    return SetLevelsAndClip(level, peak, mClipValue);
}

Result LLevelMeter::SetLevelsAndClip(double level, double peak, int32_t clipValue)
{
    RCPtr<LControl> holdRCPtr(this);
    // Compares with the previous clip value, so the new one is stored only afterwards. Starting
    // from 0, the values 3, 3, 4 light the lamp, put it out (unless latched) and light it again.
    if (mClipButtonRCPtr) {
        if (clipValue != mClipValue)
            mClipButtonRCPtr->SetValue(1.0);
        else if (!mClipLatched)
            mClipButtonRCPtr->SetValue(0.0);
    }
    mClipValue = clipValue;

    // The flag stops OnValueChanged from calling SetLevelsAndClip a second time with a peak of 0,
    // which would hide the marker.
    mUpdating = true;
    SetValue(level);
    mUpdating = false;

    // At a level of 0.75, a meter 200 pixels wide gets a bar of 150 and one 200 pixels tall gets a
    // cover of 50. A level above 1 makes the vertical result negative, and SizeOverlay then hides
    // the overlay.
    const double extent = mVertical == 1 ? GetRect().height * (1.0 - level) : GetRect().width * level;
    SizeOverlay(RoundHalfAway<int32_t>(extent));
    PlacePeakMarker(peak);
    return QS_S_OK;
}

void LLevelMeter::SizeOverlay(int32_t pixels)
{
    if (!mActiveOverlayRCPtr)
        return;
    if (pixels < 1) {
        mActiveOverlayRCPtr->SetVisible(false);
        return;
    }
    mActiveOverlayRCPtr->SetVisible(true);
    const uint32_t axis = static_cast<uint32_t>(mVertical);
    PositionRecord position;
    SizeRecord size;
    if (mActiveOverlayRCPtr->GetPlacement(axis, position, size) != QS_S_OK)
        return;
    // Meters are fed many times a second; a bar that keeps its length needs no layout.
    if (size.reference == SizeReference::Self && size.absOffset == pixels)
        return;
    size.reference = SizeReference::Self;
    size.absOffset = pixels;
    mActiveOverlayRCPtr->SetPlacement(axis, position, size);
}

void LLevelMeter::PlacePeakMarker(double peak)
{
    if (!mPeakMarkerRCPtr)
        return;
    // The span is signed: with peakLo at y 100 and peakHi at y 10, a peak of 0.5 gives an offset
    // of -45, which is upwards.
    const double span = OnAxis(mPeakHiPosition, mVertical) - OnAxis(mPeakLoPosition, mVertical);
    const int32_t offset = RoundHalfAway<int32_t>(span * peak);
    // Tests the rounded offset, so a very small peak hides the marker too: 0.004 of a span of 100
    // rounds to 0.
    if (offset == 0) {
        mPeakMarkerRCPtr->SetVisible(false);
        return;
    }
    mPeakMarkerRCPtr->SetVisible(true);
    const uint32_t axis = static_cast<uint32_t>(mVertical);
    PositionRecord position;
    SizeRecord size;
    if (mPeakMarkerRCPtr->GetPlacement(axis, position, size) != QS_S_OK || position.absOffset == offset)
        return;
    position.absOffset = offset;
    mPeakMarkerRCPtr->SetPlacement(axis, position, size);
}

// --- Clip light -------------------------------------------------------------------------------

Result LLevelMeter::SetClipLatched(bool latched)
{
    if (!mClipButtonRCPtr)
        return QS_E_FAIL;
    RCPtr<LControl> holdRCPtr(this);
    mClipButtonRCPtr->SetValue(0.0);
    if (latched == mClipLatched)
        return QS_S_OK;
    mClipLatched = latched;
    // The early return above makes this run only on a real change, so latching twice does not
    // register the click handler twice.
    if (latched)
        mNotificationHandler->RegisterForNotification(&LLevelMeter::OnClipButtonClick, mClipButtonRCPtr, kLeftClickId,
                                                      0);
    else
        Detach(mClipButtonRCPtr, kLeftClickId);
    return QS_S_OK;
}

bool LLevelMeter::IsClipLit() const
{
    return mClipButtonRCPtr && mClipButtonRCPtr->GetValue() >= kLitThreshold;
}

NHRESULT LLevelMeter::OnClipButtonClick(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    // A click on a dark light tells the owner nothing. When the light is lit it goes out before
    // the notification, and the reference keeps the meter alive should a receiver let go of it.
    if (IsClipLit()) {
        RCPtr<LControl> holdRCPtr(this);
        mClipButtonRCPtr->SetValue(0.0);
        Distribute(LNotification::Create(kUnlatchedId));
    }
    return 1;
}

} // namespace QS
