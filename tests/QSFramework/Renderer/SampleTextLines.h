#pragma once
// The lines every renderer's text picture shows: DejaVu Sans and DejaVu Serif at three
// sizes, regular and bold, each the same pangram ending in digits (which have no
// descenders, so their lowest ink marks the baseline).
#include <cstdint>
#include <vector>

#include "QSFramework/Utilities/Graphics/Font.h"

namespace QS {

struct SampleTextLine {
    const char16_t* family;
    float size;
    int32_t style;
};

inline constexpr char16_t kSampleText[] = u"Sphinx of black quartz, judge my vow 0123";
// The sample text up to its digits.
inline constexpr char16_t kSampleTextBeforeDigits[] = u"Sphinx of black quartz, judge my vow ";

inline std::vector<SampleTextLine> SampleTextLines()
{
    std::vector<SampleTextLine> lines;
    for (const char16_t* family : {u"DejaVu Sans", u"DejaVu Serif"}) {
        for (const float size : {8.0f, 11.0f, 16.0f}) {
            for (const int32_t style : {0, static_cast<int32_t>(LFont::kBold)})
                lines.push_back({family, size, style});
        }
    }
    return lines;
}

} // namespace QS
