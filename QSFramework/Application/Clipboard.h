#pragma once
// The application's one clipboard service. It carries values between the framework
// and the system clipboard: text goes out as UTF-16 and UTF-8 text and comes back as a
// string value, while any other value stays in the service's cache and the clipboard
// only holds a private marker for it. It also turns the four edit requests
// (NID_EDIT_CUT_REQ, NID_EDIT_COPY_REQ, NID_EDIT_PASTE_REQ, NID_EDIT_DELETE_REQ) into
// edit commands on the focused control of the active window.
//
//   RCPtr<LClipboard> clipboardRCPtr = LClipboard::Create();
//   clipboardRCPtr->Initialize();                        // registers for the edit requests
//   clipboardRCPtr->SetText(RCPtr<LTaggableString>(new LTaggableString(WString(QSW("abc")))));
//   RCPtr<LRefCountedObject> valueRCPtr = clipboardRCPtr->GetText();
//
// The owner of every open of the system clipboard is the window of the application's
// main root window (none without one). The clipboard's sequence number tells the
// service when another program changed it, so repeated reads cost one call.
//
// Threading: the user-interface thread only. The busy flag guards against the
// re-entrant clear that emptying the clipboard sends to this program's own window.
#include <cstdint>

#include "Platform/WindowSystem.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "QSFramework/Notification/NotificationHandler.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/ObjectBase/Wrappers.h"

namespace QS {

// Edit command codes of the control's edit operations.
inline constexpr int32_t kEditDelete = 0;
inline constexpr int32_t kEditCut = 1;
inline constexpr int32_t kEditCopy = 2;
inline constexpr int32_t kEditPaste = 3;

class LControl;

class LClipboard : public LNotificationClient {
public:
    static RCPtr<LClipboard> Create();
    ~LClipboard() override;

    // Registers for the four edit requests with the "application" centre. QS_S_OK, or
    // QS_E_FAIL when a runtime error stops it; a refused registration raises a Failed
    // Result exception.
    Result Initialize();
    bool IsInitialized() const { return mInitialized; }

    // A string value (an LTaggableString), the cached non-text value, or null.
    RCPtr<LRefCountedObject> GetText();
    // QS_S_OK, 1 while another write is in progress, or QS_E_FAIL. Null clears the
    // cache only; a string value goes out as text; any other value is kept here with the
    // private marker on the clipboard.
    Result SetText(const RCPtr<LRefCountedObject>& valueRCPtr);
    // Whether the focused control's edit target would perform the command now.
    bool QueryFocusedControl(int32_t command);
    // The control's result, or 1 when no control performed it.
    int32_t PerformEditCommand(int32_t command);

    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override;
    Result Detach(const NotificationDistributorRCPtr& distributorRCPtr, const WChar* id) override;
    Result ReleaseInternalReferences() override;

    // For tests: the sequence number after the last read or write.
    uint32_t GetSequenceNumber() const { return mSequenceNumber; }

private:
    friend struct ClipboardTestAccess;

    LClipboard() = default;

    NHRESULT OnDeleteRequest(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnCutRequest(const NotificationDistributorRCPtr& distributorRCPtr,
                          const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnCopyRequest(const NotificationDistributorRCPtr& distributorRCPtr,
                           const ConstNotificationRCPtr& notificationRCPtr);
    NHRESULT OnPasteRequest(const NotificationDistributorRCPtr& distributorRCPtr,
                            const ConstNotificationRCPtr& notificationRCPtr);
    // The focused control's edit target in the active window; null without one.
    static RCPtr<LControl> FocusedEditTarget();
    // The window that owns what this program puts on the clipboard.
    static Platform::WindowHandle OwnerWindow();

    // Where the edit requests come from: the "application" centre. The real centre
    // never refuses a registration, so tests put a missing one here to see a refusal.
    NotificationDistributorRCPtr (*mRequestCenter)() = &DefaultRequestCenter;
    static NotificationDistributorRCPtr DefaultRequestCenter();

    RCPtr<LNotificationHandler<LClipboard>> mHandlerRCPtr;
    uint32_t mSequenceNumber = 0;
    RCPtr<LRefCountedObject> mCachedValueRCPtr;
    bool mInitialized = false;
    bool mBusy = false;
};

} // namespace QS
