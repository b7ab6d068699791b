// The control panel's own application on the window system of the display, with the
// skin editor's skin built in beside the panel's application document, and one key more
// than the panel has: Ctrl+E asks for the application editor (a "GHK." entry of the
// application's string table, as a descriptor that enables the editor supplies it; the
// application hears the request because its descriptor carries the editor's skin). The
// tests drive it from another X client and read what it writes on standard output, one
// line each:
//   "ready"                                  the main window shows
//   "editor <title>"                         the application editor shows, or its title
//                                            changed (with "(*)" while edits are unsaved)
//   "control <x> <y> <width> <height> <path>" after the editor's first line: each named
//                                            control of the editor in window pixels, by its
//                                            names from the editor down joined with '/'
//                                            (names may hold spaces); then "end"
//   "control-editor <title>"                 a control edit dialog shows, or its title
//                                            changed; its controls follow as above, as
//                                            "control-editor-control ..." lines, then "end"
//   "control-editor closed"                  no control edit dialog is open any more
//   "dialog <title>"                         another window shows (a dialog the editor
//                                            runs, say); its controls follow as
//                                            "dialog-control ..." lines, then "end"
//   "dialog closed"                          that window went
//   "main <x> <y> <width> <height>"          the main window's top control, when it moved
//                                            or changed its size
//   "editor closed"                          the application editor went
//   "exit"                                   the process entry returned
// Started as "--source <folder>", the skin tools' source folder is that folder, so the
// editor's export writes the documents and the generated code there.
#include <cstdio>
#include <memory>
#include <string>

#include "Panel/UI/Common/Application.h"
#include "Platform/SdlWindowSystem.h"
#include "Platform/WindowSystem.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/Application/MFCFrameworkApp.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "tests/Support/TestText.h"

namespace {

using QS::RCPtr;
using QS::WString;

void Line(const std::string& text)
{
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

using TestSupport::Utf8;

std::string Rect(const RCPtr<QS::LControl>& controlRCPtr)
{
    const QS::DoublePoint origin = controlRCPtr->GetRootPosition();
    const QS::DoubleRect& rect = controlRCPtr->GetRect();
    return std::to_string(static_cast<int32_t>(origin.x)) + " " + std::to_string(static_cast<int32_t>(origin.y)) + " " +
           std::to_string(static_cast<int32_t>(rect.width)) + " " + std::to_string(static_cast<int32_t>(rect.height));
}

// Every named control below the given one, depth first, as "<prefix> <rect> <path>".
void ListControls(const RCPtr<QS::LControl>& controlRCPtr, const std::string& path, const std::string& prefix)
{
    for (uint32_t index = 0; index < controlRCPtr->GetChildCount(); ++index) {
        const RCPtr<QS::LControl>& childRCPtr = controlRCPtr->GetChildAt(index);
        if (!childRCPtr || childRCPtr->GetName().IsEmpty())
            continue;
        const std::string childPath = path.empty() ? Utf8(childRCPtr->GetName()) : path + "/" + Utf8(childRCPtr->GetName());
        Line(prefix + " " + Rect(childRCPtr) + " " + childPath);
        ListControls(childRCPtr, childPath, prefix);
    }
}

// The title a dialog's window shows, once the window does; empty before.
bool ShownTitle(const RCPtr<QS::LControl>& dialogRCPtr, WString& title)
{
    const RCPtr<QS::LRootWindow> windowRCPtr = dialogRCPtr ? dialogRCPtr->GetRootWindow() : nullptr;
    QS::IWindowOSServices* services = windowRCPtr ? windowRCPtr->GetWindowServices() : nullptr;
    if (services == nullptr || !Platform::GetWindowSystem().IsVisible(services->GetWindowHandle()))
        return false;
    title = dialogRCPtr->GetLabelText();
    return true;
}

// The panel's string table with the editor's key added: the tests' way to send the
// request, since the panel itself has none.
RCPtr<QS::LStringTable> WithEditorKey(const RCPtr<QS::LStringTable>& tableRCPtr)
{
    RCPtr<QS::LStringTable> copyRCPtr = tableRCPtr ? tableRCPtr->Clone() : QS::LStringTable::Create({});
    QS::LStringTable::Entry entry;
    entry.texts[QS::LStringTable::kEnglishLocale] = WString(QSW("Ctrl+VKEY_E"));
    copyRCPtr->SetEntry(QSW("GHK.NID_OPEN_APP_EDITOR_REQ"), entry);
    return copyRCPtr;
}

class LAppEditorProgramApplication : public LApplication {
public:
    LAppEditorProgramApplication(const RCPtr<QS::LControlFactory>& factoryRCPtr,
                                 const RCPtr<QS::LStringTable>& tableRCPtr, const WString& commandLine)
        : LApplication(factoryRCPtr, WithEditorKey(tableRCPtr), commandLine)
    {
    }

    bool OnIdle(bool firstPass) override
    {
        Follow();
        return LApplication::OnIdle(firstPass);
    }

private:
    void Follow()
    {
        const RCPtr<QS::LRootWindow> mainRCPtr = GetFirstRootWindow();
        if (!mReadySaid) {
            WString ignored;
            if (!mainRCPtr || !ShownTitle(mainRCPtr->GetRootControl(), ignored))
                return;
            mReadySaid = true;
            Line("ready");
        }
        if (mainRCPtr && mainRCPtr->GetRootControl()) {
            const std::string place = Rect(mainRCPtr->GetRootControl());
            if (place != mMainPlace) {
                mMainPlace = place;
                Line("main " + place);
            }
        }
        FollowEditor();
        FollowControlEditor();
        FollowOtherWindow();
    }

    // The newest window that is neither the main window nor an editor's.
    void FollowOtherWindow()
    {
        RCPtr<QS::LControl> otherRCPtr;
        for (int32_t index = GetRootWindowCount(); index-- > 1 && !otherRCPtr;) {
            const RCPtr<QS::LRootWindow>& windowRCPtr = GetRootWindow(index);
            const RCPtr<QS::LControl> topRCPtr = windowRCPtr ? windowRCPtr->GetRootControl() : nullptr;
            if (topRCPtr && dynamic_cast<QS::LAppEditDlg*>(topRCPtr.Get()) == nullptr &&
                dynamic_cast<QS::LControlEditDlg*>(topRCPtr.Get()) == nullptr)
                otherRCPtr = topRCPtr;
        }
        if (otherRCPtr.Get() == mOther)
            return;
        WString title;
        if (otherRCPtr && !ShownTitle(otherRCPtr, title))
            return;
        if (mOther != nullptr)
            Line("dialog closed");
        mOther = otherRCPtr.Get();
        if (!otherRCPtr)
            return;
        Line("dialog " + Utf8(title));
        ListControls(otherRCPtr, "", "dialog-control");
        Line("end");
    }

    void FollowEditor()
    {
        const RCPtr<QS::LAppEditDlg> editorRCPtr = QS::FindOpenAppEditDialog();
        WString title;
        if (!editorRCPtr || !ShownTitle(RCPtr<QS::LControl>(editorRCPtr.Get()), title)) {
            if (mEditorSeen && !editorRCPtr) {
                mEditorSeen = false;
                mEditorTitle.clear();
                Line("editor closed");
            }
            return;
        }
        const std::string text = Utf8(title);
        if (mEditorSeen && text == mEditorTitle)
            return;
        mEditorTitle = text;
        Line("editor " + text);
        if (!mEditorSeen) {
            mEditorSeen = true;
            ListControls(RCPtr<QS::LControl>(editorRCPtr.Get()), "", "control");
            Line("end");
        }
    }

    void FollowControlEditor()
    {
        const bool open = QS::AnyControlEditDialogOpen();
        if (!open) {
            if (mControlEditorSeen) {
                mControlEditorSeen = false;
                mControlEditorTitle.clear();
                Line("control-editor closed");
            }
            return;
        }
        // The newest window holding a control edit dialog.
        for (int32_t index = GetRootWindowCount(); index-- > 0;) {
            const RCPtr<QS::LRootWindow>& windowRCPtr = GetRootWindow(index);
            const RCPtr<QS::LControl> dialogRCPtr = windowRCPtr ? windowRCPtr->GetRootControl() : nullptr;
            if (dynamic_cast<QS::LControlEditDlg*>(dialogRCPtr.Get()) == nullptr)
                continue;
            WString title;
            if (!ShownTitle(dialogRCPtr, title))
                return;
            const std::string text = Utf8(title);
            if (mControlEditorSeen && text == mControlEditorTitle)
                return;
            mControlEditorTitle = text;
            Line("control-editor " + text);
            if (!mControlEditorSeen) {
                mControlEditorSeen = true;
                ListControls(dialogRCPtr, "", "control-editor-control");
                Line("end");
            }
            return;
        }
    }

    bool mReadySaid = false;
    bool mEditorSeen = false;
    bool mControlEditorSeen = false;
    std::string mEditorTitle;
    std::string mControlEditorTitle;
    std::string mMainPlace;
    // Compared only, never used: the window's control it was when last seen.
    const QS::LControl* mOther = nullptr;
};

QS::MFCFrameworkApp<LAppEditorProgramApplication> theApp;

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == "--source")
        QS::SkinUtils::SetSourceFolderForTests(WString(argv[2]));
    std::string why;
    std::unique_ptr<Platform::IWindowSystem> windows =
        Platform::CreateSdlWindowSystem(Utf8(WString(QS::kMainWindowClassName)), why);
    if (!windows) {
        std::fprintf(stderr, "app_editor_program: no display: %s\n", why.c_str());
        return 1;
    }
    Platform::InstallWindowSystem(windows.get());
    const int exitCode = QS::RunFrameworkProcess(theApp);
    Line("exit");
    // Every window of the application is gone by now; the system goes last.
    Platform::InstallWindowSystem(nullptr);
    return exitCode;
}
