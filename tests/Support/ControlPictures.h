#pragma once
// What the controls' picture tests share: a frame-buffer scene scaled to a resolution,
// the font guard, the golden comparison's tolerance, and test names from golden names.
//
// Threading: the test's thread only.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Font.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/StandardControlSkin.h"

namespace TestSupport {

// One golden ("Controls/<golden>.png") painted at one resolution.
struct DpiPicture {
    const char* golden;
    uint32_t dpi;
};

// A frame-buffer scene at `dpi` whose client area is width x height at 96 DPI.
inline StandardControlScene::Options PictureSceneOptions(uint32_t dpi, int32_t width, int32_t height)
{
    StandardControlScene::Options options;
    options.frameBuffer = true;
    options.dpi = dpi;
    const double scale = dpi / 96.0;
    options.clientSize = {static_cast<int32_t>(width * scale), static_cast<int32_t>(height * scale)};
    return options;
}

// Whether text is laid out with the line height that the scene's renderer measures for
// `font`; a picture taken otherwise cannot match its golden.
inline bool FontMeasuresAsLaidOut(StandardControlScene& scene, const QS::LFont& font)
{
    int32_t lineHeight = 0, top = 0, bottom = 0;
    return scene.Window().rootRCPtr->GetRenderer()->GetFontMetrics(QS::ConstRCPtr<QS::LFont>(&font), lineHeight, top,
                                                                   bottom) == QS::QS_S_OK &&
           font.GetLineHeight() == lineHeight;
}
// Two steps per channel on up to 1 % of the pixels: what antialiased text may differ by
// between builds of the font stack.
inline testing::AssertionResult MatchesControlGolden(const Image& shown, const char* golden)
{
    return MatchesGolden(shown, std::string("Controls/") + golden,
                         CompareOptions().Tolerance(2).AllowDifferentPixels(static_cast<int64_t>(shown.width) *
                                                                            shown.height / 100));
}

// Names a test after its parameter's golden: "tab-control-96" gives tab_control_96.
struct GoldenTestName {
    template <class Picture>
    std::string operator()(const testing::TestParamInfo<Picture>& info) const
    {
        std::string name = info.param.golden;
        for (char& ch : name)
            ch = ch == '-' ? '_' : ch;
        return name;
    }
};

} // namespace TestSupport
