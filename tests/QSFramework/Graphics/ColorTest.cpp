// The colour value: packed word, hexadecimal text, and the float-to-integer edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "QSFramework/Utilities/Graphics/Color.h"
#include "tests/Support/TestText.h"

namespace ColorTests {

using TestSupport::Utf8;

// Channels a text leaves alone keep these, which no text of two hex digits can give.
constexpr QS::Color kBefore{0.1f, 0.2f, 0.3f, 0.4f};
constexpr float kKeep = -1.0f;

// A channel of a packed byte: the byte times 1/255 in single precision.
float Byte(uint32_t value) { return static_cast<float>(value) * (1.0f / 255.0f); }

struct TextCase {
    const char* name;
    const char* text;
    float red, green, blue, alpha; // kKeep: the channel is unchanged
};

const TextCase kTextCases[] = {
    {"two digits set alpha only", "FF", kKeep, kKeep, kKeep, 1.0f},
    {"two digits with prefix", "0x80", kKeep, kKeep, kKeep, Byte(0x80)},
    {"six digits keep alpha", "0x00FF00", 0.0f, 1.0f, 0.0f, kKeep},
    {"six digits, lower case", "abcdef", Byte(0xab), Byte(0xcd), Byte(0xef), kKeep},
    {"eight digits set all four", "80FFFFFF", 1.0f, 1.0f, 1.0f, Byte(0x80)},
    {"eight digits, upper-case prefix", "0X01020304", Byte(2), Byte(3), Byte(4), Byte(1)},
    {"stray character ends the number", "1G2345", 0.0f, 0.0f, Byte(1), kKeep},
    {"nothing readable reads 0", "zz", kKeep, kKeep, kKeep, 0.0f},
    {"a second prefix is no digit", "0x0x1234", 0.0f, 0.0f, 0.0f, kKeep},
    {"leading blank is no digit", " 12345", 0.0f, 0.0f, 0.0f, kKeep},
    {"four digits change nothing", "1234", kKeep, kKeep, kKeep, kKeep},
    {"seven digits change nothing", "0x1234567", kKeep, kKeep, kKeep, kKeep},
    {"nine digits change nothing", "123456789", kKeep, kKeep, kKeep, kKeep},
    {"prefix alone changes nothing", "0x", kKeep, kKeep, kKeep, kKeep},
    {"empty text changes nothing", "", kKeep, kKeep, kKeep, kKeep},
    {"null text changes nothing", nullptr, kKeep, kKeep, kKeep, kKeep},
};

TEST(Color, SetFromHexTextSetsTheChannelsItsLengthNames)
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.name);
        QS::Color color = kBefore;
        EXPECT_EQ(&color.SetFromHexText(c.text), &color);
        EXPECT_FLOAT_EQ(color.red, c.red == kKeep ? kBefore.red : c.red);
        EXPECT_FLOAT_EQ(color.green, c.green == kKeep ? kBefore.green : c.green);
        EXPECT_FLOAT_EQ(color.blue, c.blue == kKeep ? kBefore.blue : c.blue);
        EXPECT_FLOAT_EQ(color.alpha, c.alpha == kKeep ? kBefore.alpha : c.alpha);
    }
}

struct PackCase {
    const char* name;
    QS::Color color; // red, green, blue, alpha
    uint32_t word;
    const char* text;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

const PackCase kPackCases[] = {
    {"half rounds up, text truncates", {0.5f, 0.5f, 0.5f, 1.0f}, 0xFF808080, "0xff7f7f7f"},
    {"whole bytes agree", {1.0f, 0.0f, 0.0f, Byte(128)}, 0x80FF0000, "0x80ff0000"},
    {"just below zero rounds to 0", {-0.001f, 0.0f, 0.0f, 1.0f}, 0xFF000000, "0xff000000"},
    // Over-range and negative channels clamp in the word; the text prints the truncated
    // value as a 32-bit word, as the format always has.
    {"over and under range", {1.5f, -0.2f, 0.0f, 1.0f}, 0xFFFF0000, "0xff17effffffcd00"},
    {"NaN gives 0", {kNaN, 1.0f, 1.0f, 1.0f}, 0xFF00FFFF, "0xff00ffff"},
    {"huge values clamp", {1e30f, -1e30f, kInfinity, -kInfinity}, 0x00FF00FF, "0x800000007fffffff800000007fffffff"},
};

TEST(Color, PackedWordRoundsAndClampsWhileTextTruncates)
{
    for (const PackCase& c : kPackCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.color.ToARGB(), c.word);
        EXPECT_EQ(Utf8(c.color.ToHexText()), c.text);
    }
}

TEST(Color, SetFromARGBSplitsTheWord)
{
    QS::Color color;
    color.SetFromARGB(0x80FF0000);
    EXPECT_EQ(color, QS::Color(1.0f, 0.0f, 0.0f, Byte(128)));
    EXPECT_NE(QS::Color(kNaN, 0, 0, 0), QS::Color(kNaN, 0, 0, 0)); // NaN is unequal to itself
}

// Every byte value in every position, with the other bytes set apart from it: channels
// are converted independently, so this stands for all 2^32 words.
TEST(Color, EveryPackedWordSurvivesTheRoundTrip)
{
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        for (uint32_t value = 0; value < 256; ++value) {
            const uint32_t word = (0x5A3CC3A5u & ~(0xFFu << shift)) | value << shift;
            QS::Color color;
            color.SetFromARGB(word);
            ASSERT_EQ(color.ToARGB(), word) << std::hex << word;
            // Whole multiples of 1/255 truncate back to their byte, so the text agrees.
            char text[16];
            std::snprintf(text, sizeof text, "0x%08x", word);
            EXPECT_EQ(Utf8(color.ToHexText()), text);
            QS::Color fromText;
            EXPECT_EQ(fromText.SetFromHexText(text), color) << text;
        }
    }
}

} // namespace ColorTests
