#include "Panel/UI/Common/SampleRatePanel.h"

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"

namespace QS {

const double LSampleRatePanel::kKnownRates[kKnownRateCount] = {8000.0,  22050.0, 44100.0,  48000.0,
                                                               88200.0, 96000.0, 176400.0, 192000.0};

LSampleRatePanel::LSampleRatePanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LPanel(parentRCPtr, name) {}

LSampleRatePanel::~LSampleRatePanel() = default;

void LSampleRatePanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                           const ConstNotificationRCPtr& notificationRCPtr)
{
    LPanel::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LSampleRatePanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    return LPanel::Detach(distributorRCPtr, id);
}

Result LSampleRatePanel::Initialize()
{
    return LPanel::Initialize();
}

Result LSampleRatePanel::SetSampleRateList(const Array<double>&, uint32_t, bool)
{
    return QS_E_NOTIMPL;
}

Result LSampleRatePanel::SetSampleRate(double rate)
{
    mCurrentRate = rate;
    return QS_E_NOTIMPL;
}

bool LSampleRatePanel::HasRateButton() const
{
    return false;
}

NHRESULT LSampleRatePanel::OnComboSelectionChange(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 1;
}

NHRESULT LSampleRatePanel::OnRateButtonClick(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    return 1;
}

void LSampleRatePanel::UpdateRateButtons(bool) {}

void LSampleRatePanel::ShowRateNotSupported(double) {}

} // namespace QS
