#pragma once
// The skin editor's test ground: an application of the application base on the in-memory
// window system, with a main window, whose control factory holds the application under
// edit (the editor test skin, or one a test gives) with the editor's own skin appended
// from the program's resource; an injectable default font and list of installed font
// families; a temporary skin source folder; and the hand of a user on the editor's
// windows, including inside modal loops.
//
//   TestSupport::EditorKit kit;
//   kit.ExpectModal(u"dialogRenameSkin", [](QS::LDialog& dialog, TestSupport::EditorKit& kit) {
//       kit.TypeText(kit.Find(&dialog, u"textBoxNewSkinName"), u"Dark");
//       kit.Click(kit.Find(&dialog, u"buttonOK"));
//   });
//   QS::RCPtr<QS::LRootWindow> windowRCPtr;
//   QS::RCPtr<QS::LRenameSkinDlg> dialogRCPtr =
//       QS::CreateModalEditorDialog<QS::LRenameSkinDlg>(windowRCPtr, QSW("dialogRenameSkin"));
//   EXPECT_EQ(dialogRCPtr->RunModal(), QS::LDialog::kResultOK);
//   ...
//   kit.Finish();   // in TearDown: unused scripts, boxes and file dialogs fail the test, registries empty
//
// A modal script runs inside that dialog's modal loop once its window shows (when the loop
// first waits for input); the actions it takes are dispatched at once, so the script reads
// the dialog's state after each step. It ends the dialog through the dialog's own buttons.
// A modal dialog that no script expects is ended with code 2 and fails the test, and so
// does a loop still running after kMaxIdleWaits waits; scripts are taken in the order
// queued. Message boxes answer from their own queue; an unexpected box is answered 2 and
// fails the test.
//
// File dialogs go to the kit too: it is the platform's file-dialog provider for its life.
// Each request is checked against the next expected one (kind, title, filters, default
// extension, start folder) and gets that expectation's answer (an answer of Unavailable
// lets the framework's own chooser run); a request that no expectation waits for, or that
// differs from it, is answered Cancelled and fails the test.
//
//   kit.ExpectFileDialog(Platform::FileDialogKind::Save, u"Export", {{u"XML (*.xml)", u"*.xml"}}, u"xml",
//                        startFolder, {Platform::FileDialogOutcome::Chosen, {startFolder + u"/out.xml"}});
//
// One kit at a time (it installs the window system and is the process's application).
//
// Threading: the test's thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/FileDialog.h"
#include "QSFramework/Application/ApplicationBase.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace TestSupport {

class MemoryWindowSystem;
class ScopedSkinSourceFolder;
class TempRoots;

// The editor tests' application: the application base on whatever window system is
// installed, its default font the one the kit gives.
class EditorTestApplication : public QS::LApplicationBase<EditorTestApplication> {
public:
    explicit EditorTestApplication(const QS::RCPtr<QS::LControlFactory>& factoryRCPtr);

    void GetCompanyName(QS::WString& text) override { text = QSW("Vosk"); }
    void GetRootControlName(QS::WString& text) override { text = mRootControlName; }
    bool CanClose() override { return true; }
    QS::Result GetSystemFont(QS::WString& face, float& sizePoints, int32_t& style) const override;
    // The kit's answer (queued on the window system, which records the box) when a
    // handler is set; otherwise the window system's.
    int32_t ShowMessageBox(const QS::WString& text, const QS::WString& caption, uint32_t style) override;

    void SetRootControlName(const QS::WString& name) { mRootControlName = name; }
    void SetSystemFont(const QS::WString& face, float sizePoints, int32_t style);
    using BoxHandler = std::function<int32_t(const std::u16string& text, const std::u16string& caption, uint32_t style)>;
    void SetBoxHandler(BoxHandler handler) { mBoxHandler = std::move(handler); }
    // The user settings file (id 1) at that path, registered with the application's
    // settings-file manager under the prefix and application name of the settings
    // fixtures ("1_0_0", "KOLDIVANT Control"); without one, the application has none.
    // Written when the application ends, or at once through the manager's SaveFile.
    void UseUserSettingsFile(const QS::WString& path);
    uintptr_t GetSettingsFile(uint32_t fileId) override;

private:
    BoxHandler mBoxHandler;
    void* mUserSettingsFile = nullptr;
    QS::WString mRootControlName{QSW("main")};
    QS::WString mFontFace{QSW("DejaVu Sans")};
    float mFontSize = 9.0f;
    int32_t mFontStyle = 0;
};

// The name of the editor test skin's application, and its two application skins: "Main"
// (no suffixes) and "Main" with the suffix "Wide".
inline constexpr const QS::WChar* kEditorTestApplicationName = QSW("EditorTest");

// The application under edit that the kit loads unless told otherwise: two application
// skins named "Main", the second with the suffix "Wide"; top-level controls ("main",
// "sidePanel") with children and grandchildren of several classes, one child without a
// name; the panel class in two skin names ("Main" and "Framed", the latter stored as a
// separate document in the skin source folder); string tables in locales 9 and 7; create
// parameters of the four types; named and anonymous ("*...") parts, colorizers,
// non-client lists and looks; a look list with overrides. Without the editor's skin.
// WriteEditorTestSkinDocuments puts its documents into the folder (AppSkins below it);
// LoadEditorTestSkin reads them, null when they do not read.
void WriteEditorTestSkinDocuments(const QS::WString& sourceFolder);
QS::RCPtr<QS::LApplicationDescriptor> LoadEditorTestSkin(const QS::WString& sourceFolder);

// The editor's skin document as the program's resource holds it, parsed once for the
// whole test program as the program parses it once: read-only, so a test that changes it
// changes a copy. Null when the resource is missing or does not parse.
const nlohmann::json* EditorSkinDocument();

// The editor's skin document as the program's resource holds it: a fresh application
// skin (null when the resource is missing or does not read).
QS::RCPtr<QS::LAppSkin> LoadEditorSkinResource();

class EditorKit {
public:
    // Runs inside the dialog's modal loop; `dialog` is the window's top control.
    using ModalScript = std::function<void(QS::LDialog& dialog, EditorKit& kit)>;

    // Idle waits of one modal loop after its script before the kit ends it.
    static constexpr int32_t kMaxIdleWaits = 64;
    // Idle passes one Pump runs at most.
    static constexpr int32_t kMaxIdlePasses = 64;

    // The skin source folder the application runs with: the kit's temporary folder;
    // none, as in the program; or a path below a regular file, where nothing can be
    // written even by root. The test skin's documents go to the temporary folder either
    // way.
    enum class SkinSource { Temporary, None, Unwritable };

    // The editor test skin with the editor's skin appended.
    EditorKit();
    // This application descriptor (null: the editor test skin) as the application under
    // edit; the editor's skin is appended unless `appendEditorSkin` is false (a test of
    // its absence). The current skin is the first.
    explicit EditorKit(const QS::RCPtr<QS::LApplicationDescriptor>& applicationRCPtr, bool appendEditorSkin = true,
                       SkinSource skinSource = SkinSource::Temporary);
    // Finish, when the test did not call it.
    ~EditorKit();
    EditorKit(const EditorKit&) = delete;
    EditorKit& operator=(const EditorKit&) = delete;

    // Ends the test's ground: modal scripts, message boxes and file dialogs left unused
    // fail the test; the file-dialog provider before the kit's is back; the application,
    // its windows and descriptors go; then every registry of the skin model must be
    // empty. Once only; later calls do nothing.
    void Finish();

    EditorTestApplication& App() { return *mAppRCPtr; }
    const QS::RCPtr<QS::LControlFactory>& Factory() const { return mFactoryRCPtr; }
    MemoryWindowSystem& System() { return *mSystem; }
    // The temporary skin source folder (SharedComponents/... below it); the application's
    // unless the kit was given another SkinSource.
    const QS::WString& SkinSourceFolder() const { return mSourceFolder; }
    // The application default font and the installed families (IsInstalled's list); both
    // hold for the kit's life.
    void SetDefaultFont(const QS::WString& face, float sizePoints, int32_t style);
    void SetInstalledFontFamilies(std::vector<std::string> families);
    // The main window's root window.
    QS::RCPtr<QS::LRootWindow> MainRootWindow() const;

    // --- Finding ---------------------------------------------------------------------
    // The control at a path of names separated by '/', from `top` (whose own name is not
    // part of the path, though a path may start with it); a name that is a tab page's goes
    // through that page. Null, and a test failure naming the missing step, otherwise.
    QS::RCPtr<QS::LControl> Find(const QS::RCPtr<QS::LControl>& top, std::u16string_view path);
    QS::RCPtr<QS::LControl> Find(QS::LControl& top, std::u16string_view path);
    // The same, cast; null (and a failure) for a control of another class.
    template <class T>
    QS::RCPtr<T> FindAs(const QS::RCPtr<QS::LControl>& top, std::u16string_view path)
    {
        return Cast<T>(Find(top, path), path);
    }
    template <class T>
    QS::RCPtr<T> FindAs(QS::LControl& top, std::u16string_view path)
    {
        return Cast<T>(Find(top, path), path);
    }

    // --- User actions --------------------------------------------------------------------
    // Each goes through the window system at the control's place on its window, then
    // dispatches what it posted and runs the idle passes, so its effect is there on return.
    void Click(const QS::RCPtr<QS::LControl>& control);
    void RightClick(const QS::RCPtr<QS::LControl>& control);
    // Into a text box, or the text box of an editable combo box or numeric up-down: a click
    // to focus it, the End key, then each character as typed (key down, character, key
    // up). A failure, nothing typed, when the click left the focus elsewhere (a control
    // whose descriptor has no create-parameter table, or whose dialog has none, is not
    // focusable).
    void TypeText(const QS::RCPtr<QS::LControl>& control, std::u16string_view text);
    // The Enter key on the control's text box (validates the text).
    void PressEnter(const QS::RCPtr<QS::LControl>& control);
    void TypeAndEnter(const QS::RCPtr<QS::LControl>& control, std::u16string_view text);
    // Selects all of the text box's text and deletes it.
    void ClearText(const QS::RCPtr<QS::LControl>& control);
    // Opens a combo box's list (or takes a list box) and clicks the item of that text; a
    // failure when there is none.
    void PickItem(const QS::RCPtr<QS::LControl>& comboOrList, std::u16string_view text);
    // Types the value into the up-down's text box and validates it.
    void SetUpDown(const QS::RCPtr<QS::LControl>& upDown, double value);
    // A right click on a list's row (a context menu may open).
    void RightClickRow(const QS::RCPtr<QS::LControl>& list, int32_t row);
    // A left click on a list's row: it selects the row, and a row with an in-place editor
    // shows it.
    void ClickRow(const QS::RCPtr<QS::LControl>& list, int32_t row);
    // Clicks the item of that text in the open context menu, else in the menu bar of the
    // active window; a failure when no open menu holds it.
    void ChooseMenuItem(std::u16string_view text);
    // The skin under edit has no "contextMenu" window for context menus, as an
    // application's skin has; a test that opens one gives the skin one first.
    void AddContextMenuToSkin();
    // Opens a control's context menu with a right click (on a combo box beside its text
    // box, whose own menu is the text's) and clicks the item of that text, wherever the
    // menu lies over what is around the control.
    void ChooseContextMenuItem(const QS::RCPtr<QS::LControl>& control, std::u16string_view text);
    // Dispatches what waits and runs the idle passes (at most kMaxIdlePasses).
    void Pump();

    // --- Modal dialogs and message boxes ---------------------------------------------
    void ExpectModal(std::u16string_view descriptorName, ModalScript script);
    void ExpectMessageBox(std::u16string_view text, std::u16string_view caption, uint32_t style, int32_t answer);
    // How many modal loops and boxes the kit has seen, expected or not.
    int32_t ModalCount() const { return mModalCount; }
    int32_t MessageBoxCount() const { return mBoxCount; }

    // --- File dialogs -------------------------------------------------------------------
    void ExpectFileDialog(Platform::FileDialogKind kind, std::u16string_view title,
                          std::vector<Platform::FileDialogFilter> filters, std::u16string_view defaultExtension,
                          std::u16string_view startFolder, Platform::FileDialogAnswer answer);
    // Every request seen, expected or not, in order.
    const std::vector<Platform::FileDialogRequest>& FileDialogRequests() const { return mFileDialogRequests; }

private:
    struct ExpectedModal {
        std::u16string name;
        ModalScript script;
    };
    struct ExpectedBox {
        std::u16string text;
        std::u16string caption;
        uint32_t style = 0;
        int32_t answer = 0;
    };
    struct LoopState;
    struct ExpectedFileDialog {
        Platform::FileDialogKind kind = Platform::FileDialogKind::Open;
        std::u16string title;
        std::vector<Platform::FileDialogFilter> filters;
        std::u16string defaultExtension;
        std::u16string startFolder;
        Platform::FileDialogAnswer answer;
    };
    class FileDialogFake;

    template <class T>
    QS::RCPtr<T> Cast(const QS::RCPtr<QS::LControl>& controlRCPtr, std::u16string_view path)
    {
        if (!controlRCPtr)
            return QS::RCPtr<T>();
        QS::RCPtr<T> castRCPtr(dynamic_cast<T*>(controlRCPtr.Get()));
        if (!castRCPtr)
            ReportWrongClass(path);
        return castRCPtr;
    }
    static void ReportWrongClass(std::u16string_view path);

    void Start(const QS::RCPtr<QS::LApplicationDescriptor>& applicationRCPtr, bool appendEditorSkin,
               SkinSource skinSource);
    void ClickRowWith(const QS::RCPtr<QS::LControl>& list, int32_t row, uint32_t button);
    void OnWait();
    int32_t OnMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t style);
    void PostWake(Platform::WindowHandle window);
    Platform::FileDialogAnswer OnFileDialog(const Platform::FileDialogRequest& request);

    std::unique_ptr<TempRoots> mRoots;
    std::unique_ptr<MemoryWindowSystem> mSystem;
    QS::WString mSourceFolder;
    std::unique_ptr<ScopedSkinSourceFolder> mSourceScope;
    QS::RCPtr<QS::LControlFactory> mFactoryRCPtr;
    QS::RCPtr<EditorTestApplication> mAppRCPtr;
    std::deque<ExpectedModal> mModals;
    std::deque<ExpectedBox> mBoxes;
    std::vector<std::unique_ptr<LoopState>> mLoops;
    std::unique_ptr<FileDialogFake> mFileDialogFake;
    Platform::IFileDialogProvider* mPreviousFileDialogProvider = nullptr;
    std::deque<ExpectedFileDialog> mFileDialogs;
    std::vector<Platform::FileDialogRequest> mFileDialogRequests;
    int32_t mModalCount = 0;
    int32_t mBoxCount = 0;
    int32_t mIdleWaitsOutside = 0;
    bool mFinished = false;
};

} // namespace TestSupport
