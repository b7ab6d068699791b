// Text boxes painted by their window on the frame-buffer renderer at 96 and 144 DPI,
// measured and drawn with the kit's pinned DejaVu Sans: a focused box with a selection
// overlay and its caret on the dark looks and on the light ones, and an empty unfocused
// box showing its prompt. The glyphs are the drawing library's, so the pictures are
// compared with checked-in goldens within two colour steps and one pixel in a hundred;
// the flat parts (the looks' fills, the overlay between glyphs) are checked by hand.
// The caret and the overlay stand where the measured prefixes put them; this renderer
// pads every measured width by 3 pixels, so they sit a little right of the glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QSFramework/Controls/TextBox.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace TextBoxPixelTests {

using TestSupport::CompareOptions;
using TestSupport::Image;
using TestSupport::StandardControlScene;

struct Dpi {
    uint32_t dpi;
    double scale;
    const char* suffix;
};
const Dpi kDpis[] = {{96, 1.0, "96"}, {144, 1.5, "144"}};

// The box is 100 x 20 at 96 DPI.
StandardControlScene::Options Options(const Dpi& dpi)
{
    StandardControlScene::Options options;
    options.frameBuffer = true;
    options.dpi = dpi.dpi;
    options.clientSize = {static_cast<int32_t>(100 * dpi.scale), static_cast<int32_t>(20 * dpi.scale)};
    return options;
}

CompareOptions GlyphTolerance(const Image& image)
{
    return CompareOptions().Tolerance(2).AllowDifferentPixels(static_cast<int64_t>(image.width) * image.height / 100);
}

// A point of the box's own coordinates in device pixels.
int32_t Device(double length, double scale) { return static_cast<int32_t>(std::floor(length * scale)); }

TEST(TextBoxPixelTest, AFocusedBoxShowsItsSelectionOverlayAndCaretOnDarkAndLightLooks)
{
    struct Look {
        const WChar* box;
        const char* name;
        uint32_t background; // look 3
        uint32_t overlay;    // look 10
    };
    const Look looks[] = {
        {QSW("textBox"), "dark", 0xFF102030, 0xFF3070C0},
        {QSW("textBoxLight"), "light", 0xFFFFFFFF, 0xFFA0C8F0},
    };
    for (const Dpi& dpi : kDpis) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.name) + " " + dpi.suffix);
            StandardControlScene scene(Options(dpi));
            const RCPtr<LTextBox> boxRCPtr = RCPtr<LTextBox>::Downcast(scene.Create(look.box));
            ASSERT_TRUE(boxRCPtr);
            // Blanks selected between two words, so the overlay shows without glyphs.
            boxRCPtr->SetText(WString(QSW("ab    cd")));
            boxRCPtr->SetFocus(true);
            scene.Settle();
            ASSERT_EQ(boxRCPtr->SelectRange(2, 5), QS_S_OK);
            ASSERT_EQ(boxRCPtr->SetCaretPosition(6, false), QS_S_OK);
            ASSERT_TRUE(boxRCPtr->IsCaretVisible());
            ASSERT_EQ(boxRCPtr->GetCurrentLookIndex(), 3);
            ASSERT_GT(boxRCPtr->GetLookWeight(10), 0.0f);
            const Image shown = scene.PaintWindow();

            // The box's corner shows look 3's fill; down the middle of the selected blanks
            // the overlay spans the line's box, row for row. A row more or less is within
            // the golden's tolerance, so the golden is held to it as well.
            EXPECT_EQ(shown.At(0, 0), look.background);
            // The box measures and lays out in device pixels at its scale already.
            const DoubleRect blank = boxRCPtr->GetCharacterRect(3);
            const int32_t x = Device(blank.x + blank.width / 2, 1.0);
            const int32_t top = Device(blank.y, 1.0);
            const int32_t bottom = Device(blank.y + blank.height, 1.0); // the first row below
            ASSERT_GT(top, 0);
            ASSERT_LT(bottom, shown.height);
            const auto spansTheLine = [&](const Image& image) {
                const std::vector<uint32_t> column{image.At(x, top - 1), image.At(x, top), image.At(x, bottom - 1),
                                                   image.At(x, bottom)};
                return column == std::vector<uint32_t>{look.background, look.overlay, look.overlay, look.background};
            };
            EXPECT_TRUE(spansTheLine(shown)) << "rows " << top << " to " << bottom - 1;
            const std::string golden = std::string("Controls/textbox-") + look.name + "-" + dpi.suffix;
            EXPECT_TRUE(TestSupport::MatchesGolden(shown, golden, GlyphTolerance(shown)));
            const std::optional<Image> expected = TestSupport::ReadPng(TestSupport::GoldenPath(golden));
            ASSERT_TRUE(expected);
            EXPECT_TRUE(spansTheLine(*expected)) << "the golden's overlay is not the line's, rows " << top << " to "
                                                 << bottom - 1;
        }
    }
}

TEST(TextBoxPixelTest, AnEmptyUnfocusedBoxShowsItsPrompt)
{
    for (const Dpi& dpi : kDpis) {
        SCOPED_TRACE(dpi.suffix);
        StandardControlScene scene(Options(dpi));
        const RCPtr<LTextBox> boxRCPtr = RCPtr<LTextBox>::Downcast(scene.Create(QSW("textBoxPrompt")));
        ASSERT_TRUE(boxRCPtr);
        ASSERT_TRUE(boxRCPtr->GetLabelText().IsEmpty());
        ASSERT_EQ(boxRCPtr->GetCurrentLookIndex(), 2);
        const Image shown = scene.PaintWindow();
        // Look 2 (#F8F8F8) right of the prompt, which ends well before the box's edge.
        EXPECT_EQ(shown.At(Device(98, dpi.scale), Device(10, dpi.scale)), 0xFFF8F8F8u);
        EXPECT_TRUE(TestSupport::MatchesGolden(shown, std::string("Controls/textbox-prompt-") + dpi.suffix,
                                               GlyphTolerance(shown)));
    }
}

} // namespace TextBoxPixelTests
} // namespace QS
