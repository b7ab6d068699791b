// The application editor's layout in the editor's skin document, its opening and
// filling, the title and its unsaved mark, the panels' edits reaching the running
// application, the menu states and the go-to-child commands, on the editor test
// application (skins "Main" and "Main--Wide"; skin "Main" holds "main" and "sidePanel").
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/Settings/IniFileManager.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "QSFramework/SkinEditor/AppChildrenPanel.h"
#include "QSFramework/SkinEditor/AppSkinsPanel.h"
#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"
#include "tests/QSFramework/SkinEditor/AppEditDlgFixture.h"
#include "tests/Support/OffscreenPaint.h"
#include "QSFramework/Controls/PopupMenu.h"

namespace AppEditDlgTests {

using QS::RCPtr;
using QS::WString;

std::u16string Text(const WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

std::vector<std::u16string> NamesOf(const QS::StringArrayT<QS::WChar, char>& array)
{
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < array.GetCount(); ++i)
        names.push_back(Text(array[i]));
    return names;
}

class AppEditDlgTest : public AppEditDlgFixture {
protected:
    RCPtr<QS::LApplicationDescriptor> Running() { return Kit().Factory()->GetApplicationDescriptor(); }
    RCPtr<QS::LApplicationDescriptor> Working() { return editor->GetWorkingDescriptor(); }
    RCPtr<QS::LAppSkinsPanel> Skins() { return Child<QS::LAppSkinsPanel>(u"panelSkinAndFont/panelSkins"); }
    // A user's click on the skins list's row.
    void ClickSkinRow(int32_t row)
    {
        const RCPtr<QS::LMultiColumnListBox> listRCPtr =
            Child<QS::LMultiColumnListBox>(u"panelSkinAndFont/panelSkins/multiColumnListBox");
        ASSERT_TRUE(listRCPtr);
        Kit().ClickRow(RCPtr<QS::LControl>(listRCPtr->GetColumn(0).Get()), row);
    }
    // The user picks the application's current skin (row 0): the panel selected it at
    // opening without a word, so another row comes first.
    void SelectCurrentSkin()
    {
        ClickSkinRow(1);
        ClickSkinRow(0);
        ASSERT_TRUE(editor->IsCurrentSkinShown());
    }
    // The descriptor the main window's top control was made from.
    QS::LControlDescriptor* MainWindowDescriptor()
    {
        return Kit().MainRootWindow()->GetRootControl()->GetDescriptor().Get();
    }
    // The working copy's top-level descriptor "main" of skin "Main".
    QS::LControlDescriptor* WorkingMain() { return Working()->GetSkins()[0]->GetDescriptors()[0].Get(); }
    // The go-to-child item of the menu bar's menu 1.
    RCPtr<QS::LMenuItemDescriptor> GotoChildItem()
    {
        const RCPtr<QS::LMenuDescriptor> menuRCPtr = Child<QS::LMainMenu>(u"mainMenu")->GetMenuDescriptor(1);
        return menuRCPtr ? menuRCPtr->GetItem(1) : nullptr;
    }
};

// Reaches the flag the import sets, as the import does.
struct ImportedFlag : QS::LAppEditDlg {
    static void Set(QS::LAppEditDlg& editor, bool imported) { (editor.*(&ImportedFlag::SetImported))(imported); }
};

// --- Layout ---------------------------------------------------------------------------------

template <class T>
bool Is(QS::LControl* control)
{
    return dynamic_cast<T*>(control) != nullptr;
}

// The editor's layout holds every child the dialog binds, of the class it binds it as.
TEST_F(AppEditDlgTest, LayoutHoldsWhatTheDialogBinds)
{
    ASSERT_TRUE(Open());
    struct Row {
        const char16_t* path;
        bool (*isOfClass)(QS::LControl*);
    };
    const Row rows[] = {
        {u"mainMenu", &Is<QS::LMainMenu>},
        {u"panelSkinAndFont", &Is<QS::LControl>},
        {u"panelSkinAndFont/panelFont", &Is<QS::LFontSelectionPanel>},
        {u"panelSkinAndFont/panelSkins", &Is<QS::LAppSkinsPanel>},
        {u"panelStringTable", &Is<QS::LControlEditStringPropertyPanel>},
        {u"panelAppChildren", &Is<QS::LAppChildrenPanel>},
        {u"panelAppName", &Is<QS::LPanel>},
        {u"panelAppName/textBox", &Is<QS::LTextBox>},
        {u"buttonOK", &Is<QS::LControl>},
        {u"buttonCancel", &Is<QS::LControl>},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path, row.path + std::char_traits<char16_t>::length(row.path)));
        const RCPtr<QS::LControl> controlRCPtr = Kit().Find(RCPtr<QS::LControl>(editor.Get()), row.path);
        ASSERT_TRUE(controlRCPtr);
        EXPECT_TRUE(row.isOfClass(controlRCPtr.Get()));
    }
    // The children panel's context menu comes from the texts of its placing descriptor.
    const RCPtr<QS::LMenuDescriptor> contextRCPtr = Child<QS::LControl>(u"panelAppChildren")->GetContextMenuDescriptor();
    ASSERT_TRUE(contextRCPtr);
    ASSERT_EQ(contextRCPtr->GetItemCount(), 2u);
    EXPECT_EQ(Text(contextRCPtr->GetItem(0)->GetCommandId()), u"NID_MENU_GOTO_CHILD");
    EXPECT_EQ(Text(contextRCPtr->GetItem(1)->GetCommandId()), u"NID_MENU_GOTO_CONTROL");
    // The menu bar's menu 1 holds the go-to-child item at index 1; each command the
    // dialog answers has an item.
    const RCPtr<QS::LMainMenu> barRCPtr = Child<QS::LMainMenu>(u"mainMenu");
    std::vector<std::u16string> ids;
    for (uint32_t menu = 0; menu < 2; ++menu) {
        const RCPtr<QS::LMenuDescriptor> menuRCPtr = barRCPtr->GetMenuDescriptor(menu);
        ASSERT_TRUE(menuRCPtr);
        for (uint32_t item = 0; item < menuRCPtr->GetItemCount(); ++item)
            ids.push_back(Text(menuRCPtr->GetItem(item)->GetCommandId()));
    }
    for (const char16_t* id : {u"NID_MENU_FILE_EXPORT", u"NID_MENU_GOTO_STRING_TABLE_EDITOR",
                               u"NID_MENU_IMPORT_STRING_TABLES"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << std::string(id, id + 10);
    ASSERT_GE(barRCPtr->GetMenuDescriptor(1)->GetItemCount(), 2u);
}

// --- Opening --------------------------------------------------------------------------------

// The first opening makes the editor the open one, fills the working copy, the name box
// and the panels from the running application and shows its current skin; opening again
// only raises the same dialog, the working copy not made again.
TEST_F(AppEditDlgTest, OpensOnceFilledFromTheRunningApplication)
{
    const RCPtr<QS::LAppEditDlg> firstRCPtr = Open();
    ASSERT_TRUE(firstRCPtr);
    EXPECT_EQ(QS::FindOpenAppEditDialog().Get(), firstRCPtr.Get());
    const RCPtr<QS::LApplicationDescriptor> workingRCPtr = firstRCPtr->GetWorkingDescriptor();
    ASSERT_TRUE(workingRCPtr);
    EXPECT_NE(workingRCPtr.Get(), Running().Get());
    EXPECT_TRUE(workingRCPtr->IsEqual(Running().Get()));
    EXPECT_EQ(Text(Child<QS::LTextBox>(u"panelAppName/textBox")->GetValidatedText()), u"EditorTest");
    EXPECT_EQ(NamesOf(firstRCPtr->GetChildNames()), (std::vector<std::u16string>{u"main", u"sidePanel"}));
    EXPECT_EQ(Child<QS::LAppSkinsPanel>(u"panelSkinAndFont/panelSkins")->GetSelectedIndex(), 0);
    EXPECT_FALSE(firstRCPtr->IsCurrentSkinShown());
    EXPECT_FALSE(firstRCPtr->HasUnsavedEdits());
    EXPECT_EQ(Title(), u"Edit Application: EditorTest");
    ASSERT_NE(Services(), nullptr);
    const TestSupport::MemoryWindowSystem::WindowInfo* info = Kit().System().Find(Services()->GetWindowHandle());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->visible);

    const RCPtr<QS::LAppEditDlg> secondRCPtr = Open();
    EXPECT_EQ(secondRCPtr.Get(), firstRCPtr.Get());
    EXPECT_EQ(secondRCPtr->GetWorkingDescriptor().Get(), workingRCPtr.Get());
}

} // namespace AppEditDlgTests

namespace AppEditDlgTests {

// Every child of the dialog lies inside the window's client area, and no two of the
// panels overlap: the placement's size fits the layout. The picture is kept for people
// to look at.
TEST_F(AppEditDlgTest, TheWindowFitsItsPanels)
{
    ASSERT_TRUE(Open());
    const RCPtr<QS::LRootWindow> windowRCPtr = editor->GetRootWindow();
    ASSERT_TRUE(windowRCPtr);
    const QS::IntRect client = QS::LRectToIntRect(editor->GetRect());
    std::vector<std::pair<std::u16string, QS::IntRect>> placed;
    for (const char16_t* path : {u"mainMenu", u"panelAppName", u"panelSkinAndFont", u"panelAppChildren",
                                 u"panelStringTable", u"buttonOK", u"buttonCancel"}) {
        const RCPtr<QS::LControl> controlRCPtr = Kit().Find(RCPtr<QS::LControl>(editor.Get()), path);
        ASSERT_TRUE(controlRCPtr);
        const QS::IntRect rect = QS::LRectToIntRect(controlRCPtr->GetRect());
        SCOPED_TRACE(std::string(path, path + std::char_traits<char16_t>::length(path)));
        EXPECT_GE(rect.x, 0);
        EXPECT_GE(rect.y, 0);
        EXPECT_LE(rect.x + rect.width, client.width);
        EXPECT_LE(rect.y + rect.height, client.height);
        for (const auto& [otherPath, other] : placed)
            EXPECT_TRUE(rect.x + rect.width <= other.x || other.x + other.width <= rect.x ||
                        rect.y + rect.height <= other.y || other.y + other.height <= rect.y)
                << "overlaps " << std::string(otherPath.begin(), otherPath.end());
        placed.emplace_back(path, rect);
    }
    const TestSupport::Image shown =
        TestSupport::PaintTreeOffscreen(*windowRCPtr, {client.width, client.height});
    EXPECT_TRUE(TestSupport::WritePng(shown, TestSupport::ArtifactPath("app-edit-dialog.png")));
}

} // namespace AppEditDlgTests

namespace AppEditDlgTests {

// A current skin index at or past the skin count shows no skin: no child names, no
// go-to-child entries; the rest is filled.
TEST_F(AppEditDlgTest, ACurrentSkinIndexPastTheSkinsShowsNoSkin)
{
    // The index the application remembers is not checked against the skins.
    Kit().App().UseUserSettingsFile(Kit().SkinSourceFolder() + WString(QSW("/UserSettings.ini")));
    const auto file = reinterpret_cast<QS::IniFileHandle>(Kit().App().GetSettingsFile(1));
    ASSERT_NE(file, nullptr);
    Kit().App().GetIniFileManager()->SetInt(file, QSW("CurrentSkinIndex"),
                                            static_cast<int32_t>(Running()->GetSkins().GetCount()));
    ASSERT_TRUE(Open());
    EXPECT_TRUE(editor->GetChildNames().GetCount() == 0);
    ASSERT_TRUE(GotoChildItem());
    EXPECT_EQ(GotoChildItem()->GetItemCount(), 0u);
    EXPECT_EQ(Title(), u"Edit Application: EditorTest");

    // No row is selected, so a font edit has no skin to change.
    ASSERT_EQ(Skins()->GetSelectedIndex(), -1);
    Child<QS::LControl>(u"panelSkinAndFont/panelFont")->Distribute(QS::LNotification::Create(QSW("NID_VALUE_CHANGE")));
    Kit().Pump();
    EXPECT_FALSE(editor->HasUnsavedEdits());
    EXPECT_NE(Running().Get(), Working().Get());
}

// "(*)" follows the comparison with the snapshot and the imported flag; a new snapshot
// clears what the comparison saw, not the flag.
TEST_F(AppEditDlgTest, TheTitleMarksUnsavedEdits)
{
    ASSERT_TRUE(Open());
    struct Case {
        const char* label;
        bool edited;
        bool imported;
        const char16_t* title;
    };
    const Case cases[] = {
        {"equal", false, false, u"Edit Application: EditorTest"},
        {"edited", true, false, u"Edit Application: EditorTest(*)"},
        {"imported", false, true, u"Edit Application: EditorTest(*)"},
        {"edited and imported", true, true, u"Edit Application: EditorTest(*)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImportedFlag::Set(*editor, false);
        editor->TakeSnapshot();
        if (c.edited)
            Working()->GetSkins()[0]->SetFont(QS::LFontDescriptor::CreateDefault());
        ImportedFlag::Set(*editor, c.imported);
        EXPECT_EQ(editor->UpdateTitle(), QS::QS_S_OK);
        EXPECT_EQ(Title(), c.title);
        EXPECT_EQ(Text(editor->GetLabelText()), c.title);
    }
    ImportedFlag::Set(*editor, true);
    editor->TakeSnapshot();
    EXPECT_EQ(Title(), u"Edit Application: EditorTest(*)");
}

// A string changed in place through the string-table panel counts as unsaved: the
// snapshot holds its own copy of the table the working copy shares with the running
// application.
TEST_F(AppEditDlgTest, AStringEditedThroughThePanelIsUnsaved)
{
    ASSERT_TRUE(Open());
    const RCPtr<QS::LStringTable> tableRCPtr = Working()->GetSkins()[0]->GetStringTable();
    ASSERT_TRUE(tableRCPtr);
    EXPECT_EQ(tableRCPtr.Get(), Running()->GetSkins()[0]->GetStringTable().Get());
    const RCPtr<QS::LMultiColumnListBox> listRCPtr =
        Child<QS::LMultiColumnListBox>(u"panelStringTable/listBox2ColumnSortableStringTable");
    ASSERT_TRUE(listRCPtr);
    listRCPtr->SetSelection(0, 0, true);
    Kit().Pump();
    Kit().ExpectModal(u"dialogAddEditStringTableEntry", [](QS::LDialog& d, TestSupport::EditorKit& k) {
        k.ClearText(k.Find(d, u"textBoxStringTableEntryValue"));
        k.TypeText(k.Find(d, u"textBoxStringTableEntryValue"), u"Renamed title");
        k.Click(k.Find(d, u"buttonOK"));
    });
    Kit().Click(Child<QS::LControl>(u"panelStringTable/buttonEditStringTableEntry"));
    WString text;
    tableRCPtr->GetString(QSW("APP_TITLE"), text);
    EXPECT_EQ(Text(text), u"Renamed title");
    EXPECT_TRUE(editor->HasUnsavedEdits());
    EXPECT_EQ(Title(), u"Edit Application: EditorTest(*)");
    EXPECT_EQ(Running().Get(), Working().Get());
}

// A table of a control below the top-level ones, changed in place, counts too.
TEST_F(AppEditDlgTest, ANestedControlsTableEditedInPlaceIsUnsaved)
{
    ASSERT_TRUE(Open());
    QS::RCPtrArray<QS::LControlDescriptor> chain;
    QS::StringArrayT<QS::WChar, char> path;
    for (const QS::WChar* name : {QSW("Main"), QSW("sidePanel"), QSW("group"), QSW("caption")})
        path.Add(WString(name));
    ASSERT_EQ(QS::LControlDescriptor::ResolvePath(path, chain), QS::QS_S_OK);
    RCPtr<QS::LStringTable> tableRCPtr = chain[chain.GetCount() - 1]->GetStringTable();
    if (!tableRCPtr) {
        tableRCPtr = QS::LStringTable::Create(QS::LStringTable::EntryMap());
        chain[chain.GetCount() - 1]->SetStringTable(tableRCPtr);
        editor->TakeSnapshot();
    }
    EXPECT_FALSE(editor->HasUnsavedEdits());
    QS::LStringTable::Entry entry;
    entry.texts[9] = WString(QSW("Changed"));
    ASSERT_GE(tableRCPtr->SetEntry(QSW("LABEL"), entry), 0);
    EXPECT_TRUE(editor->HasUnsavedEdits());
}

// Clearing the name puts the previous one back and changes nothing; a new name becomes
// the working copy's, which the control factory then holds.
TEST_F(AppEditDlgTest, RenamingTheApplication)
{
    ASSERT_TRUE(Open());
    const RCPtr<QS::LTextBox> boxRCPtr = Child<QS::LTextBox>(u"panelAppName/textBox");
    ASSERT_TRUE(boxRCPtr);
    Kit().ClearText(boxRCPtr);
    Kit().PressEnter(boxRCPtr);
    EXPECT_EQ(Text(boxRCPtr->GetValidatedText()), u"EditorTest");
    EXPECT_EQ(Text(Working()->GetName()), u"EditorTest");
    EXPECT_NE(Running().Get(), Working().Get());
    EXPECT_EQ(Title(), u"Edit Application: EditorTest");

    Kit().ClearText(boxRCPtr);
    Kit().TypeAndEnter(boxRCPtr, u"Deck");
    EXPECT_EQ(Text(boxRCPtr->GetValidatedText()), u"Deck");
    EXPECT_EQ(Text(Working()->GetName()), u"Deck");
    EXPECT_EQ(Running().Get(), Working().Get());
    EXPECT_EQ(Title(), u"Edit Application: Deck(*)");
}

// Choosing a skin shows it; the current-skin flag is set for the skin at the
// application's current index, its name compared ignoring case, and for no other.
TEST_F(AppEditDlgTest, ChoosingASkinShowsItAndTellsWhetherTheApplicationShowsIt)
{
    ASSERT_TRUE(Open());
    ClickSkinRow(1);
    EXPECT_EQ(Skins()->GetSelectedIndex(), 1);
    EXPECT_FALSE(editor->IsCurrentSkinShown());
    ClickSkinRow(0);
    EXPECT_TRUE(editor->IsCurrentSkinShown());
    EXPECT_EQ(NamesOf(editor->GetChildNames()), (std::vector<std::u16string>{u"main", u"sidePanel"}));

    // The current skin spelled in another case by the working copy is still the one
    // the application shows.
    const RCPtr<QS::LAppSkin> currentRCPtr = Working()->GetSkins()[0];
    QS::Array<WString> noSuffixes;
    currentRCPtr->SetAppSkinName(QS::AppSkinName(WString(QSW("MAIN")), noSuffixes));
    ClickSkinRow(1);
    EXPECT_FALSE(editor->IsCurrentSkinShown());
    Working()->GetSkins()[0]->SetAppSkinName(QS::AppSkinName(WString(QSW("main")), noSuffixes));
    ClickSkinRow(0);
    EXPECT_TRUE(editor->IsCurrentSkinShown());
}

// Each panel's edit hands the working copy to the control factory; the application's
// windows take the skin again only while the skin shown is the application's.
TEST_F(AppEditDlgTest, PanelEditsReachTheApplicationAndReskinOnlyTheShownSkin)
{
    ASSERT_TRUE(Open());
    QS::LControlDescriptor* const before = MainWindowDescriptor();
    ASSERT_NE(before, WorkingMain());
    const RCPtr<QS::LApplicationDescriptor> originalRCPtr = Running();
    for (const char16_t* panel : {u"panelSkinAndFont/panelSkins", u"panelAppChildren", u"panelStringTable"}) {
        SCOPED_TRACE(std::string(panel, panel + std::char_traits<char16_t>::length(panel)));
        Kit().Factory()->SetApplicationDescriptor(originalRCPtr);
        Child<QS::LControl>(panel)->Distribute(QS::LNotification::Create(QSW("NID_VALUE_CHANGE")));
        Kit().Pump();
        EXPECT_EQ(Running().Get(), Working().Get());
        EXPECT_EQ(MainWindowDescriptor(), before);
    }
    SelectCurrentSkin();
    Child<QS::LControl>(u"panelAppChildren")->Distribute(QS::LNotification::Create(QSW("NID_VALUE_CHANGE")));
    Kit().Pump();
    EXPECT_EQ(MainWindowDescriptor(), WorkingMain());
}

// A font edit gives the selected skin a copy of the panel's font.
TEST_F(AppEditDlgTest, AFontEditBecomesTheSelectedSkinsFont)
{
    ASSERT_TRUE(Open());
    SelectCurrentSkin();
    const RCPtr<QS::LAppSkin> skinRCPtr = Working()->GetSkins()[0];
    ASSERT_TRUE(skinRCPtr->GetFont());
    const QS::LFontDescriptor* const before = skinRCPtr->GetFont().Get();
    Kit().SetUpDown(Child<QS::LControl>(u"panelSkinAndFont/panelFont/numericUpDownFontSize"), 12.0);
    ASSERT_TRUE(skinRCPtr->GetFont());
    EXPECT_NE(skinRCPtr->GetFont().Get(), before);
    EXPECT_FLOAT_EQ(skinRCPtr->GetFont()->GetSize(), 12.0f);
    EXPECT_FLOAT_EQ(Running()->GetSkins()[0]->GetFont()->GetSize(), 12.0f);
    EXPECT_EQ(Running().Get(), Working().Get());
    EXPECT_EQ(Title(), u"Edit Application: EditorTest(*)");
    EXPECT_EQ(MainWindowDescriptor(), WorkingMain());
}

// A skin without top-level controls leaves go-to-child empty and disabled; the
// spreadsheet export is always enabled and the other items keep the menu's state.
TEST_F(AppEditDlgTest, MenuStates)
{
    QS::RCPtrArray<QS::LControlDescriptor> none;
    Running()->GetSkins().Add(QS::LAppSkin::Create(QS::AppSkinName(WString(QSW("Bare"))), nullptr, nullptr, none));
    ASSERT_TRUE(Open());
    struct Case {
        const QS::WChar* id;
        bool given;
        bool withControls;
        bool withoutControls;
    };
    const Case cases[] = {
        {QSW("NID_MENU_GOTO_STRING_TABLE_EDITOR"), false, true, true},
        {QSW("NID_MENU_GOTO_CHILD"), true, true, false},
        {QSW("NID_MENU_GOTO_CHILD"), false, true, false},
        {QSW("NID_MENU_FILE_EXPORT"), false, false, false},
        {QSW("NID_MENU_FILE_EXPORT"), true, true, true},
        {QSW("NID_MENU_IMPORT_STRING_TABLES"), false, false, false},
        {QSW("NID_MENU_IMPORT_STRING_TABLES"), true, true, true},
    };
    auto state = [this](const Case& c) {
        QS::MenuItemInfo info;
        info.enabled = c.given;
        EXPECT_EQ(editor->UpdateMenuItem(nullptr, 0, WString(c.id), info), 0);
        return info.enabled;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(WString(c.id)) == u"" ? "" : std::string(c.given ? "enabled given" : "disabled given"));
        EXPECT_EQ(state(c), c.withControls);
    }
    ASSERT_TRUE(GotoChildItem());
    EXPECT_EQ(GotoChildItem()->GetItemCount(), 2u);
    EXPECT_TRUE(GotoChildItem()->GetCommandId().IsEmpty());

    ClickSkinRow(static_cast<int32_t>(Working()->GetSkins().GetCount()) - 1);
    EXPECT_EQ(editor->GetChildNames().GetCount(), 0u);
    ASSERT_TRUE(GotoChildItem());
    EXPECT_EQ(GotoChildItem()->GetItemCount(), 0u);
    for (const Case& c : cases)
        EXPECT_EQ(state(c), c.withoutControls);
}

// --- Going to a top-level control -------------------------------------------------------------

// The go-to-child submenu's entry opens the control edit dialog on that descriptor, with
// the skin's text as its path; an entry outside the list and another id do nothing.
TEST_F(AppEditDlgTest, TheGoToChildMenuOpensTheControlsDescriptor)
{
    ASSERT_TRUE(Open());
    const RCPtr<QS::LMenuItemDescriptor> itemRCPtr = GotoChildItem();
    ASSERT_TRUE(itemRCPtr);
    SendMenuCommand(QSW("NID_MENU_GOTO_CHILD"), RCPtr<QS::LMenuDescriptor>(itemRCPtr.Get()), 5);
    SendMenuCommand(QSW("NID_MENU_GOTO_CHILD"), Child<QS::LMainMenu>(u"mainMenu")->GetMenuDescriptor(1), 0);
    EXPECT_EQ(QS::GetControlEditDialogCount(), 0);
    SendMenuCommand(QSW("NID_MENU_GOTO_CHILD"), RCPtr<QS::LMenuDescriptor>(itemRCPtr.Get()), 1);
    ASSERT_EQ(QS::GetControlEditDialogCount(), 1);
    const RCPtr<QS::LControlEditDlg> dialogRCPtr = QS::GetControlEditDialog(0);
    EXPECT_FALSE(dialogRCPtr->GetEditedControl());
    ASSERT_TRUE(dialogRCPtr->GetEditedDescriptor());
    EXPECT_EQ(Text(dialogRCPtr->GetEditedDescriptor()->GetIdentifier()->ToString()), u"-App-:Main:sidePanel");
    EXPECT_EQ(NamesOf(dialogRCPtr->GetAncestorPath()), (std::vector<std::u16string>{u"Main"}));
}

// The children panel's two commands: the live control while the application shows the
// skin, else a preview window's control with preview, else the descriptor alone.
TEST_F(AppEditDlgTest, TheChildrenPanelsCommandsOpenTheLiveControlAPreviewOrTheDescriptor)
{
    Kit().AddContextMenuToSkin();
    ASSERT_TRUE(Open());
    const RCPtr<QS::LMultiColumnListBox> listRCPtr =
        Child<QS::LMultiColumnListBox>(u"panelAppChildren/multiColumnListBox");
    ASSERT_TRUE(listRCPtr);
    const RCPtr<QS::LControl> columnRCPtr(listRCPtr->GetColumn(0).Get());
    const RCPtr<QS::LMenuDescriptor> menuRCPtr = Child<QS::LControl>(u"panelAppChildren")->GetContextMenuDescriptor();
    ASSERT_TRUE(menuRCPtr);
    ASSERT_EQ(menuRCPtr->GetItemCount(), 2u);
    struct Case {
        const char* label;
        bool selectCurrentSkin;
        const char16_t* item;
        enum { Live, Preview, Descriptor } expected;
    };
    const Case cases[] = {
        {"descriptor alone", false, u"Edit Control...", Case::Descriptor},
        {"preview", false, u"Edit Control With Preview...", Case::Preview},
        {"live control", true, u"Edit Control...", Case::Live},
        {"live control before a preview", true, u"Edit Control With Preview...", Case::Live},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.selectCurrentSkin && !editor->IsCurrentSkinShown())
            SelectCurrentSkin();
        const int32_t windows = Kit().App().GetRootWindowCount();
        Kit().RightClickRow(columnRCPtr, 0);
        // The menu opens at the pointer, partly outside the panel that holds it; the click
        // on its item is the menu's wherever it lies.
        const RCPtr<QS::LPopupMenu> popupRCPtr =
            RCPtr<QS::LPopupMenu>::Downcast(Child<QS::LControl>(u"panelAppChildren")->GetChild(QSW("contextMenu")));
        ASSERT_TRUE(popupRCPtr && popupRCPtr->IsVisible(true));
        ASSERT_GE(popupRCPtr->FindItemByText(WString(c.item), true), 0);
        Kit().ChooseMenuItem(c.item);
        ASSERT_EQ(QS::GetControlEditDialogCount(), 1);
        const RCPtr<QS::LControlEditDlg> dialogRCPtr = QS::GetControlEditDialog(0);
        switch (c.expected) {
        case Case::Descriptor:
            EXPECT_FALSE(dialogRCPtr->GetEditedControl());
            ASSERT_TRUE(dialogRCPtr->GetEditedDescriptor());
            EXPECT_EQ(Text(dialogRCPtr->GetEditedDescriptor()->GetIdentifier()->ToString()), u"-App-:Main:main");
            break;
        case Case::Preview: {
            const RCPtr<QS::LControl> controlRCPtr = dialogRCPtr->GetEditedControl();
            ASSERT_TRUE(controlRCPtr);
            EXPECT_NE(controlRCPtr.Get(), Kit().MainRootWindow()->GetRootControl().Get());
            EXPECT_EQ(Text(controlRCPtr->GetName()), u"main");
            EXPECT_EQ(Kit().App().GetRootWindowCount(), windows + 2);
            break;
        }
        case Case::Live:
            EXPECT_EQ(dialogRCPtr->GetEditedControl().Get(), Kit().MainRootWindow()->GetRootControl().Get());
            break;
        }
        EXPECT_TRUE(QS::CloseAllControlEditDialogs());
        Kit().Pump();
    }
}

// Ending the editor gives back the open-editor reference, even while the test still
// holds the dialog: the next opening makes a new one. A released editor leaves it too.
TEST_F(AppEditDlgTest, AnEndedOrReleasedEditorIsNoLongerTheOpenOne)
{
    ASSERT_TRUE(Open());
    const RCPtr<QS::LAppEditDlg> endedRCPtr = editor;
    ASSERT_TRUE(editor->EndDialog(0));
    Kit().Pump();
    EXPECT_FALSE(QS::FindOpenAppEditDialog());
    ASSERT_TRUE(Open());
    EXPECT_NE(editor.Get(), endedRCPtr.Get());
    EXPECT_EQ(QS::FindOpenAppEditDialog().Get(), editor.Get());

    // Its window gone without an end, the last holder's release gives the reference back.
    QS::CloseEditorWindow(editor->GetRootWindow());
    Kit().Pump();
    editor = nullptr;
    Kit().Pump();
    EXPECT_FALSE(QS::FindOpenAppEditDialog());
}

} // namespace AppEditDlgTests

namespace AppEditDlgTests {

// A copy has the source's name, locales and current locale, its own skins in the
// source's order (each sharing its string table), and no application font; a null
// source gives null.
TEST_F(AppEditDlgTest, ACopyOfTheDescriptorHasItsOwnSkinsAndSharesTheTables)
{
    Kit();
    const RCPtr<QS::LApplicationDescriptor> sourceRCPtr = Running();
    QS::Array<uint32_t> locales;
    locales.Add(9);
    locales.Add(7);
    sourceRCPtr->SetLocales(locales);
    sourceRCPtr->SetLocale(7, 9);
    sourceRCPtr->SetFont(QS::LFontDescriptor::CreateDefault());
    const RCPtr<QS::LApplicationDescriptor> copyRCPtr = QS::CloneApplicationDescriptor(sourceRCPtr);
    ASSERT_TRUE(copyRCPtr);
    EXPECT_EQ(Text(copyRCPtr->GetName()), u"EditorTest");
    EXPECT_EQ(copyRCPtr->GetLocales().GetCount(), 2u);
    EXPECT_EQ(copyRCPtr->GetCurrentLocale(), 7u);
    EXPECT_FALSE(copyRCPtr->GetFont());
    ASSERT_EQ(copyRCPtr->GetSkins().GetCount(), sourceRCPtr->GetSkins().GetCount());
    for (uint32_t i = 0; i < copyRCPtr->GetSkins().GetCount(); ++i) {
        const QS::LAppSkin& copy = *copyRCPtr->GetSkins()[i];
        const QS::LAppSkin& source = *sourceRCPtr->GetSkins()[i];
        EXPECT_NE(&copy, &source);
        EXPECT_EQ(Text(copy.GetNameText()), Text(source.GetNameText()));
        EXPECT_EQ(copy.GetStringTable().Get(), source.GetStringTable().Get());
        EXPECT_TRUE(copy.IsEqual(&source));
    }
    EXPECT_TRUE(copyRCPtr->IsEqual(sourceRCPtr.Get()));
    EXPECT_FALSE(QS::CloneApplicationDescriptor(nullptr));
}

// What has nothing to act on does nothing: an empty skin to show, a top-level control of
// no such name, an application without the editor's skin.
TEST_F(AppEditDlgTest, StepsWithNothingToActOnDoNothing)
{
    ASSERT_TRUE(Open());
    editor->ShowSkin(nullptr);
    EXPECT_EQ(NamesOf(editor->GetChildNames()), (std::vector<std::u16string>{u"main", u"sidePanel"}));

    RCPtr<QS::LControlEditDlg> dialogRCPtr;
    EXPECT_EQ(editor->OpenChildEditor(dialogRCPtr, WString(QSW("nothing")), false), QS::QS_E_FAIL);
    EXPECT_EQ(editor->OpenChildEditor(dialogRCPtr, WString(QSW("nothing")), true), QS::QS_E_FAIL);
    EXPECT_FALSE(dialogRCPtr);
    EXPECT_EQ(QS::GetControlEditDialogCount(), 0);

}

class AppEditDlgWithoutEditorSkinTest : public AppEditDlgFixture {};

// The editor's request bound to a key in the application's string table: the key and
// one idle pass open the editor when the descriptor carries the editor's skin, the
// application having registered for the request at its start; without that skin the
// request is not heard and nothing opens.
class AppEditDlgRequestKeyTest : public AppEditDlgFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(AppEditDlgRequestKeyTest, TheBoundKeyOpensTheEditorOnlyWithItsSkin)
{
    const bool withEditorSkin = GetParam();
    StartKit(nullptr, withEditorSkin);
    const RCPtr<QS::LStringTable> tableRCPtr = QS::LStringTable::Create({});
    QS::LStringTable::Entry entry;
    entry.texts[QS::LStringTable::kEnglishLocale] = WString(QSW("Ctrl+VKEY_E"));
    tableRCPtr->SetEntry(QSW("GHK.NID_OPEN_APP_EDITOR_REQ"), entry);
    // As the start-up loads the application's own table.
    ASSERT_EQ(Kit().App().GetHotKeyManager()->GetKeyBindingMap().LoadFromProperties(tableRCPtr, QSW("GHK")),
              QS::QS_S_OK);
    const int32_t windows = Kit().App().GetRootWindowCount();

    const QS::RCPtr<QS::LRootWindow> mainRCPtr = Kit().MainRootWindow();
    ASSERT_TRUE(mainRCPtr && mainRCPtr->GetWindowServices());
    const Platform::WindowHandle main = mainRCPtr->GetWindowServices()->GetWindowHandle();
    constexpr uint32_t kControl = 0x11;
    constexpr uint32_t kLetterE = 0x45;
    Kit().System().InjectKey(main, kControl, true);
    Kit().System().InjectKey(main, kLetterE, true);
    Kit().System().InjectKey(main, kLetterE, false);
    Kit().System().InjectKey(main, kControl, false);
    Kit().Pump();

    editor = QS::FindOpenAppEditDialog();
    EXPECT_EQ(static_cast<bool>(editor), withEditorSkin);
    EXPECT_EQ(Kit().App().GetRootWindowCount(), windows + (withEditorSkin ? 1 : 0));
    if (editor) {
        EXPECT_EQ(Title(), u"Edit Application: EditorTest");
    }
}

INSTANTIATE_TEST_SUITE_P(EditorSkin, AppEditDlgRequestKeyTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Carried" : "Missing";
                         });

TEST_F(AppEditDlgWithoutEditorSkinTest, AnApplicationWithoutTheEditorsSkinOpensNone)
{
    StartKit(nullptr, false);
    const int32_t windows = Kit().App().GetRootWindowCount();
    EXPECT_FALSE(Open());
    EXPECT_FALSE(QS::FindOpenAppEditDialog());
    EXPECT_EQ(Kit().App().GetRootWindowCount(), windows);
}

} // namespace AppEditDlgTests
