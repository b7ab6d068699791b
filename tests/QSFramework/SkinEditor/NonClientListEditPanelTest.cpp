/*
 * Drives the edit panel for non-client lists through a hosted skin layout and checks what it
 * shows, what it hands back and how often it tells its host. A fixture builds three docked parts
 * and registers lists made from them; a test then opens a host, gives the panel a list with
 * SetNonClientList and acts on its child controls through the kit. Results are read back from the
 * controls, from GetNonClientList and from the host's count of value changes. Most checks are
 * tables whose rows each open a host of their own. Lists and docked parts are compared by address,
 * so the fixture's objects must outlive the host that shows them.
 */
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/MenuDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/Label.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Controls/PopupMenu.h"
#include "QSFramework/SkinEditor/NonClientListEditPanel.h"
#include "QSFramework/SkinEditor/PartEditPanel.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/MemoryWindowSystem.h"
#include "tests/Support/SkinBuilder.h"
#include "tests/Support/TestText.h"

namespace NonClientListEditPanelTests {

using QS::DockPlacement;
using QS::LDockedPart;
using QS::LNonClientList;
using QS::LNonClientListEditPanel;
using QS::RCPtr;

constexpr const char16_t* kPanelClass = u"Framework.NonClientListPanel";
constexpr const char16_t* kPanelSkin = u"Skinning.NonClientListPanel";

// Child paths are slash separated and start below the panel's root, the form the host's Find
// takes. A control moved to another parent in the layout needs its path changed here, and the
// required-children test then covers it through the same constant.
constexpr const char16_t* kOverride = u"panelHeader/buttonOverrideNonClientList";
constexpr const char16_t* kNameRow = u"panelNameCollapseButton";
constexpr const char16_t* kNameBox = u"panelNameCollapseButton/comboTextBoxName";
constexpr const char16_t* kExpand = u"panelNameCollapseButton/buttonExpandCollapse";
constexpr const char16_t* kSelection = u"panelDockedPartSelection";
constexpr const char16_t* kAdd = u"panelDockedPartSelection/buttonAddDockedPart";
constexpr const char16_t* kDockedBox = u"panelDockedPartSelection/comboBoxShowDockedPart";
constexpr const char16_t* kCount = u"panelDockedPartSelection/labelNumberDockedParts";
constexpr const char16_t* kRemove = u"panelDockedPartSelection/buttonRemoveDockedPart";
constexpr const char16_t* kDocking = u"panelEditNonClientList/panelDocking";
constexpr const char16_t* kPart = u"panelEditNonClientList/panelPart";

// Text of the name box's entry at index 0, which stands for having no list. Selected indices above
// 0 are therefore real list names, and -1 is an unnamed list.
constexpr const char16_t* kNoList = u"<No NonClientList defined>";

// Path of the button that turns one side or fixed size on: Switch(u"Top") gives
// "panelEditNonClientList/panelDocking/buttonEnabledTop".
std::u16string Switch(std::u16string_view side)
{
    return std::u16string(kDocking) + u"/buttonEnabled" + std::u16string(side);
}
// Path of the number entry that belongs to the same side, so that Switch and Entry can be called
// with one and the same side name.
std::u16string Entry(std::u16string_view side)
{
    return std::u16string(kDocking) + u"/numericUpDownDocking" + std::u16string(side);
}

using TestSupport::Utf8;

// Copies by the stated length instead of stopping at a terminator, so a stray null inside a label
// would show up as a difference.
std::u16string Text(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// GetValue yields a position from 0 to 1, not the number the user sees. For the top offset
// position 0 is -9999 and position 1 is 9999, so the entry itself has to convert before a
// comparison with a docking value makes sense.
double ValueInRange(const QS::LNumericUpDown& entry)
{
    return entry.NormalizedToValue(entry.GetValue());
}

// The test's frame pieces, in the order a list keeps them in (its own order, whatever
// order they are given in).
enum Docked { kBottomBar, kTopEdge, kLeftEdge };

// The lists the tests show: no list, the shared empty list, the named lists of one, two
// and three docked parts, and an unnamed one.
enum class Shown { kNone, kEmpty, kOne, kTwo, kThree, kUnnamed };

// Records which panels were freed, for the lifetime check.
int gPanelsFreed = 0;
// Takes over the base constructors so the host can build it in place of the plain panel. The
// global counter goes up when the object is really destroyed, which a test holding only references
// could not observe.
class CountedPanel : public LNonClientListEditPanel {
public:
    using LNonClientListEditPanel::LNonClientListEditPanel;
    ~CountedPanel() override { ++gPanelsFreed; }
};

// Holds the lists and the hosted panel that the tests work on. Open must come before Panel, Child,
// Held and the other helpers that go through mHost, since the host is null until then.
class NonClientListEditPanelTest : public ::testing::Test {
public:
    // Builds from the inside out: visual parts, then docked parts around them, then lists of
    // docked parts. A placement reads as docked sides, then the left, top, right and bottom
    // offsets, then a flag and value for the width and another pair for the height. The left edge
    // thus has left 2, top 4, right 0, bottom -4, a fixed width of 6 and a free height.
    void SetUp() override
    {
        const auto solid = [](float r, float g, float b) {
            return QS::LColorizer::Create(QS::Color(r, g, b, 1.0f), QS::LColorizer::kSolid, QS::Color(), 0, 0, 0, 0);
        };
        // Width and height are the part's own size. The docking entries fall back on them when a
        // placement does not fix that size, so the three sizes differ to show which part a value
        // came from.
        const auto part = [](const QS::ColorizerRCPtr& colorizerRCPtr, int32_t width, int32_t height) {
            return QS::LVisualPartDescriptor::CreateColorizer(colorizerRCPtr, width, height,
                                                             QS::LVisualPartDescriptor::kStretch, 1.0f, QS::ImageRef());
        };
        // Blue 3 x 5, red 10 x 4, green 6 x 8.
        mParts = {part(solid(0, 0, 1), 3, 5), part(solid(1, 0, 0), 10, 4), part(solid(0, 1, 0), 6, 8)};
        // Bottom bar: bottom only, both sizes fixed. Top edge: left, top and right, 4
        // high. Left edge: left, top and bottom with offsets, 6 wide.
        mDocked = {
            LDockedPart::Create(mParts[0], {DockPlacement::kBottom, 0, 0, 0, -1, true, 12, true, 3}),
            LDockedPart::Create(mParts[1], {DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight, 0, 0,
                                            0, 0, false, 0, true, 4}),
            LDockedPart::Create(mParts[2], {DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kBottom, 2, 4,
                                            0, -4, true, 6, false, 0}),
        };
        // The names decide the entries' places in the name box: after the no-list entry and two
        // names from the skin come Test.One at 3, Test.Three at 4, Test.Two at 5 and Test.TwoTops
        // at 6. Another named list here shifts the indices the rows expect.
        mOne = Named(u"Test.One", {kTopEdge});
        mTwo = Named(u"Test.Two", {kTopEdge, kLeftEdge});
        mThree = Named(u"Test.Three", {kBottomBar, kTopEdge, kLeftEdge});
        // The same docked part twice. It is what adding a copy to Test.One must lead to, so the
        // panel can be seen to find a registered list by its contents.
        mTwoTops = Named(u"Test.TwoTops", {kTopEdge, kTopEdge});
        // Holds what is left of Test.Three once its middle part is removed. The name box has no
        // entry for it, although the panel can show it and arrive at it by an edit.
        mUnnamed = LNonClientList::Create(std::vector<RCPtr<LDockedPart>>{mDocked[kBottomBar], mDocked[kLeftEdge]});
        // The order the lists keep, on which the rows below rely.
        ASSERT_EQ(PiecesOf(mThree), (std::vector<Docked>{kBottomBar, kTopEdge, kLeftEdge}));
        ASSERT_TRUE(mOne && mTwo && mThree && mTwoTops && mUnnamed);
        // A leading "*" marks the name an unnamed list gets. The tests look at that first
        // character, as the rest of the name is not fixed by anything here.
        ASSERT_EQ(Utf8(mUnnamed->GetName()).substr(0, 1), "*");
    }
    void TearDown() override
    {
        // The host goes first because its panel still refers to a list. Lists, docked parts and
        // visual parts follow from the outside in, so the fixture has let go of its own references
        // by the time the kit finishes.
        mHost.reset();
        mOne = mTwo = mThree = mTwoTops = mUnnamed = mExtra = nullptr;
        mDocked.clear();
        mParts.clear();
        kit.Finish();
    }

    // Turns Docked values into the fixture's objects and registers a list of them. A piece may be
    // given twice, and the order does not have to be the one the finished list keeps.
    RCPtr<LNonClientList> Named(std::u16string_view name, std::vector<Docked> pieces)
    {
        std::vector<RCPtr<LDockedPart>> parts;
        for (Docked piece : pieces)
            parts.push_back(mDocked[piece]);
        return LNonClientList::CreateNamed(QS::WString(std::u16string(name).c_str()), parts);
    }
    // Maps a row's choice to an object. kNone and kEmpty are different inputs: null means that
    // there is no list, while the shared empty list is a list without docked parts, which as an
    // override removes the frame.
    RCPtr<LNonClientList> ListOf(Shown shown) const
    {
        switch (shown) {
        case Shown::kNone: return nullptr;
        case Shown::kEmpty: return LNonClientList::EmptyList();
        case Shown::kOne: return mOne;
        case Shown::kTwo: return mTwo;
        case Shown::kThree: return mThree;
        case Shown::kUnnamed: return mUnnamed;
        }
        // Not reached for the named enumerators; it gives the function a return value after the
        // switch.
        return nullptr;
    }

    // Builds a host around a panel of the given class. A non-empty removedChild names a control to
    // leave out of the layout, which makes the panel's own initialisation fail; the default keeps
    // the layout whole.
    template <class Panel = LNonClientListEditPanel>
    TestSupport::EditorPanelHost& Open(std::u16string removedChild = {})
    {
        TestSupport::EditorPanelHost::Options options;
        options.skinName = kPanelSkin;
        options.removedChild = std::move(removedChild);
        // The new host is constructed before the assignment destroys the old one. Loops that open
        // a host per row therefore reset mHost at the row's end, so that two hosts do not exist
        // side by side.
        mHost = std::make_unique<TestSupport::EditorPanelHost>(kit, kPanelClass, TestSupport::PanelClass<Panel>(),
                                                               std::move(options));
        return *mHost;
    }
    // Also works for a host opened with CountedPanel, as that derives from the class asked for
    // here.
    RCPtr<LNonClientListEditPanel> Panel() const { return mHost->Panel<LNonClientListEditPanel>(); }
    template <class T>
    RCPtr<T> Child(std::u16string_view path)
    {
        return mHost->FindAs<T>(path);
    }
    // The user opens the name box's menu and chooses its one item.
    void ChooseRename()
    {
        const auto boxRCPtr = Child<QS::LComboBox>(kNameBox);
        const RCPtr<QS::LMenuDescriptor> descriptorRCPtr = boxRCPtr->GetContextMenuDescriptor();
        // A fatal assertion leaves this helper but not the test that called it, so a caller has to
        // check for itself that the dialog was opened.
        ASSERT_TRUE(descriptorRCPtr);
        ASSERT_EQ(descriptorRCPtr->GetItemCount(), 1u);
        const RCPtr<QS::LMenuItemDescriptor> itemRCPtr = descriptorRCPtr->GetItem(0);
        EXPECT_EQ(Text(itemRCPtr->GetText()), u"Rename NonClientList...");
        EXPECT_EQ(Text(itemRCPtr->GetCommandId()), u"NID_RENAME_COMPONENT");
        EXPECT_TRUE(itemRCPtr->IsEnabled());
        EXPECT_FALSE(itemRCPtr->IsChecked());
        EXPECT_FALSE(itemRCPtr->IsSeparator());
        EXPECT_EQ(itemRCPtr->GetItemCount(), 0u);
        // The box must report its menu commands to the panel, since the panel and not the box
        // knows which list is to be renamed. Addresses are compared after the cast, so a null
        // target fails as well.
        EXPECT_EQ(dynamic_cast<LNonClientListEditPanel*>(boxRCPtr->GetNotificationTarget().Get()), Panel().Get());

        kit.ChooseContextMenuItem(boxRCPtr, u"Rename NonClientList...");
    }
    // Lets the animations the last action started run to their end.
    void Settle()
    {
        // The tick has to jump ahead before the pump, which then handles what the jump made due.
        // Pumping alone would leave the sections in the middle of their movement.
        kit.System().AdvanceTick(2000);
        kit.Pump();
    }
    // The call succeeds even when the panel has nothing to give. A null result therefore means
    // that no list is held, not that the request failed.
    RCPtr<LNonClientList> Held()
    {
        RCPtr<LNonClientList> listRCPtr;
        EXPECT_EQ(Panel()->GetNonClientList(listRCPtr), QS::QS_S_OK);
        return listRCPtr;
    }
    // Open or opening: the sections animate, so a test sees either the animation or
    // its end.
    bool IsOpen(std::u16string_view path, uint32_t axis = 1)
    {
        // Axis 0 looks at the width and axis 1 at the height. The direction of a running animation
        // outweighs the present size: a section that starts to open at height 0 counts as open,
        // and one still 12 high but collapsing counts as closed. With no animation running, an
        // extent above 0 decides.
        const auto controlRCPtr = Child<QS::LControl>(path);
        const double extent = axis == 0 ? controlRCPtr->GetRect().width : controlRCPtr->GetRect().height;
        return controlRCPtr->IsExpanding(axis) || (!controlRCPtr->IsCollapsing(axis) && extent > 0.0);
    }
    std::vector<std::u16string> Items(std::u16string_view comboPath)
    {
        const auto comboRCPtr = Child<QS::LComboBox>(comboPath);
        std::vector<std::u16string> items;
        const uint32_t count = comboRCPtr->GetListBox()->GetItemCount();
        for (uint32_t i = 0; i < count; ++i) {
            // An entry without an item object still gets a place in the result, so later entries
            // keep their indices and the mismatch is readable in the failure text.
            const auto itemRCPtr = comboRCPtr->GetItemObjectAt(i);
            items.push_back(itemRCPtr ? Text(itemRCPtr->ToString()) : u"(none)");
        }
        return items;
    }
    // Names the docked parts of a list by address, in the list's order. A null list gives an empty
    // result, and a part that is not one of the fixture's objects is skipped: the top edge plus an
    // edited copy gives only kTopEdge. Callers that need the full length compare GetPartCount too.
    std::vector<Docked> PiecesOf(const RCPtr<LNonClientList>& listRCPtr)
    {
        std::vector<Docked> pieces;
        for (uint32_t i = 0; listRCPtr && i < listRCPtr->GetPartCount(); ++i) {
            for (size_t k = 0; k < mDocked.size(); ++k) {
                if (listRCPtr->GetPart(i).Get() == mDocked[k].Get())
                    pieces.push_back(static_cast<Docked>(k));
            }
        }
        return pieces;
    }

    // Declared ahead of the host, which is built on it. Members are destroyed in reverse order, so
    // the kit outlives the host even if TearDown did not run.
    TestSupport::EditorKit kit;
    std::unique_ptr<TestSupport::EditorPanelHost> mHost;
    std::vector<RCPtr<QS::LVisualPartDescriptor>> mParts;
    // Indexed by Docked, so the order in which SetUp fills it must match the enumerators.
    std::vector<RCPtr<LDockedPart>> mDocked;
    RCPtr<LNonClientList> mOne, mTwo, mThree, mTwoTops, mUnnamed;
    // A list a row registers for itself.
    RCPtr<LNonClientList> mExtra;
};

TEST_F(NonClientListEditPanelTest, LayoutHoldsEveryRequiredChildOfItsClass)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    // A dynamic_cast of a null pointer is null, so these checks turn down a missing child as well
    // as one of the wrong class.
    auto panel = [](QS::LControl* c) { return dynamic_cast<QS::LPanel*>(c) != nullptr; };
    auto button = [](QS::LControl* c) { return dynamic_cast<QS::LButton*>(c) != nullptr; };
    auto combo = [](QS::LControl* c) { return dynamic_cast<QS::LComboBox*>(c) != nullptr; };
    auto upDown = [](QS::LControl* c) { return dynamic_cast<QS::LNumericUpDown*>(c) != nullptr; };
    auto any = [](QS::LControl* c) { return c != nullptr; };
    struct Row {
        std::u16string path;
        std::function<bool(QS::LControl*)> isOfClass;
    };
    std::vector<Row> rows = {
        {u"panelHeader", panel},
        {kNameRow, panel},
        {kOverride, button},
        {kNameBox, combo},
        {kExpand, button},
        {kSelection, panel},
        {u"panelEditNonClientList", panel},
        {kAdd, button},
        {kDockedBox, combo},
        {kCount, [](QS::LControl* c) { return dynamic_cast<QS::LLabel*>(c) != nullptr; }},
        {kRemove, button},
        {kDocking, panel},
        {kPart, [](QS::LControl* c) { return dynamic_cast<QS::LPartEditPanel*>(c) != nullptr; }},
    };
    for (const char16_t* side : {u"Bottom", u"Height", u"Left", u"Right", u"Top", u"Width"}) {
        rows.push_back({Switch(side), button});
        rows.push_back({Entry(side), upDown});
    }
    // Only the four offsets have a caption of their own in this check; width and height do not.
    // The captions may be controls of any class.
    for (const char16_t* side : {u"Top", u"Left", u"Bottom", u"Right"})
        rows.push_back({std::u16string(kDocking) + u"/label" + side + u"Offset", any});
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf8(QS::WString(row.path.c_str())));
        const auto childRCPtr = mHost->Find(row.path);
        ASSERT_TRUE(childRCPtr);
        EXPECT_TRUE(row.isOfClass(childRCPtr.Get()));
    }
    // The expand button is made a toggle by the panel itself.
    EXPECT_TRUE(Child<QS::LButton>(kExpand)->mAutoValueSet);
}

// A layout that lacks a required child makes initialisation fail, yet the panel object exists and
// can still be called. Its operations then report success and do nothing, so a host that ignores
// the failure does not end up with a half-changed list.
TEST_F(NonClientListEditPanelTest, MissingChildFailsInitializeAndLeavesTheOperationsHarmless)
{
    const char16_t* removed[] = {
        kOverride,
        kNameBox,
        u"panelDockedPartSelection/labelNumberDockedParts",
        kPart,
        u"panelEditNonClientList/panelDocking/numericUpDownDockingWidth",
    };
    for (const char16_t* path : removed) {
        SCOPED_TRACE(Utf8(QS::WString(path)));
        Open(path);
        EXPECT_EQ(mHost->InitializeResult(), QS::QS_E_FAIL);
        const auto panelRCPtr = Panel();
        ASSERT_TRUE(panelRCPtr);
        // Even a list with three parts is not taken over: the panel holds null afterwards, and
        // adding or removing has nothing to work on.
        EXPECT_EQ(panelRCPtr->SetNonClientList(mThree, false, false), QS::QS_S_OK);
        EXPECT_EQ(panelRCPtr->AddDockedPart(), QS::QS_S_OK);
        EXPECT_EQ(panelRCPtr->RemoveDockedPart(), QS::QS_S_OK);
        EXPECT_FALSE(Held());
        EXPECT_EQ(mHost->ValueChanges(), 0);
        mHost.reset();
    }
}

TEST_F(NonClientListEditPanelTest, DockingEntriesTakeTheirRanges)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    struct Row {
        const char16_t* side;
        double minimum, maximum;
    };
    const Row rows[] = {{u"Top", -9999, 9999},  {u"Left", -9999, 9999}, {u"Bottom", -9999, 9999},
                        {u"Right", -9999, 9999}, {u"Width", 1, 9999},    {u"Height", 1, 9999}};
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf8(QS::WString(row.side)));
        const auto entryRCPtr = Child<QS::LNumericUpDown>(Entry(row.side));
        // Positions 0 and 1 are the two ends of the entry's range. Offsets may be negative, while
        // a fixed width or height starts at 1.
        EXPECT_EQ(entryRCPtr->NormalizedToValue(0.0), row.minimum);
        EXPECT_EQ(entryRCPtr->NormalizedToValue(1.0), row.maximum);
    }
}

// What the panel shows and holds after the host shows a list, and after one user action.
struct ShowRow {
    const char* name;
    // The list, the mode and the overridden flag go straight into SetNonClientList. In base mode
    // the list is the value itself; in override mode it is either the override or, with the flag
    // off, the base list shown for reference.
    Shown shown;
    bool overrideMode;
    bool overridden;
    // Runs after the list is shown and before the checks. Null means that the row looks at the
    // first display only.
    std::function<void(NonClientListEditPanelTest&)> action;
    // Expected: the name box (null text: an unnamed list's own "*" name), its selected
    // entry, the docked-part box (no items: not looked at, as it keeps what it had), its
    // selection, the switches and sections, the list held and the notifications.
    const char16_t* nameText;
    // 0 is the no-list entry, and -1 means that the text in the box belongs to no entry.
    int32_t nameIndex;
    std::vector<std::u16string> dockedItems;
    int32_t dockedIndex;
    // Compared only when dockedItems is not empty, as Check skips the docked-part box's items and
    // this button together.
    bool removeEnabled;
    bool expandVisible;
    bool overrideOn;
    bool nameRowOpen;
    bool editorsOpen;
    // What GetNonClientList must yield: null, the shared empty list, or a list whose docked parts
    // are heldPieces. Null and the empty list are kept apart because they mean different things to
    // the host.
    enum Held { kNothing, kEmptyList, kPieces } held;
    std::vector<Docked> heldPieces;
    // Value changes told to the host over the whole row. Showing a list must not add to them, so
    // the number belongs to the action.
    int32_t notifications;
};

class NonClientListShowTest : public NonClientListEditPanelTest {
public:
    // Runs one row in a host of its own: show the list, act, let the animations end, then compare
    // controls, held list and notifications.
    void Check(const ShowRow& row)
    {
        SCOPED_TRACE(row.name);
        Open();
        // A fatal failure ends this row only. The loop in the calling test goes on, and the next
        // Open replaces the host that is left.
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        EXPECT_EQ(Panel()->SetNonClientList(ListOf(row.shown), row.overrideMode, row.overridden), QS::QS_S_OK);
        // Setting a list from outside is not an edit. A host told of its own call could answer by
        // setting the list again.
        EXPECT_EQ(mHost->ValueChanges(), 0);
        if (row.action)
            row.action(*this);
        Settle();

        const auto nameBoxRCPtr = Child<QS::LComboBox>(kNameBox);
        // The box offers named lists only, so the unnamed list is missing although it exists, and
        // so are the unnamed lists an action creates. Capitals sort before small letters, which
        // puts "panelFrame" last.
        EXPECT_EQ(Items(kNameBox), (std::vector<std::u16string>{kNoList, u"Skinning.Frame", u"Skinning.FrameFocused",
                                                                u"Test.One", u"Test.Three", u"Test.Two",
                                                                u"Test.TwoTops", u"panelFrame"}));
        if (row.nameText != nullptr)
            EXPECT_EQ(Text(nameBoxRCPtr->GetLabelText()), row.nameText);
        else
            EXPECT_EQ(Utf8(nameBoxRCPtr->GetLabelText()).substr(0, 1), "*");
        EXPECT_EQ(nameBoxRCPtr->GetSelectedIndex(), row.nameIndex);
        // With no list or an empty one the docked-part box is not refilled, so its old items say
        // nothing.
        if (!row.dockedItems.empty()) {
            EXPECT_EQ(Items(kDockedBox), row.dockedItems);
            EXPECT_EQ(Child<QS::LButton>(kRemove)->IsEnabled(false), row.removeEnabled);
        }
        EXPECT_EQ(Child<QS::LComboBox>(kDockedBox)->GetSelectedIndex(), row.dockedIndex);
        EXPECT_EQ(Child<QS::LButton>(kExpand)->IsVisible(false), row.expandVisible);
        if (!row.expandVisible) {
            // Hiding the expand button must also switch it off, otherwise the next list would
            // appear with an expanded state nobody asked for.
            EXPECT_FALSE(Child<QS::LButton>(kExpand)->IsOn());
        }
        EXPECT_EQ(Child<QS::LButton>(kOverride)->IsOn(), row.overrideOn);
        // Base mode has no override to switch: its button is closed sideways.
        if (!row.overrideMode) {
            EXPECT_FALSE(IsOpen(kOverride, 0));
        }
        EXPECT_EQ(IsOpen(kNameRow), row.nameRowOpen);
        EXPECT_EQ(IsOpen(kSelection), row.editorsOpen);
        EXPECT_EQ(IsOpen(kDocking), row.editorsOpen);

        const RCPtr<LNonClientList> heldRCPtr = Held();
        switch (row.held) {
        case ShowRow::kNothing: EXPECT_FALSE(heldRCPtr); break;
        // Compared by address: the panel must hand out the shared empty list itself, not some
        // other list without parts.
        case ShowRow::kEmptyList: EXPECT_EQ(heldRCPtr.Get(), LNonClientList::EmptyList().Get()); break;
        case ShowRow::kPieces:
            ASSERT_TRUE(heldRCPtr);
            // A piece named twice means the very same object twice. The count on the next line
            // catches parts that PiecesOf leaves out because the fixture does not know them.
            EXPECT_EQ(PiecesOf(heldRCPtr), row.heldPieces);
            EXPECT_EQ(heldRCPtr->GetPartCount(), row.heldPieces.size());
            break;
        }
        EXPECT_EQ(mHost->ValueChanges(), row.notifications);
        mHost.reset();
    }
};

// Labels follow the position in the list and start at 1, so index 1 reads "Docked Part 2". They
// are not tied to a particular docked part: after a removal the remaining ones are numbered anew.
const std::vector<std::u16string> kOneItem = {u"Docked Part 1"};
const std::vector<std::u16string> kTwoItems = {u"Docked Part 1", u"Docked Part 2"};
const std::vector<std::u16string> kThreeItems = {u"Docked Part 1", u"Docked Part 2", u"Docked Part 3"};

// Covers the first display without any user action. The telling case is Test.Three in override
// mode with the flag off: its name and three docked parts are shown, but the name row is closed
// and the panel gives null, because nothing is overridden yet.
TEST_F(NonClientListShowTest, ShowsTheListAsTheModeAndTheOverrideCallFor)
{
    using H = ShowRow;
    const ShowRow rows[] = {
        {"base mode, no list", Shown::kNone, false, false, nullptr, kNoList, 0, {}, -1, false, false, true, true, false,
         H::kNothing, {}, 0},
        {"base mode, three docked parts", Shown::kThree, false, false, nullptr, u"Test.Three", 4, kThreeItems, 0, true,
         true, true, true, false, H::kPieces, {kBottomBar, kTopEdge, kLeftEdge}, 0},
        {"base mode, one docked part: nothing to remove", Shown::kOne, false, false, nullptr, u"Test.One", 3, kOneItem,
         0, false, true, true, true, false, H::kPieces, {kTopEdge}, 0},
        {"an unnamed list: its name as text, no entry", Shown::kUnnamed, false, false, nullptr, nullptr, -1, kTwoItems,
         0, true, true, true, true, false, H::kPieces, {kBottomBar, kLeftEdge}, 0},
        {"override mode, the empty list overridden", Shown::kEmpty, true, true, nullptr, kNoList, 0, {}, -1, false,
         false, true, true, false, H::kEmptyList, {}, 0},
        // An empty base list shown for reference must not become a frame-removing override.
        {"override mode, an empty base list not overridden", Shown::kEmpty, true, false, nullptr, kNoList, 0, {}, -1,
         false, false, false, false, false, H::kNothing, {}, 0},
        {"override mode, a base list with parts not overridden", Shown::kThree, true, false, nullptr, u"Test.Three", 4,
         kThreeItems, 0, true, true, false, false, false, H::kNothing, {}, 0},
        {"override mode, an overriding list", Shown::kTwo, true, true, nullptr, u"Test.Two", 5, kTwoItems, 0, true,
         true, true, true, false, H::kPieces, {kTopEdge, kLeftEdge}, 0},
    };
    for (const ShowRow& row : rows)
        Check(row);
}

// An action that changes the held list must notify once, and one that changes only the view must
// not notify at all. Expanding the editors or picking a docked part thus counts 0, while switching
// an override off counts 1, since the held list turns to null.
TEST_F(NonClientListShowTest, EachUserEditThatYieldsAnotherListIsToldOnce)
{
    using H = ShowRow;
    using Test = NonClientListEditPanelTest;
    // The path is captured by value because the click happens later, when Check has opened a host;
    // the lambda cannot look the control up in advance.
    auto click = [](std::u16string path) { return [path](Test& test) { test.kit.Click(test.mHost->Find(path)); }; };
    auto pick = [](std::u16string path, std::u16string item) {
        return [path, item](Test& test) { test.kit.PickItem(test.mHost->Find(path), item); };
    };
    // The docked-part controls are reached once the editors are open.
    auto expandThen = [](std::function<void(Test&)> then) {
        return [then](Test& test) {
            test.kit.Click(test.mHost->Find(kExpand));
            // The editors need their opening animation finished before the following click or
            // pick, which aims at controls inside them.
            test.Settle();
            then(test);
        };
    };
    const ShowRow rows[] = {
        {"override on with no list chosen: the frame is removed", Shown::kNone, true, false, click(kOverride), kNoList,
         0, {}, -1, false, false, true, true, false, H::kEmptyList, {}, 1},
        {"override off: the list is shown but not given", Shown::kTwo, true, true, click(kOverride), u"Test.Two", 5,
         kTwoItems, 0, true, true, false, false, false, H::kNothing, {}, 1},
        {"override on over a base list: that list is given", Shown::kThree, true, false, click(kOverride),
         u"Test.Three", 4, kThreeItems, 0, true, true, true, true, false, H::kPieces,
         {kBottomBar, kTopEdge, kLeftEdge}, 1},
        {"override on over an unnamed base list: that list is given", Shown::kUnnamed, true, false, click(kOverride),
         nullptr, -1, kTwoItems, 0, true, true, true, true, false, H::kPieces, {kBottomBar, kLeftEdge}, 1},
        {"no list chosen in base mode", Shown::kThree, false, false, pick(kNameBox, kNoList), kNoList, 0, {}, -1, false,
         false, true, true, false, H::kNothing, {}, 1},
        {"no list chosen in override mode: the frame is removed", Shown::kThree, true, true, pick(kNameBox, kNoList),
         kNoList, 0, {}, -1, false, false, true, true, false, H::kEmptyList, {}, 1},
        {"another name chosen", Shown::kThree, false, false, pick(kNameBox, u"Test.Two"), u"Test.Two", 5, kTwoItems, 0,
         true, true, true, true, false, H::kPieces, {kTopEdge, kLeftEdge}, 1},
        {"the expand button opens the editors, not told", Shown::kThree, false, false, click(kExpand), u"Test.Three", 4,
         kThreeItems, 0, true, true, true, true, true, H::kPieces, {kBottomBar, kTopEdge, kLeftEdge}, 0},
        {"the expand button closes them again", Shown::kThree, false, false, expandThen(click(kExpand)), u"Test.Three",
         4, kThreeItems, 0, true, true, true, true, false, H::kPieces, {kBottomBar, kTopEdge, kLeftEdge}, 0},
        {"the editors stay closed while the override is off", Shown::kThree, true, false, click(kExpand),
         u"Test.Three", 4, kThreeItems, 0, true, true, false, false, false, H::kNothing, {}, 0},
        {"a docked part picked: shown, not told", Shown::kThree, false, false,
         expandThen(pick(kDockedBox, u"Docked Part 2")), u"Test.Three", 4, kThreeItems, 1, true, true, true, true, true,
         H::kPieces, {kBottomBar, kTopEdge, kLeftEdge}, 0},
        {"a copy of the last docked part added", Shown::kTwo, false, false, expandThen(click(kAdd)), nullptr, -1,
         kThreeItems, 0, true, true, true, true, true, H::kPieces, {kTopEdge, kLeftEdge, kLeftEdge}, 1},
        {"an addition that gives a registered list shows its name", Shown::kOne, false, false, expandThen(click(kAdd)),
         u"Test.TwoTops", 6, kTwoItems, 0, true, true, true, true, true, H::kPieces, {kTopEdge, kTopEdge}, 1},
        {"the last of three removed while picked: the first is picked", Shown::kThree, false, false,
         expandThen([](Test& test) {
             // Index 2 is removed from three parts, which leaves indices 0 and 1. The old
             // selection no longer exists, so the box falls back to index 0. Bottom bar and top
             // edge match none of the fixture's lists, hence the unnamed result.
             test.kit.PickItem(test.mHost->Find(kDockedBox), u"Docked Part 3");
             test.kit.Click(test.mHost->Find(kRemove));
         }),
         nullptr, -1, kTwoItems, 0, true, true, true, true, true, H::kPieces, {kBottomBar, kTopEdge}, 1},
        {"the first of three removed: the registered list of the rest", Shown::kThree, false, false,
         expandThen(click(kRemove)), u"Test.Two", 5, kTwoItems, 0, true, true, true, true, true, H::kPieces,
         {kTopEdge, kLeftEdge}, 1},
        // The remove button is off with one docked part; the host may still remove it.
        {"the host removes the only one in base mode: no list", Shown::kOne, false, false,
         [](Test& test) { test.Panel()->RemoveDockedPart(); }, kNoList, 0, {}, -1, false, false, true, true, false,
         H::kNothing, {}, 1},
        {"the host removes the only one of an override: the frame is removed", Shown::kOne, true, true,
         [](Test& test) { test.Panel()->RemoveDockedPart(); }, kNoList, 0, {}, -1, false, false, true, true, false,
         H::kEmptyList, {}, 1},
        {"the host removes the middle one: the registered unnamed list of the rest", Shown::kThree, true, true,
         [](Test& test) {
             // Sets the selection in code, as the editors stay closed in this row. Removing index
             // 1 of three leaves two parts, so index 1 is still valid and stays selected, now on
             // the left edge. Bottom bar and left edge are the contents of the fixture's unnamed
             // list.
             test.Child<QS::LComboBox>(kDockedBox)->SetSelectedIndex(1);
             test.Panel()->RemoveDockedPart();
         },
         nullptr, -1, kTwoItems, 1, true, true, true, true, false, H::kPieces, {kBottomBar, kLeftEdge}, 1},
    };
    for (const ShowRow& row : rows)
        Check(row);
}

// Picks each docked part of Test.Three in turn and compares the twelve docking controls with its
// placement. Part 1 comes last because it is already selected when the list is shown; picked
// first, it would change nothing.
TEST_F(NonClientListEditPanelTest, PickedDockedPartShowsItsDocking)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    Panel()->SetNonClientList(mThree, false, false);
    kit.Click(mHost->Find(kExpand));
    Settle();
    // Counting starts afresh here, so the final check for 0 speaks of the picks alone.
    mHost->ClearValueChanges();
    struct Row {
        const char16_t* item;
        // Top, left, bottom, right, width, height: switch on, and the entry's value.
        std::array<bool, 6> on;
        // Values are checked for switched-off sides too: the entry is hidden but still filled. The
        // top edge has no fixed width, so its width entry is hidden and holds 10, the width of its
        // red part.
        std::array<double, 6> values;
    };
    // Without a fixed size an entry shows the part's own size (10 x 4, 6 x 8, 3 x 5).
    const Row rows[] = {
        {u"Docked Part 2", {true, true, false, true, false, true}, {0, 0, 0, 0, 10, 4}},
        {u"Docked Part 3", {true, true, true, false, true, false}, {4, 2, -4, 0, 6, 8}},
        {u"Docked Part 1", {false, false, true, false, true, true}, {0, 0, -1, 0, 12, 3}},
    };
    const char16_t* sides[] = {u"Top", u"Left", u"Bottom", u"Right", u"Width", u"Height"};
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf8(QS::WString(row.item)));
        kit.PickItem(mHost->Find(kDockedBox), row.item);
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(Utf8(QS::WString(sides[i])));
            EXPECT_EQ(Child<QS::LButton>(Switch(sides[i]))->IsOn(), row.on[i]);
            const auto entryRCPtr = Child<QS::LNumericUpDown>(Entry(sides[i]));
            EXPECT_EQ(entryRCPtr->IsVisible(false), row.on[i]);
            // An entry holds a normalised position; its round trip leaves noise far below a unit.
            EXPECT_NEAR(ValueInRange(*entryRCPtr), row.values[i], 1e-6);
            // Holding the arrow down must keep counting, which matters with a range of up to 9999.
            EXPECT_TRUE(entryRCPtr->GetUpButton()->mAutoRepeat);
            // The first four sides are the offsets, the ones with a caption. The order of the
            // sides array must keep them in front.
            if (i < 4) {
                const auto captionRCPtr =
                    mHost->Find(std::u16string(kDocking) + u"/label" + sides[i] + u"Offset");
                EXPECT_EQ(captionRCPtr->IsVisible(false), row.on[i]);
            }
        }
    }
    EXPECT_EQ(mHost->ValueChanges(), 0);
}

// One edit replaces the picked docked part by a new one in a new list and tells the host once. The
// rows give the placement expected afterwards; the loop also checks that the other docked parts
// and the visual part inside the edited one are still the same objects.
TEST_F(NonClientListEditPanelTest, DockingEditGivesTheListOfTheEditedDockedPart)
{
    using Test = NonClientListEditPanelTest;
    auto type = [](const char16_t* side, double value) {
        return [side, value](Test& test) { test.kit.SetUpDown(test.mHost->Find(Entry(side)), value); };
    };
    auto toggle = [](const char16_t* side) {
        return [side](Test& test) { test.kit.Click(test.mHost->Find(Switch(side))); };
    };
    // Short names for the docked sides keep a placement readable in one line of the table.
    constexpr int32_t L = DockPlacement::kLeft, T = DockPlacement::kTop, R = DockPlacement::kRight,
                      B = DockPlacement::kBottom;
    struct Row {
        const char* name;
        Shown shown;
        // Index in the docked-part box before the edit. The list may order the edited part
        // differently, so the index is read again afterwards.
        int32_t picked;
        std::function<void(Test&)> action;
        DockPlacement placement;
        // Null: an unnamed list, shown by its own name with no entry selected.
        const char16_t* listName;
    };
    const Row rows[] = {
        // The top edge: left, top and right, height 4 fixed, width the part's 10.
        {"top offset typed", Shown::kOne, 0, type(u"Top", 5), {L | T | R, 0, 5, 0, 0, false, 10, true, 4}, nullptr},
        {"an offset of -2.5 gives -3", Shown::kOne, 0,
         [](Test& test) {
             // The layout's entries show whole numbers; with a decimal shown the entry
             // can hold the half that the panel must round.
             const auto entryRCPtr = test.Child<QS::LNumericUpDown>(Entry(u"Top"));
             entryRCPtr->SetDecimalPlaces(1);
             // Changing the decimals may itself stir the entry, so the count is cleared again
             // before the one edit that is to be counted.
             test.mHost->ClearValueChanges();
             // The stored offset is a whole number. -2.5 must become -3, where cutting off the
             // fraction would give -2.
             entryRCPtr->SetValueInRange(-2.5);
         },
         {L | T | R, 0, -3, 0, 0, false, 10, true, 4}, nullptr},
        {"bottom switched on", Shown::kOne, 0, toggle(u"Bottom"), {L | T | R | B, 0, 0, 0, 0, false, 10, true, 4},
         nullptr},
        {"left switched off keeps its offset value", Shown::kOne, 0, toggle(u"Left"),
         {T | R, 0, 0, 0, 0, false, 10, true, 4}, nullptr},
        {"width fixed at the part's width", Shown::kOne, 0, toggle(u"Width"), {L | T | R, 0, 0, 0, 0, true, 10, true, 4},
         nullptr},
        // The left edge: left, top and bottom at 2, 4 and -4, width 6 fixed, height the part's 8.
        {"width off keeps the entry's width", Shown::kTwo, 1, toggle(u"Width"),
         {L | T | B, 2, 4, 0, -4, false, 6, false, 8}, nullptr},
        {"height fixed at the part's height", Shown::kTwo, 1, toggle(u"Height"), {L | T | B, 2, 4, 0, -4, true, 6, true, 8},
         nullptr},
        {"the docked parts of a registered list show its name", Shown::kOne, 0,
         [](Test& test) {
             // Registered after the panel was opened and shown its list, so the name can only be
             // found by a lookup at the time of the edit. Its placement equals the one this row
             // expects, down to the unfixed width of 10; typing 7 as the top offset then leads to
             // this list instead of an unnamed one.
             test.mExtra = LNonClientList::CreateNamed(
                 QSW("Test.Target"),
                 std::vector<RCPtr<LDockedPart>>{LDockedPart::Create(test.mParts[1], {L | T | R, 0, 7, 0, 0, false, 10,
                                                                                     true, 4})});
             test.kit.SetUpDown(test.mHost->Find(Entry(u"Top")), 7);
         },
         {L | T | R, 0, 7, 0, 0, false, 10, true, 4}, u"Test.Target"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        Panel()->SetNonClientList(ListOf(row.shown), false, false);
        kit.Click(mHost->Find(kExpand));
        Settle();
        Child<QS::LComboBox>(kDockedBox)->SetSelectedIndex(row.picked);
        // Opening the editors and choosing the docked part are preparation; only what the action
        // causes may count.
        mHost->ClearValueChanges();
        // Keeping the old list also keeps its docked parts alive. Without it a freed part's
        // address could be used again, and the comparisons by address below would prove nothing.
        const RCPtr<LNonClientList> beforeRCPtr = Held();

        row.action(*this);

        EXPECT_EQ(mHost->ValueChanges(), 1);
        const RCPtr<LNonClientList> heldRCPtr = Held();
        ASSERT_TRUE(heldRCPtr);
        // An edit exchanges a docked part and must not add or drop one. Equal counts also keep the
        // index into the old list valid.
        ASSERT_EQ(heldRCPtr->GetPartCount(), beforeRCPtr->GetPartCount());
        // The edited docked part stays picked wherever the list's order put it, and the
        // others are the very objects they were.
        const int32_t picked = Child<QS::LComboBox>(kDockedBox)->GetSelectedIndex();
        ASSERT_GE(picked, 0);
        const RCPtr<LDockedPart> editedRCPtr = heldRCPtr->GetPart(static_cast<uint32_t>(picked));
        // Each list leaves out its own edited index, since the edited part may have moved. For
        // Test.Two with index 1 picked, both vectors hold just the top edge; for Test.One both are
        // empty.
        std::vector<const LDockedPart*> others, othersBefore;
        for (uint32_t i = 0; i < heldRCPtr->GetPartCount(); ++i) {
            if (i != static_cast<uint32_t>(picked))
                others.push_back(heldRCPtr->GetPart(i).Get());
            if (i != static_cast<uint32_t>(row.picked))
                othersBefore.push_back(beforeRCPtr->GetPart(i).Get());
        }
        EXPECT_EQ(others, othersBefore);
        // The part the user did not touch stays the very object.
        EXPECT_EQ(editedRCPtr->GetPart().Get(), beforeRCPtr->GetPart(static_cast<uint32_t>(row.picked))->GetPart().Get());
        const DockPlacement& placement = editedRCPtr->GetPlacement();
        SCOPED_TRACE(Utf8(placement.ToString()));
        EXPECT_TRUE(placement.IsEqual(row.placement));
        const auto nameBoxRCPtr = Child<QS::LComboBox>(kNameBox);
        if (row.listName != nullptr) {
            // The panel must hold the registered object itself, not an equal list of its own
            // making.
            EXPECT_EQ(heldRCPtr.Get(), mExtra.Get());
            EXPECT_EQ(Text(nameBoxRCPtr->GetLabelText()), row.listName);
            EXPECT_GT(nameBoxRCPtr->GetSelectedIndex(), 0);
        } else {
            EXPECT_EQ(Utf8(heldRCPtr->GetName()).substr(0, 1), "*");
            // The box shows the generated name as plain text, and no entry is selected because
            // unnamed lists are not offered for choice.
            EXPECT_EQ(Text(nameBoxRCPtr->GetLabelText()), Text(heldRCPtr->GetName()));
            EXPECT_EQ(nameBoxRCPtr->GetSelectedIndex(), -1);
        }
        mHost.reset();
        // Let go only after the host, whose panel may still hold this list.
        mExtra = nullptr;
    }
}

// The label's text comes from its string table and takes the number of docked parts at the first
// %d only. The text must not be used as a format string: "%d of %d" with three parts gives "3 of
// %d", and "%d%%" keeps both percent signs.
TEST_F(NonClientListEditPanelTest, CountLabelFillsOnlyItsOneNumber)
{
    struct Row {
        const char* name;
        const char16_t* label; // null: the label has no "LABEL" text
        const char16_t* shown;
    };
    // Texts of a skin are outside input: a placeholder other than the number is shown
    // as written and reads nothing.
    const Row rows[] = {
        {"the layout's own text", u"of %d", u"of 3"},
        {"%n", u"%n", u"%n"},
        {"%s%s", u"%s%s", u"%s%s"},
        {"a lone %", u"%", u"%"},
        {"the number and a %%", u"%d%%", u"3%%"},
        {"a second number takes nothing", u"%d of %d", u"3 of %d"},
        {"no text", nullptr, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        const auto labelRCPtr = Child<QS::LLabel>(kCount);
        const RCPtr<QS::LStringTable>& tableRCPtr = labelRCPtr->GetStringTable();
        ASSERT_TRUE(tableRCPtr);
        // The table is changed before the list is set, because showing the list is what fills the
        // label.
        if (row.label != nullptr) {
            QS::LStringTable::Entry entry;
            entry.texts[QS::LStringTable::kEnglishLocale] = QS::WString(row.label);
            tableRCPtr->SetEntry(QSW("LABEL"), entry);
        } else {
            QS::LStringTable::Entry removed;
            // Takes the entry away altogether, which is not the same as an empty text; the label
            // must then show nothing.
            tableRCPtr->RemoveEntry(QSW("LABEL"), removed);
        }
        Panel()->SetNonClientList(mThree, false, false);
        EXPECT_EQ(Text(labelRCPtr->GetLabelText()), row.shown);
        mHost.reset();
    }
}

// Renaming acts on the list object itself, so the panel goes on holding the same object and the
// host is not told. A cancelled or refused rename must leave the name, the box's text and its
// selected entry as they were.
TEST_F(NonClientListEditPanelTest, RenameFromTheNameBoxMenuRenamesTheHeldListInPlace)
{
    struct Row {
        const char* name;
        const char16_t* typed;
        // Chooses the button that closes the dialog. A row can confirm with OK and still keep the
        // old name: "*x" is turned down because a leading "*" belongs to unnamed lists.
        bool ok;
        // A list of the typed name registered while the dialog is open: the dialog
        // cannot know it, the registry refuses it.
        bool takenMeanwhile;
        const char16_t* nameAfter;
    };
    const Row rows[] = {
        {"a new name", u"Test.Renamed", true, false, u"Test.Renamed"},
        {"a name beginning with *", u"*x", true, false, u"Test.Rename"},
        {"cancelled", u"Test.Other", false, false, u"Test.Rename"},
        {"refused by the registry", u"Test.Late", true, true, u"Test.Rename"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Top edge and bottom bar together match none of the fixture's lists, so the row works on
        // contents of its own. The name is created anew for each row.
        RCPtr<LNonClientList> listRCPtr = Named(u"Test.Rename", {kTopEdge, kBottomBar});
        ASSERT_TRUE(listRCPtr);
        kit.AddContextMenuToSkin();
        Open();
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        Panel()->SetNonClientList(listRCPtr, false, false);
        std::vector<std::u16string> takenNames;
        // The script must be in place before the menu item is chosen, as it is what types into the
        // dialog and closes it. It captures the row by reference, which holds because the dialog
        // runs within ChooseRename.
        kit.ExpectModal(u"dialogRenameSkin", [&](QS::LDialog& dialog, TestSupport::EditorKit& scriptKit) {
            // Registering the name from inside the script puts it after the dialog was opened and
            // before OK is clicked, the one moment at which the registry alone can notice the
            // clash.
            if (row.takenMeanwhile)
                mExtra = Named(row.typed, {kLeftEdge});
            scriptKit.TypeText(scriptKit.Find(dialog, u"textBoxNewSkinName"), row.typed);
            scriptKit.Click(scriptKit.Find(dialog, row.ok ? u"buttonOK" : u"buttonCancel"));
        });
        const int32_t modalsBefore = kit.ModalCount();
        ChooseRename();
        // Makes sure the script really ran; in the rows that expect the old name, the remaining
        // checks would also pass without any dialog.
        EXPECT_EQ(kit.ModalCount(), modalsBefore + 1);

        EXPECT_EQ(Text(listRCPtr->GetName()), row.nameAfter);
        EXPECT_EQ(Held().Get(), listRCPtr.Get());
        const auto nameBoxRCPtr = Child<QS::LComboBox>(kNameBox);
        EXPECT_EQ(Text(nameBoxRCPtr->GetLabelText()), row.nameAfter);
        const int32_t index = nameBoxRCPtr->GetSelectedIndex();
        // Index 0 is the no-list entry, so a renamed list must be found again above it, with the
        // entry's own text following the new name.
        ASSERT_GT(index, 0);
        EXPECT_EQ(Text(nameBoxRCPtr->GetItemObjectAt(static_cast<uint32_t>(index))->ToString()), row.nameAfter);
        EXPECT_EQ(mHost->ValueChanges(), 0);
        mHost.reset();
        mExtra = nullptr;
        // Dropped after the host that showed it, ahead of the next row, which registers a list
        // under the same first name.
        listRCPtr = nullptr;
    }
}

// The name box's menu reports to the panel, which in turn owns the box. If that way back kept a
// counted reference, the panel would never be destroyed, so the test looks at its destructor both
// with the menu used and without.
TEST_F(NonClientListEditPanelTest, PanelIsFreedWholeWithOrWithoutItsMenuUsed)
{
    kit.AddContextMenuToSkin();
    for (bool useMenu : {false, true}) {
        SCOPED_TRACE(useMenu ? "menu used" : "menu not used");
        // Reset in each round, so the second one cannot pass on the first one's count.
        gPanelsFreed = 0;
        Open<CountedPanel>();
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        Panel()->SetNonClientList(mThree, false, false);
        if (useMenu) {
            kit.ExpectModal(u"dialogRenameSkin", [](QS::LDialog& dialog, TestSupport::EditorKit& scriptKit) {
                // Cancelling is enough: the menu and the dialog have been through their whole
                // course, and the fixture's list keeps its name.
                scriptKit.Click(scriptKit.Find(dialog, u"buttonCancel"));
            });
            ChooseRename();
            Settle();
        }
        mHost.reset();
        // References may still sit in queued work after the host is gone; the pump lets that work
        // finish before the count is read. A count of 0 would mean that something still holds the
        // panel.
        kit.Pump();
        EXPECT_EQ(gPanelsFreed, 1);
    }
}

} // namespace NonClientListEditPanelTests
