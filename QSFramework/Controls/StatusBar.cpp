#include "QSFramework/Controls/StatusBar.h"

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Label.h"

namespace QS {

namespace {

constexpr const WChar* kSetStatusTextId = QSW("NID_SET_STATUS_TEXT");

// The text a posted NID_SET_STATUS_TEXT carries.
class LStatusText : public virtual LRefCountedObject {
public:
    explicit LStatusText(const WString& text) : mText(text) {}
    const WString& GetText() const { return mText; }

private:
    const WString mText;
};

} // namespace

LStatusBar::LStatusBar(const RCPtr<LControl>& parentRCPtr, const WString& name) : LControl(parentRCPtr, name) {}

LStatusBar::~LStatusBar() = default;

void LStatusBar::BindQueue()
{
    if (mBoundToSelf)
        return;
    // The queue delivers through the status bar itself, to itself; both links are cut
    // when the last outside reference goes.
    if (SetDistributor(NotificationDistributorRCPtr(this)) != QS_S_OK)
        return;
    AddInternalReference();
    mBoundToSelf = true;
    RegisterForNotification(NotificationDistributorRCPtr(this), kSetStatusTextId, 0);
}

Result LStatusBar::PostText(const WString& text)
{
    BindQueue();
    if (!mIdleClient && AddIdleClient() == QS_S_OK)
        mIdleClient = true;
    return Post(LNotification::Create(kSetStatusTextId, RCPtr<LRefCountedObject>(new LStatusText(text))));
}

Result LStatusBar::SetTextNow(const WString& text)
{
    mText = text;
    if (const RCPtr<LControl>& labelRCPtr = GetChild(QSW("label1")))
        labelRCPtr->SetText(text);
    if (RCPtr<LRootWindow> windowRCPtr = GetRootWindow()) {
        const IntRect window = windowRCPtr->GetWindowRect();
        windowRCPtr->InvalidateRect(0, 0, window.width, window.height);
        if (IWindowOSServices* services = windowRCPtr->GetWindowServices())
            services->RedrawNow();
    }
    return QS_S_OK;
}

void LStatusBar::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    if (notificationRCPtr && WString(notificationRCPtr->GetId()).Equals(WString(kSetStatusTextId))) {
        if (auto* payload = dynamic_cast<const LStatusText*>(notificationRCPtr->GetPayload().Get())) {
            mText = payload->GetText();
            if (const RCPtr<LControl>& labelRCPtr = GetChild(QSW("label1")))
                labelRCPtr->SetText(mText);
        }
        return;
    }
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

Result LStatusBar::Initialize()
{
    const Result result = LControl::Initialize();
    mStatusBarHandlerRCPtr = new LNotificationHandler<LStatusBar>(this);
    mLabelRCPtr = RCPtr<LLabel>::Downcast(GetChild(QSW("label1")));
    return result;
}

void LStatusBar::OnIdle()
{
    // Idle passes are wanted only while texts wait.
    if (mBoundToSelf && ProcessQueue(false))
        return;
    if (mIdleClient) {
        mIdleClient = false;
        RemoveIdleClient();
    }
}

Result LStatusBar::ReleaseInternalReferences()
{
    if (mBoundToSelf) {
        mBoundToSelf = false;
        RemoveInternalReference();
    }
    LNotificationQueue::Detach();
    return LControl::ReleaseInternalReferences();
}

} // namespace QS
