// The application editor's export and closing on the editor test application: what a
// good save leaves on disk and tells the control edit dialogs, a save that fails (said
// once, nothing else changed), a code generator failing after a good save, and the
// closing question's answers, from the editor and from a control edit dialog.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboMenu.h"
#include "QSFramework/Controls/MainMenu.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/TabControl.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/SkinEditor/AppEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace AppEditDlgExportTests {

namespace fs = std::filesystem;
using TestSupport::EditorKit;
using TestSupport::NotificationRecorder;
using SkinSource = EditorKit::SkinSource;

constexpr int32_t kYes = 6;
constexpr int32_t kNo = 7;
constexpr int32_t kCancel = 2;
constexpr int32_t kOK = 1;
constexpr uint32_t kError = 16;

constexpr const char16_t* kQuestion = u"The Appplication Descriptor has unsaved changes. Would you like to save ?";
constexpr const char16_t* kQuestionCaption = u"Save Changes";
constexpr const char16_t* kExportCaption = u"Export Skin Files";
constexpr const char16_t* kNoFolderText =
    u"The skin files could not be saved: no skin source folder is set. The edits are not saved.";
// The control edit dialog's own question and caption.
constexpr const char16_t* kControlQuestion = u"There are have been edits to this controls: ";
constexpr const char16_t* kControlSaveQuestion = u"Would you like to save the Skin file ? ";
constexpr const char16_t* kControlCaption = u"Save Changes ";
constexpr const char16_t* kHeaderPath = u"Framework.PanelMain|header";
constexpr const char16_t* kClip = u"tabControl/layout/appearance/buttonClipToParent";

// A marker no generator step leaves behind: each clears or replaces it when it runs.
constexpr const WChar* kGeneratorUntouched = QSW("no generator step ran");

std::u16string Text(const WString& text) { return std::u16string(text.GetString()); }

using TestSupport::Utf8;

fs::path Native(const WString& folder)
{
    return fs::path(std::u16string(folder.GetString(), static_cast<size_t>(folder.GetLength())));
}

// The imported flag is the spreadsheet import's to set; the tests set it directly.
struct ImportedFlag : LAppEditDlg {
    using LAppEditDlg::SetImported;
};

void SetImported(LAppEditDlg& editor, bool imported) { (editor.*(&ImportedFlag::SetImported))(imported); }

// What the export writes below the skin source folder.
struct Written {
    fs::path document;
    fs::path classList;
    fs::path registrations;
    fs::path stringTables;
};

Written WrittenBelow(const fs::path& source)
{
    return {source / "AppSkins" / "Application.dsc", source / "AppSkins" / "Application.classes",
            source / "GeneratedCode" / "ControlClassRegistrations.h", source / "GeneratedCode" / "StringTables.h"};
}

// The editor open on a kit of its own: the tests that need another skin source folder
// cannot share one.
class EditorOnKit {
public:
    explicit EditorOnKit(SkinSource source = SkinSource::Temporary) : kit(nullptr, true, source)
    {
        editorRCPtr = OpenAppEditDialog();
        EXPECT_TRUE(editorRCPtr);
        kit.Pump();
        recorderRCPtr = NotificationRecorder::Create();
        EXPECT_TRUE(recorderRCPtr->Listen(NotificationDistributorRCPtr(GetApplicationNotificationCenter().Get()),
                                          {QSW("NID_APP_EDITS_EXPORTED")}));
    }
    ~EditorOnKit()
    {
        recorderRCPtr->StopListening();
        // The control edit dialogs' pending edits live as long as the process.
        if (AnyControlEditDialogOpen())
            ForgetControlEdits();
        CloseAllControlEditDialogs();
        // Whatever a test left unsaved must not hold the editor open at the end.
        if (editorRCPtr && Shown()) {
            kit.App().SetBoxHandler([](const std::u16string&, const std::u16string&, uint32_t) { return kNo; });
            editorRCPtr->CloseEditor();
        }
        editorRCPtr = nullptr;
        kit.Pump();
        kit.Finish();
    }

    // An unsaved edit made as the user makes it: the application renamed in its box.
    void Rename(std::u16string_view name)
    {
        const RCPtr<LControl> boxRCPtr = kit.Find(RCPtr<LControl>(editorRCPtr.Get()), u"panelAppName/textBox");
        kit.ClearText(boxRCPtr);
        kit.TypeAndEnter(boxRCPtr, name);
        ASSERT_TRUE(editorRCPtr->HasUnsavedEdits()) << "the rename is an unsaved edit";
    }

    std::u16string Title()
    {
        const RCPtr<LRootWindow> windowRCPtr = editorRCPtr->GetRootWindow();
        IWindowOSServices* services = windowRCPtr ? windowRCPtr->GetWindowServices() : nullptr;
        return services != nullptr ? kit.System().GetTitle(services->GetWindowHandle()) : std::u16string();
    }

    bool TitleMarked() { return Title().find(u"(*)") != std::u16string::npos; }

    // Whether the editor's window is still among the application's: the test's own
    // reference keeps the dialog itself alive.
    bool Shown()
    {
        for (int32_t i = 0; i < kit.App().GetRootWindowCount(); ++i) {
            const RCPtr<LRootWindow>& windowRCPtr = kit.App().GetRootWindow(i);
            if (windowRCPtr && windowRCPtr->GetRootControl().Get() == editorRCPtr.Get())
                return true;
        }
        return false;
    }

    // The export's announcement handed to the control edit dialogs at once: they take
    // their reference and drop their pending edits, so they close without a question.
    static void ForgetControlEdits()
    {
        GetApplicationNotificationCenter()->Distribute(LNotification::Create(QSW("NID_APP_EDITS_EXPORTED")));
    }

    size_t Announcements() const { return recorderRCPtr->Ids().size(); }

    // A control edit dialog on the live main control's "header", with an edit made.
    RCPtr<LControlEditDlg> EditHeader()
    {
        const RCPtr<LControl> headerRCPtr = kit.Find(kit.MainRootWindow()->GetRootControl(), u"header");
        RCPtr<LControlEditDlg> dialogRCPtr = OpenControlEditDialogForControl(headerRCPtr);
        EXPECT_TRUE(dialogRCPtr);
        if (!dialogRCPtr)
            return dialogRCPtr;
        kit.Pump();
        kit.FindAs<LTabControl>(RCPtr<LControl>(dialogRCPtr.Get()), u"tabControl")->SelectTab(WString(QSW("layout")));
        kit.Pump();
        kit.Click(kit.Find(RCPtr<LControl>(dialogRCPtr.Get()), kClip));
        return dialogRCPtr;
    }

    EditorKit kit;
    RCPtr<LAppEditDlg> editorRCPtr;
    RCPtr<NotificationRecorder> recorderRCPtr;
};

// --- Export -------------------------------------------------------------------------------------

TEST(AppEditDlgExport, TheMenuCommandSavesGeneratesAndAnnouncesOnTheNextIdleStep)
{
    EditorOnKit t;
    ASSERT_TRUE(t.editorRCPtr);
    const Written written = WrittenBelow(Native(t.kit.SkinSourceFolder()));
    fs::remove(written.document);
    t.Rename(u"Renamed");
    SetImported(*t.editorRCPtr, true);
    const RCPtr<LControlEditDlg> dialogRCPtr = t.EditHeader();
    ASSERT_TRUE(dialogRCPtr);

    // The item is found by its command, wherever the layout puts it.
    const RCPtr<LMainMenu> barRCPtr = t.kit.FindAs<LMainMenu>(RCPtr<LControl>(t.editorRCPtr.Get()), u"mainMenu");
    ASSERT_TRUE(barRCPtr);
    bool chosen = false;
    for (uint32_t entry = 0; entry < barRCPtr->GetEntryCount() && !chosen; ++entry) {
        const RCPtr<LMenuDescriptor> menuRCPtr = barRCPtr->GetMenuDescriptor(entry);
        for (uint32_t item = 0; menuRCPtr && item < menuRCPtr->GetItemCount() && !chosen; ++item) {
            const RCPtr<LMenuItemDescriptor> itemRCPtr = menuRCPtr->GetItem(item);
            if (!itemRCPtr || !itemRCPtr->GetCommandId().Equals(QSW("NID_MENU_FILE_EXPORT")))
                continue;
            const RCPtr<LComboMenu> titleRCPtr = barRCPtr->GetEntry(entry);
            // The control edit dialog opened last is in front.
            t.editorRCPtr->GetRootWindow()->GetWindowServices()->BringToTop();
            t.kit.Pump();
            t.kit.Click(RCPtr<LControl>(titleRCPtr.Get()));
            const RCPtr<LPopupMenu> popupRCPtr = titleRCPtr->GetPopupMenuChild();
            ASSERT_TRUE(popupRCPtr && popupRCPtr->IsVisible(true));
            const WString label = itemRCPtr->ToString();
            t.kit.ChooseMenuItem(std::u16string_view(label.GetString(), static_cast<size_t>(label.GetLength())));
            chosen = true;
        }
    }
    ASSERT_TRUE(chosen) << "the menu bar has no export item";

    EXPECT_EQ(t.kit.MessageBoxCount(), 0);
    for (const fs::path& path : {written.document, written.classList, written.registrations, written.stringTables})
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
    std::ifstream document(written.document);
    const std::string text((std::istreambuf_iterator<char>(document)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Renamed"), std::string::npos) << "the running application's descriptor is what is saved";

    EXPECT_FALSE(t.editorRCPtr->HasUnsavedEdits());
    EXPECT_FALSE(t.editorRCPtr->IsImported());
    EXPECT_FALSE(t.TitleMarked()) << Utf8(t.Title());
    // The menu's own pass ran the idle step: the control edit dialog has taken its new
    // reference, and with nothing pending it closes without a question.
    EXPECT_EQ(t.Announcements(), 1u);
    EXPECT_TRUE(dialogRCPtr->EndDialog(0));
    EXPECT_EQ(t.kit.MessageBoxCount(), 0);
}

TEST(AppEditDlgExport, TheAnnouncementIsPostedNotSent)
{
    EditorOnKit t;
    ASSERT_TRUE(t.editorRCPtr);
    t.Rename(u"Renamed");
    EXPECT_EQ(ExportOpenAppEditor(), QS_S_OK);
    EXPECT_EQ(t.Announcements(), 0u) << "its listeners run on idle";
    t.kit.Pump();
    EXPECT_EQ(t.Announcements(), 1u);
}

// A skin source folder laid out with the application document at its top, as the panel's
// own skin folder is: the load reads that one, so the export writes over it rather than
// into "AppSkins", where the next start would never read the edits.
TEST(AppEditDlgExport, TheDocumentIsSavedWhereTheLoadReadsIt)
{
    EditorOnKit t;
    ASSERT_TRUE(t.editorRCPtr);
    const fs::path source = Native(t.kit.SkinSourceFolder());
    const Written written = WrittenBelow(source);
    ASSERT_EQ(ExportOpenAppEditor(), QS_S_OK);
    ASSERT_TRUE(fs::is_regular_file(written.document));
    fs::rename(written.document, source / "Application.dsc");

    t.Rename(u"Renamed");
    ASSERT_EQ(ExportOpenAppEditor(), QS_S_OK);
    EXPECT_FALSE(fs::exists(written.document)) << "saved where the load does not look first";
    {
        RCPtr<LApplicationDescriptor> loadedRCPtr;
        ControlSkinMap controlSkins;
        ASSERT_EQ(LoadApplicationDocument(loadedRCPtr, controlSkins, t.kit.SkinSourceFolder(),
                                          WString(QSW("Application.dsc"))),
                  QS_S_OK);
        ASSERT_TRUE(loadedRCPtr);
        EXPECT_EQ(Text(loadedRCPtr->GetName()), u"Renamed");
    }
}

TEST(AppEditDlgExport, OtherMenuItemsOnTheExportIdDoNothing)
{
    EditorOnKit t;
    ASSERT_TRUE(t.editorRCPtr);
    const Written written = WrittenBelow(Native(t.kit.SkinSourceFolder()));
    fs::remove(written.document);
    t.Rename(u"Renamed");
    RCPtr<LMenuDescriptor> menuRCPtr(new LMenuDescriptor);
    menuRCPtr->AddItem(0, WString(QSW("Other")), WString(QSW("NID_MENU_GOTO_CHILD")), true, false);
    const NotificationDistributorRCPtr windowRCPtr(t.editorRCPtr->GetRootWindow().Get());
    for (int32_t index : {0, 1, -1}) {
        SCOPED_TRACE(index);
        windowRCPtr->Distribute(LNotification::Create(
            QSW("NID_MENU_FILE_EXPORT"), LMenuActivationParam::Create(ConstRCPtr<LMenuDescriptor>(menuRCPtr), index)));
        t.kit.Pump();
        EXPECT_FALSE(fs::exists(written.document));
        EXPECT_TRUE(t.editorRCPtr->HasUnsavedEdits());
        EXPECT_EQ(t.Announcements(), 0u);
    }
}

// A save that fails leaves everything as unsaved as it was: one box, the title's mark,
// the imported flag, no announcement (the control edit dialogs keep their pending edits)
// and no generator step.
TEST(AppEditDlgExport, AFailedSaveIsSaidOnceAndChangesNothing)
{
    struct Case {
        const char* name;
        SkinSource source;
        bool namesTheFolder;
    };
    const Case cases[] = {
        {"no skin source folder", SkinSource::None, false},
        {"a folder that cannot be made", SkinSource::Unwritable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorOnKit t(c.source);
        ASSERT_TRUE(t.editorRCPtr);
        t.Rename(u"Renamed");
        SetImported(*t.editorRCPtr, true);
        const RCPtr<LApplicationDescriptor> snapshotRCPtr = t.editorRCPtr->GetSavedDescriptor();
        std::vector<std::u16string> boxes;
        t.kit.App().SetBoxHandler([&boxes](const std::u16string& text, const std::u16string& caption, uint32_t style) {
            EXPECT_EQ(caption, kExportCaption);
            EXPECT_EQ(style, kError);
            boxes.push_back(text);
            return kOK;
        });
        SkinUtils::SetLastGeneratorError(WString(kGeneratorUntouched));

        EXPECT_TRUE(Failed(ExportOpenAppEditor()));
        t.kit.Pump();

        ASSERT_EQ(boxes.size(), 1u);
        if (c.namesTheFolder)
            EXPECT_NE(boxes[0].find(u"not-a-folder"), std::u16string::npos) << Utf8(boxes[0]);
        else
            EXPECT_EQ(boxes[0], kNoFolderText);
        EXPECT_EQ(Text(SkinUtils::GetLastGeneratorError()), Text(WString(kGeneratorUntouched)));
        EXPECT_TRUE(t.editorRCPtr->GetSavedDescriptor() == snapshotRCPtr) << "no new snapshot";
        EXPECT_TRUE(t.editorRCPtr->IsImported());
        EXPECT_TRUE(t.editorRCPtr->HasUnsavedEdits());
        EXPECT_TRUE(t.TitleMarked());
        EXPECT_EQ(t.Announcements(), 0u);
        SkinUtils::SetLastGeneratorError(WString());
    }
}

TEST(AppEditDlgExport, WithoutAnOpenEditorNothingIsWritten)
{
    EditorKit kit;
    const Written written = WrittenBelow(Native(kit.SkinSourceFolder()));
    fs::remove(written.document);
    EXPECT_EQ(ExportOpenAppEditor(), QS_E_FAIL);
    EXPECT_FALSE(fs::exists(written.document));
    EXPECT_EQ(kit.MessageBoxCount(), 0);
}

// The documents stand when the generator fails after them; the box names the step, and
// the steps that read its output do not run.
TEST(AppEditDlgExport, AGeneratorFailureAfterAGoodSaveIsNamedAndTheSaveStands)
{
    EditorOnKit t;
    ASSERT_TRUE(t.editorRCPtr);
    const Written written = WrittenBelow(Native(t.kit.SkinSourceFolder()));
    fs::create_directories(written.classList.parent_path());
    fs::remove(written.document);
    fs::remove(written.registrations);
    const std::string malformed = "{ \"classes\": [ this is no list";
    std::ofstream(written.classList) << malformed;
    t.Rename(u"Renamed");
    std::vector<std::u16string> boxes;
    t.kit.App().SetBoxHandler([&boxes](const std::u16string& text, const std::u16string& caption, uint32_t style) {
        EXPECT_EQ(caption, kExportCaption);
        EXPECT_EQ(style, kError);
        boxes.push_back(text);
        return kOK;
    });

    EXPECT_EQ(ExportOpenAppEditor(), QS_S_OK);
    t.kit.Pump();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(u"the control class list"), std::u16string::npos) << Utf8(boxes[0]);
    EXPECT_NE(boxes[0].find(u"Application.classes"), std::u16string::npos) << "the generator's reason follows";
    EXPECT_TRUE(fs::is_regular_file(written.document));
    std::ifstream list(written.classList);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>()), malformed)
        << "the developers' list is left as it was";
    EXPECT_FALSE(fs::exists(written.registrations));
    EXPECT_FALSE(t.editorRCPtr->HasUnsavedEdits());
    EXPECT_FALSE(t.TitleMarked());
    EXPECT_EQ(t.Announcements(), 1u);
}

// --- Closing ------------------------------------------------------------------------------------

// The application's exit asks the editor to close; the answer to its question decides.
TEST(AppEditDlgClose, TheAnswerToTheQuestionDecidesTheCloseAndTheExit)
{
    struct Case {
        const char* name;
        SkinSource source;
        int32_t answer;
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        {"cancel keeps the editor and vetoes the exit", SkinSource::Temporary, kCancel, false, false},
        {"no closes without saving", SkinSource::Temporary, kNo, true, false},
        {"yes saves and closes", SkinSource::Temporary, kYes, true, true},
        {"yes with a failing save keeps the editor", SkinSource::None, kYes, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorOnKit t(c.source);
        ASSERT_TRUE(t.editorRCPtr);
        const Written written = WrittenBelow(Native(t.kit.SkinSourceFolder()));
        fs::remove(written.document);
        t.Rename(u"Renamed");
        SetImported(*t.editorRCPtr, true);
        t.kit.ExpectMessageBox(kQuestion, kQuestionCaption, 3, c.answer);
        if (c.answer == kYes && !c.saved)
            t.kit.ExpectMessageBox(kNoFolderText, kExportCaption, kError, kOK);

        EXPECT_EQ(t.kit.App().CanExit(), c.closes);
        t.kit.Pump();

        EXPECT_EQ(t.Shown(), !c.closes);
        EXPECT_EQ(fs::exists(written.document), c.saved);
        // The imported flag goes only with a save; an editor left open keeps its mark.
        EXPECT_EQ(t.editorRCPtr->IsImported(), !c.saved);
        if (!c.closes) {
            EXPECT_TRUE(t.TitleMarked());
        }
        // Closed or not, the edits stay in the running application.
        EXPECT_EQ(Text(t.kit.Factory()->GetApplicationDescriptor()->GetName()), u"Renamed");
    }
}

TEST(AppEditDlgClose, WithoutUnsavedEditsItClosesWithoutAQuestion)
{
    EditorOnKit t;
    ASSERT_TRUE(t.editorRCPtr);
    EXPECT_TRUE(t.editorRCPtr->CloseEditor());
    EXPECT_FALSE(t.Shown());
    EXPECT_EQ(t.kit.MessageBoxCount(), 0);
}

// The control edit dialogs close first; one that refuses keeps the editor open, and the
// editor's own question is not asked.
TEST(AppEditDlgClose, AControlEditDialogThatRefusesToCloseKeepsTheEditorOpen)
{
    EditorOnKit t;
    ASSERT_TRUE(t.editorRCPtr);
    t.Rename(u"Renamed");
    const RCPtr<LControlEditDlg> dialogRCPtr = t.EditHeader();
    ASSERT_TRUE(dialogRCPtr);
    t.kit.ExpectMessageBox(std::u16string(kControlQuestion) + u"\n" + kHeaderPath + kControlSaveQuestion,
                           kControlCaption, 3, kCancel);

    EXPECT_FALSE(t.editorRCPtr->CloseEditor());
    EXPECT_EQ(t.kit.MessageBoxCount(), 1);
    EXPECT_TRUE(t.Shown());
    EXPECT_TRUE(AnyControlEditDialogOpen());

    // Closed later, once the control edit dialog has nothing unsaved.
    t.ForgetControlEdits();
    t.kit.ExpectMessageBox(kQuestion, kQuestionCaption, 3, kNo);
    EXPECT_TRUE(t.editorRCPtr->CloseEditor());
    EXPECT_FALSE(AnyControlEditDialogOpen());
    EXPECT_FALSE(t.Shown());
}

// Yes in a control edit dialog's own question exports through the open editor: a good
// save closes it with nothing left pending; a failing one is said once, by the export.
TEST(AppEditDlgClose, YesInAControlEditDialogsQuestionExportsThroughTheEditor)
{
    struct Case {
        const char* name;
        SkinSource source;
        bool closes;
    };
    const Case cases[] = {
        {"a good save", SkinSource::Temporary, true},
        {"a failing save", SkinSource::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorOnKit t(c.source);
        ASSERT_TRUE(t.editorRCPtr);
        const Written written = WrittenBelow(Native(t.kit.SkinSourceFolder()));
        fs::remove(written.document);
        const RCPtr<LControlEditDlg> dialogRCPtr = t.EditHeader();
        ASSERT_TRUE(dialogRCPtr);
        t.kit.ExpectMessageBox(std::u16string(kControlQuestion) + u"\n" + kHeaderPath + kControlSaveQuestion,
                               kControlCaption, 3, kYes);
        if (!c.closes)
            t.kit.ExpectMessageBox(kNoFolderText, kExportCaption, kError, kOK);

        EXPECT_EQ(dialogRCPtr->EndDialog(0), c.closes);
        t.kit.Pump();

        EXPECT_EQ(t.kit.MessageBoxCount(), c.closes ? 1 : 2);
        EXPECT_EQ(fs::exists(written.document), c.closes);
        EXPECT_EQ(t.Announcements(), c.closes ? 1u : 0u);
        if (c.closes) {
            // Nothing pending: another dialog closes without a question.
            const RCPtr<LControl> headerRCPtr = t.kit.Find(t.kit.MainRootWindow()->GetRootControl(), u"header");
            const RCPtr<LControlEditDlg> nextRCPtr = OpenControlEditDialogForControl(headerRCPtr);
            ASSERT_TRUE(nextRCPtr);
            t.kit.Pump();
            EXPECT_TRUE(nextRCPtr->EndDialog(0));
            EXPECT_EQ(t.kit.MessageBoxCount(), 1);
        } else {
            EXPECT_TRUE(AnyControlEditDialogOpen());
        }
    }
}

} // namespace AppEditDlgExportTests
} // namespace QS
