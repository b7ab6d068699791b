/*
 * Checks the file chooser on two levels. The helpers for patterns, names, paths and folder
 * listings are called directly with tables of inputs and results. The dialog is driven by scripts:
 * a test registers one with ExpectModal, then calls ShowFrameworkFileChooser, which runs the
 * script on the open dialog and returns the answer the test compares. Listings and dialog both
 * work on a real temporary folder, made anew for each test that needs it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/WindowSystem.h"
#include "QSFramework/Application/WindowOSServices.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Dialog.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/FileChooserDlg.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/MemoryWindowSystem.h"

namespace FileChooserDlgTests {

namespace fs = std::filesystem;
using QS::FileChooser::Entry;
using TestSupport::EditorKit;

// Copies by the stored length, not up to a terminator, and gives a standard string that can be
// compared with u"" literals.
std::u16string Text(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// --- Pure helpers ----------------------------------------------------------------------------

TEST(FileChooserPatterns, MatchCaseSensitivelyAnyOfTheSeparatedPatterns)
{
    struct Case {
        std::u16string_view name;
        std::u16string_view patterns;
        bool matches;
    };
    // A star may take nothing, so ".xml" fits "*.xml", while "?" needs exactly one character. For
    // "abcbc" and "a*bc" the first "bc" leaves "bc" over, so the star has to be widened to take
    // it; "abcb" has no split that ends in "bc". "*.*" asks for a real dot, which "Makefile"
    // lacks. Blanks around a pattern do not count, and a text without any pattern, such as " ; ",
    // lets every name through.
    const Case cases[] = {
        {u"a.xml", u"*.xml", true},
        {u"a.XML", u"*.xml", false},
        {u"a.xml.bak", u"*.xml", false},
        {u".xml", u"*.xml", true},
        {u"ab", u"a?", true},
        {u"a", u"a?", false},
        {u"abc", u"a?", false},
        {u"x.csv", u"*.xml;*.csv", true},
        {u"x.csv", u"*.xml; *.csv ", true},
        {u"x.txt", u"*.xml;*.csv", false},
        {u"Makefile", u"*.*", false},
        {u"aXbXc", u"*X*X*", true},
        {u"aXb", u"*X*X*", false},
        {u"abcbc", u"a*bc", true},
        {u"abcb", u"a*bc", false},
        {u"", u"*", true},
        {u"", u"?", false},
        {u"anything", u"", true},
        {u"anything", u" ; ", true},
        {u"a*b", u"a*b", true},
    };
    for (const Case& c : cases) {
        // Each UTF-16 unit is narrowed to a char for the trace text, which is enough for the ASCII
        // names of the table.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()) + " / " + std::string(c.patterns.begin(), c.patterns.end()));
        EXPECT_EQ(QS::FileChooser::MatchesPatterns(c.name, c.patterns), c.matches);
    }
}

TEST(FileChooserNames, SplitAndJoin)
{
    struct Case {
        const char* name;
        std::u16string_view text;
        std::vector<std::u16string> names;
    };
    // Without a quotation mark the whole text is one name, trimmed at the ends but with its inner
    // blanks kept. With quotation marks each quoted part is a name: an empty one is dropped, and
    // one that is not closed runs to the end of the text.
    const Case cases[] = {
        {"one plain name", u"report.xml", {u"report.xml"}},
        {"blanks around", u"  with space.xml ", {u"with space.xml"}},
        {"quoted names", u"\"a.xml\" \"with space.xml\"", {u"a.xml", u"with space.xml"}},
        {"unclosed quotation", u"\"a.xml\" \"b", {u"a.xml", u"b"}},
        {"empty quotation skipped", u"\"\" \"a\"", {u"a"}},
        {"empty", u"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QS::FileChooser::SplitNames(c.text), c.names);
    }
    // A single name is joined without quotation marks even when it has a blank, since SplitNames
    // takes unquoted text as one name. From two names on each is quoted, so splitting gives the
    // same list back.
    EXPECT_EQ(QS::FileChooser::JoinNames({u"one two.xml"}), u"one two.xml");
    EXPECT_EQ(QS::FileChooser::JoinNames({u"a.xml", u"b c.xml"}), u"\"a.xml\" \"b c.xml\"");
}

TEST(FileChooserNames, ResolveAgainstTheFolderAndTakeTheDefaultExtension)
{
    struct Case {
        std::u16string_view name;
        std::u16string_view extension;
        std::string resolved; // with the extension rule applied
    };
    // "../up" becomes /data/docs/../up, then /data/up, and last /data/up.xml. An absolute name
    // replaces the folder. The dot that begins ".profile" does not start an extension, so "xml" is
    // still added, whereas "report.csv" keeps its own. An empty name stays empty and gets neither
    // folder nor extension. These folders need not exist, as the results come from the text of the
    // paths.
    const Case cases[] = {
        {u"a.xml", u"xml", "/data/docs/a.xml"},
        {u"report", u"xml", "/data/docs/report.xml"},
        {u"report.csv", u"xml", "/data/docs/report.csv"},
        {u"report", u"", "/data/docs/report"},
        {u".profile", u"xml", "/data/docs/.profile.xml"},
        {u"../up", u"xml", "/data/up.xml"},
        {u"./sub/./x", u"xml", "/data/docs/sub/x.xml"},
        {u"/elsewhere/y", u"xml", "/elsewhere/y.xml"},
        {u"with space", u"xml", "/data/docs/with space.xml"},
        {u"", u"xml", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        const fs::path resolved = QS::FileChooser::ResolveName("/data/docs", c.name);
        EXPECT_EQ(QS::FileChooser::WithDefaultExtension(resolved, c.extension).string(), c.resolved);
    }
    // A trailing slash is taken off, also the one that resolving "sub/.." would leave, so that one
    // folder has one spelling. The root is the exception: its slash is the whole path.
    EXPECT_EQ(QS::FileChooser::NormalFolder("/data/docs/").string(), "/data/docs");
    EXPECT_EQ(QS::FileChooser::NormalFolder("/data/docs/sub/..").string(), "/data/docs");
    EXPECT_EQ(QS::FileChooser::NormalFolder("/").string(), "/");
}

// A folder of files that match and do not match, folders, a file nobody may read and a
// name with a space.
class ChooserFolder {
public:
    // The name depends on the process id alone, so two objects alive at once in one process would
    // share a folder and the second would empty it. The subfolders are made before the files,
    // because opening a stream does not create folders. "b.xml" and "B.xml" need a file system
    // that tells case apart.
    ChooserFolder()
        : mRoot(fs::temp_directory_path() / ("file-chooser-" + std::to_string(::getpid())))
    {
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "sub");
        fs::create_directories(mRoot / "Zeta");
        for (const char* name : {"b.xml", "a.xml", "B.xml", "notes.txt", "with space.xml", "locked.xml", "sub/inner.xml",
                                 "sub/inner.txt"})
            std::ofstream(mRoot / name) << "x";
        // Done after the loop, since the file must be written before its permissions go. The
        // listing tests expect it among the entries all the same: a name can be listed without the
        // right to read the file.
        fs::permissions(mRoot / "locked.xml", fs::perms::none);
    }
    // The overload with an error code is used because an exception must not leave a destructor.
    // The locked file can be removed too, as on POSIX that depends on the rights of its folder.
    ~ChooserFolder()
    {
        std::error_code error;
        fs::remove_all(mRoot, error);
    }
    const fs::path& Root() const { return mRoot; }
    std::u16string Path(const char* name) const { return (mRoot / name).u16string(); }

private:
    fs::path mRoot;
};

// Makes entries with the folder flag set, in the order given. The names are taken by value, so
// they can be moved into the entries.
std::vector<Entry> Folders(std::vector<std::u16string> names)
{
    std::vector<Entry> entries;
    for (std::u16string& name : names)
        entries.push_back({std::move(name), true});
    return entries;
}

TEST(FileChooserListing, FoldersFirstThenMatchingFilesEachInCodeUnitOrder)
{
    ChooserFolder folder;
    struct Case {
        const char* name;
        std::u16string_view patterns;
        std::vector<Entry> entries;
    };
    // Code unit order puts capitals before small letters: "Zeta" before "sub", and "B.xml" before
    // "a.xml". The parent entry comes first. The files inside "sub" are not expected, as a listing
    // covers one level.
    std::vector<Entry> xml = Folders({u"..", u"Zeta", u"sub"});
    for (const char16_t* file : {u"B.xml", u"a.xml", u"b.xml", u"locked.xml", u"with space.xml"})
        xml.push_back({file, false});
    std::vector<Entry> all = Folders({u"..", u"Zeta", u"sub"});
    for (const char16_t* file : {u"B.xml", u"a.xml", u"b.xml", u"locked.xml", u"notes.txt", u"with space.xml"})
        all.push_back({file, false});
    // The patterns choose among files and leave the folders alone, so even "*.none" keeps all
    // three folder entries and the user can still move on.
    const Case cases[] = {
        {"xml files", u"*.xml", xml},
        {"every file", u"", all},
        {"text files", u"*.txt", {{u"..", true}, {u"Zeta", true}, {u"sub", true}, {u"notes.txt", false}}},
        {"nothing matches", u"*.none", Folders({u"..", u"Zeta", u"sub"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QS::FileChooser::ListFolder(folder.Root(), c.patterns), c.entries);
    }
}

TEST(FileChooserListing, WhatCannotBeListedGivesNothingAndTheRootNoParent)
{
    ChooserFolder folder;
    EXPECT_TRUE(QS::FileChooser::ListFolder(folder.Root() / "missing", u"").empty());
    EXPECT_TRUE(QS::FileChooser::ListFolder(folder.Root() / "a.xml", u"").empty());
    // The parent entry would stand first if there were one, so a look at the front is enough. The
    // check for an empty list comes before it, because front() of an empty vector is undefined.
    const std::vector<Entry> root = QS::FileChooser::ListFolder("/", u"");
    ASSERT_FALSE(root.empty());
    EXPECT_NE(root.front().name, u"..");
}

// --- The dialog ------------------------------------------------------------------------------

class FileChooserDlgTest : public ::testing::Test {
protected:
    // Finish runs here, while the fixture's members still exist, so a test does not have to call
    // it.
    void TearDown() override { kit.Finish(); }

    // The title is left empty, so the dialog takes one from the kind: "Open" or "Save As". The
    // first filter is the one in force at the start, and the extension is given without a dot.
    Platform::FileDialogRequest Request(Platform::FileDialogKind kind)
    {
        Platform::FileDialogRequest request;
        request.kind = kind;
        request.filters = {{u"Spreadsheet (*.xml)", u"*.xml"}, {u"All files", u"*"}};
        request.defaultExtension = u"xml";
        request.startFolder = folder.Root().u16string();
        if (kind == Platform::FileDialogKind::Save)
            request.proposedName = u"Untitled";
        return request;
    }

    // What the script needs of the open chooser.
    struct View {
        QS::RCPtr<QS::LTextBox> folderBox;
        QS::RCPtr<QS::LListBox> list;
        QS::RCPtr<QS::LTextBox> nameBox;
        QS::RCPtr<QS::LComboBox> filter;
        QS::RCPtr<QS::LControl> ok;
        QS::RCPtr<QS::LControl> cancel;
    };
    // The values are matched to the fields of View by position. Folder box and name box have the
    // same type, as have the two buttons, so a swap would compile without complaint.
    View Bind(QS::LDialog& dialog)
    {
        return {kit.FindAs<QS::LTextBox>(dialog, u"textBoxFolder"), kit.FindAs<QS::LListBox>(dialog, u"listBoxEntries"),
                kit.FindAs<QS::LTextBox>(dialog, u"textBoxFileName"),
                kit.FindAs<QS::LComboBox>(dialog, u"comboBoxFileType"), kit.Find(dialog, u"buttonOK"),
                kit.Find(dialog, u"buttonCancel")};
    }
    // Reads the texts as the list shows them, so a folder carries a trailing slash, as in "sub/",
    // while ".." has none. A row's position here is its index in the list.
    static std::vector<std::u16string> Rows(const QS::RCPtr<QS::LListBox>& list)
    {
        std::vector<std::u16string> rows;
        for (uint32_t index = 0; index < list->GetItemCount(); ++index)
            rows.push_back(Text(list->GetItemObjectAt(index)->ToString()));
        return rows;
    }
    // Without window services the result is an empty text, so a comparison with the expected title
    // fails and no null pointer is followed.
    std::u16string WindowTitle(QS::LDialog& dialog)
    {
        QS::IWindowOSServices* services = dialog.GetRootWindow()->GetWindowServices();
        return services != nullptr ? kit.System().GetTitle(services->GetWindowHandle()) : std::u16string();
    }

    // Declared before the kit and so destroyed after it: the folder is still there while the kit
    // goes away.
    ChooserFolder folder;
    EditorKit kit;
};

TEST_F(FileChooserDlgTest, ListsTheFolderByTheChosenTypeAndNavigates)
{
    const std::u16string root = folder.Root().u16string();
    // The checks inside the script count for nothing if it is not run, so the test notes that it
    // was.
    bool ran = false;
    kit.ExpectModal(u"dialogFileChooser", [&](QS::LDialog& dialog, EditorKit& k) {
        ran = true;
        View view = Bind(dialog);
        EXPECT_EQ(WindowTitle(dialog), u"Open");
        EXPECT_EQ(Text(view.folderBox->GetLabelText()), root);
        EXPECT_EQ(Rows(view.list), (std::vector<std::u16string>{u"..", u"Zeta/", u"sub/", u"B.xml", u"a.xml", u"b.xml",
                                                               u"locked.xml", u"with space.xml"}));
        // The wider type adds one row, "notes.txt", at its place in the order between "locked.xml"
        // and "with space.xml".
        k.PickItem(view.filter, u"All files");
        EXPECT_EQ(Rows(view.list), (std::vector<std::u16string>{u"..", u"Zeta/", u"sub/", u"B.xml", u"a.xml", u"b.xml",
                                                               u"locked.xml", u"notes.txt", u"with space.xml"}));
        k.PickItem(view.filter, u"Spreadsheet (*.xml)");

        // Into the subfolder with OK on its entry, and back up through "..".
        k.PickItem(view.list, u"sub/");
        k.Click(view.ok);
        EXPECT_EQ(Text(view.folderBox->GetLabelText()), folder.Path("sub"));
        // The subfolder also has an "inner.txt". It is missing here because the chosen type still
        // applies after the change of folder.
        EXPECT_EQ(Rows(view.list), (std::vector<std::u16string>{u"..", u"inner.xml"}));
        k.PickItem(view.list, u"..");
        k.Click(view.ok);
        EXPECT_EQ(Text(view.folderBox->GetLabelText()), root);

        // A typed folder goes there; one that does not exist puts the folder back.
        k.ClearText(view.folderBox);
        // A relative name is taken from the folder now shown, so "sub" typed in the root leads to
        // the subfolder.
        k.TypeAndEnter(view.folderBox, u"sub");
        EXPECT_EQ(Text(view.folderBox->GetLabelText()), folder.Path("sub"));
        k.ClearText(view.folderBox);
        k.TypeAndEnter(view.folderBox, u"nowhere");
        EXPECT_EQ(Text(view.folderBox->GetLabelText()), folder.Path("sub"));
        EXPECT_EQ(Rows(view.list), (std::vector<std::u16string>{u"..", u"inner.xml"}));
        // OK while the folder box holds a new folder goes there and keeps the dialog.
        k.ClearText(view.folderBox);
        k.TypeText(view.folderBox, root);
        // The text in the folder box has not been entered yet, so this click moves to that folder
        // and does not answer the dialog. The root window checked below shows that it is still
        // open.
        k.Click(view.ok);
        EXPECT_EQ(Text(view.folderBox->GetLabelText()), root);
        EXPECT_TRUE(dialog.GetRootWindow());
        k.Click(view.cancel);
    });
    // Blocks until the script has ended the dialog; the script therefore has to be registered
    // first.
    const Platform::FileDialogAnswer answer = QS::ShowFrameworkFileChooser(Request(Platform::FileDialogKind::Open));
    EXPECT_TRUE(ran);
    EXPECT_EQ(answer.outcome, Platform::FileDialogOutcome::Cancelled);
    EXPECT_TRUE(answer.paths.empty());
}

TEST_F(FileChooserDlgTest, OpenAnswersOnlyExistingFiles)
{
    const std::u16string missing = folder.Path("missing.xml");
    kit.ExpectModal(u"dialogFileChooser", [&](QS::LDialog& dialog, EditorKit& k) {
        View view = Bind(dialog);
        k.TypeText(view.nameBox, u"missing.xml");
        // The box has to be announced before the click that raises it. Its text names the full
        // path, resolved from the typed name, and its caption is the title set in the request.
        k.ExpectMessageBox(missing + u"\nFile not found.\nCheck the file name and try again.", u"Pick a sheet",
                           Platform::kBoxOk | Platform::kBoxIconWarning, Platform::kBoxAnswerOk);
        k.Click(view.ok);
        EXPECT_EQ(k.MessageBoxCount(), 1);
        // Still open: a listed name is taken.
        k.PickItem(view.list, u"with space.xml");
        // Picking a row replaces the name typed before, so the next OK answers with the listed
        // file. Its blank needs no quotation marks, since it is a single name.
        EXPECT_EQ(Text(view.nameBox->GetLabelText()), u"with space.xml");
        k.Click(view.ok);
    });
    Platform::FileDialogRequest request = Request(Platform::FileDialogKind::Open);
    request.title = u"Pick a sheet";
    const Platform::FileDialogAnswer answer = QS::ShowFrameworkFileChooser(request);
    EXPECT_EQ(answer.outcome, Platform::FileDialogOutcome::Chosen);
    EXPECT_EQ(answer.paths, (std::vector<std::u16string>{folder.Path("with space.xml")}));
}

TEST_F(FileChooserDlgTest, OpenWithMultipleSelectionAnswersEveryChosenFile)
{
    kit.ExpectModal(u"dialogFileChooser", [&](QS::LDialog& dialog, EditorKit& k) {
        View view = Bind(dialog);
        const std::vector<std::u16string> rows = Rows(view.list);
        // Picked in an order other than the list's: rows 4, 7 and 6. The name box and the answer
        // are both expected in list order, so "locked.xml" comes before "with space.xml".
        for (const char16_t* name : {u"a.xml", u"with space.xml", u"locked.xml"}) {
            const auto row = std::find(rows.begin(), rows.end(), std::u16string(name));
            ASSERT_NE(row, rows.end());
            const int32_t index = static_cast<int32_t>(row - rows.begin());
            // With false as the last argument the rows chosen before stay selected, which the
            // three names in the box below confirm.
            view.list->SetSelection(index, index, false);
        }
        EXPECT_EQ(Text(view.nameBox->GetLabelText()), u"\"a.xml\" \"locked.xml\" \"with space.xml\"");
        k.Click(view.ok);
    });
    Platform::FileDialogRequest request = Request(Platform::FileDialogKind::Open);
    request.multipleSelection = true;
    const Platform::FileDialogAnswer answer = QS::ShowFrameworkFileChooser(request);
    EXPECT_EQ(answer.outcome, Platform::FileDialogOutcome::Chosen);
    EXPECT_EQ(answer.paths, (std::vector<std::u16string>{folder.Path("a.xml"), folder.Path("locked.xml"),
                                                         folder.Path("with space.xml")}));
}

TEST_F(FileChooserDlgTest, SaveAddsTheExtensionAndAsksBeforeReplacing)
{
    const std::u16string existing = folder.Path("a.xml");
    const std::u16string question = existing + u" already exists.\nDo you want to replace it?";
    const uint32_t questionStyle = Platform::kBoxYesNo | Platform::kBoxIconWarning;
    struct Case {
        const char* name;
        std::u16string_view typed;
        std::vector<int32_t> answers; // to the replace question, in order
        std::u16string chosen;
    };
    // The extension is added before the check for an existing file: "a" turns into a.xml, which is
    // there, so the question is asked. "report.csv" keeps its extension although the xml type is
    // chosen.
    const Case cases[] = {
        {"a new name gets the extension", u"report", {}, folder.Path("report.xml")},
        {"a name with its own extension keeps it", u"report.csv", {}, folder.Path("report.csv")},
        {"No keeps the dialog, Yes answers", u"a", {Platform::kBoxAnswerNo, Platform::kBoxAnswerYes}, existing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit.ExpectModal(u"dialogFileChooser", [&](QS::LDialog& dialog, EditorKit& k) {
            View view = Bind(dialog);
            EXPECT_EQ(WindowTitle(dialog), u"Save As");
            EXPECT_EQ(Text(view.nameBox->GetLabelText()), u"Untitled");
            k.ClearText(view.nameBox);
            k.TypeText(view.nameBox, c.typed);
            // One click on OK for each planned answer, with the question announced just before it.
            // For "a" the first answer is No, which leaves the dialog open with "a" still in the
            // box and no extension added, and the second is Yes, which ends it. A case without
            // answers gets its single click after the loop.
            for (int32_t answer : c.answers) {
                k.ExpectMessageBox(question, u"Save As", questionStyle, answer);
                k.Click(view.ok);
                if (answer == Platform::kBoxAnswerNo) {
                    EXPECT_EQ(Text(view.nameBox->GetLabelText()), c.typed);
                }
            }
            if (c.answers.empty())
                k.Click(view.ok);
        });
        const Platform::FileDialogAnswer answer = QS::ShowFrameworkFileChooser(Request(Platform::FileDialogKind::Save));
        EXPECT_EQ(answer.outcome, Platform::FileDialogOutcome::Chosen);
        EXPECT_EQ(answer.paths, std::vector<std::u16string>{c.chosen});
    }
}

TEST_F(FileChooserDlgTest, CancelAndTheCloseBoxAnswerCancelled)
{
    // A name is typed in both rounds, so the empty list of paths shows that giving up discards it.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        kit.ExpectModal(u"dialogFileChooser", [&](QS::LDialog& dialog, EditorKit& k) {
            View view = Bind(dialog);
            k.TypeText(view.nameBox, u"a.xml");
            if (closeBox) {
                Platform::WindowMessage close;
                close.window = dialog.GetRootWindow()->GetWindowServices()->GetWindowHandle();
                close.message = Platform::kMessageClose;
                // The message is posted to the queue, so nothing happens until the pump in the
                // next statement delivers it, still inside the script.
                k.System().PostWindowMessage(close);
                k.Pump();
            } else
                k.Click(view.cancel);
        });
        const Platform::FileDialogAnswer answer = QS::ShowFrameworkFileChooser(Request(Platform::FileDialogKind::Open));
        EXPECT_EQ(answer.outcome, Platform::FileDialogOutcome::Cancelled);
        EXPECT_TRUE(answer.paths.empty());
    }
}

TEST_F(FileChooserDlgTest, StartsInTheCurrentFolderWhenTheStartFolderIsNoFolder)
{
    kit.ExpectModal(u"dialogFileChooser", [&](QS::LDialog& dialog, EditorKit& k) {
        View view = Bind(dialog);
        EXPECT_EQ(Text(view.folderBox->GetLabelText()), fs::current_path().u16string());
        k.Click(view.cancel);
    });
    Platform::FileDialogRequest request = Request(Platform::FileDialogKind::Open);
    // This folder does not exist. The chooser opens all the same and shows the current folder of
    // the process, with no error to the caller.
    request.startFolder = folder.Path("missing");
    EXPECT_EQ(QS::ShowFrameworkFileChooser(request).outcome, Platform::FileDialogOutcome::Cancelled);
}

} // namespace FileChooserDlgTests
