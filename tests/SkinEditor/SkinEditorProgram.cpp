// A small program of the skin editor on the window system of the display, for the tests
// that look at its dialogs from another X client: the application base on its own
// application document (built in as "APPLICATION_DSC") with the editor's skin appended
// from its built-in document, as the reader does for every document read from "::". Once
// its main window is shown it runs the rename-or-branch dialog modally over it, set up for
// a control skin ("Skin", current name "Main", taken names "Main" and "Dark", the three
// choices shown), and writes on standard output, one line each:
//   "ready"                                  the dialog's window is shown and its loop runs
//   "rename <result> <choice> <new name>"    the dialog ended with OK (result 1)
//   "rename <result>"                        it ended otherwise
//   "rename none"                            the dialog could not be made
// Started with another dialog descriptor name of the editor's skin as its argument, it runs
// that dialog instead, as its window's top control, without setting it up, and writes
//   "ready <title>"                          the dialog's window is shown, with its title
//   "dialog <result>"                        the dialog ended ("dialog none": not made)
//   "exit"                                   the process entry returned
// Started as "--file-chooser <folder>", it runs the framework's file chooser for a save
// request over that folder (title "Save As", the types "Spreadsheet (*.xml)" and "All
// files", default extension "xml") and writes
//   "ready <title>"                          the chooser's window is shown, with its title
//   "chosen <path>"                          a path was handed back
//   "chooser cancelled"                      nothing was
// Started as "--control-editor", it opens the control edit dialog on the main window's
// top control, modeless, and writes
//   "ready"                                  the dialog's window shows
//   "tab <name> <x> <y> <width> <height>"    each page's tab button, in window pixels
//   "editor none"                            no dialog could be opened
//   "view <path> <x> <y> <width> <height> <offset> <end> bar <x> <y> <width> <height>
//    cut <count> <names...>"                 (the count "-" before the end)
//                                            a page or look panel that shows, whenever
//                                            this changes: its client area in window
//                                            pixels, its vertical scroll offset and the
//                                            offset of its end, its bar (all 0 when
//                                            hidden), and the controls that reach past its
//                                            client area's bottom or right edge
// and runs until the dialog has ended.
// The main window is then closed, which ends the program.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/SdlWindowSystem.h"
#include "Platform/WindowSystem.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/Application/MFCFrameworkApp.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Controls/ScrollView.h"
#include "QSFramework/Controls/TabControl.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/FileChooserDlg.h"
#include "QSFramework/SkinEditor/RenameSkinDlg.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/Support/TestText.h"

namespace {

using QS::RCPtr;
using QS::WString;

constexpr const QS::WChar* kRenameDialogName = QSW("dialogRenameSkin");

// The dialog the program runs: the rename dialog unless the command line names another.
WString gDialogName(kRenameDialogName);
// The file chooser's folder, when the command line asks for the chooser.
std::string gChooserFolder;
bool gRunChooser = false;
bool gRunControlEditor = false;

void Line(const std::string& text)
{
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

using TestSupport::Utf8;

class LSkinEditorProgramApplication : public QS::LApplicationBase<LSkinEditorProgramApplication> {
public:
    LSkinEditorProgramApplication(const RCPtr<QS::LControlFactory>& factoryRCPtr,
                                  const RCPtr<QS::LStringTable>& tableRCPtr, const WString& commandLine)
        : LApplicationBase(factoryRCPtr, tableRCPtr, commandLine)
    {
    }

    bool CanClose() override { return true; }
    void GetRootControlName(WString& text) override { text = WString(QSW("mainControl")); }
    // The panel's own default; the framework's would draw nothing.
    int32_t GetRendererType() const override { return QS::kRendererTypeGdi; }

    // The dialog runs inside this call, over the main window that is shown by now; the
    // main loop that follows only takes the close request.
    void OnBeforeMainLoop() override
    {
        if (gRunControlEditor) {
            if (OpenControlEditor())
                return;
            Line("editor none");
        } else if (gRunChooser)
            RunFileChooser();
        else if (gDialogName.Equals(kRenameDialogName))
            RunRenameDialog();
        else
            RunOtherDialog();
        CloseMainWindow();
    }

    // The modal loop shows the dialog's window before its first idle pass, so the first
    // pass inside that loop is where the window is known to show.
    bool OnIdle(bool firstPass) override
    {
        if (mEditorRCPtr)
            FollowControlEditor();
        if (!mReadySaid && mDialogWindowRCPtr) {
            QS::IWindowOSServices* services = mDialogWindowRCPtr->GetWindowServices();
            if (services != nullptr && services->IsModal()) {
                mReadySaid = true;
                const RCPtr<QS::LControl>& dialogRCPtr = mDialogWindowRCPtr->GetRootControl();
                Line(gDialogName.Equals(kRenameDialogName) || !dialogRCPtr ? std::string("ready")
                                                                          : "ready " + Utf8(dialogRCPtr->GetLabelText()));
            }
        }
        if (!mReadySaid && gRunChooser)
            SayChooserReady();
        return LApplicationBase::OnIdle(firstPass);
    }

private:
    void CloseMainWindow()
    {
        if (const RCPtr<QS::LRootWindow> mainRCPtr = GetFirstRootWindow()) {
            if (QS::IWindowOSServices* services = mainRCPtr->GetWindowServices()) {
                Platform::WindowMessage message;
                message.window = services->GetWindowHandle();
                message.message = Platform::kMessageSysCommand;
                message.wParam = Platform::kSysCommandClose;
                Platform::GetWindowSystem().PostWindowMessage(std::move(message));
            }
        }
    }

    bool OpenControlEditor()
    {
        const RCPtr<QS::LRootWindow> mainRCPtr = GetFirstRootWindow();
        mEditorRCPtr = mainRCPtr ? QS::OpenControlEditDialogForControl(mainRCPtr->GetRootControl()) : nullptr;
        return static_cast<bool>(mEditorRCPtr);
    }

    // Says when the editor's window shows, with its tab buttons' places, and closes the
    // main window once the editor has ended.
    void FollowControlEditor()
    {
        if (!mReadySaid) {
            const RCPtr<QS::LRootWindow> windowRCPtr = mEditorRCPtr->GetRootWindow();
            QS::IWindowOSServices* services = windowRCPtr ? windowRCPtr->GetWindowServices() : nullptr;
            if (services == nullptr || !Platform::GetWindowSystem().IsVisible(services->GetWindowHandle()))
                return;
            mReadySaid = true;
            Line("ready");
            const RCPtr<QS::LTabControl> tabsRCPtr(
                dynamic_cast<QS::LTabControl*>(mEditorRCPtr->GetChild(WString(QSW("tabControl"))).Get()));
            if (tabsRCPtr) {
                for (int32_t index = 0; index < static_cast<int32_t>(tabsRCPtr->GetTabCount()); ++index) {
                    const RCPtr<QS::LControl> buttonRCPtr = tabsRCPtr->GetTabButtonAt(index);
                    if (!buttonRCPtr)
                        continue;
                    WString name;
                    tabsRCPtr->GetTabName(name, index);
                    const QS::DoublePoint origin = buttonRCPtr->GetRootPosition();
                    const QS::DoubleRect& rect = buttonRCPtr->GetRect();
                    Line("tab " + Utf8(name) + " " + std::to_string(static_cast<int32_t>(origin.x)) + " " +
                         std::to_string(static_cast<int32_t>(origin.y)) + " " +
                         std::to_string(static_cast<int32_t>(rect.width)) + " " +
                         std::to_string(static_cast<int32_t>(rect.height)));
                }
            }
            return;
        }
        ReportViews();
        if (!QS::AnyControlEditDialogOpen()) {
            mEditorRCPtr = nullptr;
            CloseMainWindow();
        }
    }

    // The scrolling views of the editor's pages: the three pages and the two look panels.
    std::vector<std::pair<std::string, RCPtr<QS::LControl>>> WatchedViews() const
    {
        std::vector<std::pair<std::string, RCPtr<QS::LControl>>> views;
        const RCPtr<QS::LTabControl> tabsRCPtr(
            dynamic_cast<QS::LTabControl*>(mEditorRCPtr->GetChild(WString(QSW("tabControl"))).Get()));
        if (!tabsRCPtr)
            return views;
        for (const char* page : {"class", "layout", "looklist"})
            views.emplace_back(page, tabsRCPtr->GetPage(WString(page)));
        const RCPtr<QS::LControl> lookListRCPtr = views.back().second;
        const RCPtr<QS::LTabControl> lookTabsRCPtr(
            lookListRCPtr ? dynamic_cast<QS::LTabControl*>(lookListRCPtr->GetChild(WString(QSW("tabControl"))).Get())
                          : nullptr);
        if (lookTabsRCPtr) {
            for (const char* look : {"originalLook", "overrideLook"})
                views.emplace_back(std::string("looklist/") + look, lookTabsRCPtr->GetPage(WString(look)));
        }
        return views;
    }

    // A control cut by the view: one that shows, whose part left inside its ancestors
    // reaches past the view's client bottom or right edge. Nested views that scroll on
    // their own answer for their insides; the view's own bar lies beside its client area.
    static void FindCut(const QS::LControl& control, const QS::DoubleRect& within, const QS::DoubleRect& client,
                        const std::vector<const QS::LControl*>& ownViews, const QS::LControl* bar, std::string& names,
                        int32_t& count)
    {
        for (uint32_t i = 0; i < control.GetChildCount(); ++i) {
            const RCPtr<QS::LControl>& childRCPtr = control.GetChildAt(i);
            if (!childRCPtr || childRCPtr.Get() == bar || !childRCPtr->IsVisible(false))
                continue;
            const QS::DoublePoint origin = childRCPtr->GetRootPosition();
            const QS::DoubleRect& rect = childRCPtr->GetRect();
            const double left = std::max(origin.x, within.x);
            const double top = std::max(origin.y, within.y);
            const double right = std::min(origin.x + rect.width, within.x + within.width);
            const double bottom = std::min(origin.y + rect.height, within.y + within.height);
            if (right <= left || bottom <= top)
                continue;
            if (bottom > client.y + client.height + 0.5 || right > client.x + client.width + 0.5) {
                ++count;
                names += " " + Utf8(childRCPtr->GetName());
                continue;
            }
            if (std::find(ownViews.begin(), ownViews.end(), childRCPtr.Get()) == ownViews.end())
                FindCut(*childRCPtr, {left, top, right - left, bottom - top}, client, ownViews, bar, names, count);
        }
    }

    void ReportViews()
    {
        const auto views = WatchedViews();
        std::vector<const QS::LControl*> ownViews;
        for (const auto& view : views)
            ownViews.push_back(view.second.Get());
        for (const auto& [path, viewControlRCPtr] : views) {
            QS::LScrollView* view = dynamic_cast<QS::LScrollView*>(viewControlRCPtr.Get());
            if (view == nullptr || !view->IsVisible(true))
                continue;
            const QS::DoublePoint origin = view->GetRootPosition();
            const QS::DoubleRect look = view->GetLookClientRect(-1);
            const QS::DoubleRect clientRect = view->GetClientRect();
            const QS::DoubleRect client{origin.x + look.x, origin.y + look.y, clientRect.width, clientRect.height};
            const double end = std::max(0.0, view->GetClientExtent().y - clientRect.height);
            std::string line = "view " + path;
            for (const double value : {client.x, client.y, client.width, client.height, view->GetScrollOffset().y, end})
                line += " " + std::to_string(std::lround(value));
            line += " bar";
            const RCPtr<QS::LControl>& barRCPtr = view->GetChild(QSW("vBar"));
            const bool barShows = barRCPtr && barRCPtr->IsVisible(false) && barRCPtr->GetRect().width > 0;
            const QS::DoublePoint barOrigin = barShows ? barRCPtr->GetRootPosition() : QS::DoublePoint{};
            const QS::DoubleRect barRect = barShows ? barRCPtr->GetRect() : QS::DoubleRect{};
            for (const double value : {barOrigin.x, barOrigin.y, barRect.width, barRect.height})
                line += " " + std::to_string(std::lround(value));
            std::string names;
            int32_t count = 0;
            // What the view cuts is looked for at its end only, where nothing may be: the
            // walk over every control is too slow for every idle pass.
            const bool atEnd = std::lround(view->GetScrollOffset().y) >= std::lround(end);
            if (atEnd) {
                std::vector<const QS::LControl*> nested;
                for (const QS::LControl* own : ownViews) {
                    if (own != view)
                        nested.push_back(own);
                }
                // The view's own children are measured whole: what lies past its client
                // area is what the view cuts.
                constexpr double kUnbounded = 1e9;
                FindCut(*view, {-kUnbounded, -kUnbounded, 2 * kUnbounded, 2 * kUnbounded}, client, nested,
                        barRCPtr.Get(), names, count);
            }
            line += " cut " + (atEnd ? std::to_string(count) : std::string("-")) + names;
            std::string& last = mViewLines[path];
            if (line != last) {
                last = line;
                Line(line);
            }
        }
    }

    void RunRenameDialog()
    {
        const RCPtr<QS::LRenameSkinDlg> dialogRCPtr =
            QS::CreateModalEditorDialog<QS::LRenameSkinDlg>(mDialogWindowRCPtr, WString(QSW("dialogRenameSkin")));
        if (!dialogRCPtr) {
            Line("rename none");
            return;
        }
        QS::StringArrayT<QS::WChar, char> taken;
        taken.Add(WString(QSW("Main")));
        taken.Add(WString(QSW("Dark")));
        dialogRCPtr->SetupSimpleRename(WString(QSW("Skin")), WString(QSW("Main")), taken);
        dialogRCPtr->ShowBranchButtons(true);
        const int32_t result = dialogRCPtr->RunModal();
        std::string line = "rename " + std::to_string(result);
        WString newName;
        int32_t choice = 0;
        if (result == QS::LDialog::kResultOK && dialogRCPtr->GetRenameChoice(newName, choice) == QS::QS_S_OK)
            line += " " + std::to_string(choice) + " " + Utf8(newName);
        Line(line);
        mDialogWindowRCPtr = nullptr;
    }

    void RunOtherDialog()
    {
        const RCPtr<QS::LDialog> dialogRCPtr = QS::CreateModalEditorDialog<QS::LDialog>(mDialogWindowRCPtr, gDialogName);
        Line(dialogRCPtr ? "dialog " + std::to_string(dialogRCPtr->RunModal()) : std::string("dialog none"));
        mDialogWindowRCPtr = nullptr;
    }

    void RunFileChooser()
    {
        Platform::FileDialogRequest request;
        request.kind = Platform::FileDialogKind::Save;
        request.title = u"Save As";
        request.filters = {{u"Spreadsheet (*.xml)", u"*.xml"}, {u"All files", u"*"}};
        request.defaultExtension = u"xml";
        request.startFolder = WString(gChooserFolder.c_str()).GetString();
        request.proposedName = u"Untitled";
        const Platform::FileDialogAnswer answer = QS::ShowFrameworkFileChooser(request);
        if (answer.outcome == Platform::FileDialogOutcome::Chosen && !answer.paths.empty())
            Line("chosen " + Utf8(WString(answer.paths.front().c_str())));
        else
            Line("chooser cancelled");
    }

    // The chooser makes its own window: the one whose loop runs modally.
    void SayChooserReady()
    {
        for (int32_t index = 0; index < GetRootWindowCount(); ++index) {
            const RCPtr<QS::LRootWindow>& windowRCPtr = GetRootWindow(index);
            QS::IWindowOSServices* services = windowRCPtr ? windowRCPtr->GetWindowServices() : nullptr;
            if (services != nullptr && services->IsModal() && windowRCPtr->GetRootControl()) {
                mReadySaid = true;
                Line("ready " + Utf8(windowRCPtr->GetRootControl()->GetLabelText()));
                return;
            }
        }
    }

    RCPtr<QS::LRootWindow> mDialogWindowRCPtr;
    RCPtr<QS::LControlEditDlg> mEditorRCPtr;
    std::map<std::string, std::string> mViewLines;
    bool mReadySaid = false;
};

QS::MFCFrameworkApp<LSkinEditorProgramApplication> theApp;

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--control-editor") {
        gRunControlEditor = true;
    } else if (argc > 2 && std::string(argv[1]) == "--file-chooser") {
        gRunChooser = true;
        gChooserFolder = argv[2];
    } else if (argc > 1) {
        gDialogName = WString(argv[1]);
    }
    std::string why;
    std::unique_ptr<Platform::IWindowSystem> windows =
        Platform::CreateSdlWindowSystem(Utf8(WString(QS::kMainWindowClassName)), why);
    if (!windows) {
        std::fprintf(stderr, "skin_editor_program: no display: %s\n", why.c_str());
        return 1;
    }
    Platform::InstallWindowSystem(windows.get());
    const int exitCode = QS::RunFrameworkProcess(theApp);
    Line("exit");
    // Every window of the application is gone by now; the system goes last.
    Platform::InstallWindowSystem(nullptr);
    return exitCode;
}
