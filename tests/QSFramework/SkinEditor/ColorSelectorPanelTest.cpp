// The named-colour selector in the editor's own layout, under the kit's scripted hand:
// named picks, typed hexadecimal text, the four entries' rounding, the one shared list
// of swatches, and the face and drop-down painted offscreen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/Look.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/Controls/CheckedComboBox.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/TextBox.h"
#include "QSFramework/ObjectBase/Wrappers.h"
#include "QSFramework/SkinEditor/ColorizerColorSelectorPanel.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace ColorSelectorPanelTests {

using TestSupport::EditorKit;
using TestSupport::EditorPanelHost;

// The tests and the host both go by this string, so it must stay as the layout spells it.
constexpr char16_t kPanelClass[] = u"Framework.ControlEditorDialog.ColorSelectorPanel";

// With the default, removedChild stays empty and the host gets the full layout; the one test that
// names a child, rgbPanel, expects Initialize to fail.
EditorPanelHost::Options SelectorOptions(std::u16string removedChild = {})
{
    EditorPanelHost::Options options;
    options.skinName = u"Skinning.ColorSelector";
    options.removedChild = std::move(removedChild);
    return options;
}

using TestSupport::Utf8;

// The packed form holds alpha, red, green and blue from the top byte down, so 0x80FF0000 is red
// with alpha 128. FromARGB and ReadARGB let the tests compare whole colours as one number.
Color FromARGB(uint32_t argb)
{
    Color color;
    color.SetFromARGB(argb);
    return color;
}

// The colour starts at 0.25 in every channel, which no test expects back, so a GetColor that
// reported success without writing would show up. EXPECT is used because ASSERT cannot stand in a
// function that returns a value.
uint32_t ReadARGB(LColorizerColorSelectorPanel& panel)
{
    Color color(0.25f, 0.25f, 0.25f, 0.25f);
    EXPECT_EQ(panel.GetColor(color), QS_S_OK);
    return color.ToARGB();
}

// Each list item is a wrapper around its swatch bitmap, and the two casts unwrap it; an item of
// another kind gives null instead of a bad pointer. The result is borrowed from the list and must
// not be used once the list has been emptied.
const LBitmap* SwatchAt(const ItemObjectArray& list, uint32_t index)
{
    const auto* wrapper = dynamic_cast<const LTaggableConstWrapper*>(list[index].Get());
    return wrapper != nullptr ? dynamic_cast<const LBitmap*>(wrapper->GetObject().Get()) : nullptr;
}

// The bitmap that the combo box's current look shows in its face; null for none.
RCPtr<LBitmap> FaceSwatch(const LControl& combo)
{
    // A missing look and a missing bitmap part both end in a null pointer, so callers assert the
    // result before reading its colorizer or size.
    const RCPtr<LLook>& lookRCPtr = combo.GetLook(-1);
    return lookRCPtr && lookRCPtr->GetBitmapPart() ? lookRCPtr->GetBitmapPart()->GetBitmap() : RCPtr<LBitmap>();
}

// Opening the host is left to each test and not done in a SetUp, because one test must register a
// colorizer before the panel exists and another needs a layout with a child removed.
class ColorSelectorPanelTest : public testing::Test {
protected:
    // Both hosts were built on mKit, so they are let go before Finish. Resetting a host that a
    // test never opened, or already dropped, does nothing.
    void TearDown() override
    {
        mHost.reset();
        mSecond.reset();
        mKit.Finish();
    }

    LColorizerColorSelectorPanel& Panel() { return *mHost->Panel<LColorizerColorSelectorPanel>(); }
    RCPtr<LCheckedComboBox> Combo() { return mHost->FindAs<LCheckedComboBox>(u"comboBoxColor"); }
    RCPtr<LTextBox> HexBox() { return mHost->FindAs<LTextBox>(u"hexPanel/textBox"); }
    // The letter completes the child's name: u"R" finds rgbPanel/numericUpDownR.
    RCPtr<LNumericUpDown> Entry(const char16_t* letter)
    {
        return mHost->FindAs<LNumericUpDown>(std::u16string(u"rgbPanel/numericUpDown") + letter);
    }
    std::string ComboText() { return Utf8(Combo()->GetLabelText()); }
    // Reads the selected item and not the face's text, so that the tests can hold the two against
    // each other. An index of -1 becomes an empty string, which lets a table row write "" for no
    // selection.
    std::string SelectedName()
    {
        const int32_t index = Combo()->GetSelectedIndex();
        return index < 0 ? std::string() : Utf8(Combo()->GetItemObjectAt(static_cast<uint32_t>(index))->ToString());
    }
    // The new host is built before the assignment releases an old one, so a test that opens twice
    // resets mHost first; otherwise two panels would overlap and the shared list would not be
    // emptied in between.
    void Open()
    {
        mHost = std::make_unique<EditorPanelHost>(mKit, kPanelClass,
                                                  TestSupport::PanelClass<LColorizerColorSelectorPanel>(),
                                                  SelectorOptions());
        ASSERT_EQ(mHost->InitializeResult(), QS_S_OK);
        ASSERT_TRUE(mHost->Panel<LColorizerColorSelectorPanel>());
    }

    // Declared before the hosts that refer to it, so it is destroyed after them.
    EditorKit mKit;
    std::unique_ptr<EditorPanelHost> mHost;
    std::unique_ptr<EditorPanelHost> mSecond;
};

TEST_F(ColorSelectorPanelTest, LayoutGivesEveryRequiredChildOfItsClass)
{
    Open();
    EXPECT_TRUE(mHost->FindAs<LCheckedComboBox>(u"comboBoxColor"));
    EXPECT_TRUE(mHost->Find(u"hexPanel"));
    EXPECT_TRUE(mHost->FindAs<LTextBox>(u"hexPanel/textBox"));
    EXPECT_TRUE(mHost->Find(u"rgbPanel"));
    for (const char16_t* letter : {u"R", u"G", u"B", u"A"})
        EXPECT_TRUE(Entry(letter));
}

// Initialize fails here, yet the panel object still exists and can be called. SetColor must then
// be silent, and GetColor must report failure without touching the caller's colour.
TEST_F(ColorSelectorPanelTest, WithoutTheEntriesPanelInitializeFailsAndTheColourCallsDoNothing)
{
    // Built by hand, since Open asserts that Initialize succeeds.
    mHost = std::make_unique<EditorPanelHost>(mKit, kPanelClass,
                                              TestSupport::PanelClass<LColorizerColorSelectorPanel>(),
                                              SelectorOptions(u"rgbPanel"));
    EXPECT_EQ(mHost->InitializeResult(), QS_E_FAIL);
    auto panelRCPtr = mHost->Panel<LColorizerColorSelectorPanel>();
    ASSERT_TRUE(panelRCPtr);
    panelRCPtr->SetColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    // Four different channel values, so that even a partial write by the failing GetColor would be
    // noticed.
    Color color(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(panelRCPtr->GetColor(color), QS_E_FAIL);
    EXPECT_EQ(color, Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(mHost->ValueChanges(), 0);
}

TEST_F(ColorSelectorPanelTest, FreshPanelShowsOpaqueBlackAndTheNamedListInTableOrder)
{
    Open();
    EXPECT_EQ(ReadARGB(Panel()), 0xFF000000u);
    EXPECT_EQ(Utf8(HexBox()->GetLabelText()), "FF000000");
    // An entry keeps its value in normalized form, so it has to go through NormalizedToValue
    // before it can be compared with a channel value from 0 to 255.
    EXPECT_EQ(Entry(u"A")->NormalizedToValue(Entry(u"A")->GetValue()), 255.0);
    EXPECT_EQ(SelectedName(), "Black");
    EXPECT_EQ(ComboText(), "Black");
    EXPECT_EQ(mHost->ValueChanges(), 0);

    // The combo box's items are the shared list's own objects.
    const RCPtr<ItemObjectArray>& listRCPtr = LColorizerColorSelectorPanel::GetSharedNamedColorList();
    ASSERT_EQ(listRCPtr->GetCount(), 141u);
    ASSERT_EQ(Combo()->GetCheckedListBox()->GetItemCount(), 141u);
    for (uint32_t i = 0; i < 141; ++i)
        ASSERT_EQ(Combo()->GetItemObjectAt(i).Get(), (*listRCPtr)[i].Get()) << i;

    struct Row {
        uint32_t index;
        const char* name;
        uint32_t argb;
    };
    // Rows 0 and 140 pin both ends of the table. Aqua and Cyan, like Fuchsia and Magenta, are one
    // value under two names and still need a row each; Transparent is white with an alpha of zero.
    const Row rows[] = {
        {0, "AliceBlue", 0xFFF0F8FF},   {2, "Aqua", 0xFF00FFFF},          {20, "Cyan", 0xFF00FFFF},
        {33, "DarkSeaGreen", 0xFF8FBC8B}, {45, "Fuchsia", 0xFFFF00FF},    {79, "Magenta", 0xFFFF00FF},
        {133, "Transparent", 0x00FFFFFF}, {140, "YellowGreen", 0xFF9ACD32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Utf8((*listRCPtr)[row.index]->ToString()), row.name);
        const LBitmap* swatch = SwatchAt(*listRCPtr, row.index);
        ASSERT_NE(swatch, nullptr);
        ASSERT_TRUE(swatch->GetColorizer());
        EXPECT_EQ(Utf8(swatch->GetColorizer()->GetName()), row.name);
        EXPECT_EQ(swatch->GetColorizer()->GetColor().ToARGB(), row.argb);
        // Painted at the list's icon size, the size of a row's box.
        int32_t width = 0;
        int32_t height = 0;
        Combo()->GetIconSize(width, height);
        EXPECT_EQ(swatch->GetWidth(), width);
        EXPECT_EQ(swatch->GetHeight(), height);
        // Compared by address: the icon the list draws is the very bitmap held in the shared item,
        // not a copy of it.
        EXPECT_EQ(Combo()->GetCheckedListBox()->GetItemIcon(row.index).Get(), swatch);
    }
}

TEST_F(ColorSelectorPanelTest, NamedPicksTakeTheRegistrysColourAndTheAlphaEntry)
{
    struct Case {
        const char* name;
        uint8_t alphaBefore;
        const char16_t* pick;
        uint32_t after;
        const char* selected;
    };
    // After a pick the resulting colour is looked up again, and that decides the selection. Cyan
    // gives 0xFF00FFFF, which is found as Aqua. Red picked with the A entry at 128 gives
    // 0x80FF0000, which no named colour has, so nothing stays selected. With A at 0 the named
    // colour's own alpha is used, so Navy comes out opaque.
    const Case cases[] = {
        {"cyan is aqua", 255, u"Cyan", 0xFF00FFFF, "Aqua"},
        {"magenta is fuchsia", 255, u"Magenta", 0xFFFF00FF, "Fuchsia"},
        {"the A entry's alpha goes with the pick", 128, u"Red", 0x80FF0000, ""},
        {"A at 0 keeps the named alpha", 0, u"Navy", 0xFF000080, "Navy"},
        {"A at 0 keeps transparent clear", 0, u"Transparent", 0x00FFFFFF, "Transparent"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast comes before the shift because a uint8_t would be promoted to int, which 255 <<
        // 24 does not fit. An alpha of 128 gives 0x80102030.
        Panel().SetColor(FromARGB(static_cast<uint32_t>(c.alphaBefore) << 24 | 0x102030));
        // Drops the notification counted for the previous row's pick, so that the count below
        // belongs to this pick alone.
        mHost->ClearValueChanges();
        mKit.PickItem(Combo(), c.pick);
        EXPECT_EQ(ReadARGB(Panel()), c.after);
        EXPECT_EQ(SelectedName(), c.selected);
        EXPECT_EQ(ComboText(), c.selected);
        EXPECT_EQ(mHost->ValueChanges(), 1);
    }
}

TEST_F(ColorSelectorPanelTest, ARegisteredColorizerBeforeTheNamedOneWinsTheLookup)
{
    // Registered before the panel is made, as a loaded skin would hold it; of Aqua's value
    // and first in the registry's order (values, then names: "Absinthe" < "Aqua").
    RCPtr<LColorizer> earlierRCPtr = LColorizer::CreateNamed(WString(QSW("Absinthe")), FromARGB(0xFF00FFFF),
                                                             LColorizer::kSolid, Color(), 0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(earlierRCPtr);
    Open();
    Panel().SetColor(FromARGB(0xFF00FFFF));
    // The lookup finds Absinthe, which is registered but has no row in the named list, so there is
    // nothing to select and the face has no name to show.
    EXPECT_EQ(Combo()->GetSelectedIndex(), -1);
    EXPECT_EQ(ComboText(), "");
    EXPECT_EQ(ReadARGB(Panel()), 0xFF00FFFFu);
    // A swatch of its own in the face, painted with that colorizer at the face's size.
    const RCPtr<LBitmap> faceRCPtr = FaceSwatch(*Combo());
    ASSERT_TRUE(faceRCPtr);
    EXPECT_EQ(faceRCPtr->GetColorizer().Get(), earlierRCPtr.Get());
    EXPECT_EQ(faceRCPtr->GetWidth(), Combo()->GetLook(-1)->GetClientRect().width);
    EXPECT_EQ(mHost->ValueChanges(), 0);

    // Picking "Aqua" by name lands on the same colour: no selection either.
    mKit.PickItem(Combo(), u"Aqua");
    EXPECT_EQ(Combo()->GetSelectedIndex(), -1);
    EXPECT_EQ(ReadARGB(Panel()), 0xFF00FFFFu);
    EXPECT_EQ(mHost->ValueChanges(), 1);
    // The host goes before the test gives up its own reference to the colorizer, the reverse of
    // the order in which they were made.
    mHost.reset();
    earlierRCPtr = nullptr;
}

TEST_F(ColorSelectorPanelTest, TypedHexTextGoesOntoTheCurrentColourOrIsRefused)
{
    struct Case {
        const char* name;
        uint32_t before;
        const char16_t* typed;
        uint32_t after;
        const char* textAfter;
        int32_t notifications;
    };
    // Six digits replace red, green and blue under the old alpha: FF0000 typed over 0x80123456
    // gives 0x80FF0000. Two digits replace the alpha alone. Any refused length leaves the colour
    // as it was and puts its full eight digits back in the box, without a notification.
    const Case cases[] = {
        {"six digits keep the alpha", 0x80123456, u"FF0000", 0x80FF0000, "80FF0000", 1},
        {"two digits set only the alpha", 0xFFFF0000, u"80", 0x80FF0000, "80FF0000", 1},
        {"eight digits set all four", 0xFF000000, u"80FF0000", 0x80FF0000, "80FF0000", 1},
        {"five digits are refused", 0xFF123456, u"12345", 0xFF123456, "FF123456", 0},
        {"three digits are refused", 0xFF123456, u"ABC", 0xFF123456, "FF123456", 0},
        {"nothing is refused", 0xFF123456, u"", 0xFF123456, "FF123456", 0},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel().SetColor(FromARGB(c.before));
        mHost->ClearValueChanges();
        // SetColor has just filled the box with eight digits, the most it takes, so the old text
        // must go before anything can be typed.
        mKit.ClearText(HexBox());
        mKit.TypeAndEnter(HexBox(), c.typed);
        EXPECT_EQ(ReadARGB(Panel()), c.after);
        EXPECT_EQ(Utf8(HexBox()->GetLabelText()), c.textAfter);
        EXPECT_EQ(mHost->ValueChanges(), c.notifications);
    }
}

TEST_F(ColorSelectorPanelTest, TypingIsHeldToEightUpperCaseHexDigits)
{
    Open();
    mKit.ClearText(HexBox());
    // Kept in turn are 1, 2, 3, C, D, E, F and 9. The lower-case a and b, the dash, Z and x are
    // dropped on the way, and 876 comes after the eighth digit.
    mKit.TypeText(HexBox(), u"12ab-Z3xCDEF9876");
    EXPECT_EQ(Utf8(HexBox()->GetLabelText()), "123CDEF9");
}

TEST_F(ColorSelectorPanelTest, EveryChannelValueSurvivesBeingShownAndReadBack)
{
    Open();
    const int shifts[] = {16, 8, 0, 24};
    for (int shift : shifts) {
        SCOPED_TRACE(shift);
        for (uint32_t value = 0; value <= 255; ++value) {
            // Clears one byte of an opaque mid-grey and puts the value there: with shift 8 and
            // value 0x12 the result is 0xFF801280. The other channels stay fixed, so a channel
            // that leaks into its neighbour is caught.
            const uint32_t argb = (0xFF808080u & ~(0xFFu << shift)) | value << shift;
            // The channel once as the packed form gives it and once computed in floats.
            Color computed = FromARGB(argb);
            // A reference into computed, so that the assignment below replaces just the channel
            // that the shift selects.
            float& channel = shift == 24 ? computed.alpha
                             : shift == 16 ? computed.red
                             : shift == 8  ? computed.green
                                           : computed.blue;
            channel = static_cast<float>(value) / 255.0f;
            for (const Color& color : {FromARGB(argb), computed}) {
                Panel().SetColor(color);
                ASSERT_EQ(ReadARGB(Panel()), argb) << value;
            }
        }
    }
    EXPECT_EQ(mHost->ValueChanges(), 0);
}

TEST_F(ColorSelectorPanelTest, EntriesTakeChannelsRoundedHalfAwayFromZero)
{
    struct Case {
        float red;
        double entry;
        uint32_t argb;
    };
    // Half a channel is 0.5 * 255 = 127.5 and must become 128 (0x80), where truncating would give
    // 127; 127.4 goes down to 127 (0x7F). Channels outside 0 to 1 are clamped, so 1.5 shows 255
    // and -0.2 shows 0.
    const Case cases[] = {
        {0.5f, 128.0, 0xFF800000},
        {127.4f / 255.0f, 127.0, 0xFF7F0000},
        {127.5f / 255.0f, 128.0, 0xFF800000},
        {1.5f, 255.0, 0xFFFF0000},
        {-0.2f, 0.0, 0xFF000000},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.red);
        Panel().SetColor(Color(c.red, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(Entry(u"R")->NormalizedToValue(Entry(u"R")->GetValue()), c.entry);
        EXPECT_EQ(ReadARGB(Panel()), c.argb);
    }
}

TEST_F(ColorSelectorPanelTest, AnEntryEditIsToldOnceAndShownInEveryForm)
{
    Open();
    // From opaque black this one edit gives 0xFF00FF00, which is Lime. The panel rewrites the
    // hexadecimal text and the selection in response, and those updates must not add notifications
    // of their own.
    mKit.SetUpDown(Entry(u"G"), 255);
    EXPECT_EQ(ReadARGB(Panel()), 0xFF00FF00u);
    EXPECT_EQ(Utf8(HexBox()->GetLabelText()), "FF00FF00");
    EXPECT_EQ(SelectedName(), "Lime");
    EXPECT_EQ(mHost->ValueChanges(), 1);
}

TEST_F(ColorSelectorPanelTest, PanelsShareOneListThatTheLastPanelEmpties)
{
    Open();
    // The array itself outlives the panels; only its contents come and go. That is why the
    // reference can still be asked for its count after the last host is gone.
    const RCPtr<ItemObjectArray>& listRCPtr = LColorizerColorSelectorPanel::GetSharedNamedColorList();
    // Borrowed addresses, good for comparing and reading only while mHost keeps the list filled.
    std::vector<const LBitmap*> swatches;
    for (uint32_t i = 0; i < listRCPtr->GetCount(); ++i)
        swatches.push_back(SwatchAt(*listRCPtr, i));
    ASSERT_EQ(swatches.size(), 141u);

    mSecond = std::make_unique<EditorPanelHost>(mKit, kPanelClass,
                                                TestSupport::PanelClass<LColorizerColorSelectorPanel>(),
                                                SelectorOptions());
    ASSERT_EQ(mSecond->InitializeResult(), QS_S_OK);
    const auto secondCombo = mSecond->FindAs<LCheckedComboBox>(u"comboBoxColor");
    ASSERT_TRUE(secondCombo);
    // The same array with the same swatches: nothing was painted again, and the second
    // face shows the list's own black swatch.
    ASSERT_EQ(listRCPtr->GetCount(), 141u);
    for (uint32_t i = 0; i < listRCPtr->GetCount(); ++i) {
        EXPECT_EQ(SwatchAt(*listRCPtr, i), swatches[i]) << i;
        EXPECT_EQ(secondCombo->GetItemObjectAt(i).Get(), (*listRCPtr)[i].Get()) << i;
    }
    const RCPtr<LBitmap> faceRCPtr = FaceSwatch(*secondCombo);
    ASSERT_TRUE(faceRCPtr);
    // Index 7 is Black, the colour a fresh panel starts with.
    EXPECT_EQ(faceRCPtr->GetColorizer().Get(), swatches[7]->GetColorizer().Get());
    EXPECT_EQ(faceRCPtr->GetWidth(), swatches[7]->GetWidth());

    // One remaining panel is enough to keep all 141 items; the list is emptied when the last one
    // goes, and the next panel to open fills it again.
    mSecond.reset();
    EXPECT_EQ(listRCPtr->GetCount(), 141u);
    mHost.reset();
    EXPECT_EQ(listRCPtr->GetCount(), 0u);

    Open();
    EXPECT_EQ(listRCPtr->GetCount(), 141u);
    EXPECT_EQ(SelectedName(), "Black");
}

} // namespace ColorSelectorPanelTests
} // namespace QS
