/*
 * Shows the device's sample rates in a combo box, a set of fixed-rate buttons or both, and reports
 * a user's pick as a kNidSampleRateChange notification carrying the rate. Initialize binds
 * whichever inputs the skin has; until then the setters find no input and answer QS_E_NOTIMPL.
 * Values come in through SetSampleRateList and SetSampleRate, which alone change the stored index
 * and rate: a pick is sent out but not stored here. Changes the setters make to the combo box run
 * under mUpdating, so they are not sent back as picks.
 */
#include "Panel/UI/Common/SampleRatePanel.h"

#include "Panel/UI/Common/DeviceView.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

// Same order as kKnownRates, because one index serves both: entry 3 is button48000 and 48000.0.
const WChar* const kRateButtonNames[LSampleRatePanel::kKnownRateCount] = {
    QSW("button8000"),  QSW("button22050"), QSW("button44100"),  QSW("button48000"),
    QSW("button88200"), QSW("button96000"), QSW("button176400"), QSW("button192000")};

constexpr uint32_t kErrorIcon = 0x10;

// The framework's formatter, not the C library's: a rate reads the same in every locale.
WString WholeRateText(double rate)
{
    return WString::Format(QSW("%.*Lf"), 0, static_cast<long double>(rate));
}

} // namespace

// Device rates are matched against these by exact comparison, so a rate that differs by a fraction
// has no button.
const double LSampleRatePanel::kKnownRates[kKnownRateCount] = {8000.0,  22050.0, 44100.0,  48000.0,
                                                               88200.0, 96000.0, 176400.0, 192000.0};

LSampleRatePanel::LSampleRatePanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LSampleRatePanel::~LSampleRatePanel() = default;

void LSampleRatePanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LSampleRatePanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LPanel::Detach(distributorRCPtr, id);
}

Result LSampleRatePanel::Initialize()
{
    const Result result = LPanel::Initialize();
    // Leaving here keeps mHandlerRCPtr null, which is why ReceiveNotification and Detach test it
    // first.
    if (Failed(result))
        return result;
    mHandlerRCPtr = new LNotificationHandler<LSampleRatePanel>(this);

    // Every input is optional: a skin picks the combo box, the buttons or both.
    try {
        mComboBoxRCPtr = RCPtr<LComboBox>::Downcast(GetChild(QSW("comboBoxSampleRate")));
        if (mComboBoxRCPtr)
            VERIFY_SUCCEEDED(mHandlerRCPtr->RegisterForNotification(&LSampleRatePanel::OnComboSelectionChange,
                                                                    mComboBoxRCPtr, QSW("NID_SELECTION_CHANGE"), 0));
        for (int i = 0; i < kKnownRateCount; ++i) {
            RCPtr<LButton> buttonRCPtr = RCPtr<LButton>::Downcast(GetChild(kRateButtonNames[i]));
            // Stored even when null, so that each slot keeps the index of its rate in kKnownRates.
            mRateButtonRCPtrs[i] = buttonRCPtr;
            if (!buttonRCPtr)
                continue;
            buttonRCPtr->SetRadio(true);
            VERIFY_SUCCEEDED(mHandlerRCPtr->RegisterForNotification(&LSampleRatePanel::OnRateButtonClick, buttonRCPtr,
                                                                    QSW("NID_LEFT_CLICK"), 0));
        }
    } catch (const RuntimeErrorException&) {
    }
    // The base panel's result, even when an exception cut the binding short; inputs not reached by
    // then stay unbound.
    return result;
}

// Answers QS_S_OK when the list or the index changed and QS_S_FALSE when both were the same.
Result LSampleRatePanel::SetSampleRateList(const Array<double>& rates, uint32_t index, bool changeable)
{
    // Checked before anything is stored, so a rejected call leaves the old list in place and
    // mRates[index] below is always in range.
    if (rates.GetCount() == 0 || index >= rates.GetCount())
        return QS_E_INVALIDARG;
    if (!mComboBoxRCPtr && !HasRateButton())
        return QS_E_NOTIMPL;

    // Order counts as well as content: {44100, 48000} against {48000, 44100} has the same count
    // but differs at the first entry, so the list is rebuilt.
    bool listChanged = rates.GetCount() != mRates.GetCount();
    for (uint32_t i = 0; !listChanged && i < rates.GetCount(); ++i)
        listChanged = rates[i] != mRates[i];
    if (listChanged) {
        mRates.RemoveAll();
        for (uint32_t i = 0; i < rates.GetCount(); ++i)
            mRates.Add(rates[i]);
    }
    // A new list counts as a new index even when the number is the same, since that position may
    // now hold another rate.
    const bool indexChanged = listChanged || index != mCurrentIndex;
    mCurrentIndex = index;
    // 0.0 stands for no rate yet and is filled from the list; a rate already given by
    // SetSampleRate is kept.
    if (mCurrentRate == 0.0)
        mCurrentRate = mRates[index];

    if (RCPtr<LComboBox> comboRCPtr = mComboBoxRCPtr) {
        // The combo box reports every selection it makes, the cleared one of a rebuild
        // too; none of them is the user's.
        const bool wasUpdating = mUpdating;
        mUpdating = true;
        if (listChanged) {
            if (RCPtr<LListBox> listRCPtr = comboRCPtr->GetListBox()) {
                comboRCPtr->SetSelectedIndex(-1);
                listRCPtr->RemoveAllItems();
            }
            comboRCPtr->SetItemCount(mRates.GetCount());
            for (uint32_t i = 0; i < mRates.GetCount(); ++i)
                comboRCPtr->SetItemText(i, WholeRateText(mRates[i]));
        }
        if (indexChanged) {
            comboRCPtr->SetSelectedIndex(static_cast<int32_t>(mCurrentIndex));
            comboRCPtr->SetText(WholeRateText(mCurrentRate));
        }
        mUpdating = wasUpdating;
        comboRCPtr->SetEnabled(changeable);
    }
    // Done even when list and index are unchanged, because changeable may differ from the last
    // call.
    if (HasRateButton())
        UpdateRateButtons(!changeable);
    return indexChanged ? QS_S_OK : QS_S_FALSE;
}

// The rate is stored first, so one that arrives before the list is not lost: the text is skipped
// while mRates is empty, and SetSampleRateList shows it later. The selected index and the buttons
// are not touched here.
Result LSampleRatePanel::SetSampleRate(double rate)
{
    mCurrentRate = rate;
    if (!mComboBoxRCPtr && !HasRateButton())
        return QS_E_NOTIMPL;
    if (mRates.GetCount() != 0 && mComboBoxRCPtr) {
        const bool wasUpdating = mUpdating;
        mUpdating = true;
        mComboBoxRCPtr->SetText(WholeRateText(rate));
        // Restored rather than cleared, so that an update nested in another leaves the outer one's
        // guard on.
        mUpdating = wasUpdating;
    }
    return QS_S_OK;
}

bool LSampleRatePanel::HasRateButton() const
{
    for (const RCPtr<LButton>& buttonRCPtr : mRateButtonRCPtrs) {
        if (buttonRCPtr)
            return true;
    }
    return false;
}

NHRESULT LSampleRatePanel::OnComboSelectionChange(const NotificationDistributorRCPtr& distributorRCPtr,
                                                  const ConstNotificationRCPtr&)
{
    if (mUpdating || !mComboBoxRCPtr ||
        distributorRCPtr.Get() != static_cast<LNotificationDistributor*>(mComboBoxRCPtr.Get()))
        return 1;
    // A cleared selection (-1) or one past the list is no rate.
    const uint32_t index = static_cast<uint32_t>(mComboBoxRCPtr->GetSelectedIndex());
    // The cast turns -1 into 4294967295, so this one comparison rejects both cases.
    if (index >= mRates.GetCount())
        return 1;
    Distribute(LNotification::Create(kNidSampleRateChange, new LHolder<double>(mRates[index])));
    return 1;
}

// Finds the row by its sender and takes the rate from kKnownRates, without consulting mRates; it
// relies on UpdateRateButtons having disabled the buttons of unlisted rates.
NHRESULT LSampleRatePanel::OnRateButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                             const ConstNotificationRCPtr&)
{
    for (int i = 0; i < kKnownRateCount; ++i) {
        if (mRateButtonRCPtrs[i] &&
            distributorRCPtr.Get() == static_cast<LNotificationDistributor*>(mRateButtonRCPtrs[i].Get())) {
            Distribute(LNotification::Create(kNidSampleRateChange, new LHolder<double>(kKnownRates[i])));
            break;
        }
    }
    return 1;
}

// Disables every button, then enables those the list allows. With rates {44100, 48000, 96000} and
// index 1, restrict leaves only button48000 enabled; without it all three are. Either way
// button48000 is checked.
void LSampleRatePanel::UpdateRateButtons(bool restrict)
{
    if (!HasRateButton())
        return;
    for (const RCPtr<LButton>& buttonRCPtr : mRateButtonRCPtrs) {
        if (buttonRCPtr)
            buttonRCPtr->SetEnabled(false);
    }
    for (uint32_t i = 0; i < mRates.GetCount(); ++i) {
        const double rate = mRates[i];
        int row = 0;
        while (row < kKnownRateCount && kKnownRates[row] != rate)
            ++row;
        // A rate without a row is for the combo box alone.
        if (row == kKnownRateCount)
            continue;
        const RCPtr<LButton> buttonRCPtr = mRateButtonRCPtrs[row];
        // A known rate the skin has no button for is reported to the user, unlike a rate outside
        // the table, which was passed over above.
        if (!buttonRCPtr) {
            ShowRateNotSupported(rate);
            continue;
        }
        const bool current = i == mCurrentIndex;
        if (!restrict || current)
            buttonRCPtr->SetEnabled(true);
        if (current) {
            buttonRCPtr->SetChecked(true);
            // Focus moves only if it is already inside this panel, so a device update does not
            // pull it away from another control. The button has been enabled by this point.
            if ((GetConditions() & kConditionContainsFocus) != 0)
                buttonRCPtr->SetFocus(true);
        }
    }
}

void LSampleRatePanel::ShowRateNotSupported(double rate)
{
    WString text = GetControlOrApplicationString(*this, QSW("SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_1"));
    text.Append(WString(QSW(" ")));
    text.Append(WString::Format(QSW("%Lf"), static_cast<long double>(rate)));
    text.Append(WString(QSW(" ")));
    text.Append(GetControlOrApplicationString(*this, QSW("SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_2")));
    if (LFrameworkApp* app = LFrameworkApp::GetInstance())
        app->ShowMessageBox(text, GetControlOrApplicationString(*this, QSW("SAMPLE_RATE_NOT_SUPPORTED_TITLE")),
                            kErrorIcon);
}

} // namespace QS
