/*
 * Exercises the panel that edits a colorizer: its on-off switch, fill type, one or two colours,
 * gradient points and alpha modifier. The tests open the panel in a host with the editor's layout,
 * hand it a colorizer through SetColorizer or work a child control through the kit, then read the
 * result with GetColorizer and check the count of value changes. Two rules recur: calls made by
 * the owner are silent while a user's edit is told once, and whatever the user did not edit comes
 * back as it was given. A host is built on the fixture's kit and has to be gone before the kit
 * finishes.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/SkinEditor/ColorizerColorSelectorPanel.h"
#include "QSFramework/SkinEditor/ColorizerEditPanel.h"
#include "QSFramework/Utilities/Graphics/Color.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"

namespace ColorizerEditPanelTests {

using QS::Color;
using QS::ColorizerRCPtr;
using QS::LColorizer;
using QS::LColorizerEditPanel;

// The class goes to the host directly and the skin through its options; both are lookup strings,
// so the spelling has to be kept as it is.
constexpr const char16_t* kPanelClass = u"Framework.ColorizorPanel";
constexpr const char16_t* kPanelSkin = u"Skinning.ColorizerPanel";

// Paths run from the edited panel down, one child name per level. The start and end points use the
// same entry names, so only the panel in the middle of the path tells them apart.
constexpr const char16_t* kSwitch = u"panelHeader/buttonEnabled";
constexpr const char16_t* kFillType = u"panelEditColorizer/panelFillType/comboBoxFillType";
constexpr const char16_t* kColorSection = u"panelEditColorizer/colorSelector";
constexpr const char16_t* kFillTypeSection = u"panelEditColorizer/panelFillType";
constexpr const char16_t* kGradientSection = u"panelEditColorizer/gradientEditPanel";
constexpr const char16_t* kEndColor = u"panelEditColorizer/gradientEditPanel/colorSelectorPanelGradientEndColor";
constexpr const char16_t* kAlphaMod = u"panelEditColorizer/panelAlphaMod/numericUpDownAlphaMod";
constexpr const char16_t* kStartX = u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientStart/numericUpDownX";
constexpr const char16_t* kStartY = u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientStart/numericUpDownY";
constexpr const char16_t* kEndX = u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientEnd/numericUpDownX";
constexpr const char16_t* kEndY = u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientEnd/numericUpDownY";

// Colours in whole 8-bit steps, so the selectors show them exactly.
constexpr float Step(int value) { return static_cast<float>(value) / 255.0f; }
const Color kTeal(0.0f, Step(128), Step(128), 1.0f);
// The alpha of 200/255 makes this the translucent one of the three, so a lost alpha shows up
// wherever it is used.
const Color kOrange(1.0f, Step(165), 0.0f, Step(200));
// What a colour selector shows as long as no colour has been given to it.
const Color kOpaqueBlack(0.0f, 0.0f, 0.0f, 1.0f);

TestSupport::EditorPanelHost::Options PanelOptions(std::u16string removedChild = {})
{
    TestSupport::EditorPanelHost::Options options;
    options.skinName = kPanelSkin;
    options.removedChild = std::move(removedChild);
    return options;
}

// An entry's value is normalized, 0 at its minimum and 1 at its maximum. Converting it back to the
// entry's own units can cost a last bit, which is why callers compare with EXPECT_DOUBLE_EQ.
double ValueInRange(const QS::LNumericUpDown& entry)
{
    return entry.NormalizedToValue(entry.GetValue());
}

// Compares channel by channel, so a failure names the channel that is off. One 8-bit step is about
// 0.0039, thousands of times the tolerance.
void ExpectNear(const Color& actual, const Color& expected)
{
    // Close enough for one float computation apart, far closer than one 8-bit step.
    constexpr float kTolerance = 1e-6f;
    EXPECT_NEAR(actual.red, expected.red, kTolerance);
    EXPECT_NEAR(actual.green, expected.green, kTolerance);
    EXPECT_NEAR(actual.blue, expected.blue, kTolerance);
    EXPECT_NEAR(actual.alpha, expected.alpha, kTolerance);
}

// The values of a colorizer: the points exactly, the colours to within float rounding.
void ExpectSameValues(const ColorizerRCPtr& actual, const ColorizerRCPtr& expected)
{
    // Guards the dereferences below, and returns from this helper only, not from the test. The
    // expected colorizer is not checked, so a caller that expects none must test for that itself.
    // Names are not compared either; the named-colour test does so on its own.
    ASSERT_TRUE(actual);
    SCOPED_TRACE(std::string("got ") + actual->ToString().ToUtf8().GetString() + ", expected " +
                 expected->ToString().ToUtf8().GetString());
    EXPECT_EQ(actual->GetType(), expected->GetType());
    ExpectNear(actual->GetColor(), expected->GetColor());
    ExpectNear(actual->GetEndColor(), expected->GetEndColor());
    EXPECT_EQ(actual->GetStartX(), expected->GetStartX());
    EXPECT_EQ(actual->GetStartY(), expected->GetStartY());
    EXPECT_EQ(actual->GetEndX(), expected->GetEndX());
    EXPECT_EQ(actual->GetEndY(), expected->GetEndY());
}

// Open hands back the host without judging it, because one test wants Initialize to fail; the
// others assert InitializeResult before they touch a child.
class ColorizerEditPanelTest : public ::testing::Test {
protected:
    // The host refers to the kit, so it goes first. Tests that loop over rows have already reset
    // it, and a second reset does nothing.
    void TearDown() override
    {
        mHost.reset();
        kit.Finish();
    }

    // A new host is complete before the assignment drops the old one, so the loops below reset
    // mHost at the end of each row and never have two panels alive together.
    TestSupport::EditorPanelHost& Open(std::u16string removedChild = {})
    {
        mHost = std::make_unique<TestSupport::EditorPanelHost>(kit, kPanelClass,
                                                               TestSupport::PanelClass<LColorizerEditPanel>(),
                                                               PanelOptions(std::move(removedChild)));
        return *mHost;
    }
    QS::RCPtr<LColorizerEditPanel> Panel() const { return mHost->Panel<LColorizerEditPanel>(); }
    template <class T>
    QS::RCPtr<T> Child(std::u16string_view path)
    {
        return mHost->FindAs<T>(path);
    }
    // Both helpers dereference the child at once and so suit only paths that the layout holds.
    // Opening and closing are asked as separate questions, which lets a test require that a
    // section is closing and not merely that it is not opening.
    bool Expanding(std::u16string_view path) { return Child<QS::LControl>(path)->IsExpanding(1); }
    bool Collapsing(std::u16string_view path) { return Child<QS::LControl>(path)->IsCollapsing(1); }

    // Declared before mHost, so that the kit is destroyed after the host built on it.
    TestSupport::EditorKit kit;
    std::unique_ptr<TestSupport::EditorPanelHost> mHost;
};

TEST_F(ColorizerEditPanelTest, LayoutHoldsEveryRequiredChildOfItsClass)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    struct Row {
        const char16_t* path;
        std::function<bool(QS::LControl*)> isOfClass;
    };
    // A dynamic_cast of a null pointer gives null, so these checks fail for a missing child as
    // well as for one of the wrong class.
    auto panel = [](QS::LControl* c) { return dynamic_cast<QS::LPanel*>(c) != nullptr; };
    auto upDown = [](QS::LControl* c) { return dynamic_cast<QS::LNumericUpDown*>(c) != nullptr; };
    auto selector = [](QS::LControl* c) { return dynamic_cast<QS::LColorizerColorSelectorPanel*>(c) != nullptr; };
    // For the two point panels only presence counts, whatever their class.
    auto any = [](QS::LControl* c) { return c != nullptr; };
    const Row rows[] = {
        {u"panelEditColorizer", panel},
        {u"panelHeader", panel},
        {kSwitch, [](QS::LControl* c) { return dynamic_cast<QS::LButton*>(c) != nullptr; }},
        {kFillTypeSection, panel},
        {kFillType, [](QS::LControl* c) { return dynamic_cast<QS::LComboBox*>(c) != nullptr; }},
        {kColorSection, selector},
        {kGradientSection, panel},
        {kEndColor, selector},
        {u"panelEditColorizer/panelAlphaMod", panel},
        {kAlphaMod, upDown},
        {u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientStart", any},
        {kStartX, upDown},
        {kStartY, upDown},
        {u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientEnd", any},
        {kEndX, upDown},
        {kEndY, upDown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QS::WString(row.path).ToUtf8().GetString());
        EXPECT_TRUE(row.isOfClass(mHost->Find(row.path).Get()));
    }

    // The layout supplies the three fill types; the panel uses only their indices.
    const auto fillTypeRCPtr = Child<QS::LComboBox>(kFillType);
    ASSERT_TRUE(fillTypeRCPtr);
    // The indices stand for solid (0), linear (1) and radial (2), so a reordered or shortened list
    // in the layout would change what the panel builds.
    EXPECT_EQ(fillTypeRCPtr->GetListBox()->GetItemCount(), 3u);
}

TEST_F(ColorizerEditPanelTest, EntriesTakeTheirRangesStepsAndTheDefaultGradient)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    struct Row {
        const char16_t* path;
        double minimum, maximum, increment, value;
    };
    // The point entries keep the increment an entry starts with (1).
    const Row rows[] = {
        {kAlphaMod, 0.0, 1.0, 0.005, 1.0},
        {kStartX, -9999.0, 9999.0, 1.0, 0.0},
        {kStartY, -9999.0, 9999.0, 1.0, 0.0},
        {kEndX, -9999.0, 9999.0, 1.0, 0.0},
        {kEndY, -9999.0, 9999.0, 1.0, 1.0},
    };
    // The ends of each range are read by converting 0 and 1. The last column is the default state:
    // full alpha modifier and a gradient from (0, 0) to (0, 1).
    for (const Row& row : rows) {
        SCOPED_TRACE(QS::WString(row.path).ToUtf8().GetString());
        const auto entryRCPtr = Child<QS::LNumericUpDown>(row.path);
        ASSERT_TRUE(entryRCPtr);
        EXPECT_EQ(entryRCPtr->NormalizedToValue(0.0), row.minimum);
        EXPECT_EQ(entryRCPtr->NormalizedToValue(1.0), row.maximum);
        EXPECT_EQ(entryRCPtr->GetDecimalPlaces(), 3);
        EXPECT_EQ(entryRCPtr->GetIncrement(), row.increment);
        EXPECT_DOUBLE_EQ(ValueInRange(*entryRCPtr), row.value);
    }
}

// After a failed Initialize the owner's calls still return QS_S_OK but have no effect, and
// GetColorizer reports an empty colorizer. Each row removes a different child, so every one of
// these has to be caught by Initialize.
TEST_F(ColorizerEditPanelTest, MissingChildFailsInitializeAndLeavesTheOperationsHarmless)
{
    const char16_t* removed[] = {
        u"panelHeader/buttonEnabled",
        u"panelEditColorizer/panelFillType/comboBoxFillType",
        u"panelEditColorizer/colorSelector",
        u"panelEditColorizer/gradientEditPanel/colorSelectorPanelGradientEndColor",
        u"panelEditColorizer/panelAlphaMod/numericUpDownAlphaMod",
        u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientEnd",
        // The two point panels share one control skin: both lose their Y.
        u"panelEditColorizer/gradientEditPanel/xyValuesPanelGradientStart/numericUpDownY",
    };
    for (const char16_t* path : removed) {
        SCOPED_TRACE(QS::WString(path).ToUtf8().GetString());
        Open(path);
        EXPECT_EQ(mHost->InitializeResult(), QS::QS_E_FAIL);
        const auto panelRCPtr = Panel();
        ASSERT_TRUE(panelRCPtr);
        const ColorizerRCPtr given = LColorizer::Create(kTeal, LColorizer::kSolid, Color(), 0, 0, 0, 0);
        EXPECT_EQ(panelRCPtr->SetColorizer(given, nullptr, 0.5f), QS::QS_S_OK);
        EXPECT_EQ(panelRCPtr->SetColorizerOptional(false), QS::QS_S_OK);
        EXPECT_EQ(panelRCPtr->SetCollapsed(false), QS::QS_S_OK);
        panelRCPtr->UpdateSections(true);
        // Starts as a real colorizer, so the check below proves that GetColorizer cleared it and
        // did not just leave it alone.
        ColorizerRCPtr read = given;
        // 7 lies outside the modifier's range of 0 to 1, so it cannot be mistaken for something
        // read from the entry.
        float alphaMod = 7.0f;
        EXPECT_EQ(panelRCPtr->GetColorizer(read, alphaMod), QS::QS_S_OK);
        EXPECT_FALSE(read);
        EXPECT_EQ(alphaMod, 7.0f);
        EXPECT_EQ(mHost->ValueChanges(), 0);
        mHost.reset();
    }
}

// A colorizer shown with SetColorizer: what the children show, which sections open, and
// what GetColorizer gives back without a user's edit (the object itself).
TEST_F(ColorizerEditPanelTest, SetColorizerShowsTheFillAndGivesItBackUntouched)
{
    struct Row {
        const char* name;
        // A function and not a finished object, so that a row's colorizer is made only after its
        // panel has been opened.
        std::function<ColorizerRCPtr()> make;
        // The values used are exact in binary, so the float given can be compared with the double
        // shown by the entry.
        float alphaMod;
        bool switchOn;
        int32_t fillType;
        bool sectionsOpen;
        bool gradientOpen;
        // What the selectors and the point entries show afterwards.
        Color color, endColor;
        double startX, startY, endX, endY;
    };
    // Only what a colorizer has is filled in. The empty one turns the switch off and closes the
    // sections, yet its modifier of 0.25 is still shown and the fill type stays at the default, 1.
    // The solid one leaves the end colour black and the points at (0, 0) and (0, 1). Fill type 5
    // also leaves the combo box at 1, which is why its gradient section opens.
    const Row rows[] = {
        {"empty", [] { return ColorizerRCPtr(); }, 0.25f, false, 1, false, false, kOpaqueBlack, kOpaqueBlack, 0, 0, 0,
         1},
        {"solid", [] { return LColorizer::Create(kTeal, LColorizer::kSolid, Color(), 0, 0, 0, 0); }, 0.5f, true, 0,
         true, false, kTeal, kOpaqueBlack, 0, 0, 0, 1},
        {"linear with points",
         [] { return LColorizer::Create(kTeal, LColorizer::kLinearGradient, kOrange, 0.25f, -1.5f, 2.0f, 0.75f); },
         0.75f, true, 1, true, true, kTeal, kOrange, 0.25, -1.5, 2.0, 0.75},
        {"radial", [] { return LColorizer::Create(kOrange, LColorizer::kRadialGradient, kTeal, 0.5f, 0.5f, 1, 1); },
         1.0f, true, 2, true, true, kOrange, kTeal, 0.5, 0.5, 1, 1},
        // A type the panel does not know: the switch on, nothing else filled.
        {"fill type 5", [] { return LColorizer::Create(kTeal, 5, kOrange, 3, 4, 5, 6); }, 0.125f, true, 1, true, true,
         kOpaqueBlack, kOpaqueBlack, 0, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        const auto panelRCPtr = Panel();
        const ColorizerRCPtr given = row.make();

        panelRCPtr->SetColorizer(given, nullptr, row.alphaMod);

        EXPECT_EQ(mHost->ValueChanges(), 0);
        EXPECT_EQ(Child<QS::LButton>(kSwitch)->IsOn(), row.switchOn);
        EXPECT_EQ(Child<QS::LComboBox>(kFillType)->GetSelectedIndex(), row.fillType);
        EXPECT_EQ(Expanding(kColorSection), row.sectionsOpen);
        EXPECT_EQ(Expanding(kFillTypeSection), row.sectionsOpen);
        EXPECT_EQ(Expanding(kGradientSection), row.gradientOpen);
        EXPECT_EQ(Collapsing(kGradientSection), !row.gradientOpen);
        EXPECT_DOUBLE_EQ(ValueInRange(*Child<QS::LNumericUpDown>(kAlphaMod)), row.alphaMod);
        Color shown;
        Child<QS::LColorizerColorSelectorPanel>(kColorSection)->GetColor(shown);
        ExpectNear(shown, row.color);
        Child<QS::LColorizerColorSelectorPanel>(kEndColor)->GetColor(shown);
        ExpectNear(shown, row.endColor);
        EXPECT_DOUBLE_EQ(ValueInRange(*Child<QS::LNumericUpDown>(kStartX)), row.startX);
        EXPECT_DOUBLE_EQ(ValueInRange(*Child<QS::LNumericUpDown>(kStartY)), row.startY);
        EXPECT_DOUBLE_EQ(ValueInRange(*Child<QS::LNumericUpDown>(kEndX)), row.endX);
        EXPECT_DOUBLE_EQ(ValueInRange(*Child<QS::LNumericUpDown>(kEndY)), row.endY);

        // Begins as an unrelated colorizer, so that the empty row has to overwrite it with null.
        ColorizerRCPtr read = LColorizer::Create(kOrange, LColorizer::kSolid, Color(), 0, 0, 0, 0);
        float alphaMod = 7.0f;
        EXPECT_EQ(panelRCPtr->GetColorizer(read, alphaMod), QS::QS_S_OK);
        // The same object and not an equal one: without an edit nothing is rebuilt from the
        // children. For fill type 5 a rebuild would lose the values, since the children never
        // showed them.
        EXPECT_EQ(read.Get(), given.Get());
        // Off: the caller's modifier stays as it was.
        EXPECT_EQ(alphaMod, row.switchOn ? row.alphaMod : 7.0f);
        mHost.reset();
    }
}

TEST_F(ColorizerEditPanelTest, FreshPanelBuildsTheDefaultLinearGradient)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    EXPECT_TRUE(Child<QS::LButton>(kSwitch)->IsOn());
    EXPECT_EQ(Child<QS::LComboBox>(kFillType)->GetSelectedIndex(), 1);
    EXPECT_EQ(mHost->ValueChanges(), 0);

    ColorizerRCPtr read;
    float alphaMod = 7.0f;
    Panel()->GetColorizer(read, alphaMod);
    // With no colorizer ever given there is no object to hand back, so GetColorizer builds one
    // from what the children show: switch on, index 1, both colours opaque black.
    ExpectSameValues(read, LColorizer::Create(kOpaqueBlack, LColorizer::kLinearGradient, kOpaqueBlack, 0, 0, 0, 1));
    EXPECT_EQ(alphaMod, 1.0f);
}

TEST_F(ColorizerEditPanelTest, NoFillTypeSelectedGivesASolidColorizer)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    // Clearing the selection leaves an index that matches no fill type. The panel then falls back
    // to solid, and the result carries neither an end colour nor points.
    Child<QS::LComboBox>(kFillType)->SetSelectedIndex(-1);
    ASSERT_EQ(Child<QS::LComboBox>(kFillType)->GetSelectedIndex(), -1);

    ColorizerRCPtr read;
    float alphaMod = 0.0f;
    Panel()->GetColorizer(read, alphaMod);
    ExpectSameValues(read, LColorizer::Create(kOpaqueBlack, LColorizer::kSolid, Color(), 0, 0, 0, 0));
}

TEST_F(ColorizerEditPanelTest, ColorizerOptionalLocksOrFreesTheSwitchSilently)
{
    struct Row {
        const char* name;
        bool switchOnBefore;
        // Made in order on one panel, so a row can check what an earlier call leaves behind.
        std::vector<bool> calls;
        bool switchOn, switchEnabled;
    };
    // Passing false forces the switch on, since a colorizer that is not optional cannot be empty,
    // and disables it. Passing true only enables it again: after false and then true it stays on,
    // although it was off at the start.
    const Row rows[] = {
        {"not optional turns it on and locks it", false, {false}, true, false},
        {"optional again frees it and keeps it on", false, {false, true}, true, true},
        {"optional keeps it off", false, {true}, false, true},
        {"optional keeps it on", true, {true}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        const auto panelRCPtr = Panel();
        // The switch is brought to its starting state through the colorizer: a solid one turns it
        // on, an empty one turns it off.
        panelRCPtr->SetColorizer(row.switchOnBefore
                                     ? LColorizer::Create(kTeal, LColorizer::kSolid, Color(), 0, 0, 0, 0)
                                     : ColorizerRCPtr(),
                                 nullptr, 1.0f);
        for (bool optional : row.calls)
            panelRCPtr->SetColorizerOptional(optional);
        const auto switchRCPtr = Child<QS::LButton>(kSwitch);
        EXPECT_EQ(switchRCPtr->IsOn(), row.switchOn);
        EXPECT_EQ(switchRCPtr->IsEnabled(false), row.switchEnabled);
        EXPECT_EQ(mHost->ValueChanges(), 0);
        // The sections follow the switch the owner turned on.
        EXPECT_EQ(Expanding(kColorSection), row.switchOn);
        mHost.reset();
    }
}

TEST_F(ColorizerEditPanelTest, SetCollapsedClosesEverythingAndReopensAsTheSwitchSays)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    const auto panelRCPtr = Panel();
    panelRCPtr->SetColorizer(LColorizer::Create(kTeal, LColorizer::kSolid, Color(), 0, 0, 0, 0), nullptr, 1.0f);

    // Collapsing takes the header along with the sections, and it does not change the switch or
    // the fill type, which decide what opens again below.
    panelRCPtr->SetCollapsed(true);
    EXPECT_TRUE(Collapsing(u"panelHeader"));
    EXPECT_TRUE(Collapsing(kColorSection));
    EXPECT_TRUE(Collapsing(kFillTypeSection));
    EXPECT_TRUE(Collapsing(kGradientSection));

    panelRCPtr->SetCollapsed(false);
    EXPECT_TRUE(Expanding(u"panelHeader"));
    EXPECT_TRUE(Expanding(kColorSection));
    EXPECT_TRUE(Expanding(kFillTypeSection));
    // Solid: no gradient section.
    EXPECT_TRUE(Collapsing(kGradientSection));
    EXPECT_EQ(mHost->ValueChanges(), 0);
}

// Each user edit is told once, and only the edited field takes the panel's reading: the
// others come back exactly as given, even where the entries can only show them rounded
// or clamped.
TEST_F(ColorizerEditPanelTest, UserEditIsToldOnceAndChangesOnlyItsField)
{
    // Not whole 8-bit steps, and a point beyond the entries' range.
    const Color fineColor(0.5f, 0.25f, 0.1f, 1.0f);
    // In 8-bit steps this is about 79.05, 158.1, 211.65 and 181.05, so a selector can show it only
    // rounded, and any reading taken from the selector is told apart from the value given.
    const Color fineEnd(0.31f, 0.62f, 0.83f, 0.71f);
    // Beyond the 9999 at which the point entries end, so the start X entry cannot show it. It must
    // still come back whole in each row that ends with a gradient.
    const float farX = 12345.678f;
    struct Row {
        const char* name;
        std::function<void(TestSupport::EditorKit&, TestSupport::EditorPanelHost&)> edit;
        // An empty function tests as false and stands for the row that switches the colorizer off;
        // its modifier of 7 is the caller's own value, left alone.
        std::function<ColorizerRCPtr()> expected; // null: empty
        float alphaMod;
    };
    // The numbers typed into the point entries, -2.5 and 0.125, are exact in binary and fit three
    // decimals, so they can be compared exactly. Choosing solid drops the end colour and all
    // points, while choosing radial changes the type and keeps the rest.
    const Row rows[] = {
        {"alpha modifier", [](auto& k, auto& h) { k.SetUpDown(h.Find(kAlphaMod), 0.25); },
         [&] { return LColorizer::Create(fineColor, 1, fineEnd, farX, 0.1f, 0.2f, 0.3f); }, 0.25f},
        {"start Y", [](auto& k, auto& h) { k.SetUpDown(h.Find(kStartY), -2.5); },
         [&] { return LColorizer::Create(fineColor, 1, fineEnd, farX, -2.5f, 0.2f, 0.3f); }, 0.333f},
        {"end X", [](auto& k, auto& h) { k.SetUpDown(h.Find(kEndX), 0.125); },
         [&] { return LColorizer::Create(fineColor, 1, fineEnd, farX, 0.1f, 0.125f, 0.3f); }, 0.333f},
        {"fill type radial", [](auto& k, auto& h) { k.PickItem(h.Find(kFillType), u"Radial gradient"); },
         [&] { return LColorizer::Create(fineColor, 2, fineEnd, farX, 0.1f, 0.2f, 0.3f); }, 0.333f},
        {"fill type solid", [](auto& k, auto& h) { k.PickItem(h.Find(kFillType), u"Solid"); },
         [&] { return LColorizer::Create(fineColor, LColorizer::kSolid, Color(), 0, 0, 0, 0); }, 0.333f},
        {"switch off", [](auto& k, auto& h) { k.Click(h.Find(kSwitch)); }, nullptr, 7.0f},
        {"end colour's red entry",
         [](auto& k, auto& h) {
             // The entry sits two levels down, inside the selector in the gradient section, so the
             // edit passes through the selector to the panel and must still reach the host as a
             // single change.
             k.SetUpDown(h.Find(u"panelEditColorizer/gradientEditPanel/colorSelectorPanelGradientEndColor/rgbPanel/"
                                u"numericUpDownR"),
                         255);
         },
         [&] {
             // A colour counts as one field: editing its red entry takes the selector's whole
             // reading. Red becomes 1, and the other channels arrive rounded, 0.62 as 158, 0.83 as
             // 212 and 0.71 as 181. The start colour, which was not edited, keeps its unrounded
             // values.
             return LColorizer::Create(fineColor, 1, Color(1.0f, Step(158), Step(212), Step(181)), farX, 0.1f, 0.2f,
                                       0.3f);
         },
         0.333f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open();
        ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
        const auto panelRCPtr = Panel();
        panelRCPtr->SetColorizer(LColorizer::Create(fineColor, 1, fineEnd, farX, 0.1f, 0.2f, 0.3f), nullptr, 0.333f);
        // Shows that setting the colorizer was silent, so the single change counted below can come
        // only from the edit.
        ASSERT_EQ(mHost->ValueChanges(), 0);

        row.edit(kit, *mHost);

        EXPECT_EQ(mHost->ValueChanges(), 1);
        ColorizerRCPtr read;
        float alphaMod = 7.0f;
        panelRCPtr->GetColorizer(read, alphaMod);
        if (row.expected)
            ExpectSameValues(read, row.expected());
        else
            EXPECT_FALSE(read);
        // Compared exactly: in the rows that leave the modifier alone, the 0.333f must be the
        // float that was given, not one converted back from the entry.
        EXPECT_EQ(alphaMod, row.alphaMod);
        mHost.reset();
    }
}

TEST_F(ColorizerEditPanelTest, SolidColourOfANamedColourComesBackAsTheNamedColorizer)
{
    Open();
    ASSERT_EQ(mHost->InitializeResult(), QS::QS_S_OK);
    const auto panelRCPtr = Panel();
    // Opaque, so the pick keeps the named colour's own alpha.
    panelRCPtr->SetColorizer(LColorizer::Create(kTeal, LColorizer::kSolid, Color(), 0, 0, 0, 0), nullptr, 1.0f);

    // The pick is made in the combo box of the nested selector, and the panel has to turn the
    // colour it reports into a colorizer.
    kit.PickItem(mHost->Find(u"panelEditColorizer/colorSelector/comboBoxColor"), u"Red");

    EXPECT_EQ(mHost->ValueChanges(), 1);
    ColorizerRCPtr read;
    float alphaMod = 0.0f;
    panelRCPtr->GetColorizer(read, alphaMod);
    ASSERT_TRUE(read);
    // The name is what tells the registered colorizer from a new one of the same colour, which the
    // type and colour checks below would accept just as well.
    EXPECT_EQ(read->GetName(), QS::WString(QSW("Red")));
    EXPECT_EQ(read->GetType(), LColorizer::kSolid);
    EXPECT_EQ(read->GetColor(), Color(1.0f, 0.0f, 0.0f, 1.0f));
}

} // namespace ColorizerEditPanelTests
