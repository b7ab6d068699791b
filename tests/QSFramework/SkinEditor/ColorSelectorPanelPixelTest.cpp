// The named-colour selector in the editor's own layout, painted offscreen through the
// frame-buffer renderer: the combo box's face shows the colour set, named or not, and the
// open list's rows show their table colours in their swatches. The face's text starts at
// its left edge, so the colour is read near the right end of the face, which no name
// reaches; a row's swatch is read at its box's centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QSFramework/Controls/CheckedComboBox.h"
#include "QSFramework/Controls/CheckedListBox.h"
#include "QSFramework/Controls/ListBoxItem.h"
#include "QSFramework/SkinEditor/ColorizerColorSelectorPanel.h"
#include "tests/Support/EditorKit.h"
#include "tests/Support/EditorPanelHost.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/OffscreenPaint.h"

namespace QS {
namespace ColorSelectorPanelPixelTests {

using TestSupport::EditorKit;
using TestSupport::EditorPanelHost;
using TestSupport::Image;

constexpr char16_t kPanelClass[] = u"Framework.ControlEditorDialog.ColorSelectorPanel";
// The selector's 230-pixel column with a margin; the face alone is 22 high.
constexpr int32_t kPictureWidth = 240;
constexpr int32_t kPictureMargin = 10;
constexpr IntPoint kFacePictureSize{kPictureWidth, 22 + kPictureMargin};
// A flat fill comes out of the frame-buffer renderer within a step of rounding; two
// steps per channel leave room for that and nothing else.
constexpr int kTolerance = 2;
// How far left of the face's right edge its colour is read: inside the 1-pixel frame
// and the field's 3-pixel text margin, right of the longest name.
constexpr int32_t kFaceSampleInset = 8;

Color FromARGB(uint32_t argb)
{
    Color color;
    color.SetFromARGB(argb);
    return color;
}

// A block of the picture that must show one colour.
struct Sample {
    IntRect block;
    uint32_t argb;
};

// Whether every sampled block shows its colour within the tolerance, alpha too (the
// picture starts fully transparent, so a block that nothing painted fails even against
// black). The rest of the picture is not compared; a failure writes the picture, the
// picture with the blocks as expected, and their difference, under `name`.
testing::AssertionResult ShowsSamples(const Image& shown, const std::vector<Sample>& samples, const std::string& name)
{
    Image expected = shown;
    std::vector<uint8_t> compared(shown.pixels.size(), 0);
    for (const Sample& sample : samples) {
        const IntRect& b = sample.block;
        if (b.x < 0 || b.y < 0 || b.x + b.width > shown.width || b.y + b.height > shown.height)
            return testing::AssertionFailure() << "the block at (" << b.x << ", " << b.y << ") lies outside the picture";
        for (int32_t y = b.y; y < b.y + b.height; ++y) {
            for (int32_t x = b.x; x < b.x + b.width; ++x) {
                const size_t at = static_cast<size_t>(y) * shown.width + x;
                expected.pixels[at] = sample.argb;
                compared[at] = 1;
            }
        }
    }
    return TestSupport::ImagesMatch(
        shown, expected, TestSupport::CompareOptions().Tolerance(kTolerance).Mask(std::move(compared)).Name(name));
}

// A block of the size centred on a point of the window's client area.
IntRect BlockAround(const DoublePoint& centre, int32_t width, int32_t height)
{
    return {static_cast<int32_t>(std::floor(centre.x)) - width / 2, static_cast<int32_t>(std::floor(centre.y)) - height / 2,
            width, height};
}

class ColorSelectorPanelPixelTest : public testing::Test {
protected:
    void SetUp() override
    {
        mHost = std::make_unique<EditorPanelHost>(mKit, kPanelClass,
                                                  TestSupport::PanelClass<LColorizerColorSelectorPanel>(), Options());
        ASSERT_EQ(mHost->InitializeResult(), QS_S_OK);
        mPanelRCPtr = mHost->Panel<LColorizerColorSelectorPanel>();
        ASSERT_TRUE(mPanelRCPtr);
        mComboRCPtr = mHost->FindAs<LCheckedComboBox>(u"comboBoxColor");
        ASSERT_TRUE(mComboRCPtr);
    }
    void TearDown() override
    {
        mComboRCPtr = nullptr;
        mPanelRCPtr = nullptr;
        mHost.reset();
        mKit.Finish();
    }

    static EditorPanelHost::Options Options()
    {
        EditorPanelHost::Options options;
        options.skinName = u"Skinning.ColorSelector";
        return options;
    }

    Image Paint(const IntPoint& size) { return TestSupport::PaintTreeOffscreen(*mHost->Window(), size); }

    // Near the right end of the face, half-way down.
    IntRect FaceBlock() const
    {
        const DoublePoint origin = mComboRCPtr->GetRootPosition();
        const DoubleRect& rect = mComboRCPtr->GetRect();
        return BlockAround({origin.x + rect.width - kFaceSampleInset, origin.y + rect.height / 2}, 4, 4);
    }

    // The middle of the swatch box of the row that shows the item, a third of its size
    // each way; nothing when the open list shows no row of it.
    std::optional<IntRect> SwatchBlock(uint32_t index) const
    {
        const RCPtr<LCheckedListBox>& listRCPtr = mComboRCPtr->GetCheckedListBox();
        const int32_t slot = listRCPtr->GetItemControlSlot(static_cast<int32_t>(index));
        if (slot < 0)
            return std::nullopt;
        const RCPtr<LListBoxItem> rowRCPtr = listRCPtr->GetItemControl(static_cast<uint32_t>(slot));
        const RCPtr<LControl> boxRCPtr = rowRCPtr ? rowRCPtr->GetChild(QSW("checkBox")) : RCPtr<LControl>();
        if (!boxRCPtr)
            return std::nullopt;
        const DoublePoint origin = boxRCPtr->GetRootPosition();
        const DoubleRect& rect = boxRCPtr->GetRect();
        return BlockAround({origin.x + rect.width / 2, origin.y + rect.height / 2},
                           static_cast<int32_t>(rect.width / 3), static_cast<int32_t>(rect.height / 3));
    }

    EditorKit mKit;
    std::unique_ptr<EditorPanelHost> mHost;
    RCPtr<LColorizerColorSelectorPanel> mPanelRCPtr;
    RCPtr<LCheckedComboBox> mComboRCPtr;
};

TEST_F(ColorSelectorPanelPixelTest, TheFaceShowsTheColourSetNamedOrNot)
{
    struct Case {
        const char* name; // also the stem of the pictures a failure writes
        uint32_t argb;
    };
    const Case cases[] = {
        {"color-selector-face-named", 0xFFDC143C},      // Crimson: its row's swatch
        {"color-selector-face-named-later", 0xFF4682B4}, // SteelBlue
        {"color-selector-face-unnamed", 0xFF3A7B1C},    // no row: a swatch of its own
        {"color-selector-face-black", 0xFF000000},      // where a fresh panel starts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mPanelRCPtr->SetColor(FromARGB(c.argb));
        EXPECT_TRUE(ShowsSamples(Paint(kFacePictureSize), {{FaceBlock(), c.argb}}, c.name));
    }
}

TEST_F(ColorSelectorPanelPixelTest, TheOpenListsSwatchesShowTheTableColours)
{
    // A strong colour in the face, so that the kept picture shows it at a glance.
    constexpr uint32_t kCrimson = 0xFFDC143C;
    mPanelRCPtr->SetColor(FromARGB(kCrimson));
    ASSERT_EQ(mComboRCPtr->ShowDropDown(true), QS_S_OK);
    ASSERT_TRUE(mComboRCPtr->IsDropDownVisible());
    // The list drops as far as the host's window leaves room: the picture takes all of it.
    const RCPtr<LCheckedListBox>& listRCPtr = mComboRCPtr->GetCheckedListBox();
    const double listBottom = listRCPtr->GetRootPosition().y + listRCPtr->GetRect().height;
    const Image shown = Paint({kPictureWidth, static_cast<int32_t>(std::ceil(listBottom)) + kPictureMargin});
    EXPECT_TRUE(TestSupport::WritePng(shown, TestSupport::ArtifactPath("color-selector.png")));

    struct Row {
        uint32_t index;
        const char* name;
        uint32_t argb;
    };
    const Row rows[] = {
        {0, "AliceBlue", 0xFFF0F8FF},
        {9, "Blue", 0xFF0000FF},
        {19, "Crimson, the selected row", kCrimson},
    };
    // The face above the open list still shows the colour chosen.
    std::vector<Sample> samples{{FaceBlock(), kCrimson}};
    for (const Row& row : rows) {
        const std::optional<IntRect> block = SwatchBlock(row.index);
        ASSERT_TRUE(block) << "the open list shows no row of " << row.name;
        samples.push_back({*block, row.argb});
    }
    EXPECT_TRUE(ShowsSamples(shown, samples, "color-selector-list"));
}

} // namespace ColorSelectorPanelPixelTests
} // namespace QS
