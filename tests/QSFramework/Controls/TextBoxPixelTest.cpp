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
#include <string>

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

            // The box's corner shows look 3's fill; the middle of the selected blanks
            // the overlay's.
            EXPECT_EQ(shown.At(0, 0), look.background);
            const DoubleRect blank = boxRCPtr->GetCharacterRect(3);
            const DoubleRect client = boxRCPtr->GetLookClientRect(0);
            // The box measures and lays out in device pixels at its scale already.
            EXPECT_EQ(shown.At(Device(blank.x + blank.width / 2, 1.0), Device(client.y + 4, 1.0)), look.overlay);
            EXPECT_TRUE(TestSupport::MatchesGolden(shown, std::string("Controls/textbox-") + look.name + "-" + dpi.suffix,
                                                   GlyphTolerance(shown)));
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
