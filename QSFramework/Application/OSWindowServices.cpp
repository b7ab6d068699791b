// The window services of the OS window, its modal loop and its drop target.
#include <cstdint>
#include <string>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/OSWindow.h"
#include "QSFramework/ControlBase/RootWindow.h"

namespace QS {
namespace {

// The dialog-box source code of the idle messages a modal loop sends.
constexpr uint64_t kIdleSourceDialogBox = 0;
// The dots per inch of a screen that reports none.
constexpr uint32_t kDefaultDpi = 96;

// Sends a message to a window's handler now, as the system sends one.
int64_t SendNow(Platform::WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    Platform::WindowMessage sent;
    sent.window = window;
    sent.message = message;
    sent.wParam = wParam;
    sent.lParam = lParam;
    return Platform::DispatchWindowMessage(sent);
}

} // namespace

// --- Window services ------------------------------------------------------------------------

Result OSWindow::SetTitle(const WChar* text)
{
    if (mHandle == nullptr)
        return QS_E_FAIL;
    // No window here sits inside a frame of the framework's, so only its own title changes.
    Platform::GetWindowSystem().SetTitle(mHandle, text != nullptr ? std::u16string(text) : std::u16string());
    return QS_S_OK;
}

Result OSWindow::InvalidateAll()
{
    if (mHandle != nullptr)
        Platform::GetWindowSystem().InvalidateWindow(mHandle);
    return QS_S_OK;
}

Result OSWindow::InvalidateRect(const IntRect& rect)
{
    if (mHandle != nullptr)
        Platform::GetWindowSystem().InvalidateRect(mHandle, {rect.x, rect.y, rect.width, rect.height});
    return QS_S_OK;
}

Result OSWindow::GetClientRect(IntRect& rect)
{
    if (mHandle == nullptr)
        return QS_S_OK;
    const Platform::WindowRect client = Platform::GetWindowSystem().GetClientRect(mHandle);
    if (client.width >= 0 && client.height >= 0)
        rect = ToIntRect(client);
    return QS_S_OK;
}

IntPoint& OSWindow::ScreenToClient(IntPoint& out, const IntPoint& point)
{
    int32_t x = point.x;
    int32_t y = point.y;
    if (mHandle != nullptr)
        Platform::GetWindowSystem().ScreenToClient(mHandle, x, y);
    out = {x, y};
    return out;
}

IntPoint& OSWindow::ClientToScreen(IntPoint& out, const IntPoint& point)
{
    int32_t x = point.x;
    int32_t y = point.y;
    if (mHandle != nullptr)
        Platform::GetWindowSystem().ClientToScreen(mHandle, x, y);
    out = {x, y};
    return out;
}

Result OSWindow::SetWindowRect(const IntRect& rect)
{
    if (mHandle == nullptr)
        return QS_S_OK;
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    // The frame is measured on the window as it is, so whatever frame the system draws
    // (none at all under some window managers) stays around the new client area.
    const Platform::WindowRect window = system.GetWindowRect(mHandle);
    const Platform::WindowRect client = system.GetClientRect(mHandle);
    int32_t originX = 0;
    int32_t originY = 0;
    system.ClientToScreen(mHandle, originX, originY);
    const Platform::WindowRect placed{rect.x - (originX - window.x), rect.y - (originY - window.y),
                                      rect.width + (window.width - client.width),
                                      rect.height + (window.height - client.height)};
    system.MoveWindow(mHandle, placed, true);
    return QS_S_OK;
}

bool OSWindow::ShowWindow(int32_t command)
{
    return mHandle != nullptr && Platform::GetWindowSystem().ShowWindow(mHandle, command);
}

Result OSWindow::RedrawNow()
{
    if (mHandle == nullptr)
        return QS_E_FAIL;
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    if (!system.IsWindow(mHandle))
        return QS_E_FAIL;
    system.InvalidateWindow(mHandle);
    system.UpdateWindow(mHandle);
    return QS_S_OK;
}

Result OSWindow::BringToTop()
{
    if (mHandle == nullptr)
        return QS_E_FAIL;
    Platform::GetWindowSystem().BringToTop(mHandle);
    return QS_S_OK;
}

Result OSWindow::SetTopMost(bool topMost)
{
    if (mHandle == nullptr)
        return QS_E_FAIL;
    Platform::GetWindowSystem().SetTopMost(mHandle, topMost);
    return QS_S_OK;
}

bool OSWindow::IsActive()
{
    if (mHandle == nullptr)
        return false;
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    const Platform::WindowHandle active = system.GetActiveWindow();
    if (active == nullptr)
        return false;
    if (active == mHandle)
        return true;
    // The main window counts as active while the window it belongs to is.
    const Platform::WindowHandle parent = system.GetOwner(mHandle);
    return parent != nullptr && active == parent && IsMainRootWindow();
}

bool OSWindow::HasFocus()
{
    return mHandle != nullptr && Platform::GetWindowSystem().GetFocus() == mHandle;
}

Result OSWindow::SetFocus()
{
    if (mHandle == nullptr)
        return QS_E_FAIL;
    Platform::GetWindowSystem().SetFocus(mHandle);
    return QS_S_OK;
}

CursorHandle OSWindow::SetCursor(CursorHandle cursor)
{
    const CursorHandle previous = mCurrentCursor;
    // Setting the cursor the window shows already would only make it flicker.
    if (cursor != mCurrentCursor) {
        mClassCursor = cursor;
        Platform::GetWindowSystem().SetCursor(cursor);
        mCurrentCursor = cursor;
    }
    return previous;
}

IntPoint& OSWindow::GetCursorPos(IntPoint& out)
{
    // While the window holds the capture the mouse messages keep the position.
    if (!mCaptured) {
        IntPoint screen{0, 0};
        Platform::GetWindowSystem().GetCursorPos(screen.x, screen.y);
        ScreenToClient(mLastMousePosition, screen);
    }
    out = mLastMousePosition;
    return out;
}

uint32_t OSWindow::GetMouseButtons()
{
    // While the window holds the capture the button messages keep the flags.
    if (!mCaptured) {
        Platform::IWindowSystem& system = Platform::GetWindowSystem();
        uint32_t buttons = 0;
        if (Platform::IsKeyDown(system, Platform::kVirtualKeyLeftButton))
            buttons |= 1;
        if (Platform::IsKeyDown(system, Platform::kVirtualKeyMiddleButton))
            buttons |= 2;
        if (Platform::IsKeyDown(system, Platform::kVirtualKeyRightButton))
            buttons |= 4;
        mMouseButtons = buttons;
    }
    return mMouseButtons;
}

Platform::WindowHandle OSWindow::GetParentWindowHandle()
{
    return mHandle != nullptr ? Platform::GetWindowSystem().GetOwner(mHandle) : nullptr;
}

void OSWindow::ShowCaret(bool /*visible*/, const void* /*caret*/)
{
    // The controls draw their own caret.
}

Result OSWindow::GetDpi(uint32_t& dpiX, uint32_t& dpiY)
{
    // The primary screen's when the window is on none (or there is no window).
    const Platform::ScreenInfo screen = Platform::GetWindowSystem().GetScreenOf(mHandle);
    const uint32_t dpi = screen.dotsPerInch > 0 ? static_cast<uint32_t>(screen.dotsPerInch) : kDefaultDpi;
    dpiX = dpi;
    dpiY = dpi;
    return QS_S_OK;
}

// --- The modal loop ---------------------------------------------------------------------------

int32_t OSWindow::EndModal(int32_t result)
{
    if (mModal) {
        // The loop sees it after the message being handled and cleans up there.
        mModalResult = result;
        mContinueModal = false;
        mModal = false;
        return 0;
    }
    // A modeless window has no loop to end: it goes, and its owner deletes it later.
    DestroyWindow();
    return 0;
}

int32_t OSWindow::RunModalLoop()
{
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    if (mHandle == nullptr || mEnded || !system.IsWindow(mHandle))
        return -1;
    // The owner keeps the object while the loop runs, whatever the loop's messages end.
    const BusyScope busy(mBusyDepth);
    mModal = true;
    mContinueModal = true;
    mModalResult = -1;
    const Platform::WindowHandle parent = system.GetOwner(mHandle);
    // Only a parent this loop disabled is enabled again: one that a dialog beside this
    // one disabled stays so.
    bool parentDisabled = false;
    if (parent != nullptr && system.IsEnabled(parent)) {
        system.EnableWindow(parent, false);
        parentDisabled = true;
    }
    system.EnableWindow(mHandle, true);
    bool hidden = !system.IsVisible(mHandle);
    const auto showOnce = [&] {
        if (!hidden)
            return;
        hidden = false;
        system.ShowWindow(mHandle, Platform::kShowNormal);
        system.UpdateWindow(mHandle);
    };

    bool idle = true;
    int32_t idleCount = 0;
    Platform::WindowMessage lastMouseMove;
    Platform::WindowMessage message;
    while (mContinueModal) {
        // Idle phase: while nothing waits, the window's own idle handler runs the
        // application's idle pass until it wants no more.
        while (mContinueModal && idle && !system.PeekMessage(message, false)) {
            showOnce();
            if (idleCount == 0 && parent != nullptr)
                SendNow(parent, Platform::kMessageEnterIdle, kIdleSourceDialogBox, Platform::MakeHandleParam(mHandle));
            if (SendNow(mHandle, Platform::kMessageKickIdle, kIdleSourceDialogBox, idleCount++) == 0)
                idle = false;
        }
        // Message phase: one message at a time while the loop goes on and messages wait.
        while (mContinueModal) {
            while (!system.PeekMessage(message, true))
                system.WaitMessage(UINT32_MAX);
            if (message.message == Platform::kMessageQuit && message.window == nullptr) {
                // The application is ending: the quit goes on to the outer loop, and the
                // window stays as it is until the application ends it.
                system.PostQuit(static_cast<int32_t>(static_cast<uint32_t>(message.wParam)));
                return -1;
            }
            if (message.message == Platform::kMessageSysTimer || message.message == Platform::kMessageSysKeyDown)
                showOnce();
            if (Platform::IsIdleArmingMessage(message, lastMouseMove)) {
                idle = true;
                idleCount = 0;
            }
            if (message.message == Platform::kMessageMouseMove) {
                lastMouseMove.window = message.window;
                lastMouseMove.message = message.message;
                lastMouseMove.lParam = message.lParam;
            }
            // A thread message has no handler here; its sender hears 0.
            Platform::DispatchWindowMessage(message);
            if (!system.PeekMessage(message, false))
                break;
        }
    }

    if (parentDisabled && system.IsWindow(parent))
        system.EnableWindow(parent, true);
    // The activation goes back to the window the dialog ran over before the dialog goes,
    // so the system hands it to no other window.
    if (parent != nullptr && system.IsWindow(parent) && system.GetActiveWindow() == mHandle)
        system.BringToTop(parent);
    const int32_t result = mModalResult;
    DestroyWindow();
    return result;
}

// --- The drop target ------------------------------------------------------------------------

int64_t OSWindow::OnDropFiles(const Platform::WindowMessage& message)
{
    const std::vector<std::u16string> files = Platform::DecodeDroppedFiles(message.payload);
    // A window disabled by a modal dialog takes no drop, as it takes no other input; a
    // drag that hovered over it ends as one that left.
    if (mHandle == nullptr || !Platform::GetWindowSystem().IsEnabled(mHandle) || files.empty()) {
        DragLeave();
        return kDropEffectNone;
    }
    const uint32_t keyState = static_cast<uint32_t>(message.wParam);
    const IntPoint point{Platform::PointParamX(message.lParam), Platform::PointParamY(message.lParam)};
    // The drag runs now with the files in hand, with a copy offered as a file manager
    // offers it; after a hover, the control under the drop point is asked once more.
    uint32_t effect = kDropEffectCopy;
    DragEnter(&files, keyState, point, &effect);
    effect = kDropEffectCopy;
    DragOver(keyState, point, &effect);
    // A refused drag ends as one that left: the control under the pointer said no.
    if (effect == kDropEffectNone) {
        DragLeave();
        return kDropEffectNone;
    }
    Drop(&files, keyState, point, &effect);
    return effect;
}

int64_t OSWindow::OnDragMessage(const Platform::WindowMessage& message)
{
    if (message.message == Platform::kMessageDragLeave) {
        DragLeave();
        return kDropEffectNone;
    }
    if (message.message == Platform::kMessageDragDrop)
        return OnDropFiles(message);
    if (mHandle == nullptr || !Platform::GetWindowSystem().IsEnabled(mHandle))
        return kDropEffectNone;
    const uint32_t keyState = static_cast<uint32_t>(message.wParam);
    const IntPoint point{Platform::PointParamX(message.lParam), Platform::PointParamY(message.lParam)};
    uint32_t effect = kDropEffectCopy;
    if (message.message == Platform::kMessageDragEnter) {
        // The files may come only with the drop; until then the root window's list stays.
        const std::vector<std::u16string> files = Platform::DecodeDroppedFiles(message.payload);
        DragEnter(files.empty() ? nullptr : &files, keyState, point, &effect);
        return effect;
    }
    DragOver(keyState, point, &effect);
    return effect;
}

Result OSWindow::DragEnter(const std::vector<std::u16string>* files, uint32_t /*keyState*/,
                           const IntPoint& /*point*/, uint32_t* effect)
{
    if (effect == nullptr)
        return QS_E_INVALIDARG;
    *effect = kDropEffectNone;
    // Without a file list (text, say) the root window's list stays as it is.
    if (files == nullptr || !mRootWindowRCPtr)
        return QS_S_OK;
    RCPtr<DroppedFiles> listRCPtr(new DroppedFiles);
    for (const std::u16string& path : *files) {
        // Each path whole, up to a NUL it may carry; an empty one names nothing.
        WString text(path.c_str());
        if (!text.IsEmpty())
            listRCPtr->Add(text);
    }
    if (listRCPtr->GetCount() > 0)
        mRootWindowRCPtr->SetDroppedFiles(listRCPtr);
    return QS_S_OK;
}

Result OSWindow::DragOver(uint32_t /*keyState*/, const IntPoint& point, uint32_t* effect)
{
    if (effect == nullptr)
        return QS_E_INVALIDARG;
    if (!mRootWindowRCPtr) {
        *effect = kDropEffectNone;
        return QS_S_OK;
    }
    IntPoint client;
    ScreenToClient(client, point);
    RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
    *effect = rootRCPtr->OnDragOver(client) ? (*effect & kDropEffectCopy) : kDropEffectNone;
    return QS_S_OK;
}

Result OSWindow::DragLeave()
{
    if (RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr)
        rootRCPtr->OnDragLeave();
    return QS_S_OK;
}

Result OSWindow::Drop(const std::vector<std::u16string>* /*files*/, uint32_t /*keyState*/, const IntPoint& /*point*/,
                      uint32_t* effect)
{
    if (effect == nullptr)
        return QS_E_INVALIDARG;
    if (!mRootWindowRCPtr) {
        *effect = kDropEffectNone;
        return QS_S_OK;
    }
    // The files are the ones DragEnter handed over; the control that took the last
    // DragOver gets them.
    RCPtr<LRootWindow> rootRCPtr = mRootWindowRCPtr;
    *effect = rootRCPtr->OnDrop() == 0 ? (*effect & kDropEffectCopy) : kDropEffectNone;
    return QS_S_OK;
}

} // namespace QS
