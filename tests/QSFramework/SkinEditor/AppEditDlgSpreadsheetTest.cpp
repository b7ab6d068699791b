/*
 * Drives the application editor's string table export and import through its File menu and checks
 * the files, the working descriptor's texts, the message boxes and the window title. SetUp points
 * the documents folder at a temporary one and opens the editor, and a test then queues the file
 * dialog's answer before it gives the command that asks for it. Import writes its bytes to a file
 * and chooses it in that dialog, and Entry reads the resulting texts back as one comparable
 * string. The two directions use different formats: export writes a .ts8 file, while import takes
 * UTF-16 text with a byte-order mark and refuses a UTF-8 sheet.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/SkinEditor/LocalizationSpreadsheet.h"
#include "tests/QSFramework/SkinEditor/AppEditDlgFixture.h"

namespace AppEditDlgSpreadsheetTests {

using QS::RCPtr;
using QS::WString;

constexpr uint32_t kMessageBoxError = 16;
// Seven tab-separated cells, so a full row below needs seven as well. The LOCALE 0009 and LOCALE
// 0007 columns land in an entry's texts[9] and texts[7], which is the order Entry prints them in.
const std::u16string kHeader = u"APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\tLOCALE 0007\r\n";

// Builds an import file's bytes: the byte-order mark FF FE, then each code unit with its low byte
// first. For example "ü" (00FC) becomes FC 00. Writing the bytes one by one keeps the result
// independent of the machine's own byte order.
std::string Utf16File(const std::u16string& text)
{
    std::string bytes("\xFF\xFE");
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Binary mode keeps line ends and the byte-order mark as they are on disk. A file that cannot be
// opened reads as an empty string, so a comparison with expected content still fails.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

std::u16string Text(const WString& text) { return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength())); }

// One message box as the editor asked for it, kept so that a test can count the boxes and check
// their caption and style afterwards.
struct Box {
    std::u16string text;
    std::u16string caption;
    uint32_t style = 0;
};

// The spreadsheet commands of an open editor on the editor test skin, with the user's
// documents folder a temporary one and every box recorded.
class AppEditDlgSpreadsheetTest : public AppEditDlgFixture {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array, and the folder's
        // name is valid only after the call.
        char pattern[] = "/tmp/sheet-documents-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        documents = pattern;
        // Copied into a string before setenv runs, because the pointer from getenv may not outlive
        // a change to the variable.
        if (const char* previous = std::getenv("XDG_DOCUMENTS_DIR"))
            mPreviousDocuments = previous;
        ::setenv("XDG_DOCUMENTS_DIR", pattern, 1);
        ASSERT_TRUE(Open());
        // Installed after Open, so it covers the boxes of the commands under test, not those of
        // opening. It answers 1 to each box and leaves the judgement to the test, which must look
        // at the list itself.
        Kit().App().SetBoxHandler([this](const std::u16string& text, const std::u16string& caption, uint32_t style) {
            boxes.push_back({text, caption, style});
            return 1;
        });
    }

    // The base class goes first, so the editor and the kit are finished while the documents folder
    // and its variable still stand. A variable that was not set before is unset again rather than
    // left empty.
    void TearDown() override
    {
        AppEditDlgFixture::TearDown();
        if (mPreviousDocuments)
            ::setenv("XDG_DOCUMENTS_DIR", mPreviousDocuments->c_str(), 1);
        else
            ::unsetenv("XDG_DOCUMENTS_DIR");
        std::filesystem::remove_all(documents);
    }

    std::u16string DocumentsText() const { return documents.u16string(); }

    // Call this before the menu command. Besides giving the answer, it states the title, filters,
    // default extension and starting folder that the command must ask with.
    void ExpectSaveDialog(Platform::FileDialogAnswer answer)
    {
        Kit().ExpectFileDialog(Platform::FileDialogKind::Save, u"Save Localization Spreadsheet",
                               {{u"Tab Separated Values UTF-8 (*.ts8)", u"*.ts8"}, {u"All Files (*.*)", u"*.*"}},
                               u"ts8", DocumentsText(), std::move(answer));
    }
    void ExpectOpenDialog(Platform::FileDialogAnswer answer)
    {
        Kit().ExpectFileDialog(Platform::FileDialogKind::Open, u"Load Localization Spreadsheet",
                               {{u"Tab Separated Values Unicode (*.txt)", u"*.txt"}, {u"All Files (*.*)", u"*.*"}},
                               u"txt", DocumentsText(), std::move(answer));
    }
    static Platform::FileDialogAnswer Chosen(const std::filesystem::path& path)
    {
        return {Platform::FileDialogOutcome::Chosen, {path.u16string()}};
    }

    // The file in the documents folder, imported through the editor's menu.
    void Import(const std::string& bytes)
    {
        const std::filesystem::path path = documents / "translated.txt";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the command reads it. Each call overwrites the file of the previous
        // one.
        std::ofstream(path, std::ios::binary) << bytes;
        ExpectOpenDialog(Chosen(path));
        ChooseFromMenuBar(u"File", u"Import String Tables...");
    }

    // An entry's texts in the working descriptor: "help|9|7".
    std::u16string Entry(const QS::WChar* owner, const QS::WChar* skin, const QS::WChar* name, const QS::WChar* id)
    {
        // A top-level control has an empty owner here: the sheet's "-App-:main" is owner "", name
        // "main".
        const RCPtr<QS::LControlIdentifier> identifierRCPtr =
            QS::LControlIdentifier::Get(WString(owner), WString(skin), WString(name));
        const RCPtr<QS::LStringTable> tableRCPtr = editor->GetWorkingDescriptor()->FindStringTable(identifierRCPtr.Get());
        // A missing table and a missing entry both give "(none)", which differs from an entry
        // whose texts are all empty, "||".
        QS::LStringTable::Entry entry;
        if (!tableRCPtr || !tableRCPtr->GetEntry(id, entry))
            return u"(none)";
        return Text(entry.help) + u"|" + Text(entry.texts[9]) + u"|" + Text(entry.texts[7]);
    }

    std::vector<Box> boxes;
    std::filesystem::path documents;

private:
    // Empty when the variable was not set, which TearDown must tell apart from a variable set to
    // an empty text.
    std::optional<std::string> mPreviousDocuments;
};

// ---------------------------------------------------------------------------------------
// Export

TEST_F(AppEditDlgSpreadsheetTest, ExportWritesEveryTableButTheEditorsOwn)
{
    const std::filesystem::path path = documents / "strings.ts8";
    ExpectSaveDialog(Chosen(path));
    ChooseFromMenuBar(u"File", u"Export String Tables...");

    const std::string written = ReadFile(path);
    // The file must match the builder's output byte for byte. The next two checks pin down the
    // content itself, which this comparison alone would not.
    EXPECT_EQ(written, QS::BuildLocalizationSheet(*editor->GetWorkingDescriptor()));
    EXPECT_NE(written.find("EditorTest\t-App-:-Root-\tMain\tAPP_TITLE\t\"\"\t\"Editor test\"\t\"Editortest\"\n"),
              std::string::npos);
    EXPECT_EQ(written.find("Framework.Skinning"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
    // No "(*)" in the title: exporting the strings does not count as an edit.
    EXPECT_EQ(Title(), u"Edit Application: EditorTest");
}

TEST_F(AppEditDlgSpreadsheetTest, ExportThatDoesNotWriteLeavesThePreviousFile)
{
    struct Case {
        const char* name;
        bool cancel;
        const char* file; // below the documents folder
        size_t boxes;
    };
    // The cancelled case never uses its path. The other two are chosen paths that cannot be
    // written, one for want of a parent folder and one because a folder already has that name, and
    // each must give one box.
    const Case cases[] = {
        {"cancelled", true, "strings.ts8", 0},
        {"a folder that is missing", false, "missing/strings.ts8", 1},
        {"a folder in place of the file", false, "folder.ts8", 1},
    };
    std::filesystem::create_directory(documents / "folder.ts8");
    std::ofstream(documents / "strings.ts8", std::ios::binary) << "previous";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        ExpectSaveDialog(c.cancel ? Platform::FileDialogAnswer{Platform::FileDialogOutcome::Cancelled, {}}
                                  : Chosen(documents / c.file));
        ChooseFromMenuBar(u"File", u"Export String Tables...");
        ASSERT_EQ(boxes.size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_EQ(boxes[0].caption, u"Save Localization Spreadsheet");
            EXPECT_EQ(boxes[0].style, kMessageBoxError);
            EXPECT_FALSE(boxes[0].text.empty());
        }
        // Checked after each case, also those aimed at another path, so a stray write to the
        // earlier file would show.
        EXPECT_EQ(ReadFile(documents / "strings.ts8"), "previous");
        EXPECT_TRUE(std::filesystem::is_directory(documents / "folder.ts8"));
    }
}

// Each command answers only an activation of its own item: the id alone does not do.
TEST_F(AppEditDlgSpreadsheetTest, CommandsActOnlyForTheirOwnItem)
{
    // Three items at indexes 0 to 2, each with a different command id. A command should run only
    // when the id sent equals the id of the item at the index sent: item 1 for the import, item 2
    // for the export.
    RCPtr<QS::LMenuDescriptor> menuRCPtr(new QS::LMenuDescriptor());
    menuRCPtr->AddItem(0, WString(QSW("Other")), WString(QSW("NID_MENU_FILE_EXPORT")), true, false);
    menuRCPtr->AddItem(1, WString(QSW("Import")), WString(QSW("NID_MENU_IMPORT_STRING_TABLES")), true, false);
    menuRCPtr->AddItem(2, WString(QSW("Export")), WString(QSW("NID_MENU_GOTO_STRING_TABLE_EDITOR")), true, false);
    // The other command's item, and an index past the items.
    SendMenuCommand(QSW("NID_MENU_GOTO_STRING_TABLE_EDITOR"), menuRCPtr, 1);
    SendMenuCommand(QSW("NID_MENU_GOTO_STRING_TABLE_EDITOR"), menuRCPtr, 3);
    SendMenuCommand(QSW("NID_MENU_IMPORT_STRING_TABLES"), menuRCPtr, 0);
    SendMenuCommand(QSW("NID_MENU_IMPORT_STRING_TABLES"), menuRCPtr, -1);
    EXPECT_TRUE(Kit().FileDialogRequests().empty());

    // Its own item runs it.
    ExpectSaveDialog({Platform::FileDialogOutcome::Cancelled, {}});
    SendMenuCommand(QSW("NID_MENU_GOTO_STRING_TABLE_EDITOR"), menuRCPtr, 2);
    ExpectOpenDialog({Platform::FileDialogOutcome::Cancelled, {}});
    SendMenuCommand(QSW("NID_MENU_IMPORT_STRING_TABLES"), menuRCPtr, 1);
    // Exactly the two matching activations asked for a file; the four mismatched ones before them
    // added none.
    EXPECT_EQ(Kit().FileDialogRequests().size(), 2u);
    EXPECT_TRUE(boxes.empty());
}

// ---------------------------------------------------------------------------------------
// Import

TEST_F(AppEditDlgSpreadsheetTest, ImportReplacesEntriesAndMarksTheTitle)
{
    // Taken before the import, so the check further down sees the change through the descriptor
    // that was already running.
    const RCPtr<QS::LApplicationDescriptor> runningRCPtr = Kit().Factory()->GetApplicationDescriptor();
    // The first row covers both ways of escaping: a backslash and "t" in the file become a tab,
    // and the quoted cell with its doubled quote becomes Prüf"stand. The second row's empty hint
    // gives an empty help text.
    Import(Utf16File(kHeader + u"EditorTest\t-App-:-Root-\tMain\tAPP_TITLE\tthe title\tTest\\tbench\t\"Prüf\"\"stand\"\r\n"
                               u"EditorTest\t-App-:main\tMain\tLABEL\t\tMain\\npanel\tHaupt\r\n"
                               u"EditorTest\t-App-:main\tMain\tNEW_ID\t\tnew\tneu\r\n"));

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Entry(QSW(""), QSW("Main"), QSW("-Root-"), QSW("APP_TITLE")), u"the title|Test\tbench|Prüf\"stand");
    EXPECT_EQ(Entry(QSW(""), QSW("Main"), QSW("main"), QSW("LABEL")), u"|Main\npanel|Haupt");
    // The import replaces entries but adds none, so an id the table does not have is dropped
    // without a box, even beside rows that succeed.
    EXPECT_EQ(Entry(QSW(""), QSW("Main"), QSW("main"), QSW("NEW_ID")), u"(none)");
    // The running application shares the tables.
    QS::LStringTable::Entry entry;
    const RCPtr<QS::LControlIdentifier> rootRCPtr =
        QS::LControlIdentifier::Get(WString(), WString(QSW("Main")), WString(QSW("-Root-")));
    ASSERT_TRUE(runningRCPtr->FindStringTable(rootRCPtr.Get())->GetEntry(QSW("APP_TITLE"), entry));
    EXPECT_EQ(Text(entry.help), u"the title");
    EXPECT_TRUE(editor->IsImported());
    EXPECT_EQ(Title(), u"Edit Application: EditorTest(*)");
}

TEST_F(AppEditDlgSpreadsheetTest, ImportThatChangesNothingLeavesTheFlagClear)
{
    const std::u16string kUnchanged = u"EditorTest\t-App-:-Root-\tMain\tAPP_TITLE\t\tEditor test\tEditortest\n";
    struct Case {
        const char* name;
        std::u16string rows;
    };
    // Apart from the first, each row carries new texts and has one reason to be skipped. The last
    // has six cells against the header's seven. A skipped row is no error, hence no box.
    const Case cases[] = {
        {"the texts it has", kUnchanged},
        {"another application", u"Other\t-App-:-Root-\tMain\tAPP_TITLE\t\tx\ty\n"},
        {"an id the table lacks", u"EditorTest\t-App-:-Root-\tMain\tNEW_ID\t\tx\ty\n"},
        {"a skin the descriptor lacks", u"EditorTest\t-App-:-Root-\tDark\tAPP_TITLE\t\tx\ty\n"},
        {"the editor's own skin", u"EditorTest\t-App-:-Root-\tFramework.Skinning\tAPP_TITLE\t\tx\ty\n"},
        {"a cell short", u"EditorTest\t-App-:-Root-\tMain\tAPP_TITLE\t\tx\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Import(Utf16File(kHeader + c.rows));
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Entry(QSW(""), QSW("Main"), QSW("-Root-"), QSW("APP_TITLE")), u"|Editor test|Editortest");
        EXPECT_FALSE(editor->IsImported());
        EXPECT_EQ(Title(), u"Edit Application: EditorTest");
    }
}

TEST_F(AppEditDlgSpreadsheetTest, FileThatCannotBeImportedIsToldOnceAndChangesNothing)
{
    // This row would change APP_TITLE if it were read, so the unchanged texts below show that the
    // whole file was refused.
    const std::u16string row = u"EditorTest\t-App-:-Root-\tMain\tAPP_TITLE\t\tx\ty\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each entry spoils a file in one way; substr(2) cuts off just the byte-order mark. The NUL
    // comes from a counted string because a literal would end at it. The last literal is split
    // after \xBF, since the "A" of "APP" would otherwise be read as another hex digit.
    const Case cases[] = {
        {"an odd byte count", Utf16File(kHeader + row) + "x"},
        {"no byte-order mark", Utf16File(kHeader + row).substr(2)},
        {"a NUL in the middle", Utf16File(kHeader + std::u16string(1, u'\0') + row)},
        {"a header cell that is no locale", Utf16File(u"APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\tGerman\n" + row)},
        {"the export as written", "\xEF\xBB\xBF" "APP\tCONTROL\tSKIN\tSTRING_ID\tHINT\tLOCALE 0009\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        Import(c.bytes);
        // Fatal, because the lines below index the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, u"Load Localization Spreadsheet");
        EXPECT_EQ(boxes[0].style, kMessageBoxError);
        EXPECT_EQ(Entry(QSW(""), QSW("Main"), QSW("-Root-"), QSW("APP_TITLE")), u"|Editor test|Editortest");
        EXPECT_FALSE(editor->IsImported());
        EXPECT_EQ(Title(), u"Edit Application: EditorTest");
    }
    // A file that is not there.
    boxes.clear();
    // The dialog succeeds with a path that was never written, so the one box comes from reading
    // the file.
    ExpectOpenDialog(Chosen(documents / "gone.txt"));
    ChooseFromMenuBar(u"File", u"Import String Tables...");
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(AppEditDlgSpreadsheetTest, ConflictingTablesAreToldBeforeAnyFileIsAskedFor)
{
    // A second top-level "main" with a table of its own: one identifier, two tables.
    RCPtr<QS::LControlDescriptor> twinRCPtr(
        new QS::LControlDescriptor(WString(QSW("Framework.Panel")), WString(QSW("main")), QS::AppSkinName(WString(QSW("Main")))));
    QS::LStringTable::EntryMap entries;
    entries[WString(QSW("LABEL"))].texts[9] = WString(QSW("Twin"));
    twinRCPtr->SetStringTable(QS::LStringTable::Create(entries));
    // Added to the working descriptor directly, so the conflict exists before the command starts.
    editor->GetWorkingDescriptor()->FindAppSkin(QS::AppSkinName(WString(QSW("Main"))))->GetDescriptors().Add(twinRCPtr);

    ChooseFromMenuBar(u"File", u"Import String Tables...");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Load Localization Spreadsheet");
    EXPECT_EQ(boxes[0].style, kMessageBoxError);
    // No dialog answer was queued: the command must stop at the conflict, before it asks for a
    // file.
    EXPECT_TRUE(Kit().FileDialogRequests().empty());
    EXPECT_FALSE(editor->IsImported());
}

} // namespace AppEditDlgSpreadsheetTests
