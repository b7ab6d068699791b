// A small program on the window system of the display, for the tests that drive it from
// another X client: the application base with its main window, on the skin of
// tests/WindowSystem/Skin. Its controls paint solid colours of their own (WindowColors.h)
// and write what they receive on standard output, one line each:
//   "ready"                                  the main window is shown and the loop runs
//   "press <control> <button> <x> <y>"       a button went down at a point of the control
//   "key <control> <key text> down|up"       a key message reached the focus control
//   "char <control> <code>"                  a typed character (its UTF-16 unit)
//   "wheel <control> vertical|horizontal up|down|left|right <x> <y>"   a notch at a window point
//   "dialog <result>"                        F2 on the field ran the dialog; its result
//   "closing" / "closing vetoed" / "closed"  the standard dialog's closing and closed
//                                            notifications, as a listener hears them
//   "standard dialog <result>"               F3 on the field ran the standard dialog
//   "support <result>"                       a click on the support link opened its address
//   "drag over <control> <files>"            files dragged from another program hover the
//                                            control, which is asked whether it takes them
//                                            (only "right" does); the paths joined by "|"
//   "drop <control> <files>"                 the files were dropped on the control
//   "exit"                                   the process entry returned
// Started with "-buffer-panel" (or "-buffer-panel-short", a window too short to open the
// combo below itself) the main window is instead a screen of the framework's own
// controls: the combo "bufferSize", the auto-repeating buttons "decrement" and
// "increment", the slider "latency" and the text box "name"; what they tell the program
// is written as
//   "notify <control> <notification id>[ <detail>]"
// with the selected index, the slider's value (two decimals) or the text box's text as
// the detail. Ctrl+V is the program's paste key.
// A click on the dialog ends it with result 1. The standard dialog ends by its buttons
// "buttonOK" and "buttonCancel" and its close box; started with "-veto-close-once", its
// listener keeps it open the first time it is asked to close. KOLDIVANT_WINDOW_RENDERER
// chooses the renderer type (1 when not set).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "Platform/SdlWindowSystem.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/Application/MFCFrameworkApp.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/ShellOpen.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Renderer/Renderer.h"
#include "tests/Support/TestText.h"
#include "tests/WindowSystem/WindowColors.h"

namespace {

using QS::RCPtr;
using QS::WString;

void Line(const std::string& text)
{
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

using TestSupport::Utf8;

class LWindowTestApplication;

// Set from the command line: the standard dialog's listener vetoes its first close.
bool gVetoCloseOnce = false;
// Set from the command line: the root control's descriptor.
const QS::WChar* gRootControlName = QSW("mainControl");

// Every control of the skin: a solid colour over its whole rectangle, and a line for
// each input it receives. The dialog is the framework's, so a close request cancels it.
template <class Base>
class LColorControl : public Base {
public:
    using Base::Base;
    using Base::GetName;
    using Base::GetRect;

    QS::Result DrawClientContent(QS::LRenderer& renderer) override
    {
        QS::Color color;
        color.SetFromARGB(TestSupport::WindowColorOf(Utf8(GetName())));
        const QS::DoubleRect& rect = GetRect();
        // Blended: an unblended fill is set at device pixels, past the translation and clip.
        renderer.FillRect({0, 0, static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height)}, color, true);
        return QS::QS_S_OK;
    }

    // Its fill covers it whole; without a look the base would take it as clear everywhere.
    bool IsTransparentAtPoint(const QS::IntPoint&) override { return false; }

    void OnLeftButtonDown(const RCPtr<QS::LMouseButtonParam>& param) override { Press("left", param); }
    void OnRightButtonDown(const RCPtr<QS::LMouseButtonParam>& param) override { Press("right", param); }
    void OnMiddleButtonDown(const RCPtr<QS::LMouseButtonParam>& param) override { Press("middle", param); }

    QS::Result OnMouseWheelVertical(const RCPtr<QS::LMouseWheelParam>& param) override
    {
        return Wheel("vertical", param);
    }
    QS::Result OnMouseWheelHorizontal(const RCPtr<QS::LMouseWheelParam>& param) override
    {
        return Wheel("horizontal", param);
    }

    QS::Result HandleKey(const RCPtr<QS::LKeyParam>& keyRCPtr) override;

    bool CanAcceptFiles(const RCPtr<QS::DroppedFiles>& filesRCPtr) override
    {
        Line("drag over " + Utf8(GetName()) + " " + Paths(filesRCPtr));
        return GetName() == WString(QSW("right"));
    }
    QS::Result OnFilesDropped(const RCPtr<QS::DroppedFiles>& filesRCPtr, const QS::DoublePoint&) override
    {
        Line("drop " + Utf8(GetName()) + " " + Paths(filesRCPtr));
        return 0;
    }

private:
    static std::string Paths(const RCPtr<QS::DroppedFiles>& filesRCPtr)
    {
        std::string paths;
        for (uint32_t i = 0; filesRCPtr && i < filesRCPtr->GetCount(); ++i)
            paths += (i > 0 ? "|" : "") + Utf8((*filesRCPtr)[i]);
        return paths;
    }

    void Press(const char* button, const RCPtr<QS::LMouseButtonParam>& param);
    QS::Result Wheel(const char* axis, const RCPtr<QS::LMouseWheelParam>& param)
    {
        static const char* const kDirections[] = {"down", "up", "left", "right"};
        const int32_t direction = param->GetDirection();
        const QS::IntPoint& point = param->GetPoint();
        Line("wheel " + Utf8(GetName()) + " " + axis + " " +
             (direction >= 0 && direction < 4 ? kDirections[direction] : std::to_string(direction)) + " " +
             std::to_string(point.x) + " " + std::to_string(point.y));
        return QS::QS_S_OK;
    }
};

// The framework's dialog as it is: it ends only by its standard buttons, its close box
// or the program.
class LStandardDialog : public QS::LDialog {
public:
    using LDialog::LDialog;
};

// Opens the address of the skin's string table ("URL_SUPPORT") when clicked.
class LSupportLink : public LColorControl<QS::LControl> {
public:
    using LColorControl::LColorControl;

    void HandleLeftClick(const RCPtr<QS::LMouseButtonParam>&) override
    {
        WString address;
        if (QS::LFrameworkApp* app = QS::LFrameworkApp::GetInstance()) {
            if (const RCPtr<QS::LStringTable> tableRCPtr = app->GetControlFactory()->GetCurrentSkinStringTable())
                tableRCPtr->GetString(QSW("URL_SUPPORT"), address);
        }
        Line("support " + std::to_string(QS::ShellOpen(address)));
    }
};

// Hears the standard dialog's closing and closed notifications, and vetoes a close
// while it has vetoes left.
class LClosingListener : public QS::LNotificationClient {
public:
    explicit LClosingListener(int32_t vetoes) : mVetoes(vetoes) {}

    void ReceiveNotification(const QS::NotificationDistributorRCPtr&,
                             const QS::ConstNotificationRCPtr& notificationRCPtr) override
    {
        if (notificationRCPtr->GetId() == QS::InternNotificationId(QSW("NID_DIALOG_CLOSING"))) {
            auto* args = dynamic_cast<QS::LCancelArgs*>(notificationRCPtr->GetPayload().Get());
            if (args != nullptr && mVetoes > 0) {
                --mVetoes;
                args->SetCancel(true);
                Line("closing vetoed");
            } else {
                Line("closing");
            }
        } else if (notificationRCPtr->GetId() == QS::InternNotificationId(QSW("NID_DIALOG_CLOSED"))) {
            Line("closed");
        }
    }

private:
    int32_t mVetoes;
};

// Writes a line for each notification the buffer screen's controls send.
class LNotificationLog : public QS::LNotificationClient {
public:
    static constexpr const QS::WChar* kIds[] = {QSW("NID_SELECTION_CHANGE"), QSW("NID_BUTTON_AUTOREPEAT"),
                                                QSW("NID_LEFT_CLICK"), QSW("NID_VALUE_CHANGE"),
                                                QSW("NID_TEXTBOX_TEXT_CHANGE"), QSW("NID_TEXTBOX_VALIDATED")};

    void Listen(const RCPtr<QS::LControl>& controlRCPtr)
    {
        if (!controlRCPtr)
            return;
        for (const QS::WChar* id : kIds)
            RegisterForNotification(controlRCPtr, id, 0);
    }

    void ReceiveNotification(const QS::NotificationDistributorRCPtr& distributorRCPtr,
                             const QS::ConstNotificationRCPtr& notificationRCPtr) override
    {
        auto* control = dynamic_cast<QS::LControl*>(distributorRCPtr.Get());
        if (control == nullptr)
            return;
        const auto is = [&](const QS::WChar* id) { return notificationRCPtr->GetId() == QS::InternNotificationId(id); };
        for (const QS::WChar* id : kIds) {
            if (!is(id))
                continue;
            std::string line = "notify " + Utf8(control->GetName()) + " " + Utf8(QS::WString(id));
            if (is(QSW("NID_SELECTION_CHANGE"))) {
                if (auto* combo = dynamic_cast<QS::LComboBox*>(control))
                    line += " " + std::to_string(combo->GetSelectedIndex());
            } else if (is(QSW("NID_VALUE_CHANGE"))) {
                char value[32];
                std::snprintf(value, sizeof(value), " %.2f", control->GetValue());
                line += value;
            } else if (is(QSW("NID_TEXTBOX_TEXT_CHANGE")) || is(QSW("NID_TEXTBOX_VALIDATED"))) {
                line += " " + Utf8(control->GetLabelText());
            }
            Line(line);
            return;
        }
    }
};

// The screen of real controls (its look the main colour), and the log of what they send.
class LBufferPanel : public QS::LPanel {
public:
    using LPanel::LPanel;

    // The buttons repeat while held, as the panel's step buttons do.
    void StartLog()
    {
        for (const QS::WChar* name : {QSW("decrement"), QSW("increment")}) {
            if (auto* button = dynamic_cast<QS::LButton*>(GetChild(name).Get()))
                button->mAutoRepeat = true;
        }
        for (const QS::WChar* name : {QSW("bufferSize"), QSW("decrement"), QSW("increment"), QSW("latency"), QSW("name")})
            mLogRCPtr->Listen(GetChild(name));
    }

private:
    RCPtr<LNotificationLog> mLogRCPtr{new LNotificationLog};
};

class LWindowTestApplication : public QS::LApplicationBase<LWindowTestApplication> {
public:
    LWindowTestApplication(const RCPtr<QS::LControlFactory>& factoryRCPtr, const RCPtr<QS::LStringTable>& tableRCPtr,
                           const WString& commandLine)
        : LApplicationBase(factoryRCPtr, tableRCPtr, commandLine)
    {
    }

    QS::Result RunApplicationStartup() override
    {
        const QS::Result result = LApplicationBase::RunApplicationStartup();
        if (result >= 0) {
            const RCPtr<QS::LControlFactory>& factoryRCPtr = GetControlFactory();
            for (const QS::WChar* name : {QSW("WindowTest.Main"), QSW("WindowTest.Area")})
                factoryRCPtr->RegisterControlClass(WString(name), &QS::LControl::Create<LColorControl<QS::LControl>>);
            factoryRCPtr->RegisterControlClass(WString(QSW("WindowTest.Dialog")),
                                               &QS::LControl::Create<LColorControl<QS::LDialog>>);
            factoryRCPtr->RegisterControlClass(WString(QSW("WindowTest.StandardDialog")),
                                               &QS::LControl::Create<LColorControl<LStandardDialog>>);
            factoryRCPtr->RegisterControlClass(WString(QSW("WindowTest.SupportLink")),
                                               &QS::LControl::Create<LSupportLink>);
            factoryRCPtr->RegisterControlClass(WString(QSW("WindowTest.BufferPanel")),
                                               &QS::LControl::Create<LBufferPanel>);
            // The paste key is the program's own: an application-wide hot key whose request
            // the clipboard service turns into a paste into the focused control.
            if (const RCPtr<QS::LGlobalHotKeyManager>& hotKeysRCPtr = GetHotKeyManager())
                hotKeysRCPtr->GetKeyBindingMap().Bind(QS::KeyCode::Parse(WString(QSW("Ctrl+VKEY_V"))),
                                                      QSW("NID_EDIT_PASTE_REQ"));
        }
        return result;
    }
    bool CanClose() override { return true; }
    void GetRootControlName(WString& text) override { text = WString(gRootControlName); }
    int32_t GetRendererType() const override
    {
        const char* value = std::getenv("KOLDIVANT_WINDOW_RENDERER");
        return value != nullptr ? std::atoi(value) : 1;
    }
    void OnBeforeMainLoop() override
    {
        if (const RCPtr<QS::LRootWindow> windowRCPtr = GetFirstRootWindow()) {
            if (auto* panel = dynamic_cast<LBufferPanel*>(windowRCPtr->GetRootControl().Get()))
                panel->StartLog();
        }
        Line("ready");
    }

    void RunDialog()
    {
        RCPtr<QS::LControl> dialogRCPtr;
        CreateNamedControl(dialogRCPtr, WString(QSW("dialogControl")));
        if (!dialogRCPtr) {
            Line("dialog none");
            return;
        }
        Line("dialog " + std::to_string(DoModal(dialogRCPtr, true)));
    }

    void RunStandardDialog()
    {
        const RCPtr<QS::LDialog> dialogRCPtr = QS::CreateDialogWindow(WString(QSW("dialogStandard")));
        if (!dialogRCPtr) {
            Line("standard dialog none");
            return;
        }
        const RCPtr<LClosingListener> listenerRCPtr(new LClosingListener(gVetoCloseOnce ? 1 : 0));
        listenerRCPtr->RegisterForNotification(dialogRCPtr, QSW("NID_DIALOG_CLOSING"), 0);
        listenerRCPtr->RegisterForNotification(dialogRCPtr, QSW("NID_DIALOG_CLOSED"), 0);
        const int32_t result = dialogRCPtr->RunModal();
        listenerRCPtr->UnregisterAll();
        Line("standard dialog " + std::to_string(result));
    }
};

QS::MFCFrameworkApp<LWindowTestApplication> theApp;

// The virtual keys of F2 and F3, which open the dialog and the standard dialog.
constexpr uint32_t kOpenDialogKey = 0x71;
constexpr uint32_t kOpenStandardDialogKey = 0x72;

template <class Base>
QS::Result LColorControl<Base>::HandleKey(const RCPtr<QS::LKeyParam>& keyRCPtr)
{
    const uint32_t code = keyRCPtr->GetKeyCode().code;
    const uint32_t virtualKey = (code & QS::KeyCode::kVirtualKeyMask) >> QS::KeyCode::kVirtualKeyShift;
    if (virtualKey == 0) {
        Line("char " + Utf8(GetName()) + " " + std::to_string(code & QS::KeyCode::kCharacterMask));
    } else {
        const bool down = (code & QS::KeyCode::kDown) != 0;
        Line("key " + Utf8(GetName()) + " " + Utf8(QS::KeyCode::ToString(code & ~QS::KeyCode::kDown)) +
             (down ? " down" : " up"));
        if (down && (virtualKey == kOpenDialogKey || virtualKey == kOpenStandardDialogKey)) {
            if (auto* app = dynamic_cast<LWindowTestApplication*>(QS::LFrameworkApp::GetInstance())) {
                if (virtualKey == kOpenDialogKey)
                    app->RunDialog();
                else
                    app->RunStandardDialog();
            }
            return QS::QS_S_OK;
        }
    }
    // Everything else goes on, so the application's hot keys (Alt+F4) still work.
    return Base::HandleKey(keyRCPtr);
}

template <class Base>
void LColorControl<Base>::Press(const char* button, const RCPtr<QS::LMouseButtonParam>& param)
{
    const QS::IntPoint& point = param->GetPoint();
    Line("press " + Utf8(GetName()) + " " + button + " " + std::to_string(point.x) + " " + std::to_string(point.y));
    if constexpr (std::is_same_v<QS::LDialog, Base>)
        this->EndDialog(1);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        gVetoCloseOnce = gVetoCloseOnce || std::strcmp(argv[i], "-veto-close-once") == 0;
        if (std::strcmp(argv[i], "-buffer-panel") == 0)
            gRootControlName = QSW("bufferPanel");
        else if (std::strcmp(argv[i], "-buffer-panel-short") == 0)
            gRootControlName = QSW("bufferPanelShort");
    }
    std::string why;
    std::unique_ptr<Platform::IWindowSystem> windows =
        Platform::CreateSdlWindowSystem(Utf8(WString(QS::kMainWindowClassName)), why);
    if (!windows) {
        std::fprintf(stderr, "window_program: no display: %s\n", why.c_str());
        return 1;
    }
    Platform::InstallWindowSystem(windows.get());
    QS::SkinUtils::SetSourceFolderForTests(WString(WINDOW_PROGRAM_SKINS));
    const int exitCode = QS::RunFrameworkProcess(theApp);
    Line("exit");
    Platform::InstallWindowSystem(nullptr);
    return exitCode;
}
