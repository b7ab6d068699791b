// The tab control of TabControlFixture.h with the tabs "Alpha", "Bravo" and "Charlie",
// painted offscreen at 96 and 144 DPI after a click on "Bravo": its button on, the
// others off, and only the Bravo page (look 4, caption "Page b", its field focused)
// shown under the row of tabs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/Controls/Button.h"
#include "QSFramework/Controls/TabControl.h"
#include "tests/QSFramework/Controls/TabControlFixture.h"
#include "tests/Support/ControlPictures.h"

namespace QS {
namespace TabControlPixelTests {

using namespace TabControlFixture;
using TestSupport::StandardControlScene;
namespace Input = TestSupport::Input;

using TestSupport::DpiPicture;

class TabControlPixelTest : public testing::TestWithParam<DpiPicture> {
protected:
    TabControlPixelTest() : mScene(TestSupport::PictureSceneOptions(GetParam().dpi, 300, 160))
    {
        TabsSpec spec;
        spec.captions = {QSW("Alpha"), QSW("Bravo"), QSW("Charlie")};
        RCPtr<LControl> controlRCPtr;
        mScene.Factory()->CreateChildControl(controlRCPtr, BuildTabs(spec), mScene.Root());
        mScene.Settle();
        mTabsRCPtr = RCPtr<LTabControl>::Downcast(controlRCPtr);
    }

    RCPtr<LButton> TabButton(const char* name)
    {
        return mScene.Find<LButton>(mTabsRCPtr, (std::string("buttonHolder/") + name).c_str());
    }

    StandardControlScene mScene;
    RCPtr<LTabControl> mTabsRCPtr;
};

// The states the picture must show are read first, and the colours where the tabs and
// the page lie, so that a golden cannot hold a wrong state unnoticed; the glyphs are
// the drawing library's, so the whole is compared within two colour steps and one pixel
// in a hundred.
TEST_P(TabControlPixelTest, TheSecondTabShowsItsPage)
{
    const DpiPicture& picture = GetParam();
    const double scale = picture.dpi / 96.0;
    ASSERT_TRUE(mTabsRCPtr);
    const RCPtr<LButton> bravoRCPtr = TabButton("b");
    ASSERT_TRUE(bravoRCPtr && TabButton("a") && TabButton("c"));
    const DoublePoint bravo = bravoRCPtr->GetRootPosition();
    const int32_t x = static_cast<int32_t>(bravo.x + 30 * scale);
    const int32_t y = static_cast<int32_t>(bravo.y + 12 * scale);
    // The pointer leaves for the page's empty corner, so no tab shows hovered.
    const int32_t away = static_cast<int32_t>(290 * scale);
    mScene.Play({Input::Move(x, y), Input::Press(1, x, y), Input::Release(1, x, y), Input::Move(away, away / 2)});
    mScene.Settle();

    ASSERT_EQ(mTabsRCPtr->GetSelectedTabIndex(), 1);
    const RCPtr<LControl> pageRCPtr = mTabsRCPtr->GetSelectedPage();
    ASSERT_TRUE(pageRCPtr);
    EXPECT_EQ(pageRCPtr->GetName().ToUtf8().GetString(), std::string("b"));
    for (const char* page : {"a", "c"})
        EXPECT_FALSE(mScene.FindControl(mTabsRCPtr, std::string("pageHolder/") + page)->IsVisible(true)) << page;
    EXPECT_TRUE(pageRCPtr->IsVisible(true));
    EXPECT_EQ(bravoRCPtr->GetValue(), 1.0);
    EXPECT_EQ(TabButton("a")->GetValue(), 0.0);
    EXPECT_EQ(TabButton("c")->GetValue(), 0.0);
    const RCPtr<LControl> fieldRCPtr = mScene.Find<LControl>(pageRCPtr, "field");
    ASSERT_TRUE(fieldRCPtr);
    EXPECT_TRUE(fieldRCPtr->GetConditionFlags().hasFocus);

    ASSERT_TRUE(bravoRCPtr->GetFont());
    ASSERT_TRUE(TestSupport::FontMeasuresAsLaidOut(mScene, *bravoRCPtr->GetFont()));

    const TestSupport::Image shown = mScene.PaintWindow();
    auto colorAt = [&shown, scale](const LControl& control, double dx, double dy) {
        const DoublePoint origin = control.GetRootPosition();
        return shown.At(static_cast<int32_t>(origin.x + dx * scale), static_cast<int32_t>(origin.y + dy * scale));
    };
    // Corners clear of the captions: "Bravo" on (look 7), the others off (look 0); the
    // holder between the tabs; the Bravo page's own look, and its field focused (look 3).
    using TestSupport::StandardLookColor;
    EXPECT_EQ(colorAt(*bravoRCPtr, 57, 21), StandardLookColor(7));
    EXPECT_EQ(colorAt(*TabButton("a"), 57, 21), StandardLookColor(0));
    EXPECT_EQ(colorAt(*TabButton("c"), 57, 21), StandardLookColor(0));
    EXPECT_EQ(colorAt(*bravoRCPtr, 62, 12), StandardLookColor(13)) << "the button holder";
    EXPECT_EQ(colorAt(*pageRCPtr, 290, 120), StandardLookColor(4));
    EXPECT_EQ(colorAt(*fieldRCPtr, 77, 21), StandardLookColor(3));
    EXPECT_TRUE(TestSupport::MatchesControlGolden(shown, picture.golden));
}

const DpiPicture kPictures[] = {
    {"tab-control-96", 96},
    {"tab-control-144", 144},
};

INSTANTIATE_TEST_SUITE_P(Pictures, TabControlPixelTest, testing::ValuesIn(kPictures), TestSupport::GoldenTestName());

} // namespace TabControlPixelTests
} // namespace QS
