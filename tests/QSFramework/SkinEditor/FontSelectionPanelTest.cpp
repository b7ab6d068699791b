/*
 * Drives the font panel inside a host built on the editor kit and compares what goes in, what is
 * shown and what comes out. A typical test calls MakeHost, hands the panel its fonts through Show,
 * reads the child controls with Read and takes the edited font back with ReadBack. Clicks and
 * typing go through the kit, while the host counts the changes the panel tells it. Fonts and
 * screen states are plain rows, FontSpec and Shown, so a whole state is compared and printed at
 * once.
 */
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/ComboBox.h"
#include "QSFramework/Controls/ListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/SkinEditor/FontSelectionPanel.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/TestText.h"

namespace FontSelectionPanelTests {

using QS::LButton;
using QS::LComboBox;
using QS::LFontDescriptor;
using QS::LFontSelectionPanel;
using QS::LNumericUpDown;
using QS::RCPtr;
using TestSupport::EditorPanelHost;
using TestSupport::PanelClass;

constexpr std::u16string_view kPanelClass = u"Framework.ControlEditorDialog.LayoutEditPanel.FontEditPanel";

std::u16string Text(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

using TestSupport::Utf8;

std::vector<std::u16string> ItemTexts(LComboBox& combo)
{
    std::vector<std::u16string> texts;
    const RCPtr<QS::LListBox> listRCPtr = combo.GetListBox();
    for (uint32_t i = 0; listRCPtr && i < listRCPtr->GetItemCount(); ++i)
        texts.push_back(Text(QS::GetObjectText(listRCPtr->GetItemObjectAt(i))));
    return texts;
}

// The name of the look the control draws with now.
std::u16string CurrentLookName(const QS::LControl& control)
{
    const int32_t index = control.GetCurrentLookIndex();
    const QS::RCPtrArray<QS::LLook>& looks = control.GetLooks();
    if (index < 0 || static_cast<uint32_t>(index) >= looks.GetCount())
        return u"<none>";
    const RCPtr<QS::LLook>& lookRCPtr = looks[static_cast<uint32_t>(index)];
    if (!lookRCPtr || !lookRCPtr->GetDescriptor() || !lookRCPtr->GetDescriptor()->GetBase())
        return u"<none>";
    return Text(lookRCPtr->GetDescriptor()->GetBase()->GetName());
}

// A font descriptor written as a row: an empty optional leaves the default.
struct FontSpec {
    // An empty name, -1 for the style or an overflow, and a size of 0 mean unset, so FontSpec{} is
    // a font that inherits everything.
    std::u16string name;
    int32_t style = -1;
    float size = 0.0f;
    bool relative = false;
    int32_t xOverflow = -1;
    int32_t yOverflow = -1;
};

// All six fields are written, the unset ones too, so a row doesn't depend on the values a default
// descriptor comes with.
RCPtr<LFontDescriptor> MakeFont(const FontSpec& spec)
{
    RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateDefault();
    fontRCPtr->SetFamily(QS::WString(spec.name.c_str()));
    fontRCPtr->SetStyle(spec.style);
    fontRCPtr->SetSize(spec.size);
    fontRCPtr->SetSizeIsRelative(spec.relative);
    fontRCPtr->SetXOverflow(spec.xOverflow);
    fontRCPtr->SetYOverflow(spec.yOverflow);
    return fontRCPtr;
}

// The reverse of MakeFont. A field added to FontSpec needs a line in both, in the comparison and
// in the printer, or a change in it passes unseen.
FontSpec SpecOf(const LFontDescriptor& font)
{
    return FontSpec{Text(font.GetFamily()), font.GetStyle(),        font.GetSize(),
                    font.GetSizeIsRelative(), font.GetXOverflow(), font.GetYOverflow()};
}

// Sizes are compared exactly. Those in the tables, such as 1.5, 12.5, 95.5 and 120, have exact
// binary forms, so an unchanged size comes back equal.
bool operator==(const FontSpec& a, const FontSpec& b)
{
    return a.name == b.name && a.style == b.style && a.size == b.size && a.relative == b.relative &&
           a.xOverflow == b.xOverflow && a.yOverflow == b.yOverflow;
}

std::ostream& operator<<(std::ostream& stream, const FontSpec& spec)
{
    return stream << "{\"" << Utf8(spec.name) << "\", style " << spec.style << ", size " << spec.size
                  << (spec.relative ? " relative" : "") << ", overflow " << spec.xOverflow << "/" << spec.yOverflow
                  << "}";
}

// What the panel shows: each property's override button, whether its editor is enabled,
// and the editor's value.
struct Shown {
    // Set is the state of the override button, Enabled that of the editor it governs, so a test
    // notices when the two disagree.
    bool nameSet = false, nameEnabled = false;
    std::u16string name;
    int32_t nameIndex = -1;
    bool styleSet = false, styleEnabled = false;
    int32_t style = -1;
    bool sizeSet = false, sizeEnabled = false;
    double size = 0.0;
    bool relative = false, relativeEnabled = false;
    bool xSet = false, xEnabled = false;
    int32_t x = -1;
    bool ySet = false, yEnabled = false;
    int32_t y = -1;
    bool fromParent = false, fromParentEnabled = false, fromApp = false;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Shown& s)
{
    auto flag = [](bool set, bool enabled) { return std::string(set ? "on" : "off") + (enabled ? "/enabled" : "/disabled"); };
    return stream << "name " << flag(s.nameSet, s.nameEnabled) << " \"" << Utf8(s.name) << "\" #" << s.nameIndex
                  << "; style " << flag(s.styleSet, s.styleEnabled) << " " << s.style << "; size "
                  << flag(s.sizeSet, s.sizeEnabled) << " " << s.size << " relative "
                  << flag(s.relative, s.relativeEnabled) << "; x " << flag(s.xSet, s.xEnabled) << " " << s.x
                  << "; y " << flag(s.ySet, s.yEnabled) << " " << s.y << "; from parent "
                  << flag(s.fromParent, s.fromParentEnabled) << ", from app " << (s.fromApp ? "on" : "off");
}

// Used twice: each path has to be found after a normal start, and each is removed in turn to make
// Initialize fail. A child the panel comes to need belongs in this list.
constexpr std::u16string_view kChildPaths[] = {
    u"buttonOverrideFontName",     u"buttonOverrideFontStyle",     u"buttonOverrideFontSize",
    u"inheritsFromPanel",          u"inheritsFromPanel/buttonFromParent", u"inheritsFromPanel/buttonFromApp",
    u"buttonIsRelative",           u"comboBoxFont",                u"comboBoxStyle",
    u"comboBoxXTextOverflow",      u"comboBoxYTextOverflow",       u"buttonOverrideXTextOverflow",
    u"buttonOverrideYTextOverflow", u"numericUpDownFontSize",
};

class FontSelectionPanelTest : public ::testing::Test {
public:
    // Runs before MakeHost, because the panel fills its font combo from the installed families
    // while it initializes. Four of these five end up in the list: verdana as Verdana, Montserrat
    // Regular as Montserrat, and Not A Listed Family not at all.
    void SetUp() override
    {
        // Three built-in names (one in another letter case), one the built-in list lacks,
        // and the full name that stands for its family.
        kit.SetInstalledFontFamilies({"Tahoma", "verdana", "Arial", "Not A Listed Family", "Montserrat Regular"});
    }
    // Goes from the inside out: the panel reference, then the host that was built on the kit, then
    // the kit's own final check.
    void TearDown() override
    {
        panel = nullptr;
        host.reset();
        kit.Finish();
    }

    // Can be called again within a test for other options; the old panel and host are let go
    // before the new host is built.
    void MakeHost(EditorPanelHost::Options options = EditorPanelHost::Options())
    {
        panel = nullptr;
        host.reset();
        host.emplace(kit, kPanelClass, PanelClass<LFontSelectionPanel>(), std::move(options));
        panel = host->Panel<LFontSelectionPanel>();
        ASSERT_TRUE(panel);
    }

    RCPtr<LButton> Button(std::u16string_view path) { return host->FindAs<LButton>(path); }
    RCPtr<LComboBox> Combo(std::u16string_view path) { return host->FindAs<LComboBox>(path); }
    RCPtr<LNumericUpDown> SizeEntry() { return host->FindAs<LNumericUpDown>(u"numericUpDownFontSize"); }

    Shown Read()
    {
        Shown s;
        auto on = [this](std::u16string_view path) { return Button(path)->IsOn(); };
        auto enabled = [this](std::u16string_view path) { return host->Find(path)->IsEnabled(false); };
        s.nameSet = on(u"buttonOverrideFontName");
        s.nameEnabled = enabled(u"comboBoxFont");
        // Read from the label and not from the list, because a face the list lacks has a label but
        // no item.
        s.name = Text(Combo(u"comboBoxFont")->GetLabelText());
        s.nameIndex = Combo(u"comboBoxFont")->GetSelectedIndex();
        s.styleSet = on(u"buttonOverrideFontStyle");
        s.styleEnabled = enabled(u"comboBoxStyle");
        s.style = Combo(u"comboBoxStyle")->GetSelectedIndex();
        s.sizeSet = on(u"buttonOverrideFontSize");
        s.sizeEnabled = enabled(u"numericUpDownFontSize");
        // The entry holds a normalized value, 0 to 1 for the range -10 to 96, so it is turned back
        // into a size for the tables.
        s.size = SizeEntry()->NormalizedToValue(SizeEntry()->GetValue());
        s.relative = on(u"buttonIsRelative");
        s.relativeEnabled = enabled(u"buttonIsRelative");
        s.xSet = on(u"buttonOverrideXTextOverflow");
        s.xEnabled = enabled(u"comboBoxXTextOverflow");
        s.x = Combo(u"comboBoxXTextOverflow")->GetSelectedIndex();
        s.ySet = on(u"buttonOverrideYTextOverflow");
        s.yEnabled = enabled(u"comboBoxYTextOverflow");
        s.y = Combo(u"comboBoxYTextOverflow")->GetSelectedIndex();
        s.fromParent = on(u"inheritsFromPanel/buttonFromParent");
        s.fromParentEnabled = enabled(u"inheritsFromPanel/buttonFromParent");
        s.fromApp = on(u"inheritsFromPanel/buttonFromApp");
        return s;
    }

    FontSpec ReadBack(bool* inherits = nullptr)
    {
        RCPtr<LFontDescriptor> fontRCPtr;
        bool fromParent = false;
        EXPECT_EQ(panel->GetFont(fontRCPtr, fromParent), QS::QS_S_OK);
        if (inherits != nullptr)
            *inherits = fromParent;
        return fontRCPtr ? SpecOf(*fontRCPtr) : FontSpec{u"<null>"};
    }

    // The application font as the hosts make it (overflows unset) unless a row says otherwise.
    void Show(const FontSpec& font, const FontSpec& application, const std::optional<FontSpec>& parent,
              bool inherits)
    {
        // The descriptors are new on each call, so rows share none. No parent becomes a null
        // pointer, on which the panel keeps the parent record it already has.
        panel->SetFont(MakeFont(font), MakeFont(application), parent ? MakeFont(*parent) : RCPtr<LFontDescriptor>(),
                       inherits);
    }

    TestSupport::EditorKit kit;
    std::optional<EditorPanelHost> host;
    RCPtr<LFontSelectionPanel> panel;
};

TEST_F(FontSelectionPanelTest, InitializeBindsAndFillsTheEditors)
{
    MakeHost();
    EXPECT_EQ(host->InitializeResult(), QS::QS_S_OK);
    for (std::u16string_view path : kChildPaths)
        EXPECT_TRUE(host->Find(path)) << Utf8(path);

    // An item's index is the overflow value itself: 0 clips, 1 expands and 2 wraps. The Y list has
    // no Wrap, so 2 has no item there.
    EXPECT_EQ(ItemTexts(*Combo(u"comboBoxXTextOverflow")), (std::vector<std::u16string>{u"Clip", u"Expand", u"Wrap"}));
    EXPECT_EQ(ItemTexts(*Combo(u"comboBoxYTextOverflow")), (std::vector<std::u16string>{u"Clip", u"Expand"}));
    // The index is the style value: bold adds 1, italic 2, underline 4 and strikeout 8.
    // UNDERLINE_BOLD is 4 + 1 = 5, and the last of the 16 items is 15. Another order would give
    // fonts other styles than the names say.
    EXPECT_EQ(ItemTexts(*Combo(u"comboBoxStyle")),
              (std::vector<std::u16string>{u"REGULAR", u"BOLD", u"ITALIC", u"BOLD_ITALIC", u"UNDERLINE",
                                           u"UNDERLINE_BOLD", u"UNDERLINE_ITALIC", u"UNDERLINE_BOLD_ITALIC",
                                           u"STRIKEOUT", u"STRIKEOUT_BOLD", u"STRIKEOUT_ITALIC",
                                           u"STRIKEOUT_BOLD_ITALIC", u"STRIKEOUT_UNDERLINE",
                                           u"STRIKEOUT_UNDERLINE_BOLD", u"STRIKEOUT_UNDERLINE_ITALIC",
                                           u"STRIKEOUT_UNDERLINE_BOLD_ITALIC"}));
    // The built-in order, whatever the order installed; the case of the built-in list.
    EXPECT_EQ(ItemTexts(*Combo(u"comboBoxFont")),
              (std::vector<std::u16string>{u"Arial", u"Montserrat", u"Tahoma", u"Verdana"}));
    for (const char16_t* combo : {u"comboBoxFont", u"comboBoxStyle", u"comboBoxXTextOverflow", u"comboBoxYTextOverflow"})
        EXPECT_EQ(Combo(combo)->GetSelectedIndex(), -1) << Utf8(combo);

    const RCPtr<LNumericUpDown> sizeRCPtr = SizeEntry();
    EXPECT_DOUBLE_EQ(sizeRCPtr->NormalizedToValue(0.0), -10.0);
    EXPECT_DOUBLE_EQ(sizeRCPtr->NormalizedToValue(1.0), 96.0);
    EXPECT_EQ(sizeRCPtr->GetDecimalPlaces(), 2);
    EXPECT_DOUBLE_EQ(sizeRCPtr->GetIncrement(), 0.5);
    // Filling the lists and setting the limits must not count as edits, or the host would take a
    // new panel for a changed one.
    EXPECT_EQ(host->ValueChanges(), 0);
}

TEST_F(FontSelectionPanelTest, FamilyListKeepsTheBuiltInOrderOfTheInstalledNames)
{
    QS::StringArrayT<QS::WChar, char> names;
    // Put in first to show that GetFontFamilyNames empties the array before it fills it. The
    // function is static, so no host is made; the families set in SetUp are enough.
    names.Add(QS::WString(QSW("left over")));
    LFontSelectionPanel::GetFontFamilyNames(names);
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        texts.push_back(Text(names[i]));
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Arial", u"Montserrat", u"Tahoma", u"Verdana"}));

    QS::StringArrayT<QS::WChar, char> overflow;
    EXPECT_EQ(LFontSelectionPanel::GetTextOverflowNames(2, overflow), QS::QS_E_FAIL);
    EXPECT_EQ(LFontSelectionPanel::GetTextOverflowNames(-1, overflow), QS::QS_E_FAIL);
    EXPECT_EQ(overflow.GetCount(), 0u);
}

TEST_F(FontSelectionPanelTest, OverrideButtonsNameTheApplicationFontOnlyInTheApplicationEditor)
{
    struct Case {
        std::u16string_view parent;
        std::u16string_view name, style, size;
    };
    // The name given to the host's top decides the wording: dialogAppSkinEditor gets the "Default"
    // labels, dialogControlEditor the short ones.
    const Case cases[] = {
        {u"dialogAppSkinEditor", u"Default name", u"Default style", u"Default size"},
        {u"dialogControlEditor", u"Name", u"Style", u"Size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.parent));
        EditorPanelHost::Options options;
        options.topName = std::u16string(c.parent);
        MakeHost(options);
        EXPECT_EQ(Text(Button(u"buttonOverrideFontName")->GetLabelText()), c.name);
        EXPECT_EQ(Text(Button(u"buttonOverrideFontStyle")->GetLabelText()), c.style);
        EXPECT_EQ(Text(Button(u"buttonOverrideFontSize")->GetLabelText()), c.size);
        host.reset();
    }
}

TEST_F(FontSelectionPanelTest, MissingChildFailsInitializeAndTheFontPassesThrough)
{
    for (std::u16string_view path : kChildPaths) {
        SCOPED_TRACE(Utf8(path));
        EditorPanelHost::Options options;
        options.removedChild = std::u16string(path);
        MakeHost(options);
        EXPECT_EQ(host->InitializeResult(), QS::QS_E_FAIL);
        // The size of 120 is beyond the entry's maximum of 96. A panel that sent the font through
        // its controls would lose it; one that failed to initialize has to hand the font back as
        // it came.
        const FontSpec given{u"Arial", 3, 120.0f, false, 2, 1};
        Show(given, FontSpec{u"Tahoma", 0, 9.0f}, std::nullopt, false);
        EXPECT_EQ(ReadBack(), given);
        EXPECT_EQ(host->ValueChanges(), 0);
        host.reset();
    }
}

// Rows run in order on one panel: the parent-font record outlives a call.
TEST_F(FontSelectionPanelTest, SetFontShowsTheFontAndGetFontGivesItBack)
{
    // One host for all rows, and their order matters. The second row supplies the Verdana parent;
    // the third supplies none and still shows Verdana, from that record, with the parent button
    // disabled. Moved to the front, it would have no parent to show.
    MakeHost();
    // Name, style and size differ between the two fonts, which tells the sources apart. The parent
    // has no overflows, so rows that inherit from it still show 1 and 0 from this font.
    const FontSpec application{u"Tahoma", 1, 11.0f, false, 1, 0};
    const FontSpec parent{u"Verdana", 2, 14.0f};
    struct Case {
        const char* name;
        FontSpec font;
        bool hasParent;
        bool inherits;
        // List positions follow from SetUp: Arial 0, Montserrat 1, Tahoma 2, Verdana 3. A size of
        // 120 is expected as 96 here, since that is the most the entry can show.
        Shown shown;
    };
    // name set/enabled, text, index; style set/enabled, index; size set/enabled, value,
    // relative on/enabled; x set/enabled, index; y set/enabled, index; from parent
    // on/enabled, from app.
    const Case cases[] = {
        {"every field unset, from the application", {}, false, false,
         {false, false, u"Tahoma", 2, false, false, 1, false, false, 11.0, false, false, false, false, 1, false, false, 0,
          false, false, true}},
        {"every field unset, from the parent", {}, true, true,
         {false, false, u"Verdana", 3, false, false, 2, false, false, 14.0, false, false, false, false, 1, false, false, 0,
          true, true, false}},
        {"an empty parent font keeps the parent record", {}, false, true,
         {false, false, u"Verdana", 3, false, false, 2, false, false, 14.0, false, false, false, false, 1, false, false, 0,
          true, false, false}},
        {"size 120 shows the entry's maximum", {u"", -1, 120.0f}, true, false,
         {false, false, u"Tahoma", 2, false, false, 1, true, true, 96.0, false, false, false, false, 1, false, false, 0,
          false, true, true}},
        {"size 0 is unset", {u"", -1, 0.0f}, true, false,
         {false, false, u"Tahoma", 2, false, false, 1, false, false, 11.0, false, false, false, false, 1, false, false, 0,
          false, true, true}},
        {"a negative size is unset", {u"", -1, -3.0f}, true, false,
         {false, false, u"Tahoma", 2, false, false, 1, false, false, 11.0, false, false, false, false, 1, false, false, 0,
          false, true, true}},
        {"a relative size", {u"", -1, 1.5f, true}, true, false,
         {false, false, u"Tahoma", 2, false, false, 1, true, true, 1.5, true, true, false, false, 1, false, false, 0,
          false, true, true}},
        {"a face the list lacks", {u"Comic Sans MS"}, true, false,
         {true, true, u"Comic Sans MS", -1, false, false, 1, false, false, 11.0, false, false, false, false, 1, false,
          false, 0, false, true, true}},
        {"a listed face and style 5", {u"Arial", 5}, true, false,
         {true, true, u"Arial", 0, true, true, 5, false, false, 11.0, false, false, false, false, 1, false, false, 0,
          false, true, true}},
        {"overflows 2 and 1", {u"", -1, 0.0f, false, 2, 1}, true, false,
         {false, false, u"Tahoma", 2, false, false, 1, false, false, 11.0, false, false, true, true, 2, true, true, 1,
          false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.font, application, c.hasParent ? std::optional<FontSpec>(parent) : std::nullopt, c.inherits);
        EXPECT_EQ(Read(), c.shown);
        // Starts as the opposite of what is expected, so the check fails if ReadBack leaves it
        // alone.
        bool inherits = !c.inherits;
        // GetFont gives the font back as it was given, not as it is shown: 120 stays 120 beside an
        // entry at 96, and -3 stays -3 although it counts as unset.
        EXPECT_EQ(ReadBack(&inherits), c.font);
        EXPECT_EQ(inherits, c.inherits);
        // The counter isn't cleared between rows, so none of the SetFont calls so far may have
        // told a change.
        EXPECT_EQ(host->ValueChanges(), 0);
    }
}

TEST_F(FontSelectionPanelTest, UserEditsAreToldOnceAndReadBack)
{
    MakeHost();
    const FontSpec application{u"Tahoma", 0, 11.0f, false, 1, 0};
    const FontSpec parent{u"Verdana", 2, 14.0f};
    struct Case {
        const char* name;
        FontSpec font;
        bool inherits;
        std::function<void(FontSelectionPanelTest&)> act;
        int32_t changes;
        FontSpec readBack;
        bool inheritsAfter;
    };
    // The returned step holds a copy of the view, not of the characters. That works because the
    // paths passed in are string literals, which live as long as the program.
    auto click = [](std::u16string_view path) {
        return [path](FontSelectionPanelTest& t) { t.kit.Click(t.host->Find(path)); };
    };
    // The counts follow from the values shown. With a font of 1.5 relative, turning the size
    // override off switches the relative button off, puts 11 in the entry and changes the
    // override: 3. An edit elsewhere leaves a size of 120, style 16 and Comic Sans MS alone,
    // though the controls can't hold them exactly; but a step down from 120 starts at the 96 on
    // display and gives 96 - 0.5 = 95.5.
    const Case cases[] = {
        // Every change of a listened-to child is told, the panel's own reactions too.
        {"size override off while relative: the relative button, the size it puts back, then the override",
         {u"", -1, 1.5f, true}, false, click(u"buttonOverrideFontSize"), 3, {}, false},
        {"relative off shows the inherited size, on shows 0: the button and the size",
         {u"", -1, 1.5f, true}, false, click(u"buttonIsRelative"), 2, {u"", -1, 11.0f, false}, false},
        {"relative on after the override was turned on",
         {}, false,
         [](FontSelectionPanelTest& t) {
             // The override goes on with 11 already in the entry, which is one change. The
             // relative button is the second, and the size it sets to 0 the third.
             t.kit.Click(t.host->Find(u"buttonOverrideFontSize"));
             t.kit.Click(t.host->Find(u"buttonIsRelative"));
         },
         3, {u"", -1, 0.0f, true}, false},
        {"the application button while it is on sends nothing",
         {}, false, click(u"inheritsFromPanel/buttonFromApp"), 0, {}, false},
        {"the application button while the parent is chosen: one change",
         {}, true, click(u"inheritsFromPanel/buttonFromApp"), 1, {}, false},
        {"a typed size", {u"", -1, 10.0f}, false,
         [](FontSelectionPanelTest& t) { t.kit.SetUpDown(t.host->Find(u"numericUpDownFontSize"), 12.5); }, 1,
         {u"", -1, 12.5f}, false},
        {"an unrelated edit keeps the values shown approximately",
         {u"Comic Sans MS", 16, 120.0f}, false, click(u"buttonOverrideXTextOverflow"), 1,
         {u"Comic Sans MS", 16, 120.0f, false, 1, -1}, false},
        {"a size stepped down from 120 starts at the entry's maximum",
         {u"", -1, 120.0f}, false, click(u"numericUpDownFontSize/buttonDown"), 1, {u"", -1, 95.5f}, false},
        {"turning the size override off and on again takes the inherited size",
         {u"", -1, 120.0f}, false,
         [](FontSelectionPanelTest& t) {
             // Off puts 11 in place of the 96 shown and changes the override: two. On changes just
             // the override: three. The 120 is gone by then.
             t.kit.Click(t.host->Find(u"buttonOverrideFontSize"));
             t.kit.Click(t.host->Find(u"buttonOverrideFontSize"));
         },
         3, {u"", -1, 11.0f}, false},
        {"the name override off selects the inherited name: the selection, then the override", {u"Arial"}, false,
         click(u"buttonOverrideFontName"), 2, {}, false},
        {"bold, size 14 and a listed face",
         {}, false,
         [](FontSelectionPanelTest& t) {
             // An editor is disabled until its override is on, so each click comes before its
             // pick. Six steps give six changes, because each value picked differs from the
             // inherited one: style 1 against 0, 14 against 11, Verdana against Tahoma.
             t.kit.Click(t.host->Find(u"buttonOverrideFontStyle"));
             t.kit.PickItem(t.host->Find(u"comboBoxStyle"), u"BOLD");
             t.kit.Click(t.host->Find(u"buttonOverrideFontSize"));
             t.kit.SetUpDown(t.host->Find(u"numericUpDownFontSize"), 14.0);
             t.kit.Click(t.host->Find(u"buttonOverrideFontName"));
             t.kit.PickItem(t.host->Find(u"comboBoxFont"), u"Verdana");
         },
         6, {u"Verdana", 1, 14.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.font, application, parent, c.inherits);
        // Cleared after Show, so only the edit is counted.
        host->ClearValueChanges();
        c.act(*this);
        EXPECT_EQ(host->ValueChanges(), c.changes);
        bool inherits = !c.inheritsAfter;
        EXPECT_EQ(ReadBack(&inherits), c.readBack);
        EXPECT_EQ(inherits, c.inheritsAfter);
    }
}

// The hosts make the application font without overflows, and such a font clips: the
// disabled combos show "Clip" in the editor's disabled field look, and an override
// turned on starts from it.
TEST_F(FontSelectionPanelTest, OverflowsTheApplicationFontLeavesUnsetShowAsClip)
{
    MakeHost();
    Show(FontSpec{}, FontSpec{u"Tahoma", 0, 9.0f}, std::nullopt, false);
    for (const char16_t* path : {u"comboBoxXTextOverflow", u"comboBoxYTextOverflow"}) {
        SCOPED_TRACE(Utf8(path));
        const RCPtr<LComboBox> comboRCPtr = Combo(path);
        EXPECT_FALSE(comboRCPtr->IsEnabled(false));
        EXPECT_EQ(comboRCPtr->GetSelectedIndex(), 0);
        EXPECT_EQ(Text(comboRCPtr->GetLabelText()), u"Clip");
        EXPECT_EQ(CurrentLookName(*comboRCPtr), u"Skinning.FieldDisabledLook");
    }
    // Showing Clip must not turn an unset overflow into a set one; the font still has -1 for both.
    EXPECT_EQ(ReadBack(), FontSpec{}) << "nothing touched, nothing set";

    kit.Click(host->Find(u"buttonOverrideXTextOverflow"));

    EXPECT_TRUE(Combo(u"comboBoxXTextOverflow")->IsEnabled(false));
    EXPECT_EQ(CurrentLookName(*Combo(u"comboBoxXTextOverflow")), u"Skinning.FieldLook");
    // The click took over the 0 on display and left the Y overflow at -1.
    EXPECT_EQ(ReadBack(), (FontSpec{u"", -1, 0.0f, false, 0, -1}));
}

TEST_F(FontSelectionPanelTest, ReactionsShowTheInheritedValues)
{
    MakeHost();
    // Each value differs from the inherited one: Arial from Verdana, 3 from 2, 1.5 from 14, and
    // the overflows 2 and 1 from 1 and 0. So each editor has something to put back; an equal value
    // would lower the count below.
    Show(FontSpec{u"Arial", 3, 1.5f, true, 2, 1}, FontSpec{u"Tahoma", 1, 11.0f, false, 1, 0},
         FontSpec{u"Verdana", 2, 14.0f}, true);
    for (const char16_t* path : {u"buttonOverrideFontName", u"buttonOverrideFontStyle", u"buttonOverrideFontSize",
                                 u"buttonOverrideXTextOverflow", u"buttonOverrideYTextOverflow"})
        kit.Click(host->Find(path));
    // Name, style and size from the parent record; the overflows from the application's.
    EXPECT_EQ(Read(), (Shown{false, false, u"Verdana", 3, false, false, 2, false, false, 14.0, false, false, false,
                             false, 1, false, false, 0, true, true, false}));
    // Five overrides, the five editors they put back and the relative button turned off.
    EXPECT_EQ(host->ValueChanges(), 11);
    // With the overrides off, none of the inherited values on display may end up in the font.
    EXPECT_EQ(ReadBack(), FontSpec{});
}

} // namespace FontSelectionPanelTests
