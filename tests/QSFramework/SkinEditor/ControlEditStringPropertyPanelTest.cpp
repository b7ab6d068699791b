/*
 * Drives one list panel class through its three roles (create parameters, string table, children)
 * as a user would, with clicks, typed text and answered dialogs. Each test opens a panel host on a
 * layout, hands the panel a table or descriptor, acts on it, then compares three things: the rows
 * shown, the data object behind them and the number of value changes told to the host. The
 * expected dialog or message box is queued before the click that raises it. The fixture owns the
 * kit and the current host, and the helpers between the tests turn tables and descriptors into
 * plain rows of text that can be compared whole. Two derived fixtures add helpers for the language
 * box and for the in-place number editors.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/CheckedComboBox.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/CheckedListBoxItem.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Controls/TabControl.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/SkinEditor/ControlEditDlg.h"
#include "QSFramework/SkinEditor/ControlEditStringPropertyPanel.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"

namespace ControlEditStringPropertyPanelTests {

using QS::CreateParamType;
using QS::LControlEditStringPropertyPanel;
using QS::RCPtr;
using Role = LControlEditStringPropertyPanel::Role;

// The class name picks the layout that the host opens. The panel class is the same for the three
// of them, and its role follows from the children it finds in the layout.
constexpr const char16_t* kCreateParamsClass = u"Framework.ControlEditorDialog.CreateParamsEditPanel";
constexpr const char16_t* kStringsClass = u"Framework.ControlEditorDialog.StringEditPanel";
constexpr const char16_t* kChildrenClass = u"Framework.ControlEditorDialog.ChildViewPanel";
constexpr const char16_t* kPanelSkin = u"Skinning.ListPanel";

// Names of the tables inside the layouts. They differ by role, so a test that mixes a class with
// the wrong list name finds no list.
constexpr const char16_t* kParamsList = u"listBox2ColumnSortableCreateParams";
constexpr const char16_t* kStringsList = u"listBox2ColumnSortableStringTable";
constexpr const char16_t* kChildrenList = u"childViewMultiColumnListBox";
constexpr const char16_t* kLanguageBox = u"checkedComboBoxLanguage";

// Answers and button set of the removal questions, with the same values as IDYES, IDNO and
// MB_YESNO of the Win32 message box.
constexpr int32_t kYes = 6;
constexpr int32_t kNo = 7;
constexpr uint32_t kYesNo = 4;

// Copies by length and not up to a terminator, so the result has exactly the characters the string
// reports. As a std::u16string it compares by content, also inside nested vectors.
std::u16string Text(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

using Rows = std::vector<std::vector<std::u16string>>;

// Base fixture: it holds at most one open panel at a time and reads the panel's list back as text.
// The accessors dereference the host, so Open must have run first.
class ListPanelTest : public ::testing::Test {
public:
    // The host was built on the kit, so it goes first and the kit finishes after it.
    void TearDown() override
    {
        host.reset();
        kit.Finish();
    }

    // Replaces the current host with a new one for the given layout. It does not judge the
    // outcome: tests read InitializeResult themselves, because some of them want a failure. A
    // removed child makes the layout incomplete, and the texts become the panel's own.
    TestSupport::EditorPanelHost& Open(const char16_t* className, std::u16string removedChild = {},
                                       std::vector<std::pair<std::u16string, std::u16string>> texts = {})
    {
        // Destroys the old host before the new one is built. The assignment below would otherwise
        // construct the second panel while the first is still alive.
        host.reset();
        TestSupport::EditorPanelHost::Options options;
        options.skinName = kPanelSkin;
        options.removedChild = std::move(removedChild);
        options.panelTexts = std::move(texts);
        host = std::make_unique<TestSupport::EditorPanelHost>(kit, className,
                                                              TestSupport::PanelClass<LControlEditStringPropertyPanel>(),
                                                              options);
        return *host;
    }
    RCPtr<LControlEditStringPropertyPanel> Panel() const { return host->Panel<LControlEditStringPropertyPanel>(); }
    RCPtr<QS::LMultiColumnListBox> List(const char16_t* name) { return host->FindAs<QS::LMultiColumnListBox>(name); }
    RCPtr<QS::LButton> Button(const char16_t* name) { return host->FindAs<QS::LButton>(name); }

    // Every row's texts in the first `columns` columns.
    Rows Shown(const char16_t* list, uint32_t columns = 2)
    {
        // Reads the cells through the list itself, so the result is what the user sees and not
        // what the table holds. A list without rows gives an empty result. Note that GetCellText
        // takes the column before the row.
        Rows rows;
        const RCPtr<QS::LMultiColumnListBox> listRCPtr = List(list);
        for (int32_t row = 0; row < listRCPtr->GetRowCount(); ++row) {
            std::vector<std::u16string> cells;
            for (uint32_t column = 0; column < columns; ++column)
                cells.push_back(Text(listRCPtr->GetCellText(column, static_cast<uint32_t>(row))));
            rows.push_back(cells);
        }
        return rows;
    }
    // The index of the current row, or -1 when the list has none.
    int32_t Current(const char16_t* list) { return List(list)->GetSelectedIndex(); }
    void Select(const char16_t* list, int32_t row)
    {
        // A range from a row to itself selects that single row. The pump afterwards lets pending
        // messages run, so the panel has reacted to the new selection before a test clicks a
        // button.
        List(list)->SetSelection(row, row, true);
        kit.Pump();
    }

    // Declared before the host so that it is destroyed after it, in the same order that TearDown
    // uses.
    TestSupport::EditorKit kit;
    std::unique_ptr<TestSupport::EditorPanelHost> host;
};

// --- Layouts ---------------------------------------------------------------------------------------

struct LayoutRow {
    // The child's name in the layout, which Find takes as a path.
    const char16_t* path;
    // Type-erased so that one table can mix checks for different control classes, each an instance
    // of the template below.
    std::function<bool(QS::LControl*)> isOfClass;
};

// A dynamic_cast of a null pointer yields null, so a child that is absent fails the same check as
// a child of the wrong class.
template <class T>
bool Is(QS::LControl* control)
{
    return dynamic_cast<T*>(control) != nullptr;
}

// The three layouts hold what their role binds, of the classes it binds them as; each
// table has its header buttons and columns, the child table five of them.
TEST_F(ListPanelTest, EachLayoutHoldsWhatItsRoleBinds)
{
    // One layout with everything expected of it straight after Initialize, before any data is set.
    struct Layout {
        const char16_t* className;
        Role role;
        // The first three rows must stay the add, edit and remove buttons in that order: the
        // enabled checks at the end of the loop pick them by index 0, 1 and 2.
        std::vector<LayoutRow> rows;
        const char16_t* list;
        uint32_t columns;
        // The default header texts of the first two columns. The other three columns of the child
        // table are covered by the counts alone.
        std::u16string left, right;
    };
    const Layout layouts[] = {
        {kCreateParamsClass,
         Role::CreateParams,
         {{u"buttonAddCreateParam", Is<QS::LButton>},
          {u"buttonEditCreateParam", Is<QS::LButton>},
          {u"buttonRemoveCreateParam", Is<QS::LButton>},
          {kParamsList, Is<QS::LMultiColumnListBox>}},
         kParamsList,
         2,
         u"CREATE PARAM ID",
         u"VALUE"},
        {kStringsClass,
         Role::StringTable,
         {{u"buttonAddStringTableEntry", Is<QS::LButton>},
          {u"buttonEditStringTableEntry", Is<QS::LButton>},
          {u"buttonRemoveStringTableEntry", Is<QS::LButton>},
          {kStringsList, Is<QS::LMultiColumnListBox>},
          {kLanguageBox, Is<QS::LCheckedComboBox>}},
         kStringsList,
         2,
         u"STRING ID",
         u"VALUE"},
        {kChildrenClass,
         Role::Children,
         {{u"buttonAddChild", Is<QS::LButton>},
          {u"buttonEditChild", Is<QS::LButton>},
          {u"buttonRemoveChild", Is<QS::LButton>},
          {kChildrenList, Is<QS::LMultiColumnListBox>}},
         kChildrenList,
         5,
         u"CHILD CLASS",
         u"CHILD NAME"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(QS::WString(layout.className).ToUtf8().GetString());
        // Each pass opens a panel of its own, so nothing of the previous role is left over.
        Open(layout.className);
        ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
        ASSERT_TRUE(Panel());
        EXPECT_EQ(Panel()->GetRole(), layout.role);
        for (const LayoutRow& row : layout.rows) {
            SCOPED_TRACE(QS::WString(row.path).ToUtf8().GetString());
            EXPECT_TRUE(row.isOfClass(host->Find(row.path).Get()));
        }
        const RCPtr<QS::LMultiColumnListBox> listRCPtr = List(layout.list);
        ASSERT_TRUE(listRCPtr);
        // Columns and headers are counted apart, as a table could have one without the other, and
        // the header texts are read next by index.
        EXPECT_EQ(listRCPtr->GetColumnCount(), layout.columns);
        EXPECT_EQ(listRCPtr->GetColumnHeaderCount(), layout.columns);
        // Without header texts of the panel's own, the defaults of its role.
        EXPECT_EQ(Text(listRCPtr->GetColumnHeader(0)->GetLabelText()), layout.left);
        EXPECT_EQ(Text(listRCPtr->GetColumnHeader(1)->GetLabelText()), layout.right);
        // Nothing shown yet: no current row, so only the add button is on.
        EXPECT_TRUE(host->Find(layout.rows[0].path)->IsEnabled(false));
        EXPECT_FALSE(host->Find(layout.rows[1].path)->IsEnabled(false));
        EXPECT_FALSE(host->Find(layout.rows[2].path)->IsEnabled(false));
    }
}

// The panel's own header texts replace the defaults; an empty one leaves the default.
TEST_F(ListPanelTest, HeaderTextsOfThePanelsOwnReplaceTheDefaults)
{
    // One panel covers both rules: the left header has a text of its own and shows it, while the
    // right one is present but empty and so keeps the role's default.
    Open(kCreateParamsClass, {}, {{u"COLUMN_LEFT_HEADER", u"Parameter"}, {u"COLUMN_RIGHT_HEADER", u""}});
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    EXPECT_EQ(Text(List(kParamsList)->GetColumnHeader(0)->GetLabelText()), u"Parameter");
    EXPECT_EQ(Text(List(kParamsList)->GetColumnHeader(1)->GetLabelText()), u"VALUE");
}

// A layout that lacks what its role binds fails Initialize; the panel then refuses every
// setter and a click does nothing.
TEST_F(ListPanelTest, MissingChildFailsInitializeAndLeavesThePanelInert)
{
    // A layout with one child taken out, and the role the panel still reports for it.
    struct Case {
        const char16_t* className;
        std::u16string removed;
        // The role comes from the children left, not from the class name.
        Role role;
    };
    // The cases show what the role hangs on. Without buttonAddCreateParam the create parameter
    // layout reports the Children role, while the loss of its remove button or its list leaves the
    // role alone. Children is also what the child layout reports without its own add button, so
    // that role needs no mark of its own.
    const Case cases[] = {
        {kCreateParamsClass, u"buttonRemoveCreateParam", Role::CreateParams},
        {kCreateParamsClass, kParamsList, Role::CreateParams},
        {kCreateParamsClass, u"buttonAddCreateParam", Role::Children},
        {kStringsClass, kLanguageBox, Role::StringTable},
        {kStringsClass, u"buttonEditStringTableEntry", Role::StringTable},
        {kChildrenClass, kChildrenList, Role::Children},
        {kChildrenClass, u"buttonAddChild", Role::Children},
        // The child table without its zOrder column.
        {kChildrenClass, std::u16string(kChildrenList) + u"/listboxNoScroll5", Role::Children},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QS::WString(c.removed.c_str()).ToUtf8().GetString());
        Open(c.className, c.removed);
        // Initialize fails, but the panel object exists all the same, so it can still be asked for
        // its role and its setters can be called.
        EXPECT_EQ(host->InitializeResult(), QS::QS_E_FAIL);
        const auto panelRCPtr = Panel();
        ASSERT_TRUE(panelRCPtr);
        EXPECT_EQ(panelRCPtr->GetRole(), c.role);
        RCPtr<QS::LCreateParamTable> paramsRCPtr;
        // Empty, yet a real object. The refusals below therefore come from the failed Initialize
        // and not from the check for empty references.
        QS::LCreateParamTable::Create(paramsRCPtr, QS::LCreateParamTable::ParamMap());
        EXPECT_EQ(panelRCPtr->SetCreateParamTable(paramsRCPtr), QS::QS_E_FAIL);
        EXPECT_EQ(panelRCPtr->SetStringTable(QS::LStringTable::Create({})), QS::QS_E_FAIL);
        RCPtr<QS::LControlDescriptor> descriptorRCPtr(
            new QS::LControlDescriptor(QSW("Framework.Panel"), QSW("x"), QS::WString(), QSW("Main")));
        EXPECT_EQ(panelRCPtr->SetControlDescriptor(descriptorRCPtr), QS::QS_E_FAIL);
        // Empty references are refused first, whatever the layout.
        EXPECT_EQ(panelRCPtr->SetStringTable(nullptr), QS::QS_E_INVALIDARG);
        EXPECT_EQ(host->ValueChanges(), 0);
    }
}

// Each setter answers for the role it is not.
TEST_F(ListPanelTest, SettersRefuseEmptyReferencesAndOtherRoles)
{
    // Valid objects shared by the three cases. Being non-null, they get past the argument check
    // and reach the check of the role.
    RCPtr<QS::LCreateParamTable> paramsRCPtr;
    QS::LCreateParamTable::Create(paramsRCPtr, QS::LCreateParamTable::ParamMap());
    const RCPtr<QS::LStringTable> stringsRCPtr = QS::LStringTable::Create({});
    RCPtr<QS::LControlDescriptor> descriptorRCPtr(
        new QS::LControlDescriptor(QSW("Framework.Panel"), QSW("x"), QS::WString(), QSW("Main")));
    // What each setter returns for a valid reference. For each layout exactly one of the three
    // succeeds, the one of its own role.
    struct Case {
        const char16_t* className;
        QS::Result params, strings, children;
    };
    const Case cases[] = {
        {kCreateParamsClass, QS::QS_S_OK, QS::QS_E_FAIL, QS::QS_E_FAIL},
        {kStringsClass, QS::QS_E_FAIL, QS::QS_S_OK, QS::QS_E_FAIL},
        {kChildrenClass, QS::QS_E_FAIL, QS::QS_E_FAIL, QS::QS_S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QS::WString(c.className).ToUtf8().GetString());
        Open(c.className);
        ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
        // Empty references are tried on each role, also through setters the role does not serve.
        // The string panel answers invalid argument to a null parameter table but plain failure to
        // a real one, so the argument check must come before the role check.
        EXPECT_EQ(Panel()->SetCreateParamTable(nullptr), QS::QS_E_INVALIDARG);
        EXPECT_EQ(Panel()->SetStringTable(nullptr), QS::QS_E_INVALIDARG);
        EXPECT_EQ(Panel()->SetControlDescriptor(nullptr), QS::QS_E_INVALIDARG);
        EXPECT_EQ(Panel()->SetApplicationDescriptor(nullptr, QS::AppSkinName()), QS::QS_E_INVALIDARG);
        EXPECT_EQ(Panel()->SetCreateParamTable(paramsRCPtr), c.params);
        EXPECT_EQ(Panel()->SetStringTable(stringsRCPtr), c.strings);
        EXPECT_EQ(Panel()->SetControlDescriptor(descriptorRCPtr), c.children);
        // Refilling is no user's change.
        EXPECT_EQ(host->ValueChanges(), 0);
    }
}

// --- Create parameters ---------------------------------------------------------------------------

RCPtr<QS::LCreateParamTable> Params(std::initializer_list<std::tuple<const char16_t*, const char16_t*, const char16_t*>> entries)
{
    // Builds a table from (id, value, type) triples. The entries go in by key, so an id given
    // twice keeps its last value, and the order of the triples does not matter.
    QS::LCreateParamTable::ParamMap map;
    for (const auto& [id, value, type] : entries)
        map[QS::WString(id)] = QS::LCreateParamTable::ValueAndType(QS::WString(value), QS::WString(type));
    RCPtr<QS::LCreateParamTable> tableRCPtr;
    QS::LCreateParamTable::Create(tableRCPtr, map);
    return tableRCPtr;
}

// Each parameter as (id, value, type), read from the table and not from the list. The list shows
// just id and value, so a type lost in an edit would be seen here alone.
Rows ParamsOf(const QS::LCreateParamTable& table)
{
    Rows rows;
    for (const auto& [id, valueAndType] : table.GetParams())
        rows.push_back({Text(id), Text(valueAndType.first), Text(valueAndType.second)});
    return rows;
}

// Each case opens a new panel, selects a row, queues the dialog or question, clicks one button and
// then compares the list, the current row, the change count and the table.
TEST_F(ListPanelTest, CreateParamsAreAddedEditedAndRemovedThroughTheDialogs)
{
    struct Case {
        const char* name;
        // The table shown first; none leaves the panel without one.
        bool hasTable;
        // The row made current before the click. It is used when there is a table, so the -1 of
        // the case without one never reaches Select.
        int32_t selected;
        const char16_t* button;
        // Queues the script or the answer for the dialog that the click will raise. It runs before
        // the click.
        std::function<void(ListPanelTest&)> expect;
        // The rows shown after the click, as (id, value).
        Rows rows;
        int32_t current;
        // Value changes told to the host: 1 for a completed add, edit or removal, 0 when the user
        // backs out.
        int32_t changes;
        // The table after the click, with types. It is compared only when the panel was given a
        // table, hence the empty value in the case without one.
        Rows table;
    };
    // The id is typed in lower case and the cases expect STEPS, so they also cover the
    // upper-casing of ids.
    auto addInteger = [](ListPanelTest& t) {
        t.kit.ExpectModal(u"dialogAddEditCreateParam", [](QS::LDialog& d, TestSupport::EditorKit& k) {
            // The order is that of a user: the id, then the type, then the number in the editor
            // for integers.
            k.TypeAndEnter(k.Find(d, u"comboTextBoxParamID"), u"steps");
            k.PickItem(k.Find(d, u"comboBoxCreateParamType"), u"Integer");
            k.SetUpDown(k.Find(d, u"numericUpDownParamValueInt"), 5);
            k.Click(k.Find(d, u"buttonOK"));
        });
    };
    auto editInteger = [](ListPanelTest& t) {
        t.kit.ExpectModal(u"dialogAddEditCreateParam", [](QS::LDialog& d, TestSupport::EditorKit& k) {
            // The type is the row's and stays locked; only the value changes.
            EXPECT_FALSE(k.Find(d, u"comboBoxCreateParamType")->IsEnabled(false));
            // MAX goes from 12 to 20. The case expects the type to remain Integer in the table.
            k.SetUpDown(k.Find(d, u"numericUpDownParamValueInt"), 20);
            k.Click(k.Find(d, u"buttonOK"));
        });
    };
    // Types an id before cancelling, so the case proves that entered text is dropped and not
    // merely that an untouched dialog changes nothing.
    auto cancel = [](ListPanelTest& t) {
        t.kit.ExpectModal(u"dialogAddEditCreateParam", [](QS::LDialog& d, TestSupport::EditorKit& k) {
            k.TypeAndEnter(k.Find(d, u"comboTextBoxParamID"), u"steps");
            k.Click(k.Find(d, u"buttonCancel"));
        });
    };
    // Makes the step for a removal case: it returns a closure that expects the question for this
    // id and gives the chosen answer. The id is kept as a pointer, which is fine for the string
    // literals passed here.
    auto answer = [](int32_t yesOrNo, const char16_t* id) {
        return [yesOrNo, id](ListPanelTest& t) {
            t.kit.ExpectMessageBox(std::u16string(u"Are you sure you want to remove Create Param ID: ") + id,
                                   u"Remove Create Param Entry", kYesNo, yesOrNo);
        };
    };
    // The rows in the order of their ids, although the loop builds the table in another order.
    // Comparing the two proves the sorting.
    const Rows three = {{u"A_FLAG", u"True"}, {u"MAX", u"12"}, {u"TITLE", u"Deck"}};
    const Rows threeTable = {
        {u"A_FLAG", u"True", u"Boolean"}, {u"MAX", u"12", u"Integer"}, {u"TITLE", u"Deck", u"String"}};
    // The current row follows the change. STEPS sorts between MAX and TITLE, so after the add it
    // is current at index 2. Removing MAX at index 1 moves TITLE up, and index 1 stays current.
    // Removing TITLE at index 2 leaves two rows, so the current row drops to the last one, index
    // 1.
    const Case cases[] = {
        {"add to a panel without a table", false, -1, u"buttonAddCreateParam", addInteger, {{u"STEPS", u"5"}}, 0, 1,
         {}},
        {"add beside others", true, 0, u"buttonAddCreateParam", addInteger,
         {{u"A_FLAG", u"True"}, {u"MAX", u"12"}, {u"STEPS", u"5"}, {u"TITLE", u"Deck"}}, 2, 1,
         {{u"A_FLAG", u"True", u"Boolean"},
          {u"MAX", u"12", u"Integer"},
          {u"STEPS", u"5", u"Integer"},
          {u"TITLE", u"Deck", u"String"}}},
        {"edit keeps the type", true, 1, u"buttonEditCreateParam", editInteger,
         {{u"A_FLAG", u"True"}, {u"MAX", u"20"}, {u"TITLE", u"Deck"}}, 1, 1,
         {{u"A_FLAG", u"True", u"Boolean"}, {u"MAX", u"20", u"Integer"}, {u"TITLE", u"Deck", u"String"}}},
        {"add cancelled", true, 1, u"buttonAddCreateParam", cancel, three, 1, 0, threeTable},
        {"remove declined", true, 1, u"buttonRemoveCreateParam", answer(kNo, u"MAX"), three, 1, 0, threeTable},
        {"remove confirmed", true, 1, u"buttonRemoveCreateParam", answer(kYes, u"MAX"),
         {{u"A_FLAG", u"True"}, {u"TITLE", u"Deck"}}, 1, 1,
         {{u"A_FLAG", u"True", u"Boolean"}, {u"TITLE", u"Deck", u"String"}}},
        {"remove the last row", true, 2, u"buttonRemoveCreateParam", answer(kYes, u"TITLE"),
         {{u"A_FLAG", u"True"}, {u"MAX", u"12"}}, 1, 1,
         {{u"A_FLAG", u"True", u"Boolean"}, {u"MAX", u"12", u"Integer"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(kCreateParamsClass);
        ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
        // Built anew for each case because the panel edits the very table it is given. The same
        // reference is read back at the end to see the result.
        const RCPtr<QS::LCreateParamTable> tableRCPtr =
            Params({{u"TITLE", u"Deck", u"String"}, {u"MAX", u"12", u"Integer"}, {u"A_FLAG", u"True", u"Boolean"}});
        if (c.hasTable) {
            ASSERT_EQ(Panel()->SetCreateParamTable(tableRCPtr), QS::QS_S_OK);
            // Sorted by id, the first row current.
            EXPECT_EQ(Shown(kParamsList), three);
            EXPECT_EQ(Current(kParamsList), 0);
            Select(kParamsList, c.selected);
        }
        // Must come before the click: the dialog is answered while the click is being handled, so
        // the script has to be waiting by then.
        c.expect(*this);
        kit.Click(Button(c.button));
        kit.Pump();
        EXPECT_EQ(Shown(kParamsList), c.rows);
        EXPECT_EQ(Current(kParamsList), c.current);
        EXPECT_EQ(host->ValueChanges(), c.changes);
        if (c.hasTable) {
            EXPECT_EQ(ParamsOf(*tableRCPtr), c.table);
        }
    }
}

// The edge the table of cases above leaves out: when the last remaining row goes, there is no
// neighbour to become current.
TEST_F(ListPanelTest, RemovingTheOnlyParameterLeavesNoCurrentRow)
{
    Open(kCreateParamsClass);
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    const RCPtr<QS::LCreateParamTable> tableRCPtr = Params({{u"MAX", u"12", u"Integer"}});
    ASSERT_EQ(Panel()->SetCreateParamTable(tableRCPtr), QS::QS_S_OK);
    // Setting the table made its one row current without a Select, so both buttons are on.
    // Checking that first gives meaning to the check that they are off after the removal.
    EXPECT_TRUE(Button(u"buttonEditCreateParam")->IsEnabled(false));
    EXPECT_TRUE(Button(u"buttonRemoveCreateParam")->IsEnabled(false));
    kit.ExpectMessageBox(u"Are you sure you want to remove Create Param ID: MAX", u"Remove Create Param Entry", kYesNo,
                         kYes);
    kit.Click(Button(u"buttonRemoveCreateParam"));
    EXPECT_TRUE(Shown(kParamsList).empty());
    // With no rows there is no index to fall back to, so the selection is -1 and the buttons that
    // need a row go off again.
    EXPECT_EQ(Current(kParamsList), -1);
    EXPECT_FALSE(Button(u"buttonEditCreateParam")->IsEnabled(false));
    EXPECT_FALSE(Button(u"buttonRemoveCreateParam")->IsEnabled(false));
    EXPECT_TRUE(tableRCPtr->GetParams().empty());
    EXPECT_EQ(host->ValueChanges(), 1);
}


// --- String table ----------------------------------------------------------------------------------

RCPtr<QS::LStringTable> Strings()
{
    // The texts are keyed by language number: 9 is English and 7 is German in these tests. LABEL
    // has both and also a help text.
    QS::LStringTable::EntryMap entries;
    entries[QS::WString(QSW("LABEL"))].help = QSW("The label");
    entries[QS::WString(QSW("LABEL"))].texts[9] = QSW("Volume");
    entries[QS::WString(QSW("LABEL"))].texts[7] = QSW("Lautstärke");
    // TITLE has no German text and no help on purpose. Showing German then has to fall back to the
    // English "Deck", which the language tests rely on.
    entries[QS::WString(QSW("TITLE"))].texts[9] = QSW("Deck");
    return QS::LStringTable::Create(entries);
}

// Every entry as (id, help, "lcid=text" for each language in order).
Rows EntriesOf(const QS::LStringTable& table)
{
    // Reads the ids first and then each whole entry, so languages that are not shown are covered
    // too. The rows differ in length: LABEL gives four cells, "LABEL", "The label", "7=Lautstärke"
    // and "9=Volume", while TITLE gives three, the second of them empty.
    Rows rows;
    QS::Array<QS::LStringTable::IdAndText> strings;
    table.GetAllStrings(strings);
    for (uint32_t i = 0; i < strings.GetCount(); ++i) {
        // A new entry for each id, so texts of the previous id cannot leak into this row.
        QS::LStringTable::Entry entry;
        table.GetEntry(strings[i].first.GetString(), entry);
        std::vector<std::u16string> row = {Text(strings[i].first), Text(entry.help)};
        for (const auto& [lcid, text] : entry.texts)
            row.push_back(Text(QS::WString::Format(QSW("%u="), lcid)) + Text(text));
        rows.push_back(row);
    }
    return rows;
}

// Adds what the string role has beyond the others: the language box with its check marks, and an
// application whose locales those marks stand for.
class StringPanelTest : public ListPanelTest {
public:
    // Returns nothing because the ASSERT macros of gtest leave the function with a plain return.
    void OpenStrings()
    {
        Open(kStringsClass);
        ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    }
    RCPtr<QS::LCheckedComboBox> Languages() { return host->FindAs<QS::LCheckedComboBox>(kLanguageBox); }
    std::vector<std::u16string> LanguageNames()
    {
        // The names come in the order of the items, so a position in this vector is also the
        // item's index. Toggle depends on that.
        std::vector<std::u16string> names;
        const RCPtr<QS::LCheckedComboBox> comboRCPtr = Languages();
        for (uint32_t i = 0; i < comboRCPtr->GetListBox()->GetItemCount(); ++i)
            names.push_back(Text(comboRCPtr->GetItemObjectAt(i)->ToString()));
        return names;
    }
    std::vector<std::u16string> CheckedNames()
    {
        // The names come from the combo box and the check marks from its list box, matched by the
        // same index. The result is in list order, whatever order the marks were set in.
        std::vector<std::u16string> names;
        const RCPtr<QS::LCheckedComboBox> comboRCPtr = Languages();
        for (uint32_t i = 0; i < comboRCPtr->GetListBox()->GetItemCount(); ++i) {
            if (comboRCPtr->GetCheckedListBox()->IsItemChecked(i))
                names.push_back(Text(comboRCPtr->GetItemObjectAt(i)->ToString()));
        }
        return names;
    }
    // Gives an empty string when no language is selected, so a comparison fails cleanly instead of
    // reading an item at a negative index.
    std::u16string CurrentLanguage()
    {
        const int32_t index = Languages()->GetSelectedIndex();
        return index < 0 ? std::u16string() : Text(Languages()->GetItemObjectAt(static_cast<uint32_t>(index))->ToString());
    }
    // An application of one skin "Main" whose texts are `table`, listing these locales.
    RCPtr<QS::LApplicationDescriptor> Application(const RCPtr<QS::LStringTable>& tableRCPtr,
                                                  std::initializer_list<uint32_t> locales)
    {
        // The skin is given the caller's own table. The tests that edit through the application
        // read the outcome from that same table afterwards.
        QS::RCPtrArray<QS::LAppSkin> skins;
        skins.Add(QS::LAppSkin::Create(QS::AppSkinName(QS::WString(QSW("Main"))), nullptr, tableRCPtr,
                                       QS::RCPtrArray<QS::LControlDescriptor>()));
        const RCPtr<QS::LApplicationDescriptor> appRCPtr = QS::LApplicationDescriptor::Create(QSW("Deck"), skins);
        // The locales are stored in the order given, which need not be the order of the language
        // box.
        QS::Array<uint32_t> list;
        for (uint32_t lcid : locales)
            list.Add(lcid);
        appRCPtr->SetLocales(list);
        return appRCPtr;
    }
    std::vector<uint32_t> LocalesOf(const QS::LApplicationDescriptor& app)
    {
        // Keeps the stored order, since the tests check the order of the locales as well as their
        // values.
        std::vector<uint32_t> locales;
        for (uint32_t i = 0; i < app.GetLocales().GetCount(); ++i)
            locales.push_back(app.GetLocales()[i]);
        return locales;
    }
    // The user turns the check of a language over in the open drop-down list.
    void Toggle(std::u16string_view language)
    {
        // Works on the check box as a user would and not through a setter, so the panel's own
        // handling of the click is what gets tested.
        const RCPtr<QS::LCheckedComboBox> comboRCPtr = Languages();
        const std::vector<std::u16string> names = LanguageNames();
        const auto found = std::find(names.begin(), names.end(), language);
        ASSERT_NE(found, names.end());
        // Clicked just while the list is closed, so the helper works whether or not an earlier
        // call left it open.
        if (!comboRCPtr->IsDropDownVisible())
            kit.Click(RCPtr<QS::LControl>(comboRCPtr.Get()));
        ASSERT_TRUE(comboRCPtr->IsDropDownVisible());
        QS::LCheckedListBox& list = *comboRCPtr->GetCheckedListBox();
        // Turns the index of the item into the slot of the control that shows it. With the full
        // list German is item 3. A negative slot means that no control shows the item, and then
        // there is nothing to click.
        const int32_t slot = list.GetItemControlSlot(static_cast<int32_t>(found - names.begin()));
        ASSERT_GE(slot, 0);
        const RCPtr<QS::LCheckedListBoxItem> rowRCPtr = list.GetCheckedItemControl(static_cast<uint32_t>(slot));
        ASSERT_TRUE(rowRCPtr && rowRCPtr->GetCheckBox());
        // Hits the check box inside the row and not the row, because the check mark is what should
        // turn over and not the choice of language.
        kit.Click(RCPtr<QS::LControl>(rowRCPtr->GetCheckBox().Get()));
    }
};

// The languages in the order the box offers them before a table is set. One test compares the
// whole list, so both order and spelling count.
const char16_t* const kAllLanguages[] = {u"English", u"French", u"Italian", u"German", u"Spanish",
                                         u"Simplified Chinese", u"Traditional Chinese", u"Japanese", u"Korean",
                                         u"Portugese", u"Brazilian Portugese", u"Russian", u"Turkish", u"Polish",
                                         u"Swedish"};

// The running application lists 9 and 7: only English and German stay, both checked,
// English shown; German shows the German texts with English as the fallback.
TEST_F(StringPanelTest, StringTableOffersOnlyTheRunningApplicationsLanguages)
{
    OpenStrings();
    // Before a table arrives the box holds the full list. The later reduction to two is therefore
    // the work of SetStringTable.
    EXPECT_EQ(LanguageNames(), std::vector<std::u16string>(std::begin(kAllLanguages), std::end(kAllLanguages)));
    const RCPtr<QS::LStringTable> tableRCPtr = Strings();
    ASSERT_EQ(Panel()->SetStringTable(tableRCPtr), QS::QS_S_OK);
    EXPECT_EQ(LanguageNames(), (std::vector<std::u16string>{u"English", u"German"}));
    EXPECT_EQ(CheckedNames(), (std::vector<std::u16string>{u"English", u"German"}));
    EXPECT_EQ(CurrentLanguage(), u"English");
    EXPECT_EQ(Shown(kStringsList), (Rows{{u"LABEL", u"Volume"}, {u"TITLE", u"Deck"}}));
    EXPECT_EQ(Current(kStringsList), 0);

    // Picking German sets the table's current locale to 7 and its fallback to 9. LABEL has a text
    // for 7 and shows it. TITLE has none, so its row shows the English "Deck".
    kit.PickItem(RCPtr<QS::LControl>(Languages().Get()), u"German");
    EXPECT_EQ(tableRCPtr->GetCurrentLocale(), 7u);
    EXPECT_EQ(tableRCPtr->GetFallbackLocale(), 9u);
    EXPECT_EQ(Shown(kStringsList), (Rows{{u"LABEL", u"Lautstärke"}, {u"TITLE", u"Deck"}}));
    // Showing and choosing a language is no edit.
    EXPECT_EQ(host->ValueChanges(), 0);
    // Compared with a newly built table: the fallback text was shown for German but not written
    // into the German texts.
    EXPECT_EQ(EntriesOf(*tableRCPtr), EntriesOf(*Strings()));
}

// The application's own table in its languages: the check marks are its locales, and
// unchecking every one leaves English alone.
TEST_F(StringPanelTest, CheckMarksRewriteTheApplicationsLocales)
{
    OpenStrings();
    // The locales are listed as 9, 17, 7 while the names below come in the order of the box,
    // English, German, Japanese. The check marks thus do not depend on the order of the locales.
    const RCPtr<QS::LApplicationDescriptor> appRCPtr = Application(Strings(), {9, 17, 7});
    ASSERT_EQ(Panel()->SetApplicationDescriptor(appRCPtr, QS::AppSkinName(QS::WString(QSW("Main")))), QS::QS_S_OK);
    // Nothing is dropped for an application's own table.
    EXPECT_EQ(LanguageNames().size(), 15u);
    EXPECT_EQ(CheckedNames(), (std::vector<std::u16string>{u"English", u"German", u"Japanese"}));
    EXPECT_EQ(CurrentLanguage(), u"English");

    // English and Japanese stay checked. Walking the items backwards meets Japanese (17) before
    // English (9), which gives the order expected below.
    Toggle(u"German");
    // The checked items from the last to the first.
    EXPECT_EQ(LocalesOf(*appRCPtr), (std::vector<uint32_t>{17, 9}));
    Toggle(u"Japanese");
    // The last mark goes. No item is checked any more, but the application keeps locale 9, so its
    // list of locales is never left empty here.
    Toggle(u"English");
    EXPECT_TRUE(CheckedNames().empty());
    EXPECT_EQ(LocalesOf(*appRCPtr), (std::vector<uint32_t>{9}));
    // Rewriting the locales is not counted as a change of the panel's value, although the
    // application descriptor was altered.
    EXPECT_EQ(host->ValueChanges(), 0);
}

TEST_F(StringPanelTest, EntriesAreAddedEditedAndRemovedThroughTheDialogs)
{
    using Script = std::function<void(QS::LDialog&, TestSupport::EditorKit&)>;
    auto entry = [](std::u16string_view id, std::u16string_view value, std::u16string_view help) -> Script {
        // The views are captured by value but still point at the caller's characters. The cases
        // pass string literals, which outlive the dialog.
        return [id, value, help](QS::LDialog& d, TestSupport::EditorKit& k) {
            const RCPtr<QS::LControl> idRCPtr = k.Find(d, u"comboTextBoxStringTableEntryID");
            // Each field is cleared before it is typed into, because the same script also serves
            // the edit dialog, where typing could otherwise add to what is already there.
            k.ClearText(idRCPtr);
            k.TypeAndEnter(idRCPtr, id);
            k.ClearText(k.Find(d, u"textBoxStringTableEntryValue"));
            k.TypeText(k.Find(d, u"textBoxStringTableEntryValue"), value);
            k.ClearText(k.Find(d, u"textBoxStringTableEntryHelp"));
            k.TypeText(k.Find(d, u"textBoxStringTableEntryHelp"), help);
            k.Click(k.Find(d, u"buttonOK"));
        };
    };
    // One action in one language. A case without a script is a removal, and the loop then expects
    // the question instead of a dialog.
    struct Case {
        const char* name;
        const char16_t* language;
        int32_t selected;
        const char16_t* button;
        Script script;     // for the add and edit dialogs
        int32_t answer;    // for the removal question
        Rows rows;         // in the case's language
        Rows entries;
        int32_t changes;
    };
    // The starting entries of Strings(), expected again whenever the user cancels or declines.
    const Rows unchanged = {{u"LABEL", u"The label", u"7=Lautstärke", u"9=Volume"}, {u"TITLE", u"", u"9=Deck"}};
    // An edit touches the text of the chosen language and the help, and leaves the other languages
    // alone. Renaming LABEL to CAPTION in English carries its German text "Lautstärke" along. In
    // Japanese, LABEL and TITLE have no text of their own, so their rows show the English ones
    // beside the new GREETING.
    const Case cases[] = {
        {"add in Japanese", u"Japanese", 0, u"buttonAddStringTableEntry", entry(u"GREETING", u"Konnichiwa", u"hello"), 0,
         {{u"GREETING", u"Konnichiwa"}, {u"LABEL", u"Volume"}, {u"TITLE", u"Deck"}},
         {{u"GREETING", u"hello", u"17=Konnichiwa"},
          {u"LABEL", u"The label", u"7=Lautstärke", u"9=Volume"},
          {u"TITLE", u"", u"9=Deck"}},
         1},
        {"add an existing id replaces its help and its text in the language", u"English", 0,
         u"buttonAddStringTableEntry", entry(u"LABEL", u"Loudness", u"New help"), 0,
         {{u"LABEL", u"Loudness"}, {u"TITLE", u"Deck"}},
         {{u"LABEL", u"New help", u"7=Lautstärke", u"9=Loudness"}, {u"TITLE", u"", u"9=Deck"}},
         1},
        {"edit in German", u"German", 0, u"buttonEditStringTableEntry", entry(u"LABEL", u"Pegel", u"The label"), 0,
         {{u"LABEL", u"Pegel"}, {u"TITLE", u"Deck"}},
         {{u"LABEL", u"The label", u"7=Pegel", u"9=Volume"}, {u"TITLE", u"", u"9=Deck"}},
         1},
        {"edit that changes the id moves the entry", u"English", 0, u"buttonEditStringTableEntry",
         entry(u"CAPTION", u"Volume", u"The label"), 0,
         {{u"CAPTION", u"Volume"}, {u"TITLE", u"Deck"}},
         {{u"CAPTION", u"The label", u"7=Lautstärke", u"9=Volume"}, {u"TITLE", u"", u"9=Deck"}},
         1},
        {"edit cancelled", u"English", 1, u"buttonEditStringTableEntry",
         [](QS::LDialog& d, TestSupport::EditorKit& k) { k.Click(k.Find(d, u"buttonCancel")); }, 0,
         {{u"LABEL", u"Volume"}, {u"TITLE", u"Deck"}}, unchanged, 0},
        {"remove declined", u"English", 1, u"buttonRemoveStringTableEntry", nullptr, kNo,
         {{u"LABEL", u"Volume"}, {u"TITLE", u"Deck"}}, unchanged, 0},
        {"remove confirmed", u"English", 0, u"buttonRemoveStringTableEntry", nullptr, kYes, {{u"TITLE", u"Deck"}},
         {{u"TITLE", u"", u"9=Deck"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenStrings();
        const RCPtr<QS::LStringTable> tableRCPtr = Strings();
        // Japanese (17) is among the locales although no entry has a text for it yet. That is what
        // the case adding the first Japanese text needs.
        const RCPtr<QS::LApplicationDescriptor> appRCPtr = Application(tableRCPtr, {9, 7, 17});
        ASSERT_EQ(Panel()->SetApplicationDescriptor(appRCPtr, QS::AppSkinName(QS::WString(QSW("Main")))), QS::QS_S_OK);
        // English is current after opening, so the box is used just for the cases in another
        // language.
        if (CurrentLanguage() != c.language)
            kit.PickItem(RCPtr<QS::LControl>(Languages().Get()), c.language);
        Select(kStringsList, c.selected);
        if (c.script) {
            kit.ExpectModal(u"dialogAddEditStringTableEntry", c.script);
        } else {
            // Read before the click, since a confirmed removal takes the row out of the list. The
            // question must name the id of exactly this row.
            const std::u16string id = Shown(kStringsList)[static_cast<size_t>(c.selected)][0];
            kit.ExpectMessageBox(u"Are you sure you want to remove String ID: " + id, u"Remove String Table Entry",
                                 kYesNo, c.answer);
        }
        kit.Click(Button(c.button));
        // The refill after an edit must not throw the user back to English.
        EXPECT_EQ(CurrentLanguage(), c.language);
        EXPECT_EQ(Shown(kStringsList), c.rows);
        // The rows above show one language. This compares the texts in the others too, so damage
        // to a language out of sight is caught.
        EXPECT_EQ(EntriesOf(*tableRCPtr), c.entries);
        EXPECT_EQ(host->ValueChanges(), c.changes);
        // Each case leaves at least one row, so some row has to be current at the end.
        EXPECT_GE(Current(kStringsList), 0);
    }
}


// A row's text fills the removal question as it stands, never read as a format.
TEST_F(StringPanelTest, RemovalQuestionShowsAHostileIdAsItStands)
{
    OpenStrings();
    QS::LStringTable::EntryMap entries;
    // An id made of printf conversions. Read as a format it would ask for arguments that do not
    // exist, and the question would no longer match the expected text.
    entries[QS::WString(QSW("%s%n%d"))].texts[9] = QSW("x");
    const RCPtr<QS::LStringTable> tableRCPtr = QS::LStringTable::Create(entries);
    ASSERT_EQ(Panel()->SetStringTable(tableRCPtr), QS::QS_S_OK);
    kit.ExpectMessageBox(u"Are you sure you want to remove String ID: %s%n%d", u"Remove String Table Entry", kYesNo, kNo);
    // No Select is needed: the only entry became current when the table was set. The answer is no,
    // so the row must still be there afterwards.
    kit.Click(Button(u"buttonRemoveStringTableEntry"));
    EXPECT_EQ(Shown(kStringsList), (Rows{{u"%s%n%d", u"x"}}));
    EXPECT_EQ(host->ValueChanges(), 0);
}

// --- Children --------------------------------------------------------------------------------------

struct ChildSpec {
    const char16_t* className;
    // May be empty: a child without a name is a valid case here, and several tests are about it.
    const char16_t* name;
    // The three numbers shown in columns 2, 3 and 4 of the child table, in this order.
    int32_t lOrder, tabStop, zOrder;
};

// A panel "deck" of skin "Deck" placing these children, each on the test application's
// control skin "Main" of its class.
RCPtr<QS::LControlDescriptor> Deck(std::initializer_list<ChildSpec> children)
{
    RCPtr<QS::LControlDescriptor> deckRCPtr(
        new QS::LControlDescriptor(QSW("Framework.Panel"), QSW("deck"), QS::WString(), QSW("Deck")));
    // The skin has to be in place before the children, because a descriptor's children are kept in
    // its control skin.
    deckRCPtr->SetControlSkin(
        RCPtr<QS::LSkinDescriptor>(new QS::LSkinDescriptor(QSW("Deck"), QSW("Framework.Panel"), deckRCPtr->GetIdentifier())));
    for (const ChildSpec& spec : children) {
        RCPtr<QS::LControlDescriptor> childRCPtr(
            new QS::LControlDescriptor(QS::WString(spec.className), QS::WString(spec.name), QSW("Framework.Panel"), QSW("Deck")));
        // A class without a "Main" control skin leaves its child with no skin, and ChildrenOf then
        // writes "-" for it.
        if (const RCPtr<QS::LSkinDescriptor> skinRCPtr = QS::FindSkinControlDescriptor(QS::WString(spec.className), QSW("Main")))
            childRCPtr->Assign(skinRCPtr);
        RCPtr<QS::LLayoutDescriptor> layoutRCPtr(new QS::LLayoutDescriptor);
        layoutRCPtr->lOrder = spec.lOrder;
        layoutRCPtr->tabStop = spec.tabStop;
        layoutRCPtr->zOrder = spec.zOrder;
        // Set before the insertion, so the child enters the deck with its orders already known.
        childRCPtr->SetLayout(layoutRCPtr);
        deckRCPtr->InsertChild(childRCPtr);
    }
    return deckRCPtr;
}

// Each child as (class, name, lOrder, tabStop, zOrder, its control skin's name).
Rows ChildrenOf(const QS::LControlDescriptor& deck)
{
    // Reads the skin's own list of children, in its order. Comparing it with the rows shown tells
    // a change of the data from a change of the display.
    Rows rows;
    const QS::ControlDescriptorList& children = deck.GetControlSkin()->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const QS::LControlDescriptor& child = *children[i];
        const RCPtr<QS::LLayoutDescriptor>& layoutRCPtr = child.GetLayout();
        auto number = [](int32_t value) { return Text(QS::WString::Format(QSW("%d"), static_cast<int>(value))); };
        // A child without a layout gives -1 for each of its orders, so the helper can describe it
        // instead of dereferencing nothing.
        rows.push_back({Text(child.GetClassName()), Text(child.GetName()), number(layoutRCPtr ? layoutRCPtr->lOrder : -1),
                        number(layoutRCPtr ? layoutRCPtr->tabStop : -1), number(layoutRCPtr ? layoutRCPtr->zOrder : -1),
                        child.GetControlSkin() ? Text(child.GetControlSkin()->GetSkinName()) : u"-"});
    }
    return rows;
}

// Adds the child table's five columns, its number editors and the optional context menu to the
// base fixture.
class ChildPanelTest : public ListPanelTest {
public:
    void OpenChildren(bool withMenu = false)
    {
        // Builds the host as Open does, but can add the menu text and insists on a successful
        // Initialize. The text goes in with the options because the menu is read while the panel
        // initializes.
        host.reset();
        TestSupport::EditorPanelHost::Options options;
        options.skinName = kPanelSkin;
        if (withMenu)
            options.panelTexts = {{u"CONTEXT_MENU.0.NID_MENU_GOTO_CHILD", u"Edit Child Control..."}};
        host = std::make_unique<TestSupport::EditorPanelHost>(kit, kChildrenClass,
                                                              TestSupport::PanelClass<LControlEditStringPropertyPanel>(),
                                                              options);
        ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    }
    Rows ShownChildren() { return Shown(kChildrenList, 5); }
    // The number editor of a row's order cell, as the row shows it for in-place edits.
    RCPtr<QS::LNumericUpDown> OrderEditor(uint32_t column, int32_t row)
    {
        // Each column is a list box of its own, so the editor is looked up in the column first and
        // then by row. The result is empty when no control shows the row or when its editor is not
        // a number editor. Callers have to check it.
        const RCPtr<QS::LListBox> columnRCPtr = List(kChildrenList)->GetColumn(column);
        const int32_t slot = columnRCPtr->GetItemControlSlot(row);
        if (slot < 0)
            return {};
        const RCPtr<QS::LListBoxItem> itemRCPtr = columnRCPtr->GetItemControl(static_cast<uint32_t>(slot));
        return itemRCPtr ? RCPtr<QS::LNumericUpDown>::Downcast(itemRCPtr->GetEditor()) : RCPtr<QS::LNumericUpDown>();
    }
};

// The three children used throughout, with lOrder 1, 2 and 3. A deck holding them therefore lists
// title, play and the nameless label, however they are passed in.
const ChildSpec kTitle{u"Framework.Label", u"title", 1, 1, 1};
const ChildSpec kPlay{u"Framework.Button", u"play", 2, 2, 2};
// Its tab stop is 0 while its other orders are 3. The highest tab stop among the three children is
// then 2, so a new child is expected to get orders 4, 3, 4 and not the same number three times.
const ChildSpec kNameless{u"Framework.Label", u"", 3, 0, 3};

TEST_F(ChildPanelTest, ShowsTheChildrenWithTheirOrdersAndEditorsInTheirRanges)
{
    OpenChildren();
    // Passed out of order on purpose. The rows below must come by lOrder, 1, 2, 3.
    const RCPtr<QS::LControlDescriptor> deckRCPtr = Deck({kPlay, kNameless, kTitle});
    ASSERT_EQ(Panel()->SetControlDescriptor(deckRCPtr), QS::QS_S_OK);
    kit.Pump();
    EXPECT_EQ(ShownChildren(), (Rows{{u"Framework.Label", u"title", u"1", u"1", u"1"},
                                     {u"Framework.Button", u"play", u"2", u"2", u"2"},
                                     {u"Framework.Label", u"", u"3", u"0", u"3"}}));
    EXPECT_EQ(Current(kChildrenList), 0);
    EXPECT_TRUE(Button(u"buttonEditChild")->IsEnabled(false));
    EXPECT_EQ(host->ValueChanges(), 0);
    // The limits of one order column's editor: column 2 starts at 0, while columns 3 and 4 also
    // take negative numbers down to -999.
    struct Range {
        uint32_t column;
        double minimum, maximum;
    };
    for (const Range& range : {Range{2, 0, 999}, Range{3, -999, 999}, Range{4, -999, 999}}) {
        SCOPED_TRACE(range.column);
        const RCPtr<QS::LNumericUpDown> editorRCPtr = OrderEditor(range.column, 0);
        ASSERT_TRUE(editorRCPtr);
        // The editor maps 0.0 to the lower and 1.0 to the upper end of its range, so these two
        // calls read the limits back.
        EXPECT_EQ(editorRCPtr->NormalizedToValue(0.0), range.minimum);
        EXPECT_EQ(editorRCPtr->NormalizedToValue(1.0), range.maximum);
        for (const char16_t* step : {u"buttonUp", u"buttonDown"})
            EXPECT_FALSE(kit.FindAs<QS::LButton>(RCPtr<QS::LControl>(editorRCPtr.Get()), step)->mAutoRepeat);
    }
}

TEST_F(ChildPanelTest, ChildrenAreAddedEditedAndRemovedThroughTheDialogs)
{
    using Script = std::function<void(QS::LDialog&, TestSupport::EditorKit&)>;
    // Class typed or picked, the skin list as the class leaves it, then the name.
    auto child = [](std::u16string_view className, bool pick, std::u16string_view name) -> Script {
        // Captures by value, since the script runs later, when the button is clicked. The views
        // point at literals, so they are still valid then.
        return [=](QS::LDialog& d, TestSupport::EditorKit& k) {
            const RCPtr<QS::LControl> classRCPtr = k.Find(d, u"comboTextBoxControlClassName");
            if (pick) {
                // Picking works for a class the list offers. Demo.Knob is typed instead, which
                // covers a class entered by hand.
                k.PickItem(classRCPtr, className);
            } else {
                k.ClearText(classRCPtr);
                k.TypeAndEnter(classRCPtr, className);
            }
            const RCPtr<QS::LControl> nameRCPtr = k.Find(d, u"textBoxControlName");
            // An edit opens the dialog on an existing child, so the old name is removed before the
            // new one is typed.
            k.ClearText(nameRCPtr);
            k.TypeText(nameRCPtr, name);
            k.Click(k.Find(d, u"buttonOK"));
        };
    };
    // One action on a deck of given children. A case has either a script for the dialog or a
    // question for the message box, and the other is null.
    struct Case {
        const char* name;
        std::vector<ChildSpec> children;
        // The row to make current before the click, or -1 for a deck without children, where there
        // is no row to select.
        int32_t selected;
        const char16_t* button;
        Script script;
        const char16_t* question;  // the removal's, answered yes
        Rows after;
        // A completed edit tells 2 changes, an add or a removal 1, and a cancelled dialog 0.
        int32_t changes;
    };
    // A new child goes one past the highest orders present: beside 1, 2, 3 for lOrder and 1, 2, 0
    // for the tab stop, meter gets 4, 3 and 4. An edited child keeps the orders of the one it
    // replaces, 2, 2, 2 for stop. In the last removal the nameless child is inserted first but
    // sorts to row 2 by its lOrder of 3, and the question ends after the colon and space.
    const Case cases[] = {
        {"the first child gets orders 1, 1, 1 and a skin of its own", {}, -1, u"buttonAddChild",
         child(u"Demo.Knob", false, u"knob1"), nullptr,
         {{u"Demo.Knob", u"knob1", u"1", u"1", u"1", u"Demo.Knob:knob1"}}, 1},
        {"a child on a chosen skin goes after the others", {kTitle, kPlay, kNameless}, 0, u"buttonAddChild",
         child(u"Framework.Label", true, u"meter"), nullptr,
         {{u"Framework.Label", u"title", u"1", u"1", u"1", u"Main"},
          {u"Framework.Button", u"play", u"2", u"2", u"2", u"Main"},
          {u"Framework.Label", u"", u"3", u"0", u"3", u"Main"},
          {u"Framework.Label", u"meter", u"4", u"3", u"4", u"Main"}},
         1},
        {"an edit of class and name replaces the child in its place", {kTitle, kPlay, kNameless}, 1,
         u"buttonEditChild", child(u"Framework.Label", true, u"stop"), nullptr,
         {{u"Framework.Label", u"title", u"1", u"1", u"1", u"Main"},
          {u"Framework.Label", u"stop", u"2", u"2", u"2", u"Main"},
          {u"Framework.Label", u"", u"3", u"0", u"3", u"Main"}},
         2},
        {"an edit of a child without a name replaces that child", {kTitle, kPlay, kNameless}, 2, u"buttonEditChild",
         child(u"Framework.Label", true, u"badge"), nullptr,
         {{u"Framework.Label", u"title", u"1", u"1", u"1", u"Main"},
          {u"Framework.Button", u"play", u"2", u"2", u"2", u"Main"},
          {u"Framework.Label", u"badge", u"3", u"0", u"3", u"Main"}},
         2},
        {"remove", {kTitle, kPlay, kNameless}, 1, u"buttonRemoveChild", nullptr,
         u"Are you sure you want to remove Control: play",
         {{u"Framework.Label", u"title", u"1", u"1", u"1", u"Main"}, {u"Framework.Label", u"", u"3", u"0", u"3", u"Main"}},
         1},
        {"remove a child without a name", {kNameless, kTitle, kPlay}, 2, u"buttonRemoveChild", nullptr,
         u"Are you sure you want to remove Control: ",
         {{u"Framework.Label", u"title", u"1", u"1", u"1", u"Main"},
          {u"Framework.Button", u"play", u"2", u"2", u"2", u"Main"}},
         1},
        {"add cancelled", {kTitle}, 0, u"buttonAddChild",
         [](QS::LDialog& d, TestSupport::EditorKit& k) { k.Click(k.Find(d, u"buttonCancel")); }, nullptr,
         {{u"Framework.Label", u"title", u"1", u"1", u"1", u"Main"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenChildren();
        RCPtr<QS::LControlDescriptor> deckRCPtr = Deck({});
        for (const ChildSpec& spec : c.children) {
            // Deck takes an initializer list, which cannot be made from the vector of a case. Each
            // child is therefore built in a deck of its own and its descriptor is then inserted
            // into the deck under test.
            const RCPtr<QS::LControlDescriptor> oneRCPtr = Deck({spec});
            deckRCPtr->InsertChild(oneRCPtr->GetControlSkin()->GetChildren()[0]);
        }
        ASSERT_EQ(Panel()->SetControlDescriptor(deckRCPtr), QS::QS_S_OK);
        if (c.selected >= 0)
            Select(kChildrenList, c.selected);
        // Queued before the click, as the dialog or question is answered while the click is
        // handled.
        if (c.script)
            kit.ExpectModal(u"dialogAddEditChildControl", c.script);
        else
            kit.ExpectMessageBox(c.question, u"Remove Control", kYesNo, kYes);
        kit.Click(Button(c.button));
        EXPECT_EQ(ChildrenOf(*deckRCPtr), c.after);
        // The list shows the skin's children as they now are.
        Rows expectedRows;
        // The skin's name is left out because the list has no column for it.
        for (const auto& row : c.after)
            expectedRows.push_back({row[0], row[1], row[2], row[3], row[4]});
        EXPECT_EQ(ShownChildren(), expectedRows);
        EXPECT_EQ(host->ValueChanges(), c.changes);
    }
}

// Looks inside the skin that a new child gets when its class is typed and no existing skin is
// used.
TEST_F(ChildPanelTest, ThePrivateSkinOfANewChildHasOneLook)
{
    OpenChildren();
    const RCPtr<QS::LControlDescriptor> deckRCPtr = Deck({});
    ASSERT_EQ(Panel()->SetControlDescriptor(deckRCPtr), QS::QS_S_OK);
    kit.ExpectModal(u"dialogAddEditChildControl", [](QS::LDialog& d, TestSupport::EditorKit& k) {
        k.ClearText(k.Find(d, u"comboTextBoxControlClassName"));
        k.TypeAndEnter(k.Find(d, u"comboTextBoxControlClassName"), u"Demo.Knob");
        k.TypeText(k.Find(d, u"textBoxControlName"), u"knob1");
        k.Click(k.Find(d, u"buttonOK"));
    });
    kit.Click(Button(u"buttonAddChild"));
    // Stops the test here if the add failed, since the next line takes the first child by index.
    ASSERT_EQ(deckRCPtr->GetControlSkin()->GetChildren().GetCount(), 1u);
    const RCPtr<QS::LSkinDescriptor> skinRCPtr = deckRCPtr->GetControlSkin()->GetChildren()[0]->GetControlSkin();
    ASSERT_TRUE(skinRCPtr);
    // The identifier is the class, a colon and the skin's name. The name itself is class and child
    // name, "Demo.Knob:knob1", so the class appears twice.
    EXPECT_EQ(Text(skinRCPtr->GetSkinIdentifier()->ToString()), u"Demo.Knob:Demo.Knob:knob1");
    ASSERT_EQ(skinRCPtr->GetLookCount(), 1u);
    QS::Array<QS::WString> names;
    QS::LLookDescriptorBase::GetNames(names, false);
    ASSERT_GT(names.GetCount(), 0u);
    // Compares the objects and not their names: the one look must refer to the very base look
    // registered under the first name in the list.
    EXPECT_EQ((*skinRCPtr->GetLooks())[0]->GetBase().Get(), QS::LLookDescriptorBase::Find(names[0], false).Get());
}

// An order typed in place goes into the child's layout and re-sorts the skin's children;
// the list keeps its rows as they are and one change is told.
TEST_F(ChildPanelTest, AnOrderTypedInPlaceReSortsTheSkinWithoutARefill)
{
    OpenChildren();
    const RCPtr<QS::LControlDescriptor> deckRCPtr = Deck({kTitle, kPlay, kNameless});
    ASSERT_EQ(Panel()->SetControlDescriptor(deckRCPtr), QS::QS_S_OK);
    kit.Pump();
    // Kept to compare at the end. A refill would put new objects into the cells, so finding the
    // same object again proves that the rows were left in place.
    const RCPtr<QS::LTaggableObject> firstCellRCPtr = List(kChildrenList)->GetCellObject(0, 0);
    // Fetched before the click, so the check below shows that the click made this very editor
    // visible.
    const RCPtr<QS::LNumericUpDown> editorRCPtr = OrderEditor(2, 0);
    ASSERT_TRUE(editorRCPtr);
    // A click on the cell shows the row's editor; the user types the number.
    kit.ClickRow(RCPtr<QS::LControl>(List(kChildrenList)->GetColumn(2).Get()), 0);
    ASSERT_TRUE(editorRCPtr->IsVisible(false));
    // The title's lOrder goes from 1 to 5, past play (2) and the nameless child (3). In the skin
    // it therefore moves from first to last, while its tab stop and zOrder remain 1.
    kit.SetUpDown(RCPtr<QS::LControl>(editorRCPtr.Get()), 5);
    kit.Pump();
    EXPECT_EQ(ChildrenOf(*deckRCPtr), (Rows{{u"Framework.Button", u"play", u"2", u"2", u"2", u"Main"},
                                            {u"Framework.Label", u"", u"3", u"0", u"3", u"Main"},
                                            {u"Framework.Label", u"title", u"5", u"1", u"1", u"Main"}}));
    // The list deliberately differs from the skin now: the title is still in row 0, where the user
    // is typing, and just its number has changed.
    EXPECT_EQ(ShownChildren(), (Rows{{u"Framework.Label", u"title", u"5", u"1", u"1"},
                                     {u"Framework.Button", u"play", u"2", u"2", u"2"},
                                     {u"Framework.Label", u"", u"3", u"0", u"3"}}));
    EXPECT_EQ(List(kChildrenList)->GetCellObject(0, 0).Get(), firstCellRCPtr.Get());
    EXPECT_EQ(host->ValueChanges(), 1);
}

// After a refill the current child is found again by its name wherever the sort put it;
// when it is gone, the row at its index (or the last row) is current.
TEST_F(ChildPanelTest, TheCurrentChildIsKeptByNameElseByIndex)
{
    // A change made to the descriptor without the panel's help, and the row that must be current
    // after the panel is given the descriptor again.
    struct Case {
        const char* name;
        int32_t selected;
        std::function<void(QS::LControlDescriptor&)> change;
        int32_t current;
        std::u16string currentName;
    };
    // The title gets lOrder 5 and moves from row 0 to row 2, and the selection goes with it. When
    // play leaves row 1, the nameless child moves up and row 1 stays current. When rows 2 and 1
    // both go, index 1 no longer exists and the last row, 0, becomes current.
    const Case cases[] = {
        {"moved by a re-sort", 0,
         [](QS::LControlDescriptor& deck) { deck.SortChildren(QSW("title"), 5, 1, 1); }, 2, u"title"},
        {"gone: the same index", 1,
         [](QS::LControlDescriptor& deck) {
             RCPtr<QS::LControlDescriptor> removed;
             deck.RemoveChildAt(static_cast<uint32_t>(deck.GetControlSkin()->FindChild(QSW("play"))), removed);
         },
         1, u""},
        {"gone past the end: the last row", 1,
         [](QS::LControlDescriptor& deck) {
             RCPtr<QS::LControlDescriptor> removed;
             // Removed from the back, so that taking out index 2 does not shift the child at index
             // 1.
             deck.RemoveChildAt(2, removed);
             deck.RemoveChildAt(1, removed);
         },
         0, u"title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenChildren();
        const RCPtr<QS::LControlDescriptor> deckRCPtr = Deck({kTitle, kPlay, kNameless});
        ASSERT_EQ(Panel()->SetControlDescriptor(deckRCPtr), QS::QS_S_OK);
        Select(kChildrenList, c.selected);
        c.change(*deckRCPtr);
        // Setting the same descriptor again is what makes the panel refill. Until then it knows
        // nothing of the change made above.
        ASSERT_EQ(Panel()->SetControlDescriptor(deckRCPtr), QS::QS_S_OK);
        EXPECT_EQ(Current(kChildrenList), c.current);
        EXPECT_EQ(Text(List(kChildrenList)->GetCellText(1, static_cast<uint32_t>(Current(kChildrenList)))), c.currentName);
        // Neither the refill nor the moved selection counts as a change by the user.
        EXPECT_EQ(host->ValueChanges(), 0);
    }
}

// A right click makes its row current and opens the panel's menu; the go-to-child item
// asks the dialog that holds the panel, and outside one does nothing.
TEST_F(ChildPanelTest, ARightClickSelectsItsRowAndOpensTheMenu)
{
    kit.AddContextMenuToSkin();
    OpenChildren(true);
    // Row 0 is current after the descriptor is set. The right click goes to row 1, so the
    // selection visibly has to move.
    const RCPtr<QS::LControlDescriptor> deckRCPtr = Deck({kTitle, kPlay, kNameless});
    ASSERT_EQ(Panel()->SetControlDescriptor(deckRCPtr), QS::QS_S_OK);
    kit.Pump();
    ASSERT_TRUE(Panel()->GetContextMenuDescriptor());
    EXPECT_EQ(Panel()->GetContextMenuDescriptor()->GetItemCount(), 1u);
    kit.RightClickRow(RCPtr<QS::LControl>(List(kChildrenList)->GetColumn(0).Get()), 1);
    EXPECT_EQ(Current(kChildrenList), 1);
    // The panel sits in the test host and not in a control edit dialog, so the command finds
    // nobody to ask. The checks below make sure that it leaves the children and the change count
    // alone.
    kit.ChooseMenuItem(u"Edit Child Control...");
    kit.Pump();
    EXPECT_EQ(ChildrenOf(*deckRCPtr).size(), 3u);
    EXPECT_EQ(host->ValueChanges(), 0);
}

// A menu item with no command to enter (a sub-menu left empty) fails Initialize with a
// Failed Result naming the line of its kind: one for an item, one for a sub-item.
TEST_F(ChildPanelTest, AMenuCommandThatCannotBeEnteredRaisesFailedResult)
{
    // Menu texts that cannot be turned into commands, and the part of the message that tells the
    // two kinds apart.
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, std::u16string>> texts;
        const char* line;
    };
    // A key that ends in a dot names a sub-menu instead of a command. The sub-menu's one entry is
    // numbered 5 with nothing at 0, which leaves it empty. The first case has such a sub-menu
    // directly in the menu, the second one level deeper.
    const Case cases[] = {
        {"an item", {{u"CONTEXT_MENU.0.Empty.", u"Empty"}, {u"CONTEXT_MENU.Empty.5.NID_X", u"x"}}, "Line 140"},
        {"a sub-item",
         {{u"CONTEXT_MENU.0.Outer.", u"Outer"},
          {u"CONTEXT_MENU.Outer.0.Inner.", u"Inner"},
          {u"CONTEXT_MENU.Inner.5.NID_X", u"x"}},
         "Line 147"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when nothing is thrown, and then the three searches below fail. A missing
        // exception therefore cannot pass unnoticed.
        std::string message;
        try {
            // The exception comes out of the construction of the host, so the fixture's pointer is
            // not assigned and remains null.
            Open(kChildrenClass, {}, c.texts);
        } catch (const QS::FailedResultErrorException& failure) {
            message = failure.what();
        }
        EXPECT_NE(message.find("Failed Result"), std::string::npos) << message;
        EXPECT_NE(message.find("QS::LControlEditStringPropertyPanel::Initialize"), std::string::npos) << message;
        EXPECT_NE(message.find(c.line), std::string::npos) << message;
        // Does nothing after the expected exception. It matters if the panel opened after all, so
        // that it does not live on into the next case.
        host.reset();
    }
}

// Inside the control edit dialog, the go-to-child item opens the dialog of the current
// row's child; a row without a name opens nothing.
TEST_F(ChildPanelTest, GoToChildOpensTheChildsDialogFromTheHoldingDialog)
{
    // The child to right-click and the number of control edit dialogs open afterwards, counting
    // the one that holds the panel.
    struct Case {
        const char* name;
        const char16_t* childName;
        int32_t dialogs;
    };
    const Case cases[] = {
        {"a named child", u"header", 2},
        {"a child without a name", u"", 1},
    };
    kit.AddContextMenuToSkin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path names a skin and a descriptor in it. It resolves to a chain of one, and the
        // dialog is opened on that descriptor with the skin as its ancestor.
        QS::RCPtrArray<QS::LControlDescriptor> chain;
        QS::StringArrayT<QS::WChar, char> path;
        path.Add(QS::WString(QSW("Main")));
        path.Add(QS::WString(QSW("main")));
        ASSERT_GE(QS::LControlDescriptor::ResolvePath(path, chain), 0);
        ASSERT_EQ(chain.GetCount(), 1u);
        QS::StringArrayT<QS::WChar, char> ancestors;
        ancestors.Add(QS::WString(QSW("Main")));
        const RCPtr<QS::LControlEditDlg> dialogRCPtr = QS::OpenControlEditDialogForDescriptor(chain[0], ancestors);
        ASSERT_TRUE(dialogRCPtr);
        // The child table is on the "class" page, so that page is selected and the messages are
        // run before the table is looked up.
        kit.FindAs<QS::LTabControl>(RCPtr<QS::LControl>(dialogRCPtr.Get()), u"tabControl")->SelectTab(QS::WString(QSW("class")));
        kit.Pump();
        const RCPtr<QS::LMultiColumnListBox> listRCPtr = kit.FindAs<QS::LMultiColumnListBox>(
            RCPtr<QS::LControl>(dialogRCPtr.Get()), u"tabControl/class/panelViewChildren/childViewMultiColumnListBox");
        ASSERT_TRUE(listRCPtr);
        const RCPtr<LControlEditStringPropertyPanel> panelRCPtr = kit.FindAs<LControlEditStringPropertyPanel>(
            RCPtr<QS::LControl>(dialogRCPtr.Get()), u"tabControl/class/panelViewChildren");
        ASSERT_TRUE(panelRCPtr && panelRCPtr->GetContextMenuDescriptor());
        // Searches column 1, which holds the names, so an empty text finds the row of the nameless
        // child. The row is looked up and not assumed, as it depends on the orders of the
        // children.
        const int32_t row = listRCPtr->FindRowByText(QS::WString(c.childName), 1, true);
        ASSERT_GE(row, 0);
        kit.RightClickRow(RCPtr<QS::LControl>(listRCPtr->GetColumn(0).Get()), row);
        EXPECT_EQ(listRCPtr->GetSelectedIndex(), row);
        kit.ChooseMenuItem(u"Edit Child Control...");
        kit.Pump();
        // Stops the test if the count is wrong, because the next step asks for the second dialog
        // by index. For the nameless child the count remains 1, the holding dialog alone.
        ASSERT_EQ(QS::GetControlEditDialogCount(), c.dialogs);
        if (c.dialogs == 2) {
            // Index 0 is the holding dialog and index 1 the one just opened, which must edit the
            // child that was clicked.
            const RCPtr<QS::LControlEditDlg> childRCPtr = QS::GetControlEditDialog(1);
            EXPECT_EQ(Text(childRCPtr->GetEditedDescriptor()->GetName()), c.childName);
        }
        // Closes the dialogs of this case, so that the count of the next one starts from nothing
        // again.
        EXPECT_TRUE(QS::CloseAllControlEditDialogs());
        kit.Pump();
    }
}

} // namespace ControlEditStringPropertyPanelTests
