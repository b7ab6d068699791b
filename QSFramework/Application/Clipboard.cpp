/*
 * Keeps one cached value in step with the system clipboard and passes edit requests on to the
 * focused control. A request comes in through ReceiveNotification, goes to the member that
 * Initialize registered for its id, and ends in PerformEditCommand. GetText and SetText form a
 * separate path that does not need Initialize; they share the cached value and the sequence number
 * that says whether it is still current. Both open the system clipboard for a short exchange of
 * byte blocks, which the helpers at the top convert to and from string values.
 */
#include "QSFramework/Application/Clipboard.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {

namespace {

// Clears the busy flag however the write ends.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : mBusy(busy) { mBusy = true; }
    // Clears the flag instead of restoring an earlier value, so two scopes must not nest on one
    // flag; SetText's own test of mBusy keeps that rule.
    ~BusyScope() { mBusy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& mBusy;
};

// The text before the first NUL of a UTF-16 block (all of it when there is none).
RCPtr<LRefCountedObject> TextFromUtf16(const std::vector<uint8_t>& bytes)
{
    // The division drops an incomplete last unit: with two-byte units, a block of 7 bytes gives 3.
    std::vector<WChar> units(bytes.size() / sizeof(WChar));
    std::memcpy(units.data(), bytes.data(), units.size() * sizeof(WChar));
    uint32_t length = 0;
    // The size is tested first because a block need not contain a NUL.
    while (length < units.size() && units[length] != 0)
        ++length;
    RCPtr<LTaggableString> textRCPtr(new LTaggableString());
    // An empty block, or one that starts with NUL, gives an empty string object and not null, so
    // it differs from a clipboard without text.
    if (length != 0)
        textRCPtr->AssignN(units.data(), length);
    return textRCPtr;
}

// The text before the first NUL of a UTF-8 block; an ill-formed tail from another
// program is left out rather than refusing the whole text.
RCPtr<LRefCountedObject> TextFromUtf8(const std::vector<uint8_t>& bytes)
{
    uint32_t length = 0;
    while (length < bytes.size() && bytes[length] != 0)
        ++length;
    RCPtr<LTaggableString> textRCPtr(new LTaggableString());
    if (length != 0)
        textRCPtr->AssignUtf8N(reinterpret_cast<const char*>(bytes.data()), length);
    return textRCPtr;
}

std::vector<uint8_t> Utf16Block(const WString& text)
{
    const uint32_t length = static_cast<uint32_t>(text.GetLength());
    // The extra zeroed unit is the terminating NUL. "abc" makes 4 units, of which the copy below
    // fills 3.
    std::vector<uint8_t> block((length + 1) * sizeof(WChar), 0);
    std::memcpy(block.data(), text.GetString(), length * sizeof(WChar));
    return block;
}

std::vector<uint8_t> Utf8Block(const WString& text)
{
    const NString utf8 = text.ToUtf8();
    // Counts bytes after the conversion, not characters: a single "é" has length 2 and makes a
    // block of 3 bytes with its NUL.
    const uint32_t length = static_cast<uint32_t>(utf8.GetLength());
    std::vector<uint8_t> block(length + 1, 0);
    std::memcpy(block.data(), utf8.GetString(), length);
    return block;
}

} // namespace

RCPtr<LClipboard> LClipboard::Create()
{
    return RCPtr<LClipboard>(new LClipboard());
}

LClipboard::~LClipboard() = default;

NotificationDistributorRCPtr LClipboard::DefaultRequestCenter()
{
    return NotificationDistributorRCPtr(GetApplicationNotificationCenter());
}

Result LClipboard::Initialize()
{
    struct Request {
        const WChar* id;
        LNotificationHandler<LClipboard>::Handler handler;
    };
    static const Request kRequests[] = {
        {QSW("NID_EDIT_CUT_REQ"), &LClipboard::OnCutRequest},
        {QSW("NID_EDIT_COPY_REQ"), &LClipboard::OnCopyRequest},
        {QSW("NID_EDIT_PASTE_REQ"), &LClipboard::OnPasteRequest},
        {QSW("NID_EDIT_DELETE_REQ"), &LClipboard::OnDeleteRequest},
    };
    try {
        mHandlerRCPtr = new LNotificationHandler<LClipboard>(this);
        // Asked once, so all four requests are registered with the same centre.
        const NotificationDistributorRCPtr centerRCPtr = mRequestCenter();
        for (const Request& request : kRequests) {
            const Result result = mHandlerRCPtr->RegisterForNotification(request.handler, centerRCPtr, request.id, 0);
            // Thrown here, so that the failure names this operation.
            if (Failed(result))
                QS_THROW(FailedResult, FormatResultCode(result));
        }
    } catch (const std::runtime_error&) {
        return QS_E_FAIL;
    }
    // Set only after all four registrations succeeded; until then ReceiveNotification leaves
    // everything to the base class.
    mInitialized = true;
    return QS_S_OK;
}

// --- Edit requests ---------------------------------------------------------------------

NHRESULT LClipboard::OnDeleteRequest(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    PerformEditCommand(kEditDelete);
    // The command's own result is dropped: the request is answered the same way whether or not a
    // control performed it.
    return 1;
}

NHRESULT LClipboard::OnCutRequest(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    PerformEditCommand(kEditCut);
    return 1;
}

NHRESULT LClipboard::OnCopyRequest(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    PerformEditCommand(kEditCopy);
    return 1;
}

NHRESULT LClipboard::OnPasteRequest(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
{
    PerformEditCommand(kEditPaste);
    return 1;
}

// Returns a counted pointer by value, so the target stays alive while it performs a command, even
// if that command moves the focus. The control names its own target and may name none, so callers
// test for null.
RCPtr<LControl> LClipboard::FocusedEditTarget()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return nullptr;
    const RCPtr<LRootWindow>& activeRCPtr = app->GetActiveRootWindow();
    if (!activeRCPtr)
        return nullptr;
    const RCPtr<LControl>& focusRCPtr = activeRCPtr->GetFocusControl();
    if (!focusRCPtr)
        return nullptr;
    return focusRCPtr->GetEditTarget();
}

// Makes the same three tests as PerformEditCommand without editing, so the two must be changed
// together.
bool LClipboard::QueryFocusedControl(int32_t command)
{
    const RCPtr<LControl> targetRCPtr = FocusedEditTarget();
    return targetRCPtr && targetRCPtr->SupportsEditCommands() && targetRCPtr->CanPerformEdit(command);
}

int32_t LClipboard::PerformEditCommand(int32_t command)
{
    const RCPtr<LControl> targetRCPtr = FocusedEditTarget();
    // Tested at the moment of the edit, since the focus or the control's state may have changed
    // since an earlier query.
    if (!targetRCPtr || !targetRCPtr->SupportsEditCommands() || !targetRCPtr->CanPerformEdit(command))
        return 1;
    return targetRCPtr->PerformEdit(command);
}

void LClipboard::ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                                     const ConstNotificationRCPtr& notificationRCPtr)
{
    if (mInitialized && mHandlerRCPtr &&
        mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
        return;
    LNotificationClient::ReceiveNotification(distributorRCPtr, notificationRCPtr);
}

// Removes the handler's entry before the base class detaches; only the base class's result is
// returned.
Result LClipboard::Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id)
{
    if (mHandlerRCPtr)
        mHandlerRCPtr->Unregister(distributorRCPtr, id);
    return LNotificationClient::Detach(distributorRCPtr, id);
}

Result LClipboard::ReleaseInternalReferences()
{
    return LNotificationClient::ReleaseInternalReferences();
}

// --- The system clipboard --------------------------------------------------------------

Platform::WindowHandle LClipboard::OwnerWindow()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return nullptr;
    const RCPtr<LRootWindow>& mainRCPtr = app->GetFirstRootWindow();
    // A null answer does not stop a read or write: GetText and SetText pass it on to
    // OpenClipboard.
    if (!mainRCPtr || mainRCPtr->GetWindowServices() == nullptr)
        return nullptr;
    return mainRCPtr->GetWindowServices()->GetWindowHandle();
}

RCPtr<LRefCountedObject> LClipboard::GetText()
{
    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    // An unchanged number means the cache is current. If a write stored 10, reads return that same
    // object until the system reports another number.
    if (system.GetClipboardSequenceNumber() == mSequenceNumber)
        return mCachedValueRCPtr;
    // Still our own non-text value, which only the cache holds.
    if (system.IsClipboardFormatAvailable(Platform::kClipboardPrivateFirst))
        return mCachedValueRCPtr;
    // UTF-16 is preferred; the UTF-8 form is read only when UTF-16 is not offered, not when
    // reading it fails.
    const bool hasUtf16 = system.IsClipboardFormatAvailable(Platform::kClipboardUnicodeText);
    if (!hasUtf16 && !system.IsClipboardFormatAvailable(Platform::kClipboardText)) {
        // The number is not stored here, so the next call looks at the formats again.
        mCachedValueRCPtr = nullptr;
        return nullptr;
    }
    // When the clipboard cannot be opened, the previous value is returned and the number stays
    // old, so a later call tries again.
    if (!system.OpenClipboard(OwnerWindow()))
        return mCachedValueRCPtr;
    RCPtr<LRefCountedObject> valueRCPtr;
    std::vector<uint8_t> bytes;
    if (hasUtf16) {
        if (system.GetClipboardData(Platform::kClipboardUnicodeText, bytes))
            valueRCPtr = TextFromUtf16(bytes);
    } else if (system.GetClipboardData(Platform::kClipboardText, bytes)) {
        valueRCPtr = TextFromUtf8(bytes);
    }
    system.CloseClipboard();
    // A null from a failed read is cached too, and with the number stored below it is the answer
    // until the clipboard changes.
    mCachedValueRCPtr = valueRCPtr;
    mSequenceNumber = system.GetClipboardSequenceNumber();
    return mCachedValueRCPtr;
}

Result LClipboard::SetText(const RCPtr<LRefCountedObject>& valueRCPtr)
{
    // Emptying the clipboard below tells our own window that the clipboard was taken,
    // and that window clears the cache through here: the value being written stays.
    if (mBusy)
        return 1;
    BusyScope busy(mBusy);
    // Cached before the system clipboard is touched, so the value is kept here even when the steps
    // below fail.
    mCachedValueRCPtr = valueRCPtr;
    // Clearing leaves the stored number alone, so if another program has changed the clipboard,
    // the next GetText still sees a difference and reads it.
    if (!valueRCPtr)
        return QS_S_OK;

    Platform::IWindowSystem& system = Platform::GetWindowSystem();
    if (!system.OpenClipboard(OwnerWindow()))
        return QS_E_FAIL;
    Result result = QS_S_OK;
    if (!system.EmptyClipboard()) {
        result = QS_E_FAIL;
    } else if (const auto* text = dynamic_cast<const LTaggableString*>(valueRCPtr.Get())) {
        // Both forms are attempted whatever became of the first.
        const std::vector<uint8_t> utf16 = Utf16Block(text->GetValue());
        const std::vector<uint8_t> utf8 = Utf8Block(text->GetValue());
        const bool utf16Set = system.SetClipboardData(Platform::kClipboardUnicodeText, &utf16);
        const bool utf8Set = system.SetClipboardData(Platform::kClipboardText, &utf8);
        // One refused form is enough to report failure, though the other may already be on the
        // clipboard.
        if (!utf16Set || !utf8Set)
            result = QS_E_FAIL;
    } else {
        // Announced only: nothing ever renders it, so other programs see the format
        // without data while GetText answers from the cache.
        if (!system.SetClipboardData(Platform::kClipboardPrivateFirst, nullptr))
            result = QS_E_FAIL;
    }
    // Reached on success and failure alike once the open succeeded, so the clipboard is not left
    // held.
    system.CloseClipboard();
    // Taken after the write, so this program's own change is not mistaken for another's: if
    // writing moves the number from 7 to 10, 10 is stored and the next GetText answers from the
    // cache.
    mSequenceNumber = system.GetClipboardSequenceNumber();
    return result;
}

} // namespace QS
