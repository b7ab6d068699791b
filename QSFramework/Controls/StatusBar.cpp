#include "QSFramework/Controls/StatusBar.h"

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Notification/Notification.h"
#include "QSFramework/ObjectBase/Wrappers.h"

namespace QS {

namespace {

constexpr const WChar* kSetStatusTextId = QSW("NID_SET_STATUS_TEXT");

} // namespace

LStatusBar::LStatusBar(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LStatusBar::~LStatusBar() = default;

// --- Notifications ---------------------------------------------------------------------------

void LStatusBar::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mStatusBarHandlerRCPtr &&
        mStatusBarHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LControl::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LStatusBar::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mStatusBarHandlerRCPtr)
        mStatusBarHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LControl::Detach(distributorRCPtr, id);
}

NHRESULT LStatusBar::OnSetStatusText(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr)
{
    const auto* textPayload = dynamic_cast<const LTaggableString*>(notificationRCPtr->GetPayload().Get());
    if (textPayload != nullptr && mLabelRCPtr)
        mLabelRCPtr->SetText(textPayload->GetValue());
    return 1;
}

// --- Creation and life -----------------------------------------------------------------------

Result LStatusBar::Initialize()
{
    const Result result = LControl::Initialize();
    mStatusBarHandlerRCPtr = new LNotificationHandler<LStatusBar>(this);
    // The bar posts to itself: of the texts queued between two drains only the latest
    // is delivered.
    const NotificationDistributorRCPtr selfRCPtr(this);
    mStatusBarHandlerRCPtr->RegisterForNotification(&LStatusBar::OnSetStatusText, selfRCPtr, kSetStatusTextId,
                                                    kNotificationLatestOnly);
    if (!mHoldsQueueReference && SetDistributor(selfRCPtr) == QS_S_OK) {
        // The queue's hold on its own control must not count as an outside reference,
        // or the last real one would never cut it.
        AddInternalReference();
        mHoldsQueueReference = true;
    }
    // Posts may come at any time, so every idle pass looks at the queue.
    AddIdleClient();
    BindLabel();
    return result;
}

Result LStatusBar::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    const Result result = LControl::ApplyDescriptor(descriptorRCPtr);
    if (IsInitialized()) {
        RCPtr<LControl> holdRCPtr(this);
        BindLabel();
        if (mLabelRCPtr)
            mLabelRCPtr->SetText(mDefaultText);
    }
    return result;
}

void LStatusBar::BindLabel()
{
    mLabelRCPtr = RCPtr<LLabel>::Downcast(GetChild(QSW("label1")));
    mDefaultText = mLabelRCPtr ? mLabelRCPtr->GetString(QSW("LABEL")) : WString();
}

int32_t LStatusBar::OnInitialized()
{
    // Here rather than with the parameters: a skin change decides the focus from the
    // tab stop again and then runs this, not ReadCreateParams.
    SetFocusable(true);
    return LControl::OnInitialized();
}

Result LStatusBar::ReleaseInternalReferences()
{
    LNotificationQueue::Detach();
    if (mHoldsQueueReference) {
        mHoldsQueueReference = false;
        RemoveInternalReference();
    }
    return LControl::ReleaseInternalReferences();
}

// --- Texts -----------------------------------------------------------------------------------

Result LStatusBar::PostText(const WString& text)
{
    return Post(LNotification::Create(kSetStatusTextId, RCPtr<LRefCountedObject>(new LTaggableString(text))));
}

Result LStatusBar::SetTextNow(const WString& text)
{
    // What was posted before is older than this text: shown first, so it never comes
    // after it.
    ProcessQueue(false);
    if (mLabelRCPtr)
        mLabelRCPtr->SetText(text);
    if (RCPtr<LRootWindow> windowRCPtr = GetRootWindow()) {
        // The caller is busy and the loop will not paint soon: the whole window now.
        const IntPoint size = windowRCPtr->GetWindowSize();
        windowRCPtr->InvalidateRect(0, 0, size.x, size.y);
        if (IWindowOSServices* services = windowRCPtr->GetWindowServices())
            services->RedrawNow();
    }
    return QS_S_OK;
}

void LStatusBar::OnIdle()
{
    ProcessQueue(false);
}

} // namespace QS
