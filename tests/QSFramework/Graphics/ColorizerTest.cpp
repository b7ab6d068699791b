/*
 * Checks that Create hands out one shared object per distinct set of values and that the object
 * names, compares and releases itself consistently. The tests call Create directly or through the
 * Solid helper and hold the result in a ColorizerRCPtr, because a colorizer leaves the registry
 * when its last reference goes. GetRegisteredCount is shared by the whole process, so the tests
 * compare it with a value read at their start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "tests/Support/TestText.h"

namespace ColorizerTests {

using QS::Color;
using QS::ColorizerRCPtr;
using QS::LColorizer;

// Channels of 0 and 1 become bytes 0 and 255 whether rounded or truncated, so the packed word and
// the text agree for these three.
constexpr Color kRed(1, 0, 0, 1);
constexpr Color kBlack(0, 0, 0, 1);
constexpr Color kWhite(1, 1, 1, 1);

using TestSupport::Utf8;

// Calls with an equal colour return the same object for as long as somebody holds it.
ColorizerRCPtr Solid(const Color& color) { return LColorizer::Create(color, LColorizer::kSolid, Color(), 0, 0, 0, 0); }

TEST(Colorizer, AnonymousNamesAreTheTextForm)
{
    EXPECT_EQ(Utf8(Solid(kRed)->GetName()), "*0:0xffff0000");
    EXPECT_EQ(Utf8(Solid(kRed)->ToString()), "0:0xffff0000");
    const ColorizerRCPtr gradient = LColorizer::Create(kBlack, LColorizer::kLinearGradient, kWhite, 0, 0, 1, 0);
    EXPECT_EQ(Utf8(gradient->GetName()), "*1:0xff000000:0xffffffff:0.000000:0.000000:1.000000:0.000000");
    const ColorizerRCPtr radial = LColorizer::Create(Color(0.5f, 0, 0, 1), LColorizer::kRadialGradient, kRed, 0.25f,
                                                     0.5f, 0.75f, 1);
    EXPECT_EQ(Utf8(radial->ToString()), "2:0xff7f0000:0xffff0000:0.250000:0.500000:0.750000:1.000000");
}

// The three distinct results stay in locals until the count is read. The repeated requests add
// nothing, so the count grows by three, not five.
TEST(Colorizer, SameValuesGiveTheSameObject)
{
    const uint32_t before = LColorizer::GetRegisteredCount();
    const ColorizerRCPtr first = Solid(kRed);
    EXPECT_EQ(Solid(kRed), first);
    const ColorizerRCPtr gradient = LColorizer::Create(kBlack, LColorizer::kLinearGradient, kWhite, 0, 0, 1, 0);
    EXPECT_EQ(LColorizer::Create(kBlack, LColorizer::kLinearGradient, kWhite, 0, 0, 1, 0), gradient);
    const ColorizerRCPtr otherEnd = LColorizer::Create(kBlack, LColorizer::kLinearGradient, kWhite, 0, 0, 1, 0.5f);
    EXPECT_NE(otherEnd, gradient);
    EXPECT_EQ(LColorizer::GetRegisteredCount(), before + 3);
}

// Extras given with a solid are dropped before the lookup, so the plain request on the last line
// finds this same object.
TEST(Colorizer, SolidStoresZerosForEndColourAndPoints)
{
    const ColorizerRCPtr withExtras = LColorizer::Create(kRed, LColorizer::kSolid, kWhite, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(withExtras->GetEndColor(), Color());
    EXPECT_EQ(withExtras->GetStartX(), 0.0f);
    EXPECT_EQ(withExtras->GetEndY(), 0.0f);
    EXPECT_EQ(Solid(kRed), withExtras);
}

TEST(Colorizer, ReleasedColorizerLeavesTheRegistry)
{
    const uint32_t before = LColorizer::GetRegisteredCount();
    ColorizerRCPtr first = Solid(Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(LColorizer::GetRegisteredCount(), before + 1);
    // A new object may be placed at the address of the old one, so comparing pointers would prove
    // nothing here. The tag tells them apart.
    first->SetTag(QS::RCPtr<QS::LHolder<int>>(new QS::LHolder<int>(7))); // marks this object
    EXPECT_TRUE(Solid(Color(0.2f, 0.4f, 0.6f, 1))->GetTag());
    first = nullptr;
    EXPECT_EQ(LColorizer::GetRegisteredCount(), before);

    ColorizerRCPtr again = Solid(Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(LColorizer::GetRegisteredCount(), before + 1);
    EXPECT_FALSE(again->GetTag()) << "a new object";
}

TEST(Colorizer, ColoursThatPackAlikeAreStillTwoColorizers)
{
    // Red is 127.5 in a and about 127.53 in b, and both round to 128. IsLess compares packed words
    // and so is false both ways; telling the two apart takes HasSameValues.
    const Color a(0.5f, 0, 0, 1);
    const Color b(0.5001f, 0, 0, 1);
    ASSERT_EQ(a.ToARGB(), b.ToARGB());
    const ColorizerRCPtr first = Solid(a);
    const ColorizerRCPtr second = Solid(b);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->HasSameValues(second.Get()));
    EXPECT_FALSE(first->IsLess(second.Get()));
    EXPECT_FALSE(second->IsLess(first.Get())) << "unordered";
}

TEST(Colorizer, Order)
{
    struct Case { const char* name; ColorizerRCPtr less; ColorizerRCPtr more; };
    const Color transparentBlack(0, 0, 0, 0);
    // Each pair differs first in the field it is named for. In the start x pair the later
    // coordinates are larger on the lesser side, which shows that they are not reached.
    const Case kCases[] = {
        {"type first", Solid(kWhite), LColorizer::Create(kBlack, LColorizer::kLinearGradient, kWhite, 0, 0, 1, 0)},
        // 0xFF000000 is negative as a signed word, 0x00000000 is not.
        {"packed colour as a signed word", Solid(kBlack), Solid(transparentBlack)},
        {"packed colour", Solid(Color(0, 0, 0.5f, 1)), Solid(Color(0, 0, 1, 1))},
        {"end colour", LColorizer::Create(kBlack, LColorizer::kLinearGradient, kRed, 0, 0, 1, 0),
         LColorizer::Create(kBlack, LColorizer::kLinearGradient, kWhite, 0, 0, 1, 0)},
        {"start x", LColorizer::Create(kBlack, LColorizer::kLinearGradient, kWhite, 0, 1, 1, 1),
         LColorizer::Create(kBlack, LColorizer::kLinearGradient, kWhite, 0.5f, 0, 0, 0)},
        {"end y last", LColorizer::Create(kBlack, LColorizer::kLinearGradient, kWhite, 0, 0, 1, 0),
         LColorizer::Create(kBlack, LColorizer::kLinearGradient, kWhite, 0, 0, 1, 0.5f)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.less->IsLess(c.more.Get()));
        EXPECT_FALSE(c.more->IsLess(c.less.Get()));
        EXPECT_TRUE(c.less->IsLessOrEqual(c.less.Get()));
        EXPECT_FALSE(c.less->IsLess(nullptr));
        EXPECT_FALSE(c.less->HasSameValues(nullptr));
    }
}

// Interning finds each colorizer again by bisection whatever order they were made in.
TEST(Colorizer, InterningHoldsAcrossManyEntries)
{
    std::vector<ColorizerRCPtr> made;
    for (int i = 0; i < 40; ++i) {
        // 17 and 40 share no factor, so k takes each value from 0 to 39 once: 0, 17, 34, 11 and so
        // on.
        const int k = (i * 17) % 40; // a shuffled order
        const float level = static_cast<float>(k) / 40.0f;
        if (k % 3 == 0)
            made.push_back(LColorizer::Create(Color(level, 0, 0, 1), LColorizer::kLinearGradient, kWhite, level, 0, 1, 0));
        else
            made.push_back(Solid(Color(0, level, 1 - level, k % 2 ? 1.0f : 0.5f)));
    }
    // The vector was filled in the order of i, so the index is i while the values come from k. It
    // still holds all 40 references, so each Create must find its entry.
    for (int i = 0; i < 40; ++i) {
        const int k = (i * 17) % 40;
        const float level = static_cast<float>(k) / 40.0f;
        const ColorizerRCPtr again =
            k % 3 == 0 ? LColorizer::Create(Color(level, 0, 0, 1), LColorizer::kLinearGradient, kWhite, level, 0, 1, 0)
                       : Solid(Color(0, level, 1 - level, k % 2 ? 1.0f : 0.5f));
        EXPECT_EQ(again, made[static_cast<size_t>(i)]) << k;
    }
}

} // namespace ColorizerTests
