/*
 * Exercises a layout-editor panel that shows one position, size or minimum/maximum record, lets
 * the user edit it and reads it back. The tests open a panel of a given layout class through a
 * fixture, hand it a record with a setter, look at or operate the child controls, and compare what
 * the getter returns with the expected record. Two promises run through the tests: a record that
 * was merely shown reads back exactly as given, even where the controls had to clamp or round it,
 * and the host hears of a value change for user edits but not for setter calls. The host must be
 * opened before a child control is looked up, and the sibling-type panel's height is read after
 * its animation has been run out.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/SkinEditor/SizeOrPositionPanel.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/TestText.h"

namespace SizeOrPositionPanelTests {

using QS::LLayoutDescriptor;
using QS::LSizeOrPositionPanel;
using QS::PositionReference;
using QS::SizeReference;
using QS::LimitReference;
using Position = LLayoutDescriptor::PositionRecord;
using Size = LLayoutDescriptor::SizeRecord;
using Limit = LLayoutDescriptor::LimitRecord;
using Names = std::vector<std::u16string>;

// Class names that pick the layout the host builds. The first yields a panel in position mode,
// while the other two both start in size-to-control mode.
constexpr char16_t kPositionClass[] = u"Framework.ControlEditorDialog.LayoutEditPanel.PositionPanel";
constexpr char16_t kSizeClass[] = u"Framework.ControlEditorDialog.LayoutEditPanel.SizeToControlPanel";
constexpr char16_t kMinMaxClass[] = u"Framework.ControlEditorDialog.LayoutEditPanel.MinMaxSizeToControlPanel";

// The sibling-type panel's height when open, as the editor's layout gives it.
constexpr double kSiblingTypeOpenHeight = 26.0;

// The order matters: the expected selection indices below count these names after the fixed
// entries of the list. The tests use "ghost" for a sibling that must not be in here, so adding
// that name would break them.
const Names kSiblings = {u"knob", u"fader"};

using TestSupport::Wide;

// Copies by explicit length into a standard string, so that names can be compared by value and
// collected in Names.
std::u16string Text(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// Converts each name with Wide and keeps the order, which the panel's list is then expected to
// show. An empty input gives an empty array.
QS::StringArrayT<QS::WChar, char> Array(const Names& names)
{
    QS::StringArrayT<QS::WChar, char> array;
    for (const std::u16string& name : names)
        array.Add(Wide(name));
    return array;
}

// The anchor and relative offset are float while the absolute offset is double. Records are later
// compared exactly, so the expected values are built through the same function and go through the
// same narrowing.
Position MakePosition(PositionReference reference, const std::u16string& name, float anchor, float relOffset,
                      double absOffset)
{
    Position record;
    record.reference = reference;
    record.name = Wide(name);
    record.anchor = anchor;
    record.relOffset = relOffset;
    record.absOffset = absOffset;
    return record;
}

// A size record has no anchor; otherwise it is filled like a position record. The name is set for
// any reference, and tests pass an empty one where the reference names no sibling.
Size MakeSize(SizeReference reference, const std::u16string& name, float relOffset, double absOffset)
{
    Size record;
    record.reference = reference;
    record.name = Wide(name);
    record.relOffset = relOffset;
    record.absOffset = absOffset;
    return record;
}

// Takes the same arguments as the size version but with its own reference type, so a limit cannot
// be passed where a size is expected.
Limit MakeLimit(LimitReference reference, const std::u16string& name, float relOffset, double absOffset)
{
    Limit record;
    record.reference = reference;
    record.name = Wide(name);
    record.relOffset = relOffset;
    record.absOffset = absOffset;
    return record;
}

// Field by field, so a failure names the field; floats compared exactly, as given.
void ExpectSame(const Position& actual, const Position& expected)
{
    EXPECT_EQ(actual.reference, expected.reference);
    EXPECT_EQ(Text(actual.name), Text(expected.name));
    EXPECT_EQ(actual.anchor, expected.anchor);
    EXPECT_EQ(actual.relOffset, expected.relOffset);
    EXPECT_EQ(actual.absOffset, expected.absOffset);
}

// The EXPECT macros do not stop at the first mismatch, so one run reports all the fields that
// differ. A caller's SCOPED_TRACE tells which case they belong to.
void ExpectSame(const Size& actual, const Size& expected)
{
    EXPECT_EQ(actual.reference, expected.reference);
    EXPECT_EQ(Text(actual.name), Text(expected.name));
    EXPECT_EQ(actual.relOffset, expected.relOffset);
    EXPECT_EQ(actual.absOffset, expected.absOffset);
}

void ExpectSame(const Limit& actual, const Limit& expected)
{
    EXPECT_EQ(actual.reference, expected.reference);
    EXPECT_EQ(Text(actual.name), Text(expected.name));
    EXPECT_EQ(actual.relOffset, expected.relOffset);
    EXPECT_EQ(actual.absOffset, expected.absOffset);
}

// Holds one editor kit for the whole test and at most one panel host at a time. Opening another
// panel replaces the host, so a control fetched from an earlier panel is not the one the lookup
// helpers return afterwards.
class SizeOrPositionPanelTest : public ::testing::Test {
protected:
    // The host was built on the kit, so it has to go before the kit is finished.
    void TearDown() override
    {
        mHost.reset();
        kit.Finish();
    }

    // A fresh host with a panel of that class; the previous one goes first.
    TestSupport::EditorPanelHost& Open(std::u16string_view className, std::u16string removedChild = {})
    {
        // Without this reset the new host would be constructed while the old one was still alive,
        // because the assignment below releases the old one after make_unique has returned.
        mHost.reset();
        TestSupport::EditorPanelHost::Options options;
        options.removedChild = std::move(removedChild);
        mHost = std::make_unique<TestSupport::EditorPanelHost>(kit, className,
                                                               TestSupport::PanelClass<LSizeOrPositionPanel>(),
                                                               options);
        return *mHost;
    }
    // The host's panel, initialised as the editor's layout makes it.
    QS::RCPtr<LSizeOrPositionPanel> OpenPanel(std::u16string_view className)
    {
        TestSupport::EditorPanelHost& host = Open(className);
        // EXPECT is used since the ASSERT macros return without a value and do not compile in a
        // function that returns one. A failed initialise is therefore recorded and the panel still
        // returned; callers stop on a null panel with their own ASSERT_TRUE.
        EXPECT_EQ(host.InitializeResult(), QS::QS_S_OK);
        return host.Panel<LSizeOrPositionPanel>();
    }

    // These lookups go through the current host, so they dereference a null pointer if used before
    // Open. Paths are relative to the panel, with a slash between a parent and its child.
    QS::RCPtr<QS::LComboBox> Combo(std::u16string_view name) { return mHost->FindAs<QS::LComboBox>(name); }
    QS::RCPtr<QS::LButton> Button(std::u16string_view path) { return mHost->FindAs<QS::LButton>(path); }
    QS::RCPtr<QS::LNumericUpDown> Entry(std::u16string_view path) { return mHost->FindAs<QS::LNumericUpDown>(path); }
    QS::RCPtr<QS::LControl> SiblingTypePanel() { return mHost->Find(u"sizeToSibTypePanel"); }

    // Reads the list entries in display order. A missing combo box or list gives an empty result,
    // and an entry without an object becomes an empty string so that later indices still match the
    // selection index.
    static Names Items(const QS::RCPtr<QS::LComboBox>& comboRCPtr)
    {
        Names items;
        const QS::RCPtr<QS::LListBox> listRCPtr = comboRCPtr ? comboRCPtr->GetListBox() : nullptr;
        for (uint32_t i = 0; listRCPtr && i < listRCPtr->GetItemCount(); ++i) {
            const QS::RCPtr<QS::LTaggableObject> itemRCPtr = listRCPtr->GetItemObjectAt(i);
            items.push_back(itemRCPtr ? Text(itemRCPtr->ToString()) : u"");
        }
        return items;
    }
    // The entry stores its value normalised, so it is mapped back to the entry's own range before
    // comparing. The entry must exist; there is no null check here.
    static double Shown(const QS::RCPtr<QS::LNumericUpDown>& entryRCPtr)
    {
        return entryRCPtr->NormalizedToValue(entryRCPtr->GetValue());
    }
    // Lets a running animation of the sibling-type panel end.
    void Settle()
    {
        // The tick is advanced first, so that the pump which follows runs with the later time. The
        // height checks rely on 1000 being enough for the animation to have ended.
        kit.System().AdvanceTick(1000);
        kit.Pump();
    }

    // Declared before the host so that it is destroyed after it, members being destroyed in
    // reverse order. Swapping the two would leave the host outliving the kit it was given.
    TestSupport::EditorKit kit;
    std::unique_ptr<TestSupport::EditorPanelHost> mHost;
};

// --- The layout ------------------------------------------------------------------------

TEST_F(SizeOrPositionPanelTest, TheLayoutChoosesTheModeAndHoldsTheChildrenOfTheirClasses)
{
    // A child's path with a test of its class. A plain function pointer is enough because the
    // lambdas assigned to it capture nothing.
    struct Child {
        std::u16string path;
        bool (*isOfClass)(const QS::RCPtr<QS::LControl>&);
    };
    // The downcast gives an empty pointer for a control of another class, and the double negation
    // turns that into false. A missing child therefore fails the same check as one of the wrong
    // class.
    auto isCombo = [](const QS::RCPtr<QS::LControl>& c) { return !!QS::RCPtr<QS::LComboBox>::Downcast(c); };
    auto isButton = [](const QS::RCPtr<QS::LControl>& c) { return !!QS::RCPtr<QS::LButton>::Downcast(c); };
    auto isEntry = [](const QS::RCPtr<QS::LControl>& c) { return !!QS::RCPtr<QS::LNumericUpDown>::Downcast(c); };
    auto isPanel = [](const QS::RCPtr<QS::LControl>& c) { return !!QS::RCPtr<QS::LPanel>::Downcast(c); };
    auto isControl = [](const QS::RCPtr<QS::LControl>& c) { return !!c; };
    // The value entries common to all three layouts, appended to each case's own children below so
    // that they are stated once.
    const std::vector<Child> values = {
        {u"relativeAbsolutePanel", isControl},
        {u"relativeAbsolutePanel/numericUpDownAbsSize", isEntry},
        {u"relativeAbsolutePanel/numericUpDownRelativeSize", isEntry},
    };
    struct Case {
        std::u16string className;
        LSizeOrPositionPanel::Mode mode;
        std::vector<Child> children;
    };
    const Case cases[] = {
        {kPositionClass,
         LSizeOrPositionPanel::kModePosition,
         {{u"comboBoxPositionToControl", isCombo}, {u"buttonIsDocked", isButton}, {u"numericUpDownAnchor", isEntry}}},
        {kSizeClass,
         LSizeOrPositionPanel::kModeSizeToControl,
         {{u"comboBoxSizeToControl", isCombo},
          {u"sizeToSibTypePanel", isPanel},
          {u"sizeToSibTypePanel/toSibLayout", isButton},
          {u"sizeToSibTypePanel/toSibWidth", isButton},
          {u"sizeToSibTypePanel/toSibHeight", isButton}}},
        // The class name does not make a minimum/maximum panel; showing such a record does.
        {kMinMaxClass, LSizeOrPositionPanel::kModeSizeToControl, {{u"comboBoxSizeToControl", isCombo}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className.begin(), c.className.end()));
        const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = OpenPanel(c.className);
        ASSERT_TRUE(panelRCPtr);
        EXPECT_EQ(panelRCPtr->GetMode(), c.mode);
        std::vector<Child> children = c.children;
        children.insert(children.end(), values.begin(), values.end());
        for (const Child& child : children) {
            // Narrowing character by character is enough for a trace label, as the paths are plain
            // ASCII.
            SCOPED_TRACE(std::string(child.path.begin(), child.path.end()));
            EXPECT_TRUE(child.isOfClass(mHost->Find(child.path)));
        }
    }
}

// These ranges explain the clamped numbers in the record tests: an anchor of 1.5 is shown as 1.0,
// a relative offset of 2500 as 999.9999 and an absolute offset of 20000 as 9999.
TEST_F(SizeOrPositionPanelTest, EntriesTakeTheirRangesDecimalsAndSteps)
{
    struct Case {
        std::u16string path;
        double minimum;
        double maximum;
        int32_t decimals;
        double step;
    };
    const Case cases[] = {
        {u"numericUpDownAnchor", 0.0, 1.0, 4, 0.05},
        {u"relativeAbsolutePanel/numericUpDownAbsSize", -9999.0, 9999.0, 0, 1.0},
        {u"relativeAbsolutePanel/numericUpDownRelativeSize", -999.9999, 999.9999, 4, 0.05},
    };
    // The position layout is used because it has the anchor entry as well as the two offset
    // entries.
    OpenPanel(kPositionClass);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        const QS::RCPtr<QS::LNumericUpDown> entryRCPtr = Entry(c.path);
        ASSERT_TRUE(entryRCPtr);
        EXPECT_EQ(entryRCPtr->GetMinValue(), c.minimum);
        EXPECT_EQ(entryRCPtr->GetMaxValue(), c.maximum);
        EXPECT_EQ(entryRCPtr->GetDecimalPlaces(), c.decimals);
        EXPECT_EQ(entryRCPtr->GetIncrement(), c.step);
    }
}

TEST_F(SizeOrPositionPanelTest, AMissingSiblingTypeButtonFailsInitializeAndThePanelRefusesEverything)
{
    // One child to leave out of the layout, the result Initialize should give without it, and the
    // text to look for in the error report.
    struct Case {
        std::u16string removed;
        QS::Result initialize;
        const char* line; // the report's line, "" when nothing is reported
    };
    // The line numbers are matched as text in the reported message, so an edit that moves the
    // reporting statements in Initialize has to be followed here.
    const Case cases[] = {
        {u"sizeToSibTypePanel/toSibLayout", QS::QS_E_FAIL, "Line 67"},
        {u"sizeToSibTypePanel/toSibWidth", QS::QS_E_FAIL, "Line 68"},
        {u"sizeToSibTypePanel/toSibHeight", QS::QS_E_FAIL, "Line 69"},
        // The sibling-type panel itself is optional.
        {u"sizeToSibTypePanel", QS::QS_S_OK, ""},
        // So is none of the panel's other children: it never uses one it lacks.
        {u"relativeAbsolutePanel/numericUpDownAbsSize", QS::QS_E_FAIL, ""},
        {u"comboBoxSizeToControl", QS::QS_E_FAIL, ""},
    };
    const Size record = MakeSize(SizeReference::SiblingWidth, u"knob", 0.5f, 12.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.removed.begin(), c.removed.end()));
        // Capturing starts before the host is opened, since initialising happens while it is
        // built. It ends right after, because googletest allows one stderr capture at a time and
        // the next case starts another.
        testing::internal::CaptureStderr();
        TestSupport::EditorPanelHost& host = Open(kSizeClass, c.removed);
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_EQ(host.InitializeResult(), c.initialize);
        // With an empty line the report is not examined; the case then rests on the result codes
        // and the record comparison.
        if (*c.line != 0) {
            EXPECT_NE(reported.find("Runtime Error : Null Pointer : Child Control Not Found : "
                                    "QS::LSizeOrPositionPanel::Initialize : "),
                      std::string::npos)
                << reported;
            EXPECT_NE(reported.find(c.line), std::string::npos) << reported;
        }
        const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = host.Panel<LSizeOrPositionPanel>();
        ASSERT_TRUE(panelRCPtr);
        // The marker name and Parent reference make a write visible: if the getter fails, this
        // record must come back unchanged.
        Size read = MakeSize(SizeReference::Parent, u"untouched", 0.0f, 0.0);
        // After a failed initialise both the setter and the getter are expected to answer
        // QS_E_FAIL. Without the sibling-type panel as a whole they work, and the SiblingWidth
        // record for "knob" reads back complete.
        const QS::Result expected = c.initialize == QS::QS_S_OK ? QS::QS_S_OK : QS::QS_E_FAIL;
        EXPECT_EQ(panelRCPtr->SetSize(record, Array(kSiblings), false), expected);
        EXPECT_EQ(panelRCPtr->GetSize(read), expected);
        ExpectSame(read, expected == QS::QS_S_OK ? record : MakeSize(SizeReference::Parent, u"untouched", 0.0f, 0.0));
        // The host is new in each case, so its count starts fresh and needs no clearing.
        EXPECT_EQ(host.ValueChanges(), 0);
    }
}

// --- Showing and reading back untouched ----------------------------------------------------

TEST_F(SizeOrPositionPanelTest, PositionRecordsShowAndReadBackAsGiven)
{
    // What is given is kept apart from what is shown. In the mouse case docked is given as true,
    // the button shows off and disabled, and the getter must still return true.
    struct Case {
        const char* name;
        Position record;
        bool docked;
        bool topLevel;
        Names items;
        int32_t selected;
        std::u16string shown;
        bool dockedShown;
        bool dockedEnabled;
        double absShown;
        double relShown;
        double anchorShown;
    };
    // Below a parent the fixed entries come first, which puts "knob" at index 2 and "fader" at 3.
    // A top-level panel lists its three fixed references and leaves the siblings out, although the
    // test passes them in both cases.
    const Names childItems = {u"PARENT", u"CLIENT", u"knob", u"fader"};
    const Names topItems = {u"SCREEN", u"ACTIVE_WINDOW", u"MOUSE_POSITION"};
    // The records cover what the controls cannot show faithfully. "ghost" is not in the list, so
    // entry 0, PARENT, is selected, yet the record must read back as Sibling "ghost". Reference
    // value 3 lies beyond the three top-level entries and selects nothing, index -1. An absolute
    // offset of 20000 is shown as 9999 and still reads back as 20000.
    const Case cases[] = {
        {"the parent", MakePosition(PositionReference::Parent, u"", 0.5f, 0.25f, 12.0), true, false, childItems, 0,
         u"PARENT", true, true, 12.0, 0.25, 0.5},
        {"the client area", MakePosition(PositionReference::Client, u"", 0.0f, 0.0f, -3.0), false, false, childItems,
         1, u"CLIENT", false, true, -3.0, 0.0, 0.0},
        {"a sibling found", MakePosition(PositionReference::Sibling, u"fader", 1.0f, -1.0f, 0.0), false, false,
         childItems, 3, u"fader", false, true, 0.0, -1.0, 1.0},
        {"a sibling not offered", MakePosition(PositionReference::Sibling, u"ghost", 0.0f, 0.0f, 0.0), false, false,
         childItems, 0, u"PARENT", false, true, 0.0, 0.0, 0.0},
        {"the mouse, top-level", MakePosition(PositionReference::Sibling, u"MOUSE_POSITION", 0.0f, 0.0f, 0.0), true,
         true, topItems, 2, u"MOUSE_POSITION", false, false, 0.0, 0.0, 0.0},
        {"a kind beyond the list", MakePosition(static_cast<PositionReference>(3), u"", 0.0f, 0.0f, 0.0), false, true,
         topItems, -1, u"", false, false, 0.0, 0.0, 0.0},
        {"offsets shown clamped or rounded", MakePosition(PositionReference::Parent, u"", 1.5f, 2500.0f, 20000.0),
         false, false, childItems, 0, u"PARENT", false, true, 9999.0, 999.9999, 1.0},
        {"a fractional absolute offset", MakePosition(PositionReference::Parent, u"", 0.0f, 0.0f, 12.5), false, false,
         childItems, 0, u"PARENT", false, true, 12.5, 0.0, 0.0},
        {"a negative fractional one", MakePosition(PositionReference::Parent, u"", 0.0f, 0.0f, -12.5), false, false,
         childItems, 0, u"PARENT", false, true, -12.5, 0.0, 0.0},
    };
    const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = OpenPanel(kPositionClass);
    ASSERT_TRUE(panelRCPtr);
    const QS::RCPtr<QS::LComboBox> comboRCPtr = Combo(u"comboBoxPositionToControl");
    const QS::RCPtr<QS::LButton> dockedRCPtr = Button(u"buttonIsDocked");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one panel and host, so the count is cleared to make the zero below speak
        // for this SetPosition alone.
        mHost->ClearValueChanges();
        ASSERT_EQ(panelRCPtr->SetPosition(c.record, c.docked, Array(kSiblings), c.topLevel), QS::QS_S_OK);
        EXPECT_EQ(mHost->ValueChanges(), 0);
        EXPECT_EQ(Items(comboRCPtr), c.items);
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), c.selected);
        // With nothing selected the label is not checked, which leaves the shown text in that case
        // without effect.
        if (c.selected >= 0) {
            EXPECT_EQ(Text(comboRCPtr->GetLabelText()), c.shown);
        }
        EXPECT_EQ(dockedRCPtr->IsOn(), c.dockedShown);
        EXPECT_EQ(dockedRCPtr->IsEnabled(false), c.dockedEnabled);
        // The absolute entry shows whole numbers only, and keeps the value as given.
        const QS::RCPtr<QS::LNumericUpDown> absRCPtr = Entry(u"relativeAbsolutePanel/numericUpDownAbsSize");
        // For 12.5 the text may be 12 or 13: it has to be a whole number and lie within a half of
        // the value. The direction of rounding is left open on purpose, while the entry's value
        // itself must still be 12.5.
        const double absText = absRCPtr->GetTextBox()->GetLabelText().ToDouble();
        EXPECT_NEAR(absText, std::round(absText), 1e-6);
        EXPECT_NEAR(absText, c.absShown, 0.5 + 1e-6);
        EXPECT_NEAR(Shown(absRCPtr), c.absShown, 1e-9);
        EXPECT_NEAR(Shown(Entry(u"relativeAbsolutePanel/numericUpDownRelativeSize")), c.relShown, 1e-9);
        EXPECT_DOUBLE_EQ(Shown(Entry(u"numericUpDownAnchor")), c.anchorShown);

        Position read;
        // Starts as the opposite of the expected answer, so a getter that forgot to write it would
        // be caught.
        bool docked = !c.docked;
        ASSERT_EQ(panelRCPtr->GetPosition(read, docked), QS::QS_S_OK);
        ExpectSame(read, c.record);
        EXPECT_EQ(docked, c.docked);
    }
}

TEST_F(SizeOrPositionPanelTest, SizeRecordsShowTheSiblingTypeAndReadBackAsGiven)
{
    // The opens field gives the direction of the animation as well as the final height: 26 when
    // the panel opens and 0 when it closes.
    struct Case {
        const char* name;
        Size record;
        bool topLevel;
        Names items;
        int32_t selected;
        bool opens;                // the sibling-type panel expands (else collapses)
        std::u16string buttonOn;   // the one sibling-type button on
    };
    // A size can also refer to the control itself, so SELF takes index 2 and the siblings move to
    // 3 and 4, one further than in the position list.
    const Names childItems = {u"PARENT", u"CLIENT", u"SELF", u"knob", u"fader"};
    // The cases share one panel, so their order counts. The final case names no sibling and
    // expects "toSibWidth" on, the same button that the case before it turned on.
    const Case cases[] = {
        {"itself", MakeSize(SizeReference::Self, u"", 0.0f, 40.0), false, childItems, 2, false, u"toSibLayout"},
        {"a sibling's layout", MakeSize(SizeReference::Sibling, u"knob", 1.0f, 0.0), false, childItems, 3, true,
         u"toSibLayout"},
        {"a sibling's width", MakeSize(SizeReference::SiblingWidth, u"fader", 0.5f, -4.0), false, childItems, 4, true,
         u"toSibWidth"},
        {"a sibling's height", MakeSize(SizeReference::SiblingHeight, u"knob", 0.0f, 0.0), false, childItems, 3, true,
         u"toSibHeight"},
        {"a sibling not offered", MakeSize(SizeReference::SiblingWidth, u"ghost", 0.0f, 20000.0), false, childItems, 0,
         true, u"toSibWidth"},
        {"the active window, top-level", MakeSize(SizeReference::Client, u"", 1.0f, 0.0), true,
         {u"SCREEN", u"ACTIVE_WINDOW", u"SELF"}, 1, false, u"toSibWidth"},
    };
    const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = OpenPanel(kSizeClass);
    ASSERT_TRUE(panelRCPtr);
    const QS::RCPtr<QS::LComboBox> comboRCPtr = Combo(u"comboBoxSizeToControl");
    const QS::RCPtr<QS::LControl> typePanelRCPtr = SiblingTypePanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mHost->ClearValueChanges();
        ASSERT_EQ(panelRCPtr->SetSize(c.record, Array(kSiblings), c.topLevel), QS::QS_S_OK);
        EXPECT_EQ(mHost->ValueChanges(), 0);
        EXPECT_EQ(panelRCPtr->GetMode(), LSizeOrPositionPanel::kModeSizeToControl);
        EXPECT_EQ(Items(comboRCPtr), c.items);
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), c.selected);
        // Must be asked before Settle, while the animation is still under way. A setter is
        // expected to start one even if the panel is already in that state: the three sibling
        // cases after the first opening one each expect it to be expanding again.
        EXPECT_EQ(typePanelRCPtr->IsExpanding(1), c.opens);
        EXPECT_EQ(typePanelRCPtr->IsCollapsing(1), !c.opens);
        // Checks all three buttons, so a second one left on fails as surely as the expected one
        // being off.
        for (const std::u16string button : {u"toSibLayout", u"toSibWidth", u"toSibHeight"})
            EXPECT_EQ(Button(u"sizeToSibTypePanel/" + button)->IsOn(), button == c.buttonOn)
                << std::string(button.begin(), button.end());
        // The height changes with the animation and is final once that has ended.
        Settle();
        EXPECT_EQ(typePanelRCPtr->GetRect().height, c.opens ? kSiblingTypeOpenHeight : 0.0);

        Size read;
        ASSERT_EQ(panelRCPtr->GetSize(read), QS::QS_S_OK);
        ExpectSame(read, c.record);
    }
}

TEST_F(SizeOrPositionPanelTest, MinimumAndMaximumRecordsShowAndReadBackAsGiven)
{
    // There is no list of items per case, because a limit's list is the same for all of them.
    struct Case {
        const char* name;
        Limit record;
        int32_t selected;
    };
    // "knob" is passed among the siblings, but a limit's list does not offer it. Entry 0, SELF, is
    // therefore selected while the record still reads back as Child "knob" with -12.5.
    const Case cases[] = {
        {"itself", MakeLimit(LimitReference::Self, u"", 0.0f, 120.0), 0},
        {"the children", MakeLimit(LimitReference::Child, u"Children", 0.5f, 0.0), 1},
        {"a child not offered", MakeLimit(LimitReference::Child, u"knob", 0.0f, -12.5), 0},
    };
    const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = OpenPanel(kMinMaxClass);
    ASSERT_TRUE(panelRCPtr);
    const QS::RCPtr<QS::LComboBox> comboRCPtr = Combo(u"comboBoxSizeToControl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mHost->ClearValueChanges();
        ASSERT_EQ(panelRCPtr->SetMinMaxSize(c.record, Array(kSiblings)), QS::QS_S_OK);
        EXPECT_EQ(mHost->ValueChanges(), 0);
        // The panel opened in size-to-control mode, so the first SetMinMaxSize is what switched
        // it.
        EXPECT_EQ(panelRCPtr->GetMode(), LSizeOrPositionPanel::kModeMinMaxSize);
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma
        // into two macro arguments.
        EXPECT_EQ(Items(comboRCPtr), (Names{u"SELF", u"Children"}));
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), c.selected);
        Limit read;
        ASSERT_EQ(panelRCPtr->GetMinMaxSize(read), QS::QS_S_OK);
        ExpectSame(read, c.record);
    }
}

TEST_F(SizeOrPositionPanelTest, SettersAndGettersRefuseTheWrongModeAndWriteNothing)
{
    // Each field differs from what the setters below are given, so a getter that writes even one
    // field before refusing shows up in the comparison.
    const Position untouchedPosition = MakePosition(PositionReference::Client, u"untouched", 0.5f, 0.5f, 5.0);
    const Size untouchedSize = MakeSize(SizeReference::Client, u"untouched", 0.5f, 5.0);
    const Limit untouchedLimit = MakeLimit(LimitReference::Child, u"untouched", 0.5f, 5.0);
    const auto array = Array(kSiblings);

    {
        SCOPED_TRACE("a position panel");
        const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = OpenPanel(kPositionClass);
        ASSERT_TRUE(panelRCPtr);
        // Taken before the refused setters, to prove that they do not refill the list on their way
        // to failing.
        const Names before = Items(Combo(u"comboBoxPositionToControl"));
        EXPECT_EQ(panelRCPtr->SetSize(MakeSize(SizeReference::Sibling, u"knob", 1.0f, 3.0), array, false), QS::QS_E_FAIL);
        EXPECT_EQ(panelRCPtr->SetMinMaxSize(MakeLimit(LimitReference::Child, u"Children", 1.0f, 3.0), array),
                  QS::QS_E_FAIL);
        EXPECT_EQ(panelRCPtr->GetMode(), LSizeOrPositionPanel::kModePosition);
        EXPECT_EQ(Items(Combo(u"comboBoxPositionToControl")), before);
        Size size = untouchedSize;
        Limit limit = untouchedLimit;
        EXPECT_EQ(panelRCPtr->GetSize(size), QS::QS_E_FAIL);
        EXPECT_EQ(panelRCPtr->GetMinMaxSize(limit), QS::QS_E_FAIL);
        ExpectSame(size, untouchedSize);
        ExpectSame(limit, untouchedLimit);
    }
    {
        SCOPED_TRACE("a size panel");
        const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = OpenPanel(kSizeClass);
        ASSERT_TRUE(panelRCPtr);
        const Names before = Items(Combo(u"comboBoxSizeToControl"));
        EXPECT_EQ(panelRCPtr->SetPosition(MakePosition(PositionReference::Sibling, u"knob", 1.0f, 1.0f, 3.0), true,
                                          array, false),
                  QS::QS_E_FAIL);
        EXPECT_EQ(Items(Combo(u"comboBoxSizeToControl")), before);
        // Passed to a getter that must refuse; docked starts as true so that a reset to false
        // would be noticed as well.
        Position position = untouchedPosition;
        bool docked = true;
        EXPECT_EQ(panelRCPtr->GetPosition(position, docked), QS::QS_E_FAIL);
        ExpectSame(position, untouchedPosition);
        EXPECT_TRUE(docked);

        // Size and limit records share this panel, and the latest setter decides which getter
        // answers. After a limit GetSize refuses, and after the SetSize further down GetMinMaxSize
        // does. A position panel, by contrast, refused both setters above.
        ASSERT_EQ(panelRCPtr->SetMinMaxSize(MakeLimit(LimitReference::Self, u"", 0.0f, 8.0), array), QS::QS_S_OK);
        Size size = untouchedSize;
        EXPECT_EQ(panelRCPtr->GetSize(size), QS::QS_E_FAIL);
        ExpectSame(size, untouchedSize);
        Limit limit;
        EXPECT_EQ(panelRCPtr->GetMinMaxSize(limit), QS::QS_S_OK);

        ASSERT_EQ(panelRCPtr->SetSize(MakeSize(SizeReference::Self, u"", 0.0f, 8.0), array, false), QS::QS_S_OK);
        limit = untouchedLimit;
        EXPECT_EQ(panelRCPtr->GetMinMaxSize(limit), QS::QS_E_FAIL);
        ExpectSame(limit, untouchedLimit);
        EXPECT_EQ(panelRCPtr->GetSize(size), QS::QS_S_OK);
        // The count has not been cleared since the panel was opened, so it covers refused and
        // accepted setters alike.
        EXPECT_EQ(mHost->ValueChanges(), 0);
    }
}

// --- The user's edits ----------------------------------------------------------------------

TEST_F(SizeOrPositionPanelTest, AnEditChangesItsOwnFieldOnlyAndIsToldOnce)
{
    // Values the entries can only show approximately, and a sibling the list lacks.
    const Position given = MakePosition(PositionReference::Sibling, u"ghost", 1.5f, 2500.0f, 20000.5);
    // The edit is kept as a function because the table is built before the panel is opened.
    // Looking a control up while filling the table would go through a host that does not exist
    // yet.
    struct Case {
        const char* name;
        std::function<void()> edit;
        Position expected;
        bool docked;
    };
    // The expected records differ from the given one in the edited part alone. Typing 0.25 as the
    // anchor must leave 2500 and 20000.5 alone, though their entries show 999.9999 and 9999;
    // copying all entries back into the record on an edit would fail here. Picking CLIENT also
    // empties the name, which belongs to a sibling.
    const Case cases[] = {
        {"docked turned on",
         [this] { kit.Click(Button(u"buttonIsDocked")); }, given, true},
        {"a sibling picked",
         [this] { kit.PickItem(Combo(u"comboBoxPositionToControl"), u"fader"); },
         MakePosition(PositionReference::Sibling, u"fader", 1.5f, 2500.0f, 20000.5), false},
        {"the client area picked",
         [this] { kit.PickItem(Combo(u"comboBoxPositionToControl"), u"CLIENT"); },
         MakePosition(PositionReference::Client, u"", 1.5f, 2500.0f, 20000.5), false},
        {"the anchor typed",
         [this] { kit.SetUpDown(Entry(u"numericUpDownAnchor"), 0.25); },
         MakePosition(PositionReference::Sibling, u"ghost", 0.25f, 2500.0f, 20000.5), false},
        {"the relative offset typed",
         [this] {
             kit.SetUpDown(Entry(u"relativeAbsolutePanel/numericUpDownRelativeSize"), -0.5);
         },
         MakePosition(PositionReference::Sibling, u"ghost", 1.5f, -0.5f, 20000.5), false},
        {"the absolute offset typed",
         [this] { kit.SetUpDown(Entry(u"relativeAbsolutePanel/numericUpDownAbsSize"), 42); },
         MakePosition(PositionReference::Sibling, u"ghost", 1.5f, 2500.0f, 42.0), false},
    };
    const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = OpenPanel(kPositionClass);
    ASSERT_TRUE(panelRCPtr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full record is set again before each edit, so that the edits do not add up from case
        // to case.
        ASSERT_EQ(panelRCPtr->SetPosition(given, false, Array(kSiblings), false), QS::QS_S_OK);
        mHost->ClearValueChanges();
        c.edit();
        // Exactly one, so an edit that is reported twice fails as well as one that goes
        // unreported.
        EXPECT_EQ(mHost->ValueChanges(), 1);
        Position read;
        bool docked = !c.docked;
        ASSERT_EQ(panelRCPtr->GetPosition(read, docked), QS::QS_S_OK);
        ExpectSame(read, c.expected);
        EXPECT_EQ(docked, c.docked);
    }
}

TEST_F(SizeOrPositionPanelTest, AStepOfTheAbsoluteEntryReadsBackTheWholeValueShown)
{
    // The button is the name of the arrow inside the absolute entry, appended to the entry's path
    // when it is clicked.
    struct Case {
        const char* name;
        double given;
        std::u16string button;
        double expected;
    };
    // A step starts from what the entry can show, not from the stored value. 20000.5 is first held
    // to 9999, and one step down gives 9998. Stepping up from -12.5 gives -11 and from -0.4 gives
    // 1, whole numbers instead of -11.5 and 0.6.
    const Case cases[] = {
        {"down from beyond the range", 20000.5, u"buttonDown", 9998.0},
        {"up from a negative half", -12.5, u"buttonUp", -11.0},
        {"up across zero", -0.4, u"buttonUp", 1.0},
    };
    const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = OpenPanel(kSizeClass);
    ASSERT_TRUE(panelRCPtr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No siblings are needed, as the record refers to the control itself. Setting it again for
        // each case also discards the value the previous step left behind.
        ASSERT_EQ(panelRCPtr->SetSize(MakeSize(SizeReference::Self, u"", 0.0f, c.given), Array({}), false),
                  QS::QS_S_OK);
        mHost->ClearValueChanges();
        kit.Click(mHost->Find(u"relativeAbsolutePanel/numericUpDownAbsSize/" + c.button));
        EXPECT_EQ(mHost->ValueChanges(), 1);
        Size read;
        ASSERT_EQ(panelRCPtr->GetSize(read), QS::QS_S_OK);
        // Compared exactly, since the result has to be a whole number and not merely close to one.
        EXPECT_EQ(read.absOffset, c.expected);
    }
}

// Follows one record through two picks: from a sibling's width to SELF, which closes the panel,
// and on to another sibling, which opens it again.
TEST_F(SizeOrPositionPanelTest, TheReferenceOpensAndClosesTheSiblingTypePanel)
{
    const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = OpenPanel(kSizeClass);
    ASSERT_TRUE(panelRCPtr);
    const QS::RCPtr<QS::LControl> typePanelRCPtr = SiblingTypePanel();
    ASSERT_EQ(panelRCPtr->SetSize(MakeSize(SizeReference::SiblingWidth, u"knob", 0.0f, 0.0), Array(kSiblings), false),
              QS::QS_S_OK);
    // Lets the opening animation finish, so that the collapse checked next is the work of the
    // pick.
    Settle();
    mHost->ClearValueChanges();

    kit.PickItem(Combo(u"comboBoxSizeToControl"), u"SELF");
    EXPECT_EQ(mHost->ValueChanges(), 1);
    EXPECT_TRUE(typePanelRCPtr->IsCollapsing(1));
    Settle();
    EXPECT_EQ(typePanelRCPtr->GetRect().height, 0.0);
    Size read;
    ASSERT_EQ(panelRCPtr->GetSize(read), QS::QS_S_OK);
    // Picking SELF drops the name "knob" along with the sibling reference.
    ExpectSame(read, MakeSize(SizeReference::Self, u"", 0.0f, 0.0));

    mHost->ClearValueChanges();
    kit.PickItem(Combo(u"comboBoxSizeToControl"), u"fader");
    EXPECT_EQ(mHost->ValueChanges(), 1);
    EXPECT_TRUE(typePanelRCPtr->IsExpanding(1));
    Settle();
    EXPECT_EQ(typePanelRCPtr->GetRect().height, kSiblingTypeOpenHeight);
    ASSERT_EQ(panelRCPtr->GetSize(read), QS::QS_S_OK);
    // The kind of sibling reference outlasts the detour through SELF: "fader" comes back as
    // SiblingWidth, the kind set at the start, without a button having been clicked.
    ExpectSame(read, MakeSize(SizeReference::SiblingWidth, u"fader", 0.0f, 0.0));
}

// The three buttons decide which kind of sibling reference is read back, while the combo box
// supplies the name.
TEST_F(SizeOrPositionPanelTest, ASiblingTypeButtonTurnedOnIsToldAndOneTurnedOffIsNot)
{
    const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = OpenPanel(kSizeClass);
    ASSERT_TRUE(panelRCPtr);
    ASSERT_EQ(panelRCPtr->SetSize(MakeSize(SizeReference::Sibling, u"knob", 0.0f, 0.0), Array(kSiblings), false),
              QS::QS_S_OK);
    Settle();
    mHost->ClearValueChanges();

    // The radio group turns "toSibLayout" off as "toSibHeight" goes on: one change told.
    kit.Click(Button(u"sizeToSibTypePanel/toSibHeight"));
    EXPECT_EQ(mHost->ValueChanges(), 1);
    EXPECT_FALSE(Button(u"sizeToSibTypePanel/toSibLayout")->IsOn());
    Size read;
    ASSERT_EQ(panelRCPtr->GetSize(read), QS::QS_S_OK);
    // The button changed the kind from Sibling to SiblingHeight and left the name "knob" in place.
    ExpectSame(read, MakeSize(SizeReference::SiblingHeight, u"knob", 0.0f, 0.0));

    mHost->ClearValueChanges();
    // Turned off directly and not by a click on another button, which leaves none of the three on.
    // The host is not told, but the record does change: it reads back as a plain Sibling, not as
    // SiblingHeight.
    Button(u"sizeToSibTypePanel/toSibHeight")->SetChecked(false);
    EXPECT_EQ(mHost->ValueChanges(), 0);
    ASSERT_EQ(panelRCPtr->GetSize(read), QS::QS_S_OK);
    ExpectSame(read, MakeSize(SizeReference::Sibling, u"knob", 0.0f, 0.0));
}

// In a limit, picking "Children" gives a Child reference that carries the name, while SELF gives a
// Self reference with an empty one. The absolute offset of 7 has to survive both picks.
TEST_F(SizeOrPositionPanelTest, ALimitsReferencePickedReadsAsNamedOrNot)
{
    struct Case {
        std::u16string picked;
        Limit expected;
    };
    const Case cases[] = {
        {u"Children", MakeLimit(LimitReference::Child, u"Children", 0.0f, 7.0)},
        {u"SELF", MakeLimit(LimitReference::Self, u"", 0.0f, 7.0)},
    };
    const QS::RCPtr<LSizeOrPositionPanel> panelRCPtr = OpenPanel(kMinMaxClass);
    ASSERT_TRUE(panelRCPtr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picked.begin(), c.picked.end()));
        // Given a name the list lacks, so that every pick is a change.
        ASSERT_EQ(panelRCPtr->SetMinMaxSize(MakeLimit(LimitReference::Child, u"knob", 0.0f, 7.0), Array(kSiblings)),
                  QS::QS_S_OK);
        // "knob" is not in the list, so SELF is already the selected entry and picking it would
        // change nothing. Going to "Children" first makes SELF a real change; the count is cleared
        // afterwards so that this extra pick is left out of it.
        if (c.picked == u"SELF")
            kit.PickItem(Combo(u"comboBoxSizeToControl"), u"Children");
        mHost->ClearValueChanges();
        kit.PickItem(Combo(u"comboBoxSizeToControl"), c.picked);
        EXPECT_EQ(mHost->ValueChanges(), 1);
        Limit read;
        ASSERT_EQ(panelRCPtr->GetMinMaxSize(read), QS::QS_S_OK);
        ExpectSame(read, c.expected);
    }
}

} // namespace SizeOrPositionPanelTests
