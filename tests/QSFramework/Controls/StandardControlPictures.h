#pragma once
// Expected pictures of the standard-control skin, painted from hand-written maps of
// rectangles and look colours (StandardLookColor), never through the renderer under
// test. Every look is a flat colour; only the captions are the drawing library's
// glyphs, so a map names a box where a caption lies, and inside it a drawn pixel may be
// any blend of the look's colour and the ink. Outside the boxes the picture must match
// the map within one colour step.
//
//   StandardControlPictures::Map map(320, 120);
//   map.Look({0, 0, 320, 120}, 6);
//   map.Button({8, 8, 48, 24}, 1, 3);  // look 3, a one-letter caption
//   EXPECT_TRUE(MatchesMap(scene.PaintWindow(), map, "Controls/buttons-96"));
//
// The golden under tests/Fixtures/Goldens is the map's own picture, written from the map
// with KOLDIVANT_UPDATE_GOLDENS=1 (`tools/run goldens`), so it cannot drift from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "tests/Support/ImageCompare.h"
#include "tests/Support/StandardControlSkin.h"

namespace QS::StandardControlPictures {

inline IntRect Intersect(const IntRect& a, const IntRect& b)
{
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// A picture in device pixels; rectangles later in the map lie over earlier ones.
class Map {
public:
    // Sizes and the caption boxes are written at 96 DPI and multiplied by the scale.
    Map(int32_t width, int32_t height, double scale = 1.0)
        : mScale(scale), mImage{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0)}
    {
    }

    double Scale() const { return mScale; }
    const TestSupport::Image& Picture() const { return mImage; }

    // A flat look colour over the rectangle, inside the clip when one is given.
    void Look(const IntRect& rect, uint32_t lookIndex, std::optional<IntRect> clip = std::nullopt)
    {
        Fill(rect, TestSupport::StandardLookColor(lookIndex), clip);
    }
    void Fill(const IntRect& rect, uint32_t argb, std::optional<IntRect> clip = std::nullopt)
    {
        const IntRect area = Intersect(clip ? Intersect(rect, *clip) : rect, {0, 0, mImage.width, mImage.height});
        for (int32_t y = area.y; y < area.y + area.height; ++y)
            for (int32_t x = area.x; x < area.x + area.width; ++x)
                mImage.pixels[static_cast<size_t>(y) * mImage.width + x] = argb;
    }
    // A control in a look with a centred caption of that many characters (the kit's
    // 9-point font: a box of 9 pixels a character and 4 more, 16 high at 96 DPI, within
    // the control); a caption wider than its control may ink all of it.
    void Button(const IntRect& rect, int32_t characters, uint32_t lookIndex, std::optional<IntRect> clip = std::nullopt)
    {
        Look(rect, lookIndex, clip);
        Caption(rect, characters, clip);
    }
    void Caption(const IntRect& rect, int32_t characters, std::optional<IntRect> clip = std::nullopt)
    {
        const int32_t width = std::min(rect.width, static_cast<int32_t>(std::lround((9.0 * characters + 4.0) * mScale)));
        const int32_t height = std::min(rect.height, static_cast<int32_t>(std::lround(16.0 * mScale)));
        IntRect box{rect.x + (rect.width - width) / 2, rect.y + (rect.height - height) / 2, width, height};
        box = Intersect(box, clip ? Intersect(rect, *clip) : rect);
        if (box.width > 0 && box.height > 0)
            mCaptions.push_back(box);
    }
    const std::vector<IntRect>& Captions() const { return mCaptions; }

private:
    double mScale;
    TestSupport::Image mImage;
    std::vector<IntRect> mCaptions;
};

// The skin's scroll view (200 x 150 at 96 DPI, look 0) at `origin` with both bars
// shown and its "content" (look 12, 400 x 300) moved by the offset: its buttons "c1" and
// "c2" (look 0) inside the client area, which is the view less the bars' thickness
// (16 at 96 DPI); the bars' "dec" and "inc" (look 0), channels (look 10) and thumbs
// (look 0) at the given lengths and positions along their channels; the corner (look 13).
struct ViewState {
    IntPoint offset;
    int32_t hThumb = 0, hThumbAt = 0;
    int32_t vThumb = 0, vThumbAt = 0;
};

inline void AddScrolledView(Map& map, const IntPoint& origin, const ViewState& state)
{
    const double s = map.Scale();
    auto px = [s](int32_t length) { return static_cast<int32_t>(length * s); };
    const int32_t bar = px(16);
    const IntRect client{origin.x, origin.y, px(200) - bar, px(150) - bar};
    map.Look({origin.x, origin.y, px(200), px(150)}, 0);
    const int32_t left = origin.x - state.offset.x, top = origin.y - state.offset.y;
    map.Look({left, top, px(400), px(300)}, 12, client);
    map.Button({left + px(8), top + px(8), px(48), px(24)}, 2, 0, client);
    map.Button({left + px(344), top + px(268), px(48), px(24)}, 2, 0, client);
    // The vertical bar right of the client area: "dec", the channel and its thumb, "inc".
    const int32_t vx = client.x + client.width, vChannel = client.height - 2 * bar;
    map.Button({vx, origin.y, bar, bar}, 1, 0);
    map.Look({vx, origin.y + bar, bar, vChannel}, 10);
    map.Button({vx, origin.y + bar + state.vThumbAt, bar, state.vThumb}, 1, 0);
    map.Button({vx, origin.y + bar + vChannel, bar, bar}, 1, 0);
    // The horizontal bar below it, the same laid along x.
    const int32_t hy = client.y + client.height, hChannel = client.width - 2 * bar;
    map.Button({origin.x, hy, bar, bar}, 1, 0);
    map.Look({origin.x + bar, hy, hChannel, bar}, 10);
    map.Button({origin.x + bar + state.hThumbAt, hy, state.hThumb, bar}, 1, 0);
    map.Button({origin.x + bar + hChannel, hy, bar, bar}, 1, 0);
    map.Look({vx, hy, bar, bar}, 13);
}

// Whether the pixel is a blend of the colour and the ink (glyph coverage), within the
// drawing library's rounding.
inline bool IsInkBlend(uint32_t pixel, uint32_t color)
{
    const uint32_t ink = TestSupport::kStandardInkColor;
    int32_t widest = 0;
    int32_t shiftOfWidest = 0;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t span = std::abs(static_cast<int32_t>((ink >> shift) & 0xFF) - static_cast<int32_t>((color >> shift) & 0xFF));
        if (span > widest) {
            widest = span;
            shiftOfWidest = shift;
        }
    }
    auto channel = [](uint32_t word, int32_t shift) { return static_cast<double>((word >> shift) & 0xFF); };
    const double t = widest == 0 ? 0.0
                                 : std::clamp((channel(pixel, shiftOfWidest) - channel(color, shiftOfWidest)) /
                                                  (channel(ink, shiftOfWidest) - channel(color, shiftOfWidest)),
                                              0.0, 1.0);
    for (int32_t shift = 0; shift < 32; shift += 8) {
        const double expected = channel(color, shift) + t * (channel(ink, shift) - channel(color, shift));
        if (std::fabs(channel(pixel, shift) - expected) > 3.0)
            return false;
    }
    return true;
}

// The golden must be the map's picture; the drawn picture must match it within one
// colour step outside the caption boxes, and inside them be ink over the map's colour.
// Every box must hold some ink when `captionsInked`. A failure writes the actual,
// expected and difference pictures.
inline testing::AssertionResult MatchesMap(const TestSupport::Image& actual, const Map& map,
                                           const std::string& goldenName, bool captionsInked = true)
{
    std::string stem = goldenName;
    std::replace(stem.begin(), stem.end(), '/', '_');
    if (testing::AssertionResult same =
            TestSupport::MatchesGolden(map.Picture(), goldenName, TestSupport::CompareOptions().Name(stem + "-map"));
        !same)
        return testing::AssertionFailure() << "the golden is not its map's: " << same.message();
    const TestSupport::Image& expected = map.Picture();
    if (actual.width != expected.width || actual.height != expected.height)
        return testing::AssertionFailure() << "the picture is " << actual.width << " x " << actual.height << ", not "
                                           << expected.width << " x " << expected.height;
    std::vector<uint8_t> compared(expected.pixels.size(), 1);
    std::string bare;
    for (const IntRect& box : map.Captions()) {
        bool inked = false;
        for (int32_t y = box.y; y < box.y + box.height; ++y) {
            for (int32_t x = box.x; x < box.x + box.width; ++x) {
                const size_t at = static_cast<size_t>(y) * expected.width + x;
                if (!IsInkBlend(actual.pixels[at], expected.pixels[at]))
                    continue;
                compared[at] = 0;
                inked = inked || actual.pixels[at] != expected.pixels[at];
            }
        }
        if (captionsInked && !inked)
            bare += " (" + std::to_string(box.x) + ", " + std::to_string(box.y) + ")";
    }
    testing::AssertionResult result = TestSupport::ImagesMatch(
        actual, expected, TestSupport::CompareOptions().Tolerance(1).Mask(std::move(compared)).Name(stem));
    if (result && !bare.empty())
        return testing::AssertionFailure() << "no caption drawn in the boxes at" << bare;
    return result;
}

} // namespace QS::StandardControlPictures
