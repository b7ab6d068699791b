/*
 * Drives an editor panel that lists an application skin's top-level controls and adds, edits and
 * removes them. A test opens the panel in a host window, checks its initialize result, hands it a
 * small skin built in memory and then clicks as a user would. Dialogs and message boxes are
 * scripted on the kit before the click that opens them. Results are read from three places: the
 * skin's own descriptors, the cells the list shows, and the host's count of reported value
 * changes. The panel edits the skin object it was given, so a test that checks the outcome keeps
 * its pointer to that skin.
 */
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/SkinEditor/AppChildrenPanel.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/TestText.h"

namespace AppChildrenPanelTests {

using QS::LAppChildrenPanel;
using QS::RCPtr;

constexpr const char16_t* kPanelClass = u"Framework.AppChildrenPanel";
constexpr const char16_t* kPanelSkin = u"Skinning.Panel";
constexpr const char16_t* kList = u"multiColumnListBox";

// The answers a case can script for the removal question, and the button set that question must be
// asked with. Add and edit cases carry 0 as their answer, which is not read because they expect a
// dialog instead.
constexpr int32_t kYes = 6;
constexpr int32_t kNo = 7;
constexpr uint32_t kYesNo = 4;

// Copies by length rather than up to a terminator, and the result owns its characters, so it stays
// usable after a temporary WString is gone.
std::u16string Text(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

using TestSupport::Utf8;
using TestSupport::Wide;
using Rows = std::vector<std::vector<std::u16string>>;

// The panel with its menu handler in reach, to read the handler's answer.
class ProbeChildrenPanel : public LAppChildrenPanel {
public:
    using LAppChildrenPanel::LAppChildrenPanel;
    using LAppChildrenPanel::OnButtonClick;
    using LAppChildrenPanel::OnContextMenuItem;
};

// Holds bare pointers and owns nothing, so the strings must outlive it; the tables here use
// literals, which do.
struct Control {
    const char16_t* className;
    const char16_t* name;
    const char16_t* skin;  // a skin registered for the class
};

// An application skin "Deck" holding these top-level controls in this order.
RCPtr<QS::LAppSkin> Deck(const std::vector<Control>& controls)
{
    const QS::AppSkinName skinName(QS::WString(QSW("Deck")));
    QS::RCPtrArray<QS::LControlDescriptor> descriptors;
    for (const Control& control : controls) {
        // Every descriptor is created under the same skin name as the application skin built
        // below, the key that the add, edit and remove test checks again after each change.
        RCPtr<QS::LControlDescriptor> descriptorRCPtr(
            new QS::LControlDescriptor(Wide(control.className), Wide(control.name), skinName));
        // When the class has no skin of that name, Assign is skipped and the control is added all
        // the same. A misspelled skin in a case therefore surfaces as a mismatch in the ControlsOf
        // rows, not as an error here.
        if (const RCPtr<QS::LSkinDescriptor> skinRCPtr =
                QS::FindSkinControlDescriptor(Wide(control.className), Wide(control.skin)))
            descriptorRCPtr->Assign(skinRCPtr);
        descriptors.Add(descriptorRCPtr);
    }
    return QS::LAppSkin::Create(skinName, nullptr, nullptr, descriptors);
}

// Each top-level control as (class, name, its control skin's name).
Rows ControlsOf(const QS::LAppSkin& skin)
{
    // Reads the skin itself and not the panel, so it tells what was really changed; Shown gives
    // the other half, what the user sees.
    Rows rows;
    const QS::RCPtrArray<QS::LControlDescriptor>& descriptors = skin.GetDescriptors();
    for (uint32_t i = 0; i < descriptors.GetCount(); ++i) {
        const QS::LControlDescriptor& descriptor = *descriptors[i];
        // A control without a control skin gives "-" as its third column, so the missing skin can
        // be compared like any other value instead of being dereferenced.
        rows.push_back({Text(descriptor.GetClassName()), Text(descriptor.GetName()),
                        descriptor.GetControlSkin() ? Text(descriptor.GetControlSkin()->GetSkinName()) : u"-"});
    }
    return rows;
}

const Control kTitle{u"Framework.Label", u"title", u"Main"};
const Control kPlay{u"Framework.Button", u"play", u"Main"};
const Control kDeckPanel{u"Framework.Panel", u"deck", u"Framed"};

// Keeps one kit for the whole test and at most one host at a time. The accessors look controls up
// afresh on each call, so after another Open they refer to the new panel and not to the one before
// it. They dereference the host and need an Open that succeeded.
class AppChildrenPanelTest : public ::testing::Test {
public:
    void TearDown() override
    {
        // The host was built from the kit, so it is released first and the kit finishes with no
        // panel left open.
        host.reset();
        kit.Finish();
    }

    // Starts over with a new panel, and so with a new count of value changes, which lets table
    // tests call it once per case. An empty removedChild leaves the layout whole. A failed
    // Initialize is not checked here: callers compare InitializeResult themselves, since some
    // tests want the failure.
    void Open(std::u16string removedChild = {}, std::vector<std::pair<std::u16string, std::u16string>> texts = {})
    {
        // Without this, make_unique would build the new panel while the old one was still alive,
        // because the assignment releases the old host only afterwards.
        host.reset();
        TestSupport::EditorPanelHost::Options options;
        options.skinName = kPanelSkin;
        options.removedChild = std::move(removedChild);
        options.panelTexts = std::move(texts);
        // If construction throws, the assignment never happens and host stays null; the menu
        // command test depends on being able to catch that exception.
        host = std::make_unique<TestSupport::EditorPanelHost>(kit, kPanelClass,
                                                              TestSupport::PanelClass<ProbeChildrenPanel>(), options);
    }
    RCPtr<ProbeChildrenPanel> Panel() const { return host->Panel<ProbeChildrenPanel>(); }
    RCPtr<QS::LMultiColumnListBox> List() { return host->FindAs<QS::LMultiColumnListBox>(kList); }
    RCPtr<QS::LButton> Button(const char16_t* name) { return host->FindAs<QS::LButton>(name); }
    bool Enabled(const char16_t* name) { return Button(name)->IsEnabled(false); }

    // Takes the text from the list's cells, column 0 for the class and column 1 for the name, so a
    // skin changed without a refill of the list is noticed.
    Rows Shown()
    {
        Rows rows;
        const RCPtr<QS::LMultiColumnListBox> listRCPtr = List();
        for (int32_t row = 0; row < listRCPtr->GetRowCount(); ++row)
            rows.push_back({Text(listRCPtr->GetCellText(0, static_cast<uint32_t>(row))),
                            Text(listRCPtr->GetCellText(1, static_cast<uint32_t>(row)))});
        return rows;
    }
    void Select(int32_t row)
    {
        // The range starts and ends on the same row, so a single row is selected. The pump then
        // lets queued work run before the caller clicks or checks anything.
        List()->SetSelection(row, row, true);
        kit.Pump();
    }

    // Declared before host, so that it is destroyed after it even without the explicit order in
    // TearDown.
    TestSupport::EditorKit kit;
    std::unique_ptr<TestSupport::EditorPanelHost> host;
};

// --- Layout ------------------------------------------------------------------------------

// The layout holds what Initialize binds, of the classes it binds them as, and the table
// shows the two headings.
TEST_F(AppChildrenPanelTest, LayoutHoldsWhatThePanelBinds)
{
    struct Row {
        const char16_t* path;
        std::function<bool(QS::LControl*)> isOfClass;
    };
    // dynamic_cast of a null pointer gives null, so a child that is not found fails the
    // expectation for its path in the same way as one of the wrong class.
    auto button = [](QS::LControl* c) { return dynamic_cast<QS::LButton*>(c) != nullptr; };
    const Row rows[] = {
        {kList, [](QS::LControl* c) { return dynamic_cast<QS::LMultiColumnListBox*>(c) != nullptr; }},
        {u"buttonAddChild", button},
        {u"buttonEditChild", button},
        {u"buttonRemoveChild", button},
    };
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    for (const Row& row : rows) {
        SCOPED_TRACE(Wide(row.path).ToUtf8().GetString());
        EXPECT_TRUE(row.isOfClass(host->Find(row.path).Get()));
    }
    const RCPtr<QS::LMultiColumnListBox> listRCPtr = List();
    // Asserted, not just expected, because the lines below dereference the list.
    ASSERT_TRUE(listRCPtr);
    EXPECT_EQ(listRCPtr->GetColumnCount(), 2u);
    EXPECT_EQ(listRCPtr->GetColumnHeaderCount(), 2u);
    EXPECT_EQ(Text(listRCPtr->GetColumnHeader(0)->GetLabelText()), u"Control Class");
    EXPECT_EQ(Text(listRCPtr->GetColumnHeader(1)->GetLabelText()), u"Control Name");
    // Nothing shown yet: only the add button is on.
    EXPECT_TRUE(Enabled(u"buttonAddChild"));
    EXPECT_FALSE(Enabled(u"buttonEditChild"));
    EXPECT_FALSE(Enabled(u"buttonRemoveChild"));
}

// A layout that lacks what the panel binds fails Initialize; the panel then refuses the
// setter after its argument check.
TEST_F(AppChildrenPanelTest, MissingChildFailsInitialize)
{
    // Five layouts, each lacking one part. The last path reaches inside the list, so a list that
    // is present but incomplete has to fail as well.
    for (const char16_t* removed : {kList, u"buttonAddChild", u"buttonEditChild", u"buttonRemoveChild",
                                    u"multiColumnListBox/listboxNoScroll2"}) {
        SCOPED_TRACE(Wide(removed).ToUtf8().GetString());
        Open(removed);
        EXPECT_EQ(host->InitializeResult(), QS::QS_E_FAIL);
        ASSERT_TRUE(Panel());
        // The two calls together pin the order of the checks: if the failed state were looked at
        // first, null would answer QS_E_FAIL too.
        EXPECT_EQ(Panel()->SetAppSkin(nullptr), QS::QS_E_INVALIDARG);
        EXPECT_EQ(Panel()->SetAppSkin(Deck({kTitle})), QS::QS_E_FAIL);
        EXPECT_EQ(host->ValueChanges(), 0);
    }
}

// --- The list ----------------------------------------------------------------------------

TEST_F(AppChildrenPanelTest, ShowsTheSkinsControlsInTheirOrder)
{
    struct Case {
        const char* name;
        std::vector<Control> controls;
        Rows shown;
        int32_t selected;
    };
    // The first deck is not in name order: a list sorted by name would show deck, play, title
    // instead of play, title, deck, and fail.
    const Case cases[] = {
        {"three controls, the first selected", {kPlay, kTitle, kDeckPanel},
         {{u"Framework.Button", u"play"}, {u"Framework.Label", u"title"}, {u"Framework.Panel", u"deck"}}, 0},
        {"no controls: nothing to edit or remove", {}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
        ASSERT_EQ(Panel()->SetAppSkin(Deck(c.controls)), QS::QS_S_OK);
        kit.Pump();
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(List()->GetSelectedIndex(), c.selected);
        EXPECT_TRUE(Enabled(u"buttonAddChild"));
        EXPECT_EQ(Enabled(u"buttonEditChild"), c.selected >= 0);
        EXPECT_EQ(Enabled(u"buttonRemoveChild"), c.selected >= 0);
        // Without a row, edit and remove open nothing even when their click arrives.
        for (const char16_t* button : {u"buttonEditChild", u"buttonRemoveChild"}) {
            // With a row selected, the direct call would open a dialog or question that this test
            // has not scripted, so only the empty deck goes on.
            if (c.selected >= 0)
                continue;
            // Calls the handler directly, since both buttons are disabled here and a real click
            // could not be relied on to reach it. It still answers 1, and the counts below show
            // that nothing was opened.
            EXPECT_EQ(Panel()->OnButtonClick(QS::NotificationDistributorRCPtr(Button(button).Get()),
                                             QS::LNotification::Create(QSW("NID_LEFT_CLICK"))),
                      1);
        }
        EXPECT_EQ(kit.ModalCount(), 0);
        EXPECT_EQ(kit.MessageBoxCount(), 0);
        EXPECT_EQ(host->ValueChanges(), 0);
    }
}

// A null skin is refused and leaves the list as it was; giving the same skin again keeps
// the selected row, another skin starts at its first row.
TEST_F(AppChildrenPanelTest, SetAppSkinRefusesNullAndKeepsTheRowOnARefill)
{
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    // Kept in a variable because the refill has to pass the same object; a second Deck with equal
    // controls would count as another skin.
    const RCPtr<QS::LAppSkin> skinRCPtr = Deck({kTitle, kPlay, kDeckPanel});
    ASSERT_EQ(Panel()->SetAppSkin(skinRCPtr), QS::QS_S_OK);
    // Row 2 is picked because a fresh fill selects row 0, so a selection that was lost and set
    // again cannot pass for one that was kept.
    Select(2);
    EXPECT_EQ(Panel()->SetAppSkin(nullptr), QS::QS_E_INVALIDARG);
    EXPECT_EQ(Shown().size(), 3u);
    EXPECT_EQ(List()->GetSelectedIndex(), 2);
    ASSERT_EQ(Panel()->SetAppSkin(skinRCPtr), QS::QS_S_OK);
    EXPECT_EQ(List()->GetSelectedIndex(), 2);
    // The new skin has rows 0 and 1 only, while row 2 was selected until now, so the old index
    // cannot be carried over.
    ASSERT_EQ(Panel()->SetAppSkin(Deck({kPlay, kTitle})), QS::QS_S_OK);
    EXPECT_EQ(List()->GetSelectedIndex(), 0);
    EXPECT_EQ(host->ValueChanges(), 0);
}

// --- Add, edit, remove ---------------------------------------------------------------------

using Script = std::function<void(QS::LDialog&, TestSupport::EditorKit&)>;

// Class typed (no skin registered for it) or picked (its first skin, unless one is
// named), then the name typed over the old one.
Script Child(std::u16string className, bool pick, std::u16string name, std::u16string skin = {})
{
    // Captures by copy: the script is stored in a case table and runs during a later click, long
    // after the parameters of Child are gone.
    return [=](QS::LDialog& d, TestSupport::EditorKit& k) {
        const RCPtr<QS::LControl> classRCPtr = k.Find(d, u"comboTextBoxControlClassName");
        if (pick) {
            k.PickItem(classRCPtr, className);
        } else {
            // On an edit the box already shows the control's class, so it is emptied before the
            // new class is typed.
            k.ClearText(classRCPtr);
            k.TypeAndEnter(classRCPtr, className);
        }
        // An empty skin leaves the dialog's own choice alone, which is what the cases expecting a
        // first skin or a skin of the control's own need.
        if (!skin.empty())
            k.PickItem(k.Find(d, u"listBoxSkinName"), skin);
        const RCPtr<QS::LControl> nameRCPtr = k.Find(d, u"textBoxControlName");
        // On an edit the box holds the old name; without clearing it, typing "stop" would add to
        // "play" instead of replacing it.
        k.ClearText(nameRCPtr);
        k.TypeText(nameRCPtr, name);
        k.Click(k.Find(d, u"buttonOK"));
    };
}

TEST_F(AppChildrenPanelTest, ControlsAreAddedEditedAndRemoved)
{
    struct Case {
        const char* name;
        std::vector<Control> controls;
        // Row to select before the click; -1 goes with an empty deck, which has no row to select.
        int32_t selected;
        const char16_t* button;
        Script script;                 // the dialog's, when one opens
        std::u16string question;       // the removal's, when one is asked
        int32_t answer;
        Rows after;                    // (class, name, control skin)
        // -1 when the list ends up empty; the remove button must then be disabled.
        int32_t selectedAfter;
        // Value changes the host must have counted: one for a completed action, none for a
        // cancelled dialog or a declined question.
        int32_t changes;
    };
    // The selection after a removal keeps its index where it can. Taking row 1 of title, play,
    // deck moves deck up to row 1, which stays selected; taking row 1 of title, play leaves only
    // row 0, so the selection falls to 0; taking the only row gives -1. An add does not move the
    // selection to the new last row, but an add to an empty list goes from -1 to 0. A control
    // given a class without a registered skin gets one named from class and name, such as
    // "Demo.Knob:knob1".
    const Case cases[] = {
        {"add on a chosen skin goes last", {kTitle, kPlay}, 0, u"buttonAddChild",
         Child(u"Framework.Label", true, u"meter"), {}, 0,
         {{u"Framework.Label", u"title", u"Main"}, {u"Framework.Button", u"play", u"Main"},
          {u"Framework.Label", u"meter", u"Main"}},
         0, 1},
        {"add without a skin gets a skin of its own", {}, -1, u"buttonAddChild",
         Child(u"Demo.Knob", false, u"knob1"), {}, 0, {{u"Demo.Knob", u"knob1", u"Demo.Knob:knob1"}}, 0, 1},
        {"add cancelled", {kTitle}, 0, u"buttonAddChild",
         [](QS::LDialog& d, TestSupport::EditorKit& k) { k.Click(k.Find(d, u"buttonCancel")); }, {}, 0,
         {{u"Framework.Label", u"title", u"Main"}}, 0, 0},
        {"edit of class and name keeps the place", {kTitle, kPlay, kDeckPanel}, 1, u"buttonEditChild",
         Child(u"Framework.Label", true, u"stop"), {}, 0,
         {{u"Framework.Label", u"title", u"Main"}, {u"Framework.Label", u"stop", u"Main"},
          {u"Framework.Panel", u"deck", u"Framed"}},
         1, 1},
        {"edit to a skin of its own", {kTitle, kPlay}, 0, u"buttonEditChild", Child(u"Demo.Knob", false, u"knob2"),
         {}, 0, {{u"Demo.Knob", u"knob2", u"Demo.Knob:knob2"}, {u"Framework.Button", u"play", u"Main"}}, 0, 1},
        {"remove confirmed", {kTitle, kPlay, kDeckPanel}, 1, u"buttonRemoveChild", nullptr,
         u"Are you sure you want to remove Control: play", kYes,
         {{u"Framework.Label", u"title", u"Main"}, {u"Framework.Panel", u"deck", u"Framed"}}, 1, 1},
        {"remove of the last row selects the row before", {kTitle, kPlay}, 1, u"buttonRemoveChild", nullptr,
         u"Are you sure you want to remove Control: play", kYes, {{u"Framework.Label", u"title", u"Main"}}, 0, 1},
        {"remove declined", {kTitle, kPlay}, 1, u"buttonRemoveChild", nullptr,
         u"Are you sure you want to remove Control: play", kNo,
         {{u"Framework.Label", u"title", u"Main"}, {u"Framework.Button", u"play", u"Main"}}, 1, 0},
        {"a name holding format sequences is shown as it stands", {{u"Framework.Label", u"%s%n", u"Main"}}, 0,
         u"buttonRemoveChild", nullptr, u"Are you sure you want to remove Control: %s%n", kYes, {}, -1, 1},
        {"remove takes the last control of the name", {kTitle, {u"Framework.Button", u"title", u"Main"}}, 0,
         u"buttonRemoveChild", nullptr, u"Are you sure you want to remove Control: title", kYes,
         {{u"Framework.Label", u"title", u"Main"}}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
        const RCPtr<QS::LAppSkin> skinRCPtr = Deck(c.controls);
        ASSERT_EQ(Panel()->SetAppSkin(skinRCPtr), QS::QS_S_OK);
        if (c.selected >= 0)
            Select(c.selected);
        // The removal cases give nullptr as script, which makes an empty std::function that tests
        // false here and leads to the message box. Either expectation has to be set before the
        // click, because the script runs while the click is being handled.
        if (c.script)
            kit.ExpectModal(u"dialogAddEditChildControl", c.script);
        else
            kit.ExpectMessageBox(c.question, u"Remove Control", kYesNo, c.answer);
        kit.Click(Button(c.button));
        EXPECT_EQ(ControlsOf(*skinRCPtr), c.after);
        // The list has no column for the control skin, so the third value of each expected row is
        // dropped before comparing.
        Rows shown;
        for (const auto& row : c.after)
            shown.push_back({row[0], row[1]});
        EXPECT_EQ(Shown(), shown);
        EXPECT_EQ(List()->GetSelectedIndex(), c.selectedAfter);
        EXPECT_EQ(Enabled(u"buttonRemoveChild"), c.selectedAfter >= 0);
        EXPECT_EQ(host->ValueChanges(), c.changes);
        // Each top-level control stays keyed to the application skin it sits in.
        for (uint32_t i = 0; i < skinRCPtr->GetDescriptors().GetCount(); ++i)
            EXPECT_EQ(Text(skinRCPtr->GetDescriptors()[i]->GetSkinName()), u"Deck");
    }
}

// An edit whose control left the skin while the dialog was open changes nothing, but
// the list is shown again and the change is still told.
TEST_F(AppChildrenPanelTest, AnEditWhoseControlWentChangesNothing)
{
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    const RCPtr<QS::LAppSkin> skinRCPtr = Deck({kTitle, kPlay});
    ASSERT_EQ(Panel()->SetAppSkin(skinRCPtr), QS::QS_S_OK);
    Select(1);
    const Script rename = Child(u"Framework.Label", true, u"stop");
    // Capturing by reference works because the script runs within the click below, while rename
    // and the skin are still in scope.
    kit.ExpectModal(u"dialogAddEditChildControl", [&](QS::LDialog& d, TestSupport::EditorKit& k) {
        RCPtr<QS::LControlDescriptor> removedRCPtr;
        // Index 1 is play, the row being edited. It leaves the skin before the dialog is
        // confirmed, so OK arrives for a control that is no longer there.
        skinRCPtr->GetDescriptors().RemoveItem(1, removedRCPtr);
        rename(d, k);
    });
    kit.Click(Button(u"buttonEditChild"));
    // The extra parentheses around Rows are needed: the preprocessor does not treat braces as
    // grouping, so the commas inside would split the macro's arguments.
    EXPECT_EQ(ControlsOf(*skinRCPtr), (Rows{{u"Framework.Label", u"title", u"Main"}}));
    EXPECT_EQ(Shown(), (Rows{{u"Framework.Label", u"title"}}));
    EXPECT_EQ(host->ValueChanges(), 1);
}

// The dialog is told every name of the skin: a name that exists is refused there, and
// cancelling then changes nothing.
TEST_F(AppChildrenPanelTest, AddRefusesANameTheSkinHolds)
{
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    const RCPtr<QS::LAppSkin> skinRCPtr = Deck({kTitle, kPlay});
    ASSERT_EQ(Panel()->SetAppSkin(skinRCPtr), QS::QS_S_OK);
    // Starts as true so that the test also fails if the script never runs.
    bool okEnabled = true;
    kit.ExpectModal(u"dialogAddEditChildControl", [&](QS::LDialog& d, TestSupport::EditorKit& k) {
        k.PickItem(k.Find(d, u"comboTextBoxControlClassName"), u"Framework.Label");
        // The skin holds "play" and "Play" is typed, so the name check has to ignore case for OK
        // to be disabled.
        k.TypeText(k.Find(d, u"textBoxControlName"), u"Play");
        okEnabled = k.Find(d, u"buttonOK")->IsEnabled(false);
        // This click must have no effect: the dialog has to be still open for the cancel button to
        // be found next.
        k.Click(k.Find(d, u"buttonOK"));
        k.Click(k.Find(d, u"buttonCancel"));
    });
    kit.Click(Button(u"buttonAddChild"));
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(ControlsOf(*skinRCPtr), (Rows{{u"Framework.Label", u"title", u"Main"}, {u"Framework.Button", u"play", u"Main"}}));
    EXPECT_EQ(host->ValueChanges(), 0);
}

// Edit opens the dialog on the row's class and name with the control's own skin
// selected, so OK alone leaves the control as it is (a skin that is not the class's
// first included).
TEST_F(AppChildrenPanelTest, EditPreselectsTheControlsOwnSkin)
{
    QS::Array<QS::WString> skinNames;
    QS::SkinUtils::GetSkinNamesForClass(QS::WString(QSW("Framework.Panel")), skinNames);
    // These two checks guard the meaning of the test. If Main were the panel class's first or only
    // skin, a dialog that ignored the control's skin and just took the first one would pass too.
    ASSERT_GT(skinNames.GetCount(), 1u);
    ASSERT_NE(Text(skinNames[0]), u"Main") << "the fixture needs a control on a skin other than the first";
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    const RCPtr<QS::LAppSkin> skinRCPtr = Deck({kTitle, {u"Framework.Panel", u"deck", u"Main"}});
    ASSERT_EQ(Panel()->SetAppSkin(skinRCPtr), QS::QS_S_OK);
    Select(1);
    // Filled in by the script and compared after the click; if the script does not run they stay
    // empty and the comparisons fail.
    std::u16string className, name, skin;
    kit.ExpectModal(u"dialogAddEditChildControl", [&](QS::LDialog& d, TestSupport::EditorKit& k) {
        className = Text(k.FindAs<QS::LComboBox>(d, u"comboTextBoxControlClassName")->GetLabelText());
        name = Text(k.FindAs<QS::LControl>(d, u"textBoxControlName")->GetLabelText());
        const RCPtr<QS::LListBox> skinsRCPtr = k.FindAs<QS::LListBox>(d, u"listBoxSkinName");
        const int32_t caret = skinsRCPtr->GetCaret();
        // The caret may be negative, which the cast would turn into a huge index, and a caret row
        // need not be selected. In both cases skin stays empty and the check below fails.
        if (caret >= 0 && skinsRCPtr->IsItemSelected(static_cast<uint32_t>(caret)))
            skin = Text(skinsRCPtr->GetItemObjectAt(static_cast<uint32_t>(caret))->ToString());
        k.Click(k.Find(d, u"buttonOK"));
    });
    kit.Click(Button(u"buttonEditChild"));
    EXPECT_EQ(className, u"Framework.Panel");
    EXPECT_EQ(name, u"deck");
    EXPECT_EQ(skin, u"Main");
    EXPECT_EQ(ControlsOf(*skinRCPtr), (Rows{{u"Framework.Label", u"title", u"Main"}, {u"Framework.Panel", u"deck", u"Main"}}));
    // OK counts as a change even when the control ends up the same, so the host is told once.
    EXPECT_EQ(host->ValueChanges(), 1);
}

// A control added without a skin gets one of its own whose look list holds one look of
// the first registered look name.
TEST_F(AppChildrenPanelTest, TheOwnSkinOfANewControlHasOneLook)
{
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    const RCPtr<QS::LAppSkin> skinRCPtr = Deck({});
    ASSERT_EQ(Panel()->SetAppSkin(skinRCPtr), QS::QS_S_OK);
    kit.ExpectModal(u"dialogAddEditChildControl", Child(u"Demo.Knob", false, u"knob1"));
    kit.Click(Button(u"buttonAddChild"));
    ASSERT_EQ(skinRCPtr->GetDescriptors().GetCount(), 1u);
    const RCPtr<QS::LControlDescriptor> addedRCPtr = skinRCPtr->GetDescriptors()[0];
    // The identifier carries the application skin's name and the control's name, here Deck and
    // knob1.
    EXPECT_EQ(Text(addedRCPtr->GetIdentifier()->ToString()), u"-App-:Deck:knob1");
    ASSERT_TRUE(addedRCPtr->GetLayout());
    const RCPtr<QS::LSkinDescriptor> controlSkinRCPtr = addedRCPtr->GetControlSkin();
    ASSERT_TRUE(controlSkinRCPtr);
    // The part after the class is the skin's name, which has a colon of its own: class
    // "Demo.Knob", then skin "Demo.Knob:knob1".
    EXPECT_EQ(Text(controlSkinRCPtr->GetSkinIdentifier()->ToString()), u"Demo.Knob:Demo.Knob:knob1");
    ASSERT_EQ(controlSkinRCPtr->GetLookCount(), 1u);
    QS::Array<QS::WString> names;
    QS::LLookDescriptorBase::GetNames(names, false);
    ASSERT_GT(names.GetCount(), 0u);
    // Compares pointers, so the look must be based on the registered descriptor itself, not on an
    // equal one. Names and lookup use the same flag, so names[0] is looked up in the set it was
    // listed from.
    EXPECT_EQ((*controlSkinRCPtr->GetLooks())[0]->GetBase().Get(), QS::LLookDescriptorBase::Find(names[0], false).Get());
}

// --- Context menu --------------------------------------------------------------------------

const std::vector<std::pair<std::u16string, std::u16string>> kMenuTexts = {
    {u"CONTEXT_MENU.0.NID_MENU_GOTO_CHILD", u"Edit Control..."},
    {u"CONTEXT_MENU.1.NID_MENU_GOTO_CONTROL", u"Edit Control With Preview..."},
};

// A right click selects its row and opens the menu; outside an application editor
// either command, clicked in the menu, does nothing.
TEST_F(AppChildrenPanelTest, RightClickSelectsTheRowAndTheMenuIsHandledOutsideAnEditor)
{
    // Done before Open, so that the skin already has its context menu when the panel is built.
    kit.AddContextMenuToSkin();
    Open({}, kMenuTexts);
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    const RCPtr<QS::LAppSkin> skinRCPtr = Deck({kTitle, kPlay, kDeckPanel});
    ASSERT_EQ(Panel()->SetAppSkin(skinRCPtr), QS::QS_S_OK);
    kit.Pump();
    const RCPtr<QS::LMenuDescriptor> menuRCPtr = Panel()->GetContextMenuDescriptor();
    ASSERT_TRUE(menuRCPtr);
    ASSERT_EQ(menuRCPtr->GetItemCount(), 2u);
    for (const auto& [id, text] : kMenuTexts) {
        SCOPED_TRACE(Utf8(text));
        // The fill selected row 0, so on the first pass the selection can reach row 1 only through
        // the right click.
        kit.RightClickRow(RCPtr<QS::LControl>(List()->GetColumn(0).Get()), 1);
        EXPECT_EQ(List()->GetSelectedIndex(), 1);
        // Looked up again on each pass, because each right click has to open a menu; the pointer
        // is then held so the popup can still be asked about its state after the command was
        // chosen.
        const RCPtr<QS::LPopupMenu> popupRCPtr =
            RCPtr<QS::LPopupMenu>::Downcast(RCPtr<QS::LControl>(Panel().Get())->GetChild(QSW("contextMenu")));
        ASSERT_TRUE(popupRCPtr && popupRCPtr->IsVisible(true));
        kit.ChooseMenuItem(text);
        kit.Pump();
        EXPECT_TRUE(popupRCPtr->IsClosing()) << "the click reached no item";
        EXPECT_EQ(ControlsOf(*skinRCPtr).size(), 3u);
        EXPECT_EQ(host->ValueChanges(), 0);
    }
}

// A menu item with no command to enter (a sub-menu left empty) fails Initialize with a
// Failed Result naming the line of its kind: one for an item, one for a sub-item.
TEST_F(AppChildrenPanelTest, AMenuCommandThatCannotBeEnteredRaisesFailedResult)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, std::u16string>> texts;
        const char* line;
    };
    // In each list the innermost sub-menu's only entry is numbered 5, with none at 0. In the first
    // the empty sub-menu is an item of the context menu itself; in the second it sits one level
    // deeper, inside Outer, which makes it a sub-item.
    const Case cases[] = {
        {"an item", {{u"CONTEXT_MENU.0.Empty.", u"Empty"}, {u"CONTEXT_MENU.Empty.5.NID_X", u"x"}}, "Line 67"},
        {"a sub-item",
         {{u"CONTEXT_MENU.0.Outer.", u"Outer"},
          {u"CONTEXT_MENU.Outer.0.Inner.", u"Inner"},
          {u"CONTEXT_MENU.Inner.5.NID_X", u"x"}},
         "Line 74"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty if Open does not throw, and then every search below finds nothing and fails.
        // An exception of another type is not caught here and fails the test by itself.
        std::string message;
        try {
            Open({}, c.texts);
        } catch (const QS::FailedResultErrorException& failure) {
            message = failure.what();
        }
        EXPECT_NE(message.find("Failed Result"), std::string::npos) << message;
        EXPECT_NE(message.find("QS::LAppChildrenPanel"), std::string::npos) << message;
        // The expected text is a line number reported by the panel's code, so moving the
        // statements that raise these errors means updating the table.
        EXPECT_NE(message.find(c.line), std::string::npos) << message;
        host.reset();
    }
}

} // namespace AppChildrenPanelTests
