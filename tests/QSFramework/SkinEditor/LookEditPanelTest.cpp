/*
 * Opens the look panel in a test host for every case, hands it a look through SetLookDescriptor,
 * acts on its child controls as a user would, and reads the result back through
 * BuildLookDescriptor in base mode or GetOverrides in override mode. The fixture class owns the
 * kit, the descriptors and the host, and Open must run before any helper that reads the panel. The
 * fixture's descriptors are shared by the panel and the expectations, so many checks compare
 * pointers: an untouched piece must come back as the same object, not as an equal copy. Larger
 * cases are tables of rows, and each row gets a newly opened panel. The host counts value
 * notifications, which shows that showing a look is silent and that edits are reported.
 */
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/SkinEditor/ColorizerColorSelectorPanel.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"
#include "QSFramework/SkinEditor/LookEditPanel.h"
#include "QSFramework/SkinEditor/NonClientListEditPanel.h"
#include "QSFramework/SkinEditor/PartEditPanel.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/NotificationRecorder.h"

namespace LookEditPanelTests {

using QS::Color;
using QS::DockPlacement;
using QS::LLookEditPanel;
using QS::LookTextRect;
using QS::RCPtr;

// Both class names must create the same panel type. Open uses the second one by default, so the
// order matters to the tests that name no class.
constexpr const char16_t* kPanelClasses[] = {u"Framework.LookEditorPanel",
                                             u"Framework.ControlEditorDialog.LookEditorPanel"};
constexpr const char16_t* kPanelSkin = u"Skinning.LookEditor";

// Slash-separated child names, starting below the panel itself. They are looked up anew at every
// use, so a path stays valid when Open replaces the host.
constexpr const char16_t* kClientSection = u"panelClientAreaDefinition";
constexpr const char16_t* kOverrideClient = u"panelClientAreaDefinition/panelHeader/buttonOverrideClientAreaDefinition";
constexpr const char16_t* kClientPosition = u"panelClientAreaDefinition/panelClientPosition";
constexpr const char16_t* kEditPosition = u"panelClientAreaDefinition/panelClientPosition/panelEditPosition";
constexpr const char16_t* kPartPanel = u"panelClientAreaDefinition/panelPart";
constexpr const char16_t* kPartName = u"panelClientAreaDefinition/panelPart/panelNameCollapseButton/comboTextBoxPartName";
constexpr const char16_t* kCaption = u"panelClientAreaDefinition/panelPart/panelHeader/labelPart";
constexpr const char16_t* kListPanel = u"panelNonClientList";
constexpr const char16_t* kOverrideList = u"panelNonClientList/panelHeader/buttonOverrideNonClientList";
constexpr const char16_t* kTextSection = u"panelTextDescriptor";
constexpr const char16_t* kTextHeader = u"panelTextDescriptor/panelHeader";
constexpr const char16_t* kOverrideText = u"panelTextDescriptor/panelHeader/buttonOverrideTextDescriptor";
constexpr const char16_t* kIsEnabled = u"panelTextDescriptor/panelHeader/buttonIsEnabled";
constexpr const char16_t* kCopyToAll = u"panelTextDescriptor/panelHeader/buttonCopyToAllOtherLooks";
constexpr const char16_t* kEditText = u"panelTextDescriptor/panelEditTextDescriptor";
constexpr const char16_t* kColorSelector = u"panelTextDescriptor/panelEditTextDescriptor/colorSelectorPanelFontPartColorizor";
// The box takes eight hex digits in the order alpha, red, green, blue: FF112233 is the opaque
// colour 11, 22, 33.
constexpr const char16_t* kHexBox =
    u"panelTextDescriptor/panelEditTextDescriptor/colorSelectorPanelFontPartColorizor/hexPanel/textBox";
constexpr const char16_t* kFont = u"panelTextDescriptor/panelEditTextDescriptor/font";
constexpr const char16_t* kFontStyleOverride = u"panelTextDescriptor/panelEditTextDescriptor/font/buttonOverrideFontStyle";

// The insets in the order left, top, right, bottom.
const std::u16string kInsets[] = {std::u16string(kEditPosition) + u"/numericUpDownClientOffsetLeft",
                                  std::u16string(kEditPosition) + u"/numericUpDownClientOffsetTop",
                                  std::u16string(kEditPosition) + u"/numericUpDownClientOffsetRight",
                                  std::u16string(kEditPosition) + u"/numericUpDownClientOffsetBottom"};

// Joins the names of an edge and of a kind of entry: Left and AbsSize give the path ending in
// relativeAbsolutePanelTextLeft/numericUpDownAbsSize. It stands above kTextEntries because that
// array calls it while it is being initialized.
std::u16string TextEntry(const char16_t* edge, const char16_t* kind)
{
    return std::u16string(kEditText) + u"/relativeAbsolutePanelText" + edge + u"/numericUpDown" + kind;
}

// The ten text entries in the order of the rectangle record.
const std::u16string kTextEntries[] = {
    TextEntry(u"Left", u"RelativeSize"),   TextEntry(u"Left", u"AbsSize"),   TextEntry(u"Right", u"RelativeSize"),
    TextEntry(u"Right", u"AbsSize"),       std::u16string(kEditText) + u"/numericUpDownHAlignment",
    TextEntry(u"Top", u"RelativeSize"),    TextEntry(u"Top", u"AbsSize"),    TextEntry(u"Bottom", u"RelativeSize"),
    TextEntry(u"Bottom", u"AbsSize"),      std::u16string(kEditText) + u"/numericUpDownVAlignment"};
using TextValues = std::array<double, 10>;
// What the text entries show with the label off.
constexpr TextValues kDefaultText = {0, 2, 1, -2, 0, 0, 2, 1, -2, 0};

// Turns a channel byte into its float share, 0x33 giving 51 / 255 = 0.2. Building the inks from
// whole bytes lets the tests compare them with ARGB numbers and with hex text exactly.
constexpr float Step(int value) { return static_cast<float>(value) / 255.0f; }
const Color kClientInk(Step(0x30), Step(0x50), Step(0x70), 1.0f);
const Color kTextInk(Step(0x11), Step(0x22), Step(0x33), 1.0f);
const Color kEdgeInk(Step(0xA0), Step(0x10), Step(0x10), 1.0f);
// Fully transparent. It serves both as the unused second colour of a solid fill and as the colour
// expected for a label that has none.
const Color kNone(0.0f, 0.0f, 0.0f, 0.0f);

// The fractions are sums of powers of two, so float holds them exactly and no rounding enters
// before the values reach the entries. Almost all fields differ from what the entries show by
// default, so a field that was not transferred is noticed.
const LookTextRect kRect = [] {
    LookTextRect rect;
    rect.xStartRel = 0.25f;
    rect.xStartAbs = 7;
    rect.xEndRel = 0.75f;
    rect.xEndAbs = -7;
    rect.xAlignment = 0.5f;
    rect.yStartRel = 0.125f;
    rect.yStartAbs = 3;
    rect.yEndRel = 1.0f;
    rect.yEndAbs = -3;
    rect.yAlignment = 0.25f;
    return rect;
}();
// The same rectangle as kRect in the order of kTextEntries: left, right and horizontal alignment,
// then top, bottom and vertical alignment. Change both together, or the row checks compare
// different rectangles.
constexpr TextValues kRectValues = {0.25, 7, 0.75, -7, 0.5, 0.125, 3, 1, -3, 0.25};

// Right and bottom are given as negative numbers to move those edges inwards, matching the range
// of their entries. The other fields are fixed, and IsEqual checks in the tests compare against a
// placement made here, so a change to them affects every expected placement.
DockPlacement Insets(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return DockPlacement{15, left, top, right, bottom, false, 0, false, 0};
}

// The second colour and the numbers after it are the same for all solid inks here, so two fills
// differ just in their colour.
RCPtr<QS::LColorizer> Solid(const Color& color)
{
    return QS::LColorizer::Create(color, QS::LColorizer::kSolid, kNone, 0, 0, 0, 0);
}

// The look the tests show, registered under names of their own: a client area with
// insets (3, 4, -5, -6), a frame of one docked part, and a label in a solid ink.
struct Fixture {
    // Members are initialized in the order they are declared, and later ones use earlier ones: the
    // client area needs this part, the frame needs edgePart, the text needs textPart and font, and
    // the base needs the three pieces. Moving one above what it uses would read a member that is
    // not yet constructed.
    RCPtr<QS::LVisualPartDescriptor> clientPart = QS::LVisualPartDescriptor::CreateNamedColorizer(
        QSW("lookPanelClient"), Solid(kClientInk), 10, 10, 0, 1.0f, QS::ImageRef());
    RCPtr<QS::LDockedPart> clientArea = QS::LDockedPart::Create(clientPart, Insets(3, 4, -5, -6));
    RCPtr<QS::LVisualPartDescriptor> edgePart = QS::LVisualPartDescriptor::CreateNamedColorizer(
        QSW("lookPanelEdge"), Solid(kEdgeInk), 2, 2, 0, 1.0f, QS::ImageRef());
    // The lambda captures this and runs at once, during construction. That is valid because
    // edgePart is declared above it and is already set.
    RCPtr<QS::LNonClientList> frame = [this] {
        const RCPtr<QS::LDockedPart> parts[] = {QS::LDockedPart::Create(
            edgePart, DockPlacement{DockPlacement::kLeft | DockPlacement::kTop, 0, 0, 0, 0, true, 2, true, 2})};
        return QS::LNonClientList::CreateNamed(QSW("lookPanelFrame"), parts);
    }();
    RCPtr<QS::LVisualPartDescriptor> textPart = QS::LVisualPartDescriptor::CreateNamedColorizer(
        QSW("lookPanelInk"), Solid(kTextInk), 4, 4, 0, 1.0f, QS::ImageRef());
    // The size of 11 marks this font, so the edit tests can tell that a rebuilt text still carries
    // it and has not fallen back to another one.
    RCPtr<QS::LFontDescriptor> font = [] {
        RCPtr<QS::LFontDescriptor> fontRCPtr = QS::LFontDescriptor::CreateDefault();
        fontRCPtr->SetSize(11.0f);
        return fontRCPtr;
    }();
    RCPtr<QS::LLookTextDescriptor> text{new QS::LLookTextDescriptor(kRect, textPart, font)};
    RCPtr<QS::LLookDescriptorBase> base =
        QS::LLookDescriptorBase::CreateNamed(QSW("lookPanelLook"), clientArea, frame, text);

    // Callers put overrides on the entry they get, so they ask for one of their own each time. The
    // base behind the entries is shared, which is what allows tests to compare a built look with
    // it by pointer.
    RCPtr<QS::LLookDescriptor> Entry() const { return QS::LLookDescriptor::Create(base); }
};

// An entry's GetValue is a position in its range, not the number a user sees: for the left inset,
// position 0 stands for 0 and position 1 for 9999. NormalizedToValue maps it back, and the small
// rounding of that trip is why the table tests compare with a tolerance.
double ValueInRange(const QS::LNumericUpDown& entry)
{
    return entry.NormalizedToValue(entry.GetValue());
}

// The test body, its row lambdas and the helpers share this state. The helpers are public so that
// lambdas taking a LookEditPanelTest reference can call them.
class LookEditPanelTest : public ::testing::Test {
public:
    // The order is deliberate: the host, which was built on the kit and shows the fixture's
    // descriptors, goes first, then the descriptors, and the kit is finished last, when nothing
    // here uses it any more.
    void TearDown() override
    {
        host.reset();
        fixture.reset();
        kit.Finish();
    }

    // Gives the test a new panel, with no value, colour or notification count left from an earlier
    // one. It does not check InitializeResult itself, because one test expects a failure there.
    // With removedChild set, the panel is made without the child at that path.
    TestSupport::EditorPanelHost& Open(std::u16string removedChild = {}, const char16_t* className = kPanelClasses[1])
    {
        // The old host is destroyed before the new one is built. With the assignment below alone,
        // make_unique would construct the second host while the first still existed.
        host.reset();
        TestSupport::EditorPanelHost::Options options;
        options.skinName = kPanelSkin;
        options.removedChild = std::move(removedChild);
        host = std::make_unique<TestSupport::EditorPanelHost>(kit, className, TestSupport::PanelClass<LLookEditPanel>(),
                                                              options);
        return *host;
    }
    // Valid after Open; before it there is no host to ask.
    RCPtr<LLookEditPanel> Panel() const { return host->Panel<LLookEditPanel>(); }
    template <class T>
    RCPtr<T> Child(std::u16string_view path)
    {
        return host->FindAs<T>(path);
    }
    // These readers use the child without testing the pointer, so the path must exist and name a
    // control of the class asked for. Tests check InitializeResult first for that reason.
    bool IsOn(const char16_t* path) { return Child<QS::LButton>(path)->IsOn(); }
    bool IsShown(const char16_t* path) { return Child<QS::LControl>(path)->IsVisible(false); }
    // Open and closed are read by two separate queries, and the table test checks both, so a
    // section that reports neither state or both of them fails.
    bool Expanding(const char16_t* path) { return Child<QS::LControl>(path)->IsExpanding(1); }
    bool Collapsing(const char16_t* path) { return Child<QS::LControl>(path)->IsCollapsing(1); }
    double Value(std::u16string_view path) { return ValueInRange(*Child<QS::LNumericUpDown>(path)); }
    // Left, top, right, bottom, the order of kInsets and of the arguments of Insets.
    std::array<double, 4> InsetValues()
    {
        return {Value(kInsets[0]), Value(kInsets[1]), Value(kInsets[2]), Value(kInsets[3])};
    }
    // The array's length of ten sets the loop bound, so it must stay equal to the number of paths
    // in kTextEntries.
    TextValues TextEntryValues()
    {
        TextValues values{};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = Value(kTextEntries[i]);
        return values;
    }
    // Asks the selector itself rather than reading the hex text, so the result also tells whether
    // SetLookDescriptor reached the control.
    Color ShownColor()
    {
        Color color;
        Child<QS::LColorizerColorSelectorPanel>(kColorSelector)->GetColor(color);
        return color;
    }
    // ASSERT_EQ leaves this helper when it fails, not the test that called it, so a test goes on
    // after a failed Show with the failure recorded. The pump lets pending messages run before the
    // panel is read.
    void Show(const RCPtr<QS::LLookDescriptor>& entryRCPtr, bool overrideMode)
    {
        ASSERT_EQ(Panel()->SetLookDescriptor(entryRCPtr, overrideMode, nullptr), QS::QS_S_OK);
        kit.Pump();
    }
    // The base look that BuildLookDescriptor gives, or null.
    RCPtr<QS::LLookDescriptorBase> Built()
    {
        // For base mode: in override mode BuildLookDescriptor returns QS_E_INVALIDARG and the
        // expectation below fails. The pointer starts null, so whatever is returned was written by
        // the panel.
        RCPtr<QS::LLookDescriptor> entryRCPtr;
        EXPECT_EQ(Panel()->BuildLookDescriptor(entryRCPtr), QS::QS_S_OK);
        return entryRCPtr ? entryRCPtr->GetBase() : RCPtr<QS::LLookDescriptorBase>();
    }
    // The overrides that GetOverrides writes into a fresh entry on the fixture's base.
    RCPtr<QS::LLookDescriptor> Overrides()
    {
        // For override mode. The entry starts with no overrides, so every override found on it
        // afterwards was written by the panel, and an empty one means that the base applies.
        RCPtr<QS::LLookDescriptor> entryRCPtr = fixture->Entry();
        EXPECT_EQ(Panel()->GetOverrides(entryRCPtr), QS::QS_S_OK);
        return entryRCPtr;
    }

    // Declared first so that the kit exists before the fixture's descriptors are created, and is
    // destroyed after the other members.
    TestSupport::EditorKit kit;
    std::unique_ptr<Fixture> fixture = std::make_unique<Fixture>();
    std::unique_ptr<TestSupport::EditorPanelHost> host;
};

// Compares the colours as 8-bit ARGB, so float differences smaller than a channel step do not
// count.
void ExpectColor(const Color& actual, const Color& expected)
{
    EXPECT_EQ(actual.ToARGB(), expected.ToARGB());
}

// Initialize must succeed for either class name, and every child must be of the class the panel
// works with, not just present under the right name.
TEST_F(LookEditPanelTest, BothClassNamesMakeThePanelWithEveryRequiredChildOfItsClass)
{
    struct Row {
        // A borrowed pointer: the string behind it must live, and stay in place, as long as the
        // rows are used.
        const char16_t* path;
        std::function<bool(QS::LControl*)> isOfClass;
    };
    // Each check yields false for a null pointer, the casts included, so a missing child is
    // reported under its path instead of stopping the test.
    auto any = [](QS::LControl* c) { return c != nullptr; };
    auto panel = [](QS::LControl* c) { return dynamic_cast<QS::LPanel*>(c) != nullptr; };
    auto button = [](QS::LControl* c) { return dynamic_cast<QS::LButton*>(c) != nullptr; };
    auto upDown = [](QS::LControl* c) { return dynamic_cast<QS::LNumericUpDown*>(c) != nullptr; };
    std::vector<Row> rows = {
        {kClientSection, any},
        {u"panelClientAreaDefinition/panelHeader", any},
        {kOverrideClient, button},
        {kClientPosition, any},
        {kEditPosition, any},
        {kPartPanel, [](QS::LControl* c) { return dynamic_cast<QS::LPartEditPanel*>(c) != nullptr; }},
        {u"panelClientAreaDefinition/panelPart/panelHeader", any},
        {kCaption, any},
        {kListPanel, [](QS::LControl* c) { return dynamic_cast<QS::LNonClientListEditPanel*>(c) != nullptr; }},
        {kTextSection, any},
        {kTextHeader, panel},
        {kIsEnabled, button},
        {kCopyToAll, button},
        {kOverrideText, button},
        {kEditText, panel},
        {kColorSelector, [](QS::LControl* c) { return dynamic_cast<QS::LColorizerColorSelectorPanel*>(c) != nullptr; }},
        {kFont, [](QS::LControl* c) { return dynamic_cast<QS::LFontSelectionPanel*>(c) != nullptr; }},
    };
    // Filled completely before any c_str() is taken. Adding a string later could make the vector
    // move its strings, and the pointers already stored in the rows would dangle.
    std::vector<std::u16string> edges;
    for (const char16_t* edge : {u"Bottom", u"Left", u"Right", u"Top"})
        edges.push_back(std::u16string(kEditText) + u"/relativeAbsolutePanelText" + edge);
    for (const std::u16string& path : edges)
        rows.push_back({path.c_str(), panel});
    for (const std::u16string& path : kInsets)
        rows.push_back({path.c_str(), upDown});
    for (const std::u16string& path : kTextEntries)
        rows.push_back({path.c_str(), upDown});

    for (const char16_t* className : kPanelClasses) {
        SCOPED_TRACE(QS::WString(className).ToUtf8().GetString());
        Open({}, className);
        ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
        ASSERT_TRUE(Panel());
        for (const Row& row : rows) {
            SCOPED_TRACE(QS::WString(row.path).ToUtf8().GetString());
            EXPECT_TRUE(row.isOfClass(host->Find(row.path).Get()));
        }
        // The client part's caption comes from the label's own string table.
        EXPECT_EQ(Child<QS::LControl>(kCaption)->GetLabelText(), QS::WString(QSW("Client Area Definition")));
    }
}

// The ends of a range are read by mapping the positions 0 and 1, so the test needs no separate
// getters for minimum and maximum.
TEST_F(LookEditPanelTest, EntriesTakeTheirRangesDecimalsAndSteps)
{
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    struct Row {
        std::u16string path;
        double minimum, maximum;
        int32_t decimalPlaces;
        double increment;
    };
    // Left and top insets run upwards from 0, right and bottom ones from -9999 to 0, since those
    // offsets are negative. Indexes 4 and 9 are the two alignments, the finest stepped entries.
    std::vector<Row> rows = {
        {kInsets[0], 0, 9999, 0, 1},
        {kInsets[1], 0, 9999, 0, 1},
        {kInsets[2], -9999, 0, 0, 1},
        {kInsets[3], -9999, 0, 0, 1},
        {kTextEntries[4], 0, 1, 3, 0.005},
        {kTextEntries[9], 0, 1, 3, 0.005},
    };
    // The relative entries of left, right, top and bottom: a share between -1 and 1 with four
    // decimals.
    for (size_t i : {0, 2, 5, 7})
        rows.push_back({kTextEntries[i], -1, 1, 4, 1});
    // The absolute entries of the same four edges. They take whole numbers of either sign, because
    // kRect's edges move inwards with a positive start and a negative end.
    for (size_t i : {1, 3, 6, 8})
        rows.push_back({kTextEntries[i], -9999, 9999, 0, 1});
    for (const Row& row : rows) {
        SCOPED_TRACE(QS::WString(row.path.c_str()).ToUtf8().GetString());
        const auto entryRCPtr = Child<QS::LNumericUpDown>(row.path);
        ASSERT_TRUE(entryRCPtr);
        EXPECT_EQ(entryRCPtr->NormalizedToValue(0.0), row.minimum);
        EXPECT_EQ(entryRCPtr->NormalizedToValue(1.0), row.maximum);
        EXPECT_EQ(entryRCPtr->GetDecimalPlaces(), row.decimalPlaces);
        EXPECT_EQ(entryRCPtr->GetIncrement(), row.increment);
    }
}

// A panel whose Initialize failed still exists and may be called by its host. Setting a look must
// then succeed without effect, building must give no entry, and GetOverrides must refuse.
TEST_F(LookEditPanelTest, MissingChildFailsInitializeAndLeavesTheOperationsHarmless)
{
    const std::u16string removed[] = {
        u"panelClientAreaDefinition",
        u"panelClientAreaDefinition/panelHeader/buttonOverrideClientAreaDefinition",
        u"panelClientAreaDefinition/panelClientPosition/panelEditPosition/numericUpDownClientOffsetTop",
        u"panelClientAreaDefinition/panelPart",
        u"panelNonClientList",
        u"panelTextDescriptor/panelHeader/buttonCopyToAllOtherLooks",
        u"panelTextDescriptor/panelEditTextDescriptor/font",
        u"panelTextDescriptor/panelEditTextDescriptor/numericUpDownVAlignment",
        // The four edges share one control skin: all four lose their relative entry.
        u"panelTextDescriptor/panelEditTextDescriptor/relativeAbsolutePanelTextLeft/numericUpDownRelativeSize",
    };
    for (const std::u16string& path : removed) {
        SCOPED_TRACE(QS::WString(path.c_str()).ToUtf8().GetString());
        Open(path);
        EXPECT_EQ(host->InitializeResult(), QS::QS_E_FAIL);
        const auto panelRCPtr = Panel();
        ASSERT_TRUE(panelRCPtr);
        EXPECT_EQ(panelRCPtr->SetLookDescriptor(fixture->Entry(), false, nullptr), QS::QS_S_OK);
        // The out pointer starts with an entry in it, so finding it null afterwards proves that
        // the panel cleared it. This differs from a call in the wrong mode, which leaves the out
        // pointer as it was.
        RCPtr<QS::LLookDescriptor> builtRCPtr = fixture->Entry();
        EXPECT_EQ(panelRCPtr->BuildLookDescriptor(builtRCPtr), QS::QS_S_OK);
        EXPECT_FALSE(builtRCPtr);
        EXPECT_EQ(panelRCPtr->GetOverrides(fixture->Entry()), QS::QS_E_INVALIDARG);
        EXPECT_EQ(host->ValueChanges(), 0);
    }
}

// What SetLookDescriptor shows: switches, sections, insets, text entries and colour. It
// sends nothing.
TEST_F(LookEditPanelTest, ShowsTheEntryInEitherMode)
{
    // One look and what the panel must show for it. The switch columns are separate from the
    // section columns because they do not always agree: a label can be on in the base while its
    // section is closed, since the entry does not override the text.
    struct Row {
        const char* name;
        std::function<RCPtr<QS::LLookDescriptor>(const Fixture&)> entry;
        bool overrideMode;
        bool clientOn, textOn, labelOn, labelShown, copyShown;
        bool positionOpen, textOpen;
        std::array<double, 4> insets;
        TextValues text;
        Color color;
    };
    auto plain = [](const Fixture& f) { return f.Entry(); };
    // In base mode both override switches read as on. In override mode the label switch is shown
    // just in the row that overrides the text, and the client position opens just in the row that
    // overrides the client area; values not overridden are shown from the base.
    const Row rows[] = {
        {"base mode", plain, false, true, true, true, true, true, true, true, {3, 4, -5, -6}, kRectValues, kTextInk},
        // The insets keep what they showed before: new entries stand at their minimum.
        {"base mode, no entry", [](const Fixture&) { return RCPtr<QS::LLookDescriptor>(); }, false, true, true, false,
         true, false, true, false, {0, 0, -9999, -9999}, kDefaultText, Color(0, 0, 0, 1)},
        {"override mode, no overrides: the base shown", plain, true, false, false, true, false, false, false, false,
         {3, 4, -5, -6}, kRectValues, kTextInk},
        {"override mode, the label switched off",
         [](const Fixture& f) {
             // NoText is an override that removes the label, while a null override would let the
             // base's label through. The entries therefore fall back to their defaults and the
             // colour to opaque black, not to the base's values.
             auto e = f.Entry();
             e->SetOverrides(nullptr, nullptr, QS::LLookTextDescriptor::NoText());
             return e;
         },
         true, false, true, false, true, false, false, false, {3, 4, -5, -6}, kDefaultText, Color(0, 0, 0, 1)},
        {"override mode, the frame removed",
         [](const Fixture& f) {
             // The empty list is likewise an override, one that removes the frame. The switches
             // for client area and text stay as without overrides; the difference is seen in the
             // list panel's own switch, checked below.
             auto e = f.Entry();
             e->SetOverrides(nullptr, QS::LNonClientList::EmptyList(), nullptr);
             return e;
         },
         true, false, false, true, false, false, false, false, {3, 4, -5, -6}, kRectValues, kTextInk},
        {"override mode, the client area overridden",
         [](const Fixture& f) {
             // The same part with other insets, so a panel still showing the base's (3, 4, -5, -6)
             // fails while the part name stays the same.
             auto e = f.Entry();
             e->SetOverrides(QS::LDockedPart::Create(f.clientPart, Insets(1, 2, -1, -2)), nullptr, nullptr);
             return e;
         },
         true, true, false, true, false, false, true, false, {1, 2, -1, -2}, kRectValues, kTextInk},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new panel for every row. Without it, the row without an entry would show the insets of
        // the row before instead of the entries' minimums.
        Open();
        ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
        Show(row.entry(*fixture), row.overrideMode);

        // Read before any user action, so a count above zero means that filling the controls was
        // reported as an edit.
        EXPECT_EQ(host->ValueChanges(), 0);
        EXPECT_EQ(IsOn(kOverrideClient), row.clientOn);
        EXPECT_EQ(IsOn(kOverrideText), row.textOn);
        EXPECT_EQ(IsOn(kIsEnabled), row.labelOn);
        EXPECT_EQ(IsShown(kIsEnabled), row.labelShown);
        EXPECT_EQ(IsShown(kCopyToAll), row.copyShown);
        EXPECT_EQ(Expanding(kClientPosition), row.positionOpen);
        EXPECT_EQ(Collapsing(kClientPosition), !row.positionOpen);
        EXPECT_EQ(Expanding(kEditText), row.textOpen);
        EXPECT_EQ(Collapsing(kEditText), !row.textOpen);
        // Override mode: the list panel's switch says whether the entry overrides its list.
        if (row.overrideMode) {
            // The rows in override mode all have an entry, so the pointer may be used here. It is
            // built again from the row, which gives the same overrides as the one shown.
            EXPECT_EQ(IsOn(kOverrideList), row.entry(*fixture)->GetNonClientListOverride() != nullptr);
        }
        // Base mode hides the two override switches; override mode leaves them.
        EXPECT_EQ(Child<QS::LControl>(kOverrideClient)->IsCollapsing(0), !row.overrideMode);
        // Asked with 0, where the sections above are asked with 1: the switches are collapsed
        // along another index than the sections.
        EXPECT_EQ(Child<QS::LControl>(kOverrideText)->IsCollapsing(0), !row.overrideMode);
        const std::array<double, 4> insets = InsetValues();
        for (size_t i = 0; i < insets.size(); ++i)
            EXPECT_NEAR(insets[i], row.insets[i], 1e-9) << "inset " << i;
        const TextValues text = TextEntryValues();
        for (size_t i = 0; i < text.size(); ++i)
            EXPECT_NEAR(text[i], row.text[i], 1e-6) << "text entry " << i;
        ExpectColor(ShownColor(), row.color);
        // The part panel shows the client area's part (the overridden one is the same
        // part); with no entry, its own default part.
        if (row.entry(*fixture)) {
            EXPECT_EQ(Child<QS::LControl>(kPartName)->GetLabelText(), QS::WString(QSW("lookPanelClient")));
        }
    }
}

// The ink is shown first, so a selector that is merely left alone for a label without a colour
// would still show it and fail.
TEST_F(LookEditPanelTest, LabelWithoutAColourIsShownTransparentNotInThePreviousColour)
{
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    Show(fixture->Entry(), false);
    ExpectColor(ShownColor(), kTextInk);

    // Two ways to have no colour: a part whose colorizer is null, and no part at all. Both must be
    // shown as transparent with the label still on.
    const RCPtr<QS::LVisualPartDescriptor> plainRCPtr = QS::LVisualPartDescriptor::CreateNamedColorizer(
        QSW("lookPanelNoInk"), nullptr, 4, 4, 0, 1.0f, QS::ImageRef());
    for (const RCPtr<QS::LVisualPartDescriptor>& partRCPtr : {plainRCPtr, RCPtr<QS::LVisualPartDescriptor>()}) {
        SCOPED_TRACE(partRCPtr ? "a part without a colorizer" : "no part");
        const RCPtr<QS::LLookTextDescriptor> textRCPtr(new QS::LLookTextDescriptor(kRect, partRCPtr, fixture->font));
        const auto entryRCPtr = fixture->Entry();
        entryRCPtr->SetOverrides(nullptr, nullptr, textRCPtr);
        Show(entryRCPtr, true);
        EXPECT_TRUE(IsOn(kIsEnabled));
        ExpectColor(ShownColor(), kNone);
        // An unrelated edit keeps the label's own part.
        kit.SetUpDown(Child<QS::LControl>(kTextEntries[1]), 9);
        // Transparent is how the missing colour is displayed, not a colour the user chose. The
        // edit of the left edge to 9 must therefore return the same part pointer, null in the
        // second round, and not a new transparent part.
        const auto overridesRCPtr = Overrides();
        ASSERT_TRUE(overridesRCPtr->GetTextOverride());
        EXPECT_EQ(overridesRCPtr->GetTextOverride()->GetPart().Get(), partRCPtr.Get());
        EXPECT_EQ(overridesRCPtr->GetTextOverride()->GetRect().xStartAbs, 9);
        // Puts the ink back in the selector, so the second round also starts from a visible colour
        // that could be left behind.
        Show(fixture->Entry(), false);
    }
}

// One user action on a shown entry, and what the panel then gives its host.
TEST_F(LookEditPanelTest, EditsRebuildOnlyWhatTheUserChanged)
{
    using Action = std::function<void(LookEditPanelTest&)>;
    using Check = std::function<void(LookEditPanelTest&, const Fixture&)>;
    // The entry is built by a function because each row needs one of its own. The notification
    // count covers everything from Open to the end of the action.
    struct Row {
        const char* name;
        std::function<RCPtr<QS::LLookDescriptor>(const Fixture&)> entry;
        bool overrideMode;
        Action action;
        int32_t notifications;
        Check check;
    };
    auto plain = [](const Fixture& f) { return f.Entry(); };
    // All three overrides are set, so a row can drop or keep one and still see whether the others
    // survive.
    auto withOverrides = [](const Fixture& f) {
        auto e = f.Entry();
        e->SetOverrides(QS::LDockedPart::Create(f.clientPart, Insets(1, 2, -1, -2)), QS::LNonClientList::EmptyList(),
                        QS::LLookTextDescriptor::NoText());
        return e;
    };
    auto nothing = [](LookEditPanelTest&) {};
    // Returns an action that looks the control up when it runs. The table is built before any
    // panel is open, so a control could not be found at that point.
    auto click = [](const char16_t* path) {
        return [path](LookEditPanelTest& t) { t.kit.Click(t.Child<QS::LControl>(path)); };
    };
    // The path is captured by value because the returned action outlives the argument.
    auto setEntry = [](std::u16string path, double value) {
        return [path, value](LookEditPanelTest& t) { t.kit.SetUpDown(t.Child<QS::LControl>(path), value); };
    };

    const Row rows[] = {
        {"base, unedited: the same base look", plain, false, nothing, 0,
         [](LookEditPanelTest& t, const Fixture& f) { EXPECT_EQ(t.Built().Get(), f.base.Get()); }},
        {"override, unedited: the entry's own overrides", withOverrides, true, nothing, 0,
         [](LookEditPanelTest& t, const Fixture& f) {
             const auto e = t.Overrides();
             ASSERT_TRUE(e->GetClientPartOverride());
             // Compares with a newly requested part, so it passes just when Create gives the same
             // object for the same part and placement.
             EXPECT_EQ(e->GetClientPartOverride().Get(), QS::LDockedPart::Create(f.clientPart, Insets(1, 2, -1, -2)).Get());
             EXPECT_EQ(e->GetNonClientListOverride().Get(), QS::LNonClientList::EmptyList().Get());
             EXPECT_EQ(e->GetTextOverride().Get(), QS::LLookTextDescriptor::NoText().Get());
         }},
        {"override, no overrides, unedited: three empty overrides", plain, true, nothing, 0,
         [](LookEditPanelTest& t, const Fixture&) {
             const auto e = t.Overrides();
             EXPECT_FALSE(e->GetClientPartOverride());
             EXPECT_FALSE(e->GetNonClientListOverride());
             EXPECT_FALSE(e->GetTextOverride());
         }},
        {"base, top inset 9: the list and the text are the objects shown", plain, false, setEntry(kInsets[1], 9), 1,
         [](LookEditPanelTest& t, const Fixture& f) {
             // Only the top inset changes, from 4 to 9. The frame and the text must be the very
             // objects shown, and the client area is rebuilt around its old part with the other
             // three insets kept.
             const auto base = t.Built();
             ASSERT_TRUE(base);
             EXPECT_EQ(base->GetNonClientList().Get(), f.frame.Get());
             EXPECT_EQ(base->GetText().Get(), f.text.Get());
             EXPECT_EQ(base->GetClientPart()->GetPart().Get(), f.clientPart.Get());
             EXPECT_TRUE(base->GetClientPart()->GetPlacement().IsEqual(Insets(3, 9, -5, -6)));
         }},
        {"base, a font edit keeps a gradient label part",
         [](const Fixture& f) {
             // The colour selector shows one colour, so a text rebuilt from the controls would
             // turn the gradient into a solid fill. A font edit must carry the old part over.
             const auto gradient = QS::LVisualPartDescriptor::CreateColorizer(
                 QS::LColorizer::Create(kTextInk, QS::LColorizer::kLinearGradient, kEdgeInk, 0, 0, 0, 1), 8, 8, 0, 1.0f,
                 QS::ImageRef());
             const RCPtr<QS::LLookTextDescriptor> text(new QS::LLookTextDescriptor(kRect, gradient, f.font));
             return QS::LLookDescriptor::Create(QS::LLookDescriptorBase::Create(f.clientArea, f.frame, text));
         },
         false, click(kFontStyleOverride), 1,
         [](LookEditPanelTest& t, const Fixture& f) {
             const auto base = t.Built();
             ASSERT_TRUE(base && base->GetText());
             EXPECT_EQ(base->GetClientPart().Get(), f.clientArea.Get());
             EXPECT_EQ(base->GetNonClientList().Get(), f.frame.Get());
             ASSERT_TRUE(base->GetText()->GetPart());
             EXPECT_EQ(base->GetText()->GetPart()->GetColorizer()->GetType(), QS::LColorizer::kLinearGradient);
             // The click switches the font's style override on, which must leave a style other
             // than -1, while the size of 11 is kept from the font shown.
             EXPECT_NE(base->GetText()->GetFont()->GetStyle(), -1);
             EXPECT_EQ(base->GetText()->GetFont()->GetSize(), 11.0f);
             EXPECT_TRUE(base->GetText()->GetRect().IsEqual(kRect));
         }},
        {"base, a colour edit: a 4 x 4 solid part, the rest untouched", plain, false,
         [](LookEditPanelTest& t) {
             // Clearing, typing and Enter together count as one notification, so neither the
             // emptied box nor a half-typed number may be reported as an edit.
             t.kit.ClearText(t.Child<QS::LControl>(kHexBox));
             t.kit.TypeAndEnter(t.Child<QS::LControl>(kHexBox), u"FFC08040");
         },
         1,
         [](LookEditPanelTest& t, const Fixture& f) {
             const auto base = t.Built();
             ASSERT_TRUE(base && base->GetText());
             EXPECT_EQ(base->GetClientPart().Get(), f.clientArea.Get());
             EXPECT_EQ(base->GetNonClientList().Get(), f.frame.Get());
             const auto part = base->GetText()->GetPart();
             // A chosen colour replaces the label's part with a new one, so its properties are
             // checked one by one. The client area, the frame and the font size must stay as they
             // were.
             ASSERT_TRUE(part && part->GetColorizer());
             EXPECT_EQ(part->GetWidth(), 4);
             EXPECT_EQ(part->GetHeight(), 4);
             EXPECT_EQ(part->GetResizeType(), 0);
             EXPECT_EQ(part->GetAlphaModifier(), 1.0f);
             EXPECT_EQ(part->GetColorizer()->GetType(), QS::LColorizer::kSolid);
             EXPECT_EQ(part->GetColorizer()->GetColor().ToARGB(), 0xFFC08040u);
             EXPECT_TRUE(part->GetImage().file.IsEmpty());
             EXPECT_EQ(base->GetText()->GetFont()->GetSize(), 11.0f);
         }},
        {"base, the shown colour typed again: no edit", plain, false,
         [](LookEditPanelTest& t) {
             // FF112233 is kTextInk, the colour already shown. Committing it must not count as an
             // edit, or the base would be rebuilt with a new part for the same look.
             t.kit.ClearText(t.Child<QS::LControl>(kHexBox));
             t.kit.TypeAndEnter(t.Child<QS::LControl>(kHexBox), u"FF112233");
         },
         0, [](LookEditPanelTest& t, const Fixture& f) { EXPECT_EQ(t.Built().Get(), f.base.Get()); }},
        {"base, the label switched off: a base look without text", plain, false, click(kIsEnabled), 1,
         [](LookEditPanelTest& t, const Fixture& f) {
             // In base mode a label switched off becomes a look with a null text. Override mode
             // needs NoText for the same click, because null there means that the base's label
             // applies.
             const auto base = t.Built();
             ASSERT_TRUE(base);
             EXPECT_FALSE(base->GetText());
             EXPECT_EQ(base->GetClientPart().Get(), f.clientArea.Get());
         }},
        {"base, a text edge: only that field", plain, false, setEntry(kTextEntries[6], 12), 1,
         [](LookEditPanelTest& t, const Fixture& f) {
             const auto base = t.Built();
             ASSERT_TRUE(base && base->GetText());
             // Index 6 is the absolute top entry, so yStartAbs goes from 3 to 12 and the other
             // nine fields must equal kRect.
             LookTextRect expected = kRect;
             expected.yStartAbs = 12;
             EXPECT_TRUE(base->GetText()->GetRect().IsEqual(expected));
             EXPECT_EQ(base->GetText()->GetPart().Get(), f.textPart.Get());
         }},
        {"override, text override on then the label off: the no-label override", plain, true,
         [](LookEditPanelTest& t) {
             // The text override has to come first, because the label switch is hidden while the
             // entry does not override the text. Each click is an edit of its own, hence two
             // notifications.
             t.kit.Click(t.Child<QS::LControl>(kOverrideText));
             t.kit.Click(t.Child<QS::LControl>(kIsEnabled));
         },
         2,
         [](LookEditPanelTest& t, const Fixture&) {
             EXPECT_EQ(t.Overrides()->GetTextOverride().Get(), QS::LLookTextDescriptor::NoText().Get());
         }},
        {"override, text override switched off: the base's text applies", withOverrides, true, click(kOverrideText), 1,
         [](LookEditPanelTest& t, const Fixture&) {
             // Switching the override off must remove it altogether, giving null and not NoText,
             // and must not touch the client override beside it.
             const auto e = t.Overrides();
             EXPECT_FALSE(e->GetTextOverride());
             EXPECT_TRUE(e->GetClientPartOverride());
         }},
        {"override, client override on and an inset changed", plain, true,
         [](LookEditPanelTest& t) {
             // The new override starts from the base's placement as shown, so changing the left
             // inset to 8 gives (8, 4, -5, -6) on the same part. The switch and the edit together
             // are expected to send one notification.
             t.kit.Click(t.Child<QS::LControl>(kOverrideClient));
             t.kit.SetUpDown(t.Child<QS::LControl>(kInsets[0]), 8);
         },
         1,
         [](LookEditPanelTest& t, const Fixture& f) {
             const auto e = t.Overrides();
             ASSERT_TRUE(e->GetClientPartOverride());
             EXPECT_EQ(e->GetClientPartOverride()->GetPart().Get(), f.clientPart.Get());
             EXPECT_TRUE(e->GetClientPartOverride()->GetPlacement().IsEqual(Insets(8, 4, -5, -6)));
             EXPECT_FALSE(e->GetNonClientListOverride());
             EXPECT_FALSE(e->GetTextOverride());
         }},
        {"override, the label switched on from none: a label in the selector's colour",
         [](const Fixture& f) {
             auto e = f.Entry();
             e->SetOverrides(nullptr, nullptr, QS::LLookTextDescriptor::NoText());
             return e;
         },
         true,
         [](LookEditPanelTest& t) {
             // The entry had no label and so no part to keep; the colour must come from the
             // selector. SetColor is called from code, and with the click the row still expects
             // one notification.
             t.Child<QS::LColorizerColorSelectorPanel>(kColorSelector)->SetColor(kEdgeInk);
             t.kit.Click(t.Child<QS::LControl>(kIsEnabled));
         },
         1,
         [](LookEditPanelTest& t, const Fixture&) {
             const auto text = t.Overrides()->GetTextOverride();
             ASSERT_TRUE(text && text->GetPart() && text->GetPart()->GetColorizer());
             EXPECT_EQ(text->GetPart()->GetColorizer()->GetColor().ToARGB(), kEdgeInk.ToARGB());
             // The rectangle of kDefaultText, written as fields: the entries showed these values
             // while the label was off, and the new label takes them over.
             LookTextRect defaults;
             defaults.xStartAbs = 2;
             defaults.xEndRel = 1;
             defaults.xEndAbs = -2;
             defaults.yStartAbs = 2;
             defaults.yEndRel = 1;
             defaults.yEndAbs = -2;
             EXPECT_TRUE(text->GetRect().IsEqual(defaults));
         }},
    };
    // The fixture is shared by the rows, the panel is not. The actions change the panel's
    // controls, never the fixture's descriptors, so pointer checks in later rows still hold.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
        Show(row.entry(*fixture), row.overrideMode);
        row.action(*this);
        EXPECT_EQ(host->ValueChanges(), row.notifications);
        row.check(*this, *fixture);
    }
}

TEST_F(LookEditPanelTest, InsetsAndAbsoluteEdgesRoundHalfAwayFromZero)
{
    struct Row {
        size_t inset;
        double value;
        int32_t offset;
    };
    const Row rows[] = {{1, 2.5, 3}, {3, -2.5, -3}, {0, 0.4, 0}, {2, -0.4, 0}};
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // Showing the base look again puts back the insets that the row before has changed.
        Show(fixture->Entry(), false);
        // Whole numbers only, the entry would round the value itself; with one decimal
        // it reaches the panel as it is.
        const auto entryRCPtr = Child<QS::LNumericUpDown>(kInsets[row.inset]);
        entryRCPtr->SetDecimalPlaces(1);
        entryRCPtr->SetValueInRange(row.value);
        const auto base = Built();
        ASSERT_TRUE(base);
        const DockPlacement& placement = base->GetClientPart()->GetPlacement();
        // In the order of kInsets, so the row's index picks both the entry to set and the offset
        // to check.
        const int32_t offsets[] = {placement.offsetLeft, placement.offsetTop, placement.offsetRight,
                                   placement.offsetBottom};
        EXPECT_EQ(offsets[row.inset], row.offset);
    }
}

// A relative edge beyond the entry's range is shown clamped; an edit elsewhere keeps the
// value as shown, an edit of that edge takes the entry's.
TEST_F(LookEditPanelTest, ValueBeyondAnEntrysRangeSurvivesUnrelatedEdits)
{
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    LookTextRect wide = kRect;
    // The entry's range ends at 1, so 1.5 is shown as 1.0. This gives a difference between the
    // value kept by the panel and the one its control can show.
    wide.xEndRel = 1.5f;
    const RCPtr<QS::LLookTextDescriptor> textRCPtr(new QS::LLookTextDescriptor(wide, fixture->textPart, fixture->font));
    Show(QS::LLookDescriptor::Create(QS::LLookDescriptorBase::Create(fixture->clientArea, fixture->frame, textRCPtr)),
         false);
    EXPECT_EQ(Value(kTextEntries[2]), 1.0);

    // An edit of the left edge must write that field alone. Reading all entries back would turn
    // xEndRel from 1.5 into 1.0 without the user having touched it.
    kit.SetUpDown(Child<QS::LControl>(kTextEntries[1]), 5);
    RCPtr<QS::LLookDescriptorBase> base = Built();
    ASSERT_TRUE(base && base->GetText());
    EXPECT_EQ(base->GetText()->GetRect().xEndRel, 1.5f);
    EXPECT_EQ(base->GetText()->GetRect().xStartAbs, 5);

    // Now the edge itself is edited, so the entry's 0.5 replaces the kept 1.5. With the edit above
    // this makes the two notifications expected below.
    kit.SetUpDown(Child<QS::LControl>(kTextEntries[2]), 0.5);
    base = Built();
    ASSERT_TRUE(base && base->GetText());
    EXPECT_EQ(base->GetText()->GetRect().xEndRel, 0.5f);
    EXPECT_EQ(host->ValueChanges(), 2);
}

TEST_F(LookEditPanelTest, RefusesTheWrongModeAndAnEmptyEntry)
{
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    Show(fixture->Entry(), true);
    // A known entry is placed in the out pointer, so the check after the call proves that a
    // refused build leaves it untouched.
    const RCPtr<QS::LLookDescriptor> keptRCPtr = fixture->Entry();
    RCPtr<QS::LLookDescriptor> outRCPtr = keptRCPtr;
    EXPECT_EQ(Panel()->BuildLookDescriptor(outRCPtr), QS::QS_E_INVALIDARG);
    EXPECT_EQ(outRCPtr.Get(), keptRCPtr.Get());
    EXPECT_EQ(Panel()->GetOverrides(nullptr), QS::QS_E_INVALIDARG);

    Show(fixture->Entry(), false);
    const RCPtr<QS::LLookDescriptor> entryRCPtr = fixture->Entry();
    // In base mode there are no overrides to give. The entry carries one beforehand because a
    // refused call that cleared it would go unnoticed on an entry without overrides.
    entryRCPtr->SetOverrides(nullptr, QS::LNonClientList::EmptyList(), nullptr);
    EXPECT_EQ(Panel()->GetOverrides(entryRCPtr), QS::QS_E_INVALIDARG);
    EXPECT_EQ(entryRCPtr->GetNonClientListOverride().Get(), QS::LNonClientList::EmptyList().Get());
}

TEST_F(LookEditPanelTest, CopyToAllOtherLooksAsksOnceAndChangesNothing)
{
    Open();
    ASSERT_EQ(host->InitializeResult(), QS::QS_S_OK);
    Show(fixture->Entry(), false);
    // The recorder must listen before the click. It takes both identifiers, so a value change sent
    // along with the request would appear in the list and fail the comparison.
    const auto recorderRCPtr = TestSupport::NotificationRecorder::Create();
    ASSERT_TRUE(recorderRCPtr->Listen(QS::NotificationDistributorRCPtr(Panel().Get()),
                                      {QSW("NID_COPY_TEXT_DESCRIPTOR_REQ"), QSW("NID_VALUE_CHANGE")}));
    kit.Click(Child<QS::LControl>(kCopyToAll));
    EXPECT_EQ(recorderRCPtr->Ids(), std::vector<std::string>{"NID_COPY_TEXT_DESCRIPTOR_REQ"});
    EXPECT_EQ(host->ValueChanges(), 0);
    // The button passes a request on and edits nothing in this panel, so the look built afterwards
    // is still the base that was shown.
    EXPECT_EQ(Built().Get(), fixture->base.Get());
}

} // namespace LookEditPanelTests
