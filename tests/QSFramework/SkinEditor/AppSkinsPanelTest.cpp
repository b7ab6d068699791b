// The application editor's skins panel: its layout, the rows and their marks, the buttons
// that follow the selection, loading, the removal question and RemoveSkin's refusals, the
// index the application keeps when a skin before it goes (in the user settings file too),
// and adding and renaming through the skin name dialog, a taken name refused.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Settings/IniFileManager.h"
#include "QSFramework/SkinEditor/AppSkinsPanel.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/NotificationRecorder.h"
#include "tests/Support/TestText.h"

namespace AppSkinsPanelTests {

using QS::AppSkinName;
using QS::LAppSkin;
using QS::LAppSkinsPanel;
using QS::RCPtr;

constexpr const char16_t* kPanelClass = u"Framework.DiaplogAppSkinEditor.SkinsPanel";
// The names by which the tests reach the panel's children. The missing-child test hands the same
// constants to the host as the child to leave out, so a lookup and a removal can't drift apart.
constexpr const char16_t* kList = u"multiColumnListBox";
constexpr const char16_t* kAdd = u"buttonAddSkin";
constexpr const char16_t* kEdit = u"buttonEditSkin";
constexpr const char16_t* kRemove = u"buttonRemoveSkin";
constexpr const char16_t* kLoad = u"buttonLoadSelectedSkin";

// The first two are answers the kit gives back to the panel; the last two are the box styles the
// panel is expected to ask for.
constexpr int32_t kYes = 6;
constexpr int32_t kNo = 7;
constexpr uint32_t kYesNo = 4;
constexpr uint32_t kErrorBox = 16;

// The skins of the application under edit, in order: the kit's two, the editor's own,
// and one the fixture adds.
constexpr int32_t kMain = 0;
// These index the descriptor's skin array. They equal the table's row numbers only while the table
// is unsorted, so the test that sorts uses plain row numbers for its clicks.
constexpr int32_t kWide = 1;
constexpr int32_t kSkinning = 2;
constexpr int32_t kDark = 3;

// Copies by the stored length rather than up to a terminator, so a wrong length in the panel's
// text would show up in a comparison.
std::u16string Text(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

using TestSupport::Wide;

// Suffixes are given without dots. Name(u"Dark", {u"a", u"b"}) is listed with the suffix cell
// ".a.b", while the skin's full name text reads "Dark--a_b".
AppSkinName Name(std::u16string_view name, const std::vector<std::u16string>& suffixes = {})
{
    QS::Array<QS::WString> list;
    for (const std::u16string& suffix : suffixes)
        list.Add(Wide(suffix));
    return AppSkinName(Wide(name), list);
}

// Binary mode keeps line endings and any leading marker bytes untouched, so two files compare byte
// for byte.
std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Rows = std::vector<std::vector<std::u16string>>;

class AppSkinsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        running = kit.Factory()->GetApplicationDescriptor();
        ASSERT_TRUE(running);
        // The index constants rest on this count and order: with three skins present, the one
        // added below lands at index 3, which is kDark.
        ASSERT_EQ(running->GetSkins().GetCount(), 3u);
        ASSERT_EQ(Text(running->GetSkins()[kSkinning]->GetNameText()), u"Framework.Skinning");
        // Copied from the main skin so that it carries control descriptors of its own; the rename
        // test needs some to check. The new name is set before the skin joins the list.
        RCPtr<LAppSkin> darkRCPtr = LAppSkin::CreateCopyOf(running->GetSkins()[kMain]);
        darkRCPtr->SetAppSkinName(Name(u"Dark", {u"a", u"b"}));
        running->GetSkins().Add(darkRCPtr);
        MakeWorkingCopy();
    }
    void TearDown() override
    {
        // The panel and its listener go first, then the descriptors, and the kit is finished last,
        // because the host was built on the kit.
        ClosePanel();
        working = nullptr;
        running = nullptr;
        kit.Finish();
    }

    // The editor works on a copy of the running descriptor, as the application editor
    // gives the panel; a fresh one for each case of a table.
    void MakeWorkingCopy()
    {
        // Each skin is copied, not just the list, so renaming or removing through the panel leaves
        // the running descriptor's four skins as they were for the next case.
        QS::RCPtrArray<LAppSkin> copies;
        for (uint32_t i = 0; i < running->GetSkins().GetCount(); ++i)
            copies.Add(LAppSkin::CreateCopyOf(running->GetSkins()[i]));
        working = QS::LApplicationDescriptor::Create(running->GetName(), copies);
    }
    void ClosePanel()
    {
        // Null before the first Open and after an Open whose Initialize failed, so the
        // table-driven tests can call this at the top of each round. Listening stops while the
        // panel control still exists.
        if (selections)
            selections->StopListening();
        selections = nullptr;
        host.reset();
    }

    // The panel, given the working copy while the application shows `current`.
    TestSupport::EditorPanelHost& Open(int32_t current, std::u16string removedChild = {})
    {
        // Set before the panel gets its application, because SetApplication reads the current
        // index to choose which row to mark and select.
        kit.Factory()->SetCurrentSkinIndex(current);
        TestSupport::EditorPanelHost::Options options;
        options.removedChild = std::move(removedChild);
        host = std::make_unique<TestSupport::EditorPanelHost>(kit, kPanelClass, TestSupport::PanelClass<LAppSkinsPanel>(),
                                                              options);
        // After a failed Initialize neither the recorder nor the application is set, so
        // Selections() must not be called then; the test of missing children calls SetApplication
        // itself.
        if (host->InitializeResult() == QS::QS_S_OK) {
            selections = TestSupport::NotificationRecorder::Create();
            // Listening begins before SetApplication, so a notification sent while the table is
            // being filled would be counted. That is what lets a count of 0 prove the fill is
            // quiet.
            selections->Listen(QS::NotificationDistributorRCPtr(host->PanelControl().Get()),
                               {QSW("NID_SELECTION_CHANGE")});
            Panel()->SetApplication(working);
        }
        return *host;
    }
    RCPtr<LAppSkinsPanel> Panel() const { return host->Panel<LAppSkinsPanel>(); }
    RCPtr<QS::LMultiColumnListBox> List() { return host->FindAs<QS::LMultiColumnListBox>(kList); }

    // Reads the cells in the order shown, so after a sort the result follows the table and not the
    // descriptor. Each row is the name, then the suffixes with their leading dots.
    Rows Shown()
    {
        Rows rows;
        const RCPtr<QS::LMultiColumnListBox> listRCPtr = List();
        for (int32_t row = 0; row < listRCPtr->GetRowCount(); ++row)
            rows.push_back({Text(listRCPtr->GetCellText(0, static_cast<uint32_t>(row))),
                            Text(listRCPtr->GetCellText(1, static_cast<uint32_t>(row)))});
        return rows;
    }
    std::vector<int32_t> AlternateRows()
    {
        // The alternate flag is the mark of the skin the application shows. It is read from the
        // name column, and a correct table gives exactly one row, or none when the current index
        // matches no skin.
        std::vector<int32_t> rows;
        const RCPtr<QS::LListBox> columnRCPtr = List()->GetColumn(0);
        for (uint32_t row = 0; row < columnRCPtr->GetItemCount(); ++row)
            if (columnRCPtr->IsItemAlternate(row))
                rows.push_back(static_cast<int32_t>(row));
        return rows;
    }
    // Edit, remove and load enabled.
    std::vector<bool> Buttons()
    {
        std::vector<bool> enabled;
        for (const char16_t* name : {kEdit, kRemove, kLoad})
            enabled.push_back(host->FindAs<QS::LButton>(name)->IsEnabled(false));
        return enabled;
    }
    // Names in descriptor order, whatever the table shows. The full text joins name and suffixes,
    // so "Main" with the suffix "Wide" gives "Main--Wide"; this tells apart two skins that share a
    // base name.
    std::vector<std::u16string> WorkingNames()
    {
        std::vector<std::u16string> names;
        for (uint32_t i = 0; i < working->GetSkins().GetCount(); ++i)
            names.push_back(Text(working->GetSkins()[i]->GetNameText()));
        return names;
    }
    // Counts from the last Open, since each one makes a new recorder.
    int32_t Selections() const { return static_cast<int32_t>(selections->Ids().size()); }
    void Click(const char16_t* button) { kit.Click(host->Find(button)); }
    // A click on the row's name cell.
    void ClickRow(int32_t row) { kit.ClickRow(RCPtr<QS::LControl>(List()->GetColumn(0).Get()), row); }
    // The skin name dialog, its boxes typed over, ended with OK.
    void ExpectNameDialog(std::u16string name, std::u16string suffixes)
    {
        // Registers what to do when the dialog appears, so it must be called before the click that
        // opens it. The lambda captures both strings by value because it runs after this function
        // has returned.
        kit.ExpectModal(u"dialogAddEditSkin", [name, suffixes](QS::LDialog& dialog, TestSupport::EditorKit& k) {
            // When a skin is edited the boxes already hold its name and suffixes; without
            // clearing, typing would mix the new text with the old.
            k.ClearText(k.Find(dialog, u"textBoxSkinName"));
            k.TypeText(k.Find(dialog, u"textBoxSkinName"), name);
            k.ClearText(k.Find(dialog, u"textBoxSkinSuffixes"));
            k.TypeText(k.Find(dialog, u"textBoxSkinSuffixes"), suffixes);
            k.Click(k.Find(dialog, u"buttonOK"));
        });
    }

    // Declared first and so destroyed last, after the members that were built from it.
    TestSupport::EditorKit kit;
    RCPtr<QS::LApplicationDescriptor> running;
    RCPtr<QS::LApplicationDescriptor> working;
    std::unique_ptr<TestSupport::EditorPanelHost> host;
    RCPtr<TestSupport::NotificationRecorder> selections;
};

// The table as SetApplication first fills it, in descriptor order. Two rows read "Main", and only
// the suffix column tells them apart.
const Rows kAllRows = {{u"Main", u""}, {u"Main", u".Wide"}, {u"Framework.Skinning", u""}, {u"Dark", u".a.b"}};

// --- Layout ----------------------------------------------------------------------------------

TEST_F(AppSkinsPanelTest, DocumentLayoutGivesTheTableAndTheFourButtons)
{
    Open(kWide);
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    const RCPtr<QS::LMultiColumnListBox> listRCPtr = List();
    ASSERT_TRUE(listRCPtr);
    // The list, like the buttons below, must be a direct child of the panel and not sit in a
    // container between them.
    EXPECT_EQ(listRCPtr->GetParent().Get(), host->PanelControl().Get());
    ASSERT_EQ(listRCPtr->GetColumnCount(), 2u);
    EXPECT_EQ(Text(listRCPtr->GetColumnHeader(0)->GetLabelText()), u"Skin Name");
    EXPECT_EQ(Text(listRCPtr->GetColumnHeader(1)->GetLabelText()), u"Skin Suffixes");
    for (const char16_t* name : {kAdd, kEdit, kRemove, kLoad}) {
        // Narrows the name to char one unit at a time for the trace, which works because these
        // names are plain ASCII.
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        const RCPtr<QS::LButton> buttonRCPtr = host->FindAs<QS::LButton>(name);
        ASSERT_TRUE(buttonRCPtr);
        EXPECT_EQ(buttonRCPtr->GetParent().Get(), host->PanelControl().Get());
    }
}

TEST_F(AppSkinsPanelTest, ALayoutWithoutAChildFailsInitialize)
{
    // The last entry is a path into the list itself: the table being there is not enough, it must
    // have its inner column too.
    for (const char16_t* missing : {kList, kAdd, kEdit, kRemove, kLoad, u"multiColumnListBox/listboxNoScroll2"}) {
        SCOPED_TRACE(std::string(missing, missing + std::char_traits<char16_t>::length(missing)));
        ClosePanel();
        Open(kWide, missing);
        EXPECT_EQ(host->InitializeResult(), QS::QS_E_FAIL);
        // Inert: nothing listed, nothing selected, nothing removed.
        Panel()->SetApplication(working);
        EXPECT_EQ(Panel()->GetSelectedIndex(), -1);
        // With kWide current, kDark would be removable in a working panel, so this refusal can
        // come only from the failed Initialize.
        EXPECT_EQ(Panel()->RemoveSkin(kDark), QS::QS_E_FAIL);
        EXPECT_EQ(working->GetSkins().GetCount(), 4u);
    }
}

// --- Rows and selection ----------------------------------------------------------------------

TEST_F(AppSkinsPanelTest, SetApplicationListsTheSkinsAndSelectsTheCurrentOneQuietly)
{
    Open(kWide);
    EXPECT_EQ(Shown(), kAllRows);
    EXPECT_EQ(AlternateRows(), std::vector<int32_t>{kWide});
    EXPECT_EQ(List()->GetSelectedIndex(), kWide);
    EXPECT_EQ(Panel()->GetSelectedIndex(), kWide);
    // The very object in the working copy, not an equal skin from the running descriptor.
    EXPECT_EQ(Panel()->GetSelectedSkin(), working->GetSkins()[kWide]);
    EXPECT_TRUE(Panel()->GetSelectedSkinName().IsEqual(Name(u"Main", {u"Wide"})));
    // The skin on show can't be edited or removed, but loading it again is allowed.
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(Selections(), 0);
    EXPECT_EQ(host->ValueChanges(), 0);

    // A refill after another skin was loaded elsewhere follows the application.
    kit.Factory()->SetCurrentSkinIndex(kMain);
    Panel()->SetApplication(working);
    EXPECT_EQ(AlternateRows(), std::vector<int32_t>{kMain});
    EXPECT_EQ(Panel()->GetSelectedIndex(), kMain);
    // The selection moved from kWide to kMain here, yet no notification went out: a refill is
    // quiet even when it changes the selected row.
    EXPECT_EQ(Selections(), 0);
}

TEST_F(AppSkinsPanelTest, WithoutASelectionTheGettersAnswerNone)
{
    // The application shows no skin the descriptor has.
    Open(7);
    EXPECT_EQ(Shown(), kAllRows);
    EXPECT_EQ(Panel()->GetSelectedIndex(), -1);
    EXPECT_FALSE(Panel()->GetSelectedSkin());
    EXPECT_TRUE(Panel()->GetSelectedSkinName().IsEqual(AppSkinName()));
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(Selections(), 0);
}

TEST_F(AppSkinsPanelTest, TheButtonsFollowTheRowTheUserSelects)
{
    struct Case {
        int32_t row;
        std::vector<bool> editRemoveLoad;
    };
    const Case cases[] = {
        {kMain, {true, true, true}},
        {kWide, {false, false, true}},       // the skin the application shows
        {kSkinning, {false, false, false}},  // the editor's own
        {kDark, {true, true, true}},
    };
    // Each row differs from the one before, the first from the current skin's, so every
    // click changes the selection.
    Open(kWide);
    int32_t expectedSelections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ClickRow(c.row);
        ++expectedSelections;
        EXPECT_EQ(Panel()->GetSelectedIndex(), c.row);
        EXPECT_EQ(Buttons(), c.editRemoveLoad);
        EXPECT_EQ(Selections(), expectedSelections);
    }
    // Selecting is not an edit: four clicks sent four selection changes but left the value-change
    // count at 0.
    EXPECT_EQ(host->ValueChanges(), 0);
}

TEST_F(AppSkinsPanelTest, ARowKeepsItsSkinWhenTheTableIsSorted)
{
    Open(kWide);
    // Sorts by name, so the rows no longer line up with skin indexes: row 0 now shows "Dark",
    // which is still index 3 in the descriptor.
    kit.Click(List()->GetColumnHeader(0));
    EXPECT_EQ(Shown(), (Rows{{u"Dark", u".a.b"}, {u"Framework.Skinning", u""}, {u"Main", u""}, {u"Main", u".Wide"}}));
    ClickRow(0);
    EXPECT_EQ(Panel()->GetSelectedIndex(), kDark);
    EXPECT_EQ(Panel()->GetSelectedSkin(), working->GetSkins()[kDark]);
    // Row 3 now holds "Main" with ".Wide", the skin on show, so only load is enabled. Taking the
    // row number as an index would have given kDark and enabled all three.
    ClickRow(3);
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, true}));
}

// --- Loading ---------------------------------------------------------------------------------

TEST_F(AppSkinsPanelTest, LoadShowsTheSelectedSkinAndMarksOnlyItsRow)
{
    Open(kWide);
    ClickRow(kDark);
    Click(kLoad);
    // The factory and the application each report the index, and both must have followed the load.
    EXPECT_EQ(kit.Factory()->GetCurrentSkinIndex(), kDark);
    EXPECT_EQ(kit.App().GetCurrentSkinIndex(), kDark);
    EXPECT_EQ(AlternateRows(), std::vector<int32_t>{kDark});
    // Loading counts as one value change even though the descriptor's skins stay the same.
    EXPECT_EQ(host->ValueChanges(), 1);
    // Now the skin shown: no longer edited or removed, still loadable.
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(WorkingNames().size(), 4u);
}

// --- Removing --------------------------------------------------------------------------------

TEST_F(AppSkinsPanelTest, RemoveAsksFirstAndMovesTheSelectionAndTheCurrentIndex)
{
    // The row doubles as the skin index, since no case sorts the table. The question carries the
    // base name alone, so removing "Main--Wide" still asks about "Main".
    struct Case {
        const char* label;
        int32_t current;
        int32_t row;
        std::u16string question;
        int32_t answer;
        std::vector<std::u16string> names;
        int32_t selected;
        int32_t currentAfter;
        int32_t valueChanges;
    };
    // The selection moves to the row before the removed one, or stays at 0 when the first goes:
    // removing 3 selects 2, removing 1 or 0 selects 0. The current index drops by one when an
    // earlier skin goes: with 3 current, removing 0 makes it 2, where "Dark" now sits.
    const Case cases[] = {
        {"the first, before the current one", kDark, kMain, u"Are you sure you want to remove Skin: Main", kYes,
         {u"Main--Wide", u"Framework.Skinning", u"Dark--a_b"}, 0, kDark - 1, 1},
        {"one before the current one", kDark, kWide, u"Are you sure you want to remove Skin: Main", kYes,
         {u"Main", u"Framework.Skinning", u"Dark--a_b"}, 0, kDark - 1, 1},
        {"the last, after the current one", kWide, kDark, u"Are you sure you want to remove Skin: Dark", kYes,
         {u"Main", u"Main--Wide", u"Framework.Skinning"}, 2, kWide, 1},
        {"answered No", kWide, kDark, u"Are you sure you want to remove Skin: Dark", kNo,
         {u"Main", u"Main--Wide", u"Framework.Skinning", u"Dark--a_b"}, kDark, kWide, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs all four skins again, and Open sets the current index anew, so a removal
        // in one round can't shift the next.
        ClosePanel();
        MakeWorkingCopy();
        Open(c.current);
        ClickRow(c.row);
        // Queued before the click, because the question is asked and answered while the click is
        // being handled.
        kit.ExpectMessageBox(c.question, u"Remove Skin", kYesNo, c.answer);
        Click(kRemove);
        EXPECT_EQ(WorkingNames(), c.names);
        EXPECT_EQ(static_cast<size_t>(List()->GetRowCount()), c.names.size());
        EXPECT_EQ(Panel()->GetSelectedIndex(), c.selected);
        EXPECT_EQ(kit.Factory()->GetCurrentSkinIndex(), c.currentAfter);
        EXPECT_EQ(host->ValueChanges(), c.valueChanges);
        // The mark must sit at the adjusted index. Had the index stayed at 3 after an earlier skin
        // was removed, it would point past the three remaining rows.
        EXPECT_EQ(AlternateRows(), std::vector<int32_t>{c.currentAfter});
    }
}

TEST_F(AppSkinsPanelTest, RemoveSkinRefusesWhatWouldLeaveTheApplicationOrTheEditorWithoutItsSkin)
{
    struct Case {
        const char* label;
        int32_t index;
    };
    // With four skins, 4 is the first index out of range. The last two are valid indexes, refused
    // for what the skin is.
    const Case cases[] = {
        {"a negative index", -1}, {"one past the end", 4},      {"far past the end", 1000},
        {"the current skin", kWide}, {"the editor's own skin", kSkinning},
    };
    Open(kWide);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Panel()->RemoveSkin(c.index), QS::QS_E_FAIL);
        EXPECT_EQ(Shown(), kAllRows);
        EXPECT_EQ(WorkingNames().size(), 4u);
        EXPECT_EQ(kit.Factory()->GetCurrentSkinIndex(), kWide);
    }
    EXPECT_EQ(host->ValueChanges(), 0);

    // The only skin is never removed, whatever the user answered.
    QS::RCPtrArray<LAppSkin> one;
    one.Add(LAppSkin::CreateCopyOf(running->GetSkins()[kMain]));
    working = QS::LApplicationDescriptor::Create(running->GetName(), one);
    // Index 5 matches no skin, so skin 0 is not the current one. The refusal below therefore tests
    // the last-skin rule and not the current-skin rule.
    kit.Factory()->SetCurrentSkinIndex(5);
    Panel()->SetApplication(working);
    EXPECT_EQ(Panel()->RemoveSkin(0), QS::QS_E_FAIL);
    EXPECT_EQ(working->GetSkins().GetCount(), 1u);
    EXPECT_EQ(host->ValueChanges(), 0);
}

TEST_F(AppSkinsPanelTest, RemovingASkinBeforeTheCurrentOneRewritesTheUserSettings)
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(configHome, nullptr);
    const std::filesystem::path path = std::filesystem::path(configHome) / "UserSettings.ini";
    // The settings-file manager makes no folders; the application's start makes this one.
    std::filesystem::create_directories(path.parent_path());
    // The path is set before the settings file is fetched, so the handle below belongs to this
    // file.
    kit.App().UseUserSettingsFile(QS::WString(path.u16string().c_str()));
    QS::IIniFileManager* manager = kit.App().GetIniFileManager();
    const auto file = reinterpret_cast<QS::IniFileHandle>(kit.App().GetSettingsFile(1));
    ASSERT_NE(file, nullptr);
    // Stores the old index first, so that the removal has a value to replace: 3 must become 2 in
    // the saved file.
    manager->SetInt(file, QSW("CurrentSkinIndex"), kDark);
    Open(kDark);
    ASSERT_EQ(kit.App().GetCurrentSkinIndex(), kDark);

    // Called directly, with no message box expected: the question belongs to the remove button,
    // and RemoveSkin itself doesn't ask.
    EXPECT_EQ(Panel()->RemoveSkin(kMain), QS::QS_S_OK);
    EXPECT_EQ(kit.Factory()->GetCurrentSkinIndex(), kDark - 1);
    EXPECT_EQ(kit.App().GetCurrentSkinIndex(), kDark - 1);
    // Written out before comparing, since the check reads the bytes on disk. The whole file is
    // compared, so a stray or missing entry fails as well as a wrong index.
    ASSERT_EQ(manager->SaveFile(file), 0);
    EXPECT_EQ(FileBytes(path), FileBytes(std::filesystem::path(SETTINGS_FIXTURES_DIR) / "UserSettings.ini"));
    EXPECT_EQ(host->ValueChanges(), 1);
}

// --- Adding and renaming ---------------------------------------------------------------------

TEST_F(AppSkinsPanelTest, EditRenamesTheSkinAndRekeysItsControls)
{
    Open(kWide);
    ClickRow(kDark);
    // The dialog shows suffixes as "a.b", joined by dots but without the leading dot that the
    // table's cell has.
    kit.ExpectModal(u"dialogAddEditSkin", [](QS::LDialog& dialog, TestSupport::EditorKit& k) {
        // The dialog shows the selected skin.
        EXPECT_EQ(Text(k.FindAs<QS::LControl>(dialog, u"textBoxSkinName")->GetLabelText()), u"Dark");
        EXPECT_EQ(Text(k.FindAs<QS::LControl>(dialog, u"textBoxSkinSuffixes")->GetLabelText()), u"a.b");
        k.ClearText(k.Find(dialog, u"textBoxSkinName"));
        k.TypeText(k.Find(dialog, u"textBoxSkinName"), u"Night");
        k.ClearText(k.Find(dialog, u"textBoxSkinSuffixes"));
        k.TypeText(k.Find(dialog, u"textBoxSkinSuffixes"), u"x");
        k.Click(k.Find(dialog, u"buttonOK"));
    });
    Click(kEdit);
    EXPECT_EQ(WorkingNames(), (std::vector<std::u16string>{u"Main", u"Main--Wide", u"Framework.Skinning", u"Night--x"}));
    EXPECT_EQ(Shown()[kDark], (std::vector<std::u16string>{u"Night", u".x"}));
    const RCPtr<LAppSkin>& skinRCPtr = working->GetSkins()[kDark];
    // Guards the loop below, which would pass without checking anything if the skin had no control
    // descriptors.
    ASSERT_GT(skinRCPtr->GetDescriptors().GetCount(), 0u);
    // Each control descriptor keeps the name of its skin, so a rename has to reach all of them;
    // one left at "Dark--a_b" would no longer match its skin.
    for (uint32_t i = 0; i < skinRCPtr->GetDescriptors().GetCount(); ++i)
        EXPECT_EQ(Text(skinRCPtr->GetDescriptors()[i]->GetSkinName()), u"Night--x");
    EXPECT_EQ(host->ValueChanges(), 1);
    // The refill selects the application's skin again, quietly.
    EXPECT_EQ(Panel()->GetSelectedIndex(), kWide);
    // The one notification comes from the click on kDark; the refill after the rename moves the
    // selection back without adding another.
    EXPECT_EQ(Selections(), 1);
}

TEST_F(AppSkinsPanelTest, AddCopiesTheSelectedSkinOrWithoutOneTheCurrentOne)
{
    struct Case {
        const char* label;
        // -1: no row selected.
        int32_t row;
        int32_t copied;
    };
    const Case cases[] = {
        {"a row selected", kDark, kDark},
        {"no row selected", -1, kWide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClosePanel();
        MakeWorkingCopy();
        Open(kWide);
        if (c.row >= 0) {
            ClickRow(c.row);
        } else {
            // The columns are list boxes with selections of their own, so each is cleared to leave
            // the whole row unselected.
            for (uint32_t column = 0; column < List()->GetColumnCount(); ++column)
                List()->GetColumn(column)->DeselectAll();
            ASSERT_EQ(Panel()->GetSelectedIndex(), -1);
        }
        // Two dialogs are queued in the order they will open: this one for the first click on add,
        // the next for the second click, which is cancelled.
        ExpectNameDialog(u"Added", u"en.large");
        kit.ExpectModal(u"dialogAddEditSkin", [](QS::LDialog& dialog, TestSupport::EditorKit& k) {
            // Adding: the boxes as the layout made them, the add title.
            EXPECT_EQ(Text(dialog.GetLabelText()), u"Add Application Skin");
            k.Click(k.Find(dialog, u"buttonCancel"));
        });
        Click(kAdd);
        ASSERT_EQ(working->GetSkins().GetCount(), 5u);
        // A new skin goes to the end of the list, so with four skins before it the index is 4 and
        // its row is the last one shown.
        const RCPtr<LAppSkin>& added = working->GetSkins()[4];
        const RCPtr<LAppSkin>& source = working->GetSkins()[static_cast<uint32_t>(c.copied)];
        EXPECT_EQ(Text(added->GetNameText()), u"Added--en_large");
        EXPECT_EQ(added->GetStringTable(), source->GetStringTable());
        ASSERT_EQ(added->GetDescriptors().GetCount(), source->GetDescriptors().GetCount());
        // The copy must own its control descriptors: different objects with the same control
        // names, each now carrying the new skin's name. Sharing them would let an edit of one skin
        // change the other.
        for (uint32_t i = 0; i < added->GetDescriptors().GetCount(); ++i) {
            EXPECT_NE(added->GetDescriptors()[i], source->GetDescriptors()[i]);
            EXPECT_EQ(Text(added->GetDescriptors()[i]->GetName()), Text(source->GetDescriptors()[i]->GetName()));
            EXPECT_EQ(Text(added->GetDescriptors()[i]->GetSkinName()), u"Added--en_large");
        }
        EXPECT_EQ(Shown().back(), (std::vector<std::u16string>{u"Added", u".en.large"}));
        EXPECT_EQ(host->ValueChanges(), 1);
        // A cancelled add changes nothing more.
        Click(kAdd);
        EXPECT_EQ(working->GetSkins().GetCount(), 5u);
        EXPECT_EQ(host->ValueChanges(), 1);
    }
}

TEST_F(AppSkinsPanelTest, ANameAnotherSkinHasIsRefusedWithOneBox)
{
    struct Case {
        const char* label;
        const char16_t* button;
        // The name as the error box quotes it: the text as typed, with the suffixes joined on by
        // dots, so "MAIN" and "wide" give "MAIN.wide".
        std::u16string name, suffixes, shown;
    };
    // The comparison covers name and suffixes together and ignores case: "main" clashes with skin
    // 0, "MAIN.wide" with skin 1. Both adding and renaming go through it.
    const Case cases[] = {
        {"added, in another case", kAdd, u"main", u"", u"main"},
        {"added, with suffixes", kAdd, u"MAIN", u"wide", u"MAIN.wide"},
        {"renamed to another skin's name", kEdit, u"Main", u"Wide", u"Main.Wide"},
        {"renamed to the editor's own", kEdit, u"framework.skinning", u"", u"framework.skinning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClosePanel();
        MakeWorkingCopy();
        Open(kWide);
        ClickRow(kDark);
        // Taken after the row click, which sends a notification of its own. The box count needs a
        // baseline because the kit, unlike the recorder, lives through all the cases.
        const int32_t selectionsBefore = Selections();
        const int32_t boxesBefore = kit.MessageBoxCount();
        ExpectNameDialog(c.name, c.suffixes);
        kit.ExpectMessageBox(u"Another skin is already named \"" + c.shown +
                                 u"\". Skin names must differ in more than letter case.",
                             u"Skin Name", kErrorBox, 1);
        Click(c.button);
        EXPECT_EQ(kit.MessageBoxCount(), boxesBefore + 1);
        EXPECT_EQ(WorkingNames(), (std::vector<std::u16string>{u"Main", u"Main--Wide", u"Framework.Skinning", u"Dark--a_b"}));
        EXPECT_EQ(Shown(), kAllRows);
        EXPECT_EQ(host->ValueChanges(), 0);
        // A refusal doesn't refill the table, so kDark stays selected and no selection change is
        // sent.
        EXPECT_EQ(Selections(), selectionsBefore);
    }
}

TEST_F(AppSkinsPanelTest, ASkinMayBeRenamedInAnotherCase)
{
    Open(kWide);
    ClickRow(kDark);
    // "DARK.A.B" equals "Dark.a.b" when case is ignored, so this passes only if the skin being
    // renamed is left out of the search for a taken name.
    ExpectNameDialog(u"DARK", u"A.B");
    Click(kEdit);
    EXPECT_EQ(kit.MessageBoxCount(), 0);
    EXPECT_EQ(Shown()[kDark], (std::vector<std::u16string>{u"DARK", u".A.B"}));
    EXPECT_EQ(host->ValueChanges(), 1);
}

} // namespace AppSkinsPanelTests
