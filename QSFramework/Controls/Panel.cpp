#include "QSFramework/Controls/Panel.h"

#include <exception>
#include <string>

#include "Platform/DebugOutput.h"
#include "QSFramework/Application/KeyParam.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

// The line a failed NID_SIBLING_KEY registration is reported from.
constexpr int kSiblingKeyRegistrationLine = 37;

const WChar* const kSiblingKeyId = QSW("NID_SIBLING_KEY");

const RCPtr<LControl>& NullControl()
{
    static const RCPtr<LControl> null;
    return null;
}

} // namespace

LPanel::LPanel(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LPanel::~LPanel() = default;

void LPanel::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                 const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mPanelHandlerRCPtr &&
        mPanelHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LScrollView::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LPanel::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mPanelHandlerRCPtr)
        mPanelHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LScrollView::Detach(distributorRCPtr, id);
}

Result LPanel::Initialize()
{
    const Result result = LScrollView::Initialize();
    if (Failed(result) || !mParentRCPtr)
        return result;
    mPanelHandlerRCPtr = new LNotificationHandler<LPanel>(this);
    try {
        const Result registered = mPanelHandlerRCPtr->RegisterForNotification(&LPanel::OnSiblingKeyNotification,
                                                                               mParentRCPtr, kSiblingKeyId, 0);
        if (Failed(registered))
            Detail::ThrowFailure(FailureKind::FailedResult, {}, FormatResultCode(registered),
                                 Detail::ThrowSite{__PRETTY_FUNCTION__, Detail::SourcePath(__FILE__),
                                                   kSiblingKeyRegistrationLine});
    } catch (const std::exception& failure) {
        // The panel still works; only keys offered to its siblings miss its children.
        Platform::WriteDebugOutput(std::string(failure.what()) + "\n");
        return QS_E_FAIL;
    }
    return QS_S_OK;
}

NHRESULT LPanel::OnSiblingKeyNotification(const NotificationDistributorRCPtr&,
                                          const ConstNotificationRCPtr& notificationRCPtr)
{
    auto* siblingKey =
        notificationRCPtr ? dynamic_cast<LSiblingKeyParam*>(notificationRCPtr->GetPayload().Get()) : nullptr;
    if (siblingKey == nullptr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    // A key of its own, with no route: none of the children sent it, so none is passed
    // over.
    const RCPtr<LKeyParam> keyRCPtr(new LKeyParam(siblingKey->GetKeyCode(), false));
    siblingKey->SetHandledIndex(OnSiblingKey(keyRCPtr));
    return 1;
}

const RCPtr<LControl>& LPanel::GetNextTabStop(const RCPtr<LControl>& childRCPtr, bool backward)
{
    if (!childRCPtr) {
        // From nothing: the first (last) child in tab order, or the next eligible one
        // after it. Starting there cannot count as wrapping.
        const uint32_t count = GetChildCount();
        if (count == 0)
            return NullControl();
        const RCPtr<LControl>& edgeRCPtr = GetChildren().GetAt(backward ? count - 1 : 0, kTabOrder);
        if (edgeRCPtr->IsVisible(true) && edgeRCPtr->IsEnabled(true))
            return edgeRCPtr;
        const RCPtr<LControl>& nextRCPtr = LScrollView::GetNextTabStop(edgeRCPtr, backward);
        if (!nextRCPtr || !mParentRCPtr)
            return nextRCPtr;
        const int32_t edge = GetChildIndex(edgeRCPtr, kTabOrder);
        const int32_t next = GetChildIndex(nextRCPtr, kTabOrder);
        return (backward ? next < edge : next > edge) ? nextRCPtr : NullControl();
    }
    const RCPtr<LControl>& nextRCPtr = LScrollView::GetNextTabStop(childRCPtr, backward);
    if (!nextRCPtr || !mParentRCPtr)
        return nextRCPtr;
    const int32_t from = GetChildIndex(childRCPtr, kTabOrder);
    const int32_t next = GetChildIndex(nextRCPtr, kTabOrder);
    const bool wraps = backward ? next >= from : next <= from;
    return wraps ? NullControl() : nextRCPtr;
}

Result LPanel::ProcessHotKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return 1;
    RCPtr<LControl> holdRCPtr(this);
    if (OnSiblingKey(keyRCPtr) != 1)
        return QS_S_OK;
    if (mParentRCPtr) {
        keyRCPtr->GetRoute().Add(holdRCPtr);
        RCPtr<LControl> parentRCPtr = mParentRCPtr;
        return parentRCPtr->ProcessHotKey(keyRCPtr);
    }
    // The window's hot keys first, as for a key that leaves any other top control: a
    // window whose top control is a panel keeps its own hot keys.
    return LRootWindow::DispatchToHotKeyManagers(GetRootWindow().Get(), keyRCPtr->GetKeyCode());
}

Result LPanel::HandleFocusNavigationKey(const RCPtr<LKeyParam>& keyRCPtr)
{
    if (!keyRCPtr)
        return QS_E_INVALIDARG;
    RCPtr<LControl> holdRCPtr(this);
    const uint32_t code = keyRCPtr->GetKeyCode().code;
    const bool backward = (code & KeyCode::kShift) != 0;

    // Ctrl+Tab leaves the panel without looking at its children.
    if ((code & KeyCode::kCtrl) == 0) {
        const RCPtrArray<LControl>& route = keyRCPtr->GetRoute();
        RCPtr<LControl> startRCPtr = route.GetCount() > 0 ? route[route.GetCount() - 1] : RCPtr<LControl>();
        RCPtr<LControl> nextRCPtr = GetNextTabStop(startRCPtr, backward);
        // Every step moves on in the tab order, so the walk has met every child after
        // as many steps as there are children; a start it never meets again (a child
        // that is no tab stop, or no child at all) cannot keep it circling.
        for (uint32_t step = 0; nextRCPtr && nextRCPtr.Get() != startRCPtr.Get() && step <= GetChildCount();
             ++step) {
            if (nextRCPtr->IsFocusCandidate()) {
                nextRCPtr->SetFocus(!backward);
                return QS_S_OK;
            }
            if (!nextRCPtr->IsVisible(true) || !nextRCPtr->IsEnabled(true))
                startRCPtr = nextRCPtr;
            nextRCPtr = GetNextTabStop(nextRCPtr, backward);
        }
    }
    keyRCPtr->GetRoute().Add(holdRCPtr);
    if (!mParentRCPtr)
        return 1;
    RCPtr<LControl> parentRCPtr = mParentRCPtr;
    return parentRCPtr->HandleFocusNavigationKey(keyRCPtr);
}

} // namespace QS
