// A numeric up-down painted by its window on the frame-buffer renderer at 96 and 144 DPI,
// with the kit's pinned DejaVu Sans: the value in two decimal places in the dark text
// box, and the two step buttons, the up button held down. The glyphs are the drawing
// library's, so the pictures are compared with checked-in goldens within two colour
// steps and one pixel in a hundred; the flat parts are checked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/Controls/TextBox.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/InputInjector.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS {
namespace NumericUpDownPixelTests {

using TestSupport::CompareOptions;
using TestSupport::Image;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

struct Dpi {
    uint32_t dpi;
    double scale;
    const char* suffix;
};
const Dpi kDpis[] = {{96, 1.0, "96"}, {144, 1.5, "144"}};

int32_t Device(double length, double scale) { return static_cast<int32_t>(std::floor(length * scale)); }

TEST(NumericUpDownPixelTest, TheValueShowsInItsPlacesBesideTheStepButtons)
{
    for (const Dpi& dpi : kDpis) {
        SCOPED_TRACE(dpi.suffix);
        StandardControlScene::Options options;
        options.frameBuffer = true;
        options.dpi = dpi.dpi;
        options.clientSize = {Device(80, dpi.scale), Device(20, dpi.scale)};
        StandardControlScene scene(options);
        const RCPtr<LNumericUpDown> upDownRCPtr = RCPtr<LNumericUpDown>::Downcast(scene.Create(QSW("numericUpDown")));
        ASSERT_TRUE(upDownRCPtr && upDownRCPtr->GetTextBox() && upDownRCPtr->GetUpButton());
        ASSERT_EQ(upDownRCPtr->SetValueRange(-10, 10, 0), QS_S_OK);
        upDownRCPtr->SetDecimalPlaces(2);
        upDownRCPtr->SetValueInRange(1.5);
        scene.Settle();
        // The press steps once: 1.5 becomes 2.5, and the button shows its pressed look.
        const int32_t x = Device(72, dpi.scale);
        const int32_t y = Device(4, dpi.scale);
        scene.Play({Input::Move(x, y), Input::Press(1, x, y)});
        ASSERT_EQ(upDownRCPtr->GetTextBox()->GetLabelText(), WString(QSW("2.50")));
        const Image shown = scene.PaintWindow();

        // The press hands the focus on to the text box (the buttons take none): its
        // focused dark look 3 at its corner; the held up button's pressed look (2) and
        // the idle down button's look 0 at theirs.
        EXPECT_EQ(shown.At(0, 0), 0xFF102030u);
        EXPECT_EQ(shown.At(Device(66, dpi.scale), 0), TestSupport::StandardLookColor(2));
        EXPECT_EQ(shown.At(Device(66, dpi.scale), Device(10, dpi.scale)), TestSupport::StandardLookColor(0));
        EXPECT_TRUE(TestSupport::MatchesGolden(
            shown, std::string("Controls/numeric-up-down-") + dpi.suffix,
            CompareOptions().Tolerance(2).AllowDifferentPixels(static_cast<int64_t>(shown.width) * shown.height / 100)));
        scene.Play({Input::Release(1, x, y)});
    }
}

} // namespace NumericUpDownPixelTests
} // namespace QS
