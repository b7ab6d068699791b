#include "QSFramework/Controls/Dialog.h"

#include <algorithm>
#include <iterator>

#include "QSFramework/Application/ApplicationBaseHelpers.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/Notification.h"

namespace QS {

namespace {

struct StandardButton {
    const WChar* name;
    int32_t result;
    // OK and Close end only once the button holds the focus, so a focused control that
    // refuses to let go (an entry being validated) keeps the dialog open.
    bool takesFocus;
};

// In the order a click is matched.
constexpr StandardButton kStandardButtons[] = {
    {QSW("buttonOK"), LDialog::kResultOK, true},          {QSW("buttonClose"), LDialog::kResultOK, true},
    {QSW("buttonCancel"), LDialog::kResultCancel, false}, {QSW("buttonAbort"), LDialog::kResultAbort, false},
    {QSW("buttonRetry"), LDialog::kResultRetry, false},   {QSW("buttonIgnore"), LDialog::kResultIgnore, false},
    {QSW("buttonYes"), LDialog::kResultYes, false},       {QSW("buttonNo"), LDialog::kResultNo, false},
};

// The left and top edges first, so a window larger than the area ends aligned with the
// area's right and bottom edges.
IntRect MoveInside(IntRect rect, const IntRect& area)
{
    rect.x = std::max(rect.x, area.x);
    rect.y = std::max(rect.y, area.y);
    if (static_cast<int64_t>(rect.x) + rect.width > static_cast<int64_t>(area.x) + area.width)
        rect.x = area.x + area.width - rect.width;
    if (static_cast<int64_t>(rect.y) + rect.height > static_cast<int64_t>(area.y) + area.height)
        rect.y = area.y + area.height - rect.height;
    return rect;
}

} // namespace

LDialog::LDialog(const RCPtr<LControl>& parentRCPtr, const WString& name) : LScrollView(parentRCPtr, name) {}

LDialog::~LDialog() = default;

bool LDialog::EndDialog(int32_t result)
{
    RCPtr<LControl> holdRCPtr(this);
    mResult = result;
    const RCPtr<LCancelArgs> argsRCPtr(new LCancelArgs);
    Distribute(LNotification::Create(QSW("NID_DIALOG_CLOSING"), argsRCPtr));
    if (argsRCPtr->IsCancelled())
        return false;
    // The loop ends once the current message has been handled, so the closed
    // notification and the hook still run before RunModal returns.
    if (RCPtr<LRootWindow> rootWindowRCPtr = GetRootWindow())
        rootWindowRCPtr->EndModal(mResult);
    Distribute(LNotification::Create(QSW("NID_DIALOG_CLOSED"), nullptr));
    OnDialogEnded();
    return true;
}

void LDialog::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                  const ConstNotificationRCPtr& notificationRCPtr)
{
    if (IsInitialized() && mDialogHandlerRCPtr &&
        mDialogHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LScrollView::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

Result LDialog::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mDialogHandlerRCPtr)
        mDialogHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LScrollView::Detach(distributorRCPtr, id);
}

Result LDialog::Initialize()
{
    const Result result = LScrollView::Initialize();
    mDialogHandlerRCPtr = new LNotificationHandler<LDialog>(this);
    for (auto button = std::rbegin(kStandardButtons); button != std::rend(kStandardButtons); ++button) {
        if (const RCPtr<LControl>& buttonRCPtr = GetChild(button->name))
            mDialogHandlerRCPtr->RegisterForNotification(&LDialog::OnStandardButtonClick, buttonRCPtr,
                                                         QSW("NID_LEFT_CLICK"), 0);
    }
    return result;
}

NHRESULT LDialog::OnStandardButtonClick(const NotificationDistributorRCPtr& distributorRCPtr,
                                        const ConstNotificationRCPtr&)
{
    RCPtr<LControl> buttonRCPtr(dynamic_cast<LControl*>(distributorRCPtr.Get()));
    if (!buttonRCPtr)
        return 1;
    for (const StandardButton& button : kStandardButtons) {
        if (!buttonRCPtr->GetName().Equals(button.name))
            continue;
        if (button.takesFocus && Failed(buttonRCPtr->SetFocus(true)))
            return 1;
        EndDialog(button.result);
        return 1;
    }
    return 1;
}

int32_t LDialog::RunModal()
{
    RCPtr<LControl> holdRCPtr(this);
    const RCPtr<LRootWindow> windowRCPtr = GetRootWindow();
    if (!windowRCPtr || windowRCPtr->GetRootControl().Get() != this)
        return QS_E_FAIL;
    IWindowOSServices* services = windowRCPtr->GetWindowServices();
    if (services == nullptr)
        return QS_E_FAIL;
    const RCPtr<LRootWindow> ownerRCPtr = windowRCPtr->FindOwnerRootWindow();
    if (ownerRCPtr) {
        const IntRect area = ownerRCPtr->GetWindowRect();
        windowRCPtr->SetWindowRect(MoveInside(windowRCPtr->GetWindowRect(), area));
        ownerRCPtr->SetModalChild(windowRCPtr);
    }
    const int32_t result = services->RunModalLoop();
    if (ownerRCPtr)
        ownerRCPtr->SetModalChild(nullptr);
    return result;
}

RCPtr<LDialog> CreateDialogWindow(const WString& name)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return nullptr;
    // Owned by the active window rather than top-level, so the dialog stays over it and
    // its run finds that window as its owner.
    RCPtr<LRootWindow> windowRCPtr;
    app->CreateRootWindow(windowRCPtr, name, kRootWindowSystemMenu);
    if (!windowRCPtr)
        return nullptr;
    RCPtr<LDialog> dialogRCPtr = RCPtr<LDialog>::Downcast(windowRCPtr->GetRootControl());
    if (!dialogRCPtr)
        windowRCPtr->EndModal(0);
    return dialogRCPtr;
}

} // namespace QS
