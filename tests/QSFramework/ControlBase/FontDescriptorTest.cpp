// Font descriptors: the text form, equality with its size rule, the order of sorted
// containers (strict even with NaN sizes) and independent copies.
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "tests/Support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace QS {
namespace FontDescriptorTests {

// Cases name just the fields they vary, and the rest keep the values a default descriptor has. The
// order of declaration matters: the positional rows rely on it, and designated initializers must
// follow it.
struct Fields {
    const WChar* family = QSW("");
    int32_t style = -1;
    float size = 0.0f;
    bool relative = false;
    const WChar* secondName = QSW("");
    int32_t xOverflow = -1;
    int32_t yOverflow = -1;
};

// Goes through each setter, even for fields left at their default, so the setters are tested along
// with the comparisons.
RCPtr<LFontDescriptor> Make(const Fields& fields)
{
    RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateDefault();
    fontRCPtr->SetFamily(fields.family);
    fontRCPtr->SetStyle(fields.style);
    fontRCPtr->SetSize(fields.size);
    fontRCPtr->SetSizeIsRelative(fields.relative);
    fontRCPtr->SetSecondName(fields.secondName);
    fontRCPtr->SetXOverflow(fields.xOverflow);
    fontRCPtr->SetYOverflow(fields.yOverflow);
    return fontRCPtr;
}

using TestSupport::Utf8;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// An empty string, a style of -1, a size of 0 and kOverflowInherit are the unset values. Fields
// repeats them, so {} in the tables below describes this same descriptor.
TEST(FontDescriptor, DefaultsInheritEverything)
{
    const RCPtr<LFontDescriptor> fontRCPtr = LFontDescriptor::CreateDefault();
    EXPECT_TRUE(fontRCPtr->GetFamily().IsEmpty());
    EXPECT_EQ(fontRCPtr->GetStyle(), -1);
    EXPECT_EQ(fontRCPtr->GetSize(), 0.0f);
    EXPECT_FALSE(fontRCPtr->GetSizeIsRelative());
    EXPECT_TRUE(fontRCPtr->GetSecondName().IsEmpty());
    EXPECT_EQ(fontRCPtr->GetXOverflow(), LFontDescriptor::kOverflowInherit);
    EXPECT_EQ(fontRCPtr->GetYOverflow(), LFontDescriptor::kOverflowInherit);
}

// Seven fields joined by colons: family, style, size, relative flag as 0 or 1, second name, x and
// y overflow. An empty name leaves two colons side by side, as in "0::-1".
TEST(FontDescriptor, TextForm)
{
    struct Case {
        const char* name;
        Fields fields;
        const char* expected;
    };
    // The family that starts with code unit 0x00C4 is expected as the two UTF-8 bytes C3 84.
    const Case cases[] = {
        {"default", {}, ":-1:0:0::-1:-1"},
        {"every field set", {QSW("DejaVu Sans"), 1, 13.5f, true, QSW("Bold"), 2, 1}, "DejaVu Sans:1:13.5:1:Bold:2:1"},
        // The float widened to double, printed with 20 significant digits.
        {"float that is no short decimal", {QSW("A"), 0, 0.1f, false, QSW(""), 0, 0},
         "A:0:0.10000000149011611938:0::0:0"},
        {"negative numbers and a non-ASCII family", {QSW("\x00C4rial"), -7, -2.0f, false, QSW("x"), -1, 0},
         "\xC3\x84rial:-7:-2:0:x:-1:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8(Make(c.fields)->ToString()), c.expected);
    }
}

// The relative flag counts only with a size other than 0: two descriptors of size 2 differ by it,
// while two of size 0 do not. Each pair is asked in both directions, since equality must not
// depend on which side is the argument.
TEST(FontDescriptor, Equality)
{
    struct Case {
        const char* name;
        Fields a;
        Fields b;
        bool equal;
    };
    const Case cases[] = {
        {"defaults", {}, {}, true},
        {"size 0 ignores the relative flag", {.relative = true}, {.relative = false}, true},
        {"a size makes the relative flag count", {.size = 2.0f, .relative = true}, {.size = 2.0f}, false},
        {"0 and -0 are the same size", {.size = 0.0f}, {.size = -0.0f}, true},
        {"NaN size is unequal even to itself", {.size = kNaN}, {.size = kNaN}, false},
        {"family by exact case", {.family = QSW("Arial")}, {.family = QSW("arial")}, false},
        {"style", {.style = 0}, {.style = -1}, false},
        {"size", {.size = 9.0f}, {.size = 10.0f}, false},
        {"second name", {.secondName = QSW("a")}, {.secondName = QSW("")}, false},
        {"x overflow", {.xOverflow = 0}, {.xOverflow = 2}, false},
        {"y overflow", {.yOverflow = 1}, {.yOverflow = -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LFontDescriptor> a = Make(c.a), b = Make(c.b);
        EXPECT_EQ(a->IsEqual(b.Get()), c.equal);
        EXPECT_EQ(b->IsEqual(a.Get()), c.equal);
    }
    EXPECT_FALSE(LFontDescriptor::CreateDefault()->IsEqual(nullptr));
}

// The first field that differs decides. Several rows set a later field against the expected
// result: family A with style 5 still comes before family B with style 0.
TEST(FontDescriptor, OrderFollowsTheFieldsInTurn)
{
    struct Case {
        const char* name;
        Fields less;
        Fields greater;
    };
    const Case cases[] = {
        {"family by code unit: upper case first", {.family = QSW("Z")}, {.family = QSW("a")}},
        {"family prefix first", {.family = QSW("Ari")}, {.family = QSW("Arial")}},
        {"family before style", {.family = QSW("A"), .style = 5}, {.family = QSW("B"), .style = 0}},
        {"style before size", {.style = -1, .size = 20.0f}, {.style = 0, .size = 1.0f}},
        {"size before the relative flag", {.size = 1.0f, .relative = true}, {.size = 2.0f}},
        {"NaN size after every number", {.size = std::numeric_limits<float>::infinity()}, {.size = kNaN}},
        {"relative flag: absolute first", {.size = 2.0f, .relative = false}, {.size = 2.0f, .relative = true}},
        {"second name", {.secondName = QSW("a"), .xOverflow = 2}, {.secondName = QSW("b"), .xOverflow = 0}},
        {"x overflow before y", {.xOverflow = -1, .yOverflow = 2}, {.xOverflow = 0, .yOverflow = -1}},
        {"y overflow", {.yOverflow = 0}, {.yOverflow = 1}},
    };
    // The reverse question must be answered with false, because sorted containers need an order in
    // which two descriptors are never both less than each other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RCPtr<LFontDescriptor> less = Make(c.less), greater = Make(c.greater);
        EXPECT_TRUE(less->IsLess(greater.Get()));
        EXPECT_FALSE(greater->IsLess(less.Get()));
    }

    struct Alike {
        const char* name;
        Fields a;
        Fields b;
    };
    // In these pairs neither side is less, so a sorted container treats the two as one key. For
    // two NaN sizes this parts from IsEqual, which calls them unequal; swapping one test for the
    // other would change how such descriptors are matched.
    const Alike alike[] = {
        {"identical", {.family = QSW("A"), .size = 3.0f}, {.family = QSW("A"), .size = 3.0f}},
        {"size 0 ignores the relative flag", {.relative = true}, {}},
        {"two NaN sizes", {.size = kNaN}, {.size = kNaN}},
    };
    for (const Alike& c : alike) {
        SCOPED_TRACE(c.name);
        const RCPtr<LFontDescriptor> a = Make(c.a), b = Make(c.b);
        EXPECT_FALSE(a->IsLess(b.Get()));
        EXPECT_FALSE(b->IsLess(a.Get()));
    }
    // A null argument is accepted and gives false, as it does for IsEqual.
    EXPECT_FALSE(LFontDescriptor::CreateDefault()->IsLess(nullptr));
}

TEST(FontDescriptor, SortsAndFindsWithNaNSizesAmongThem)
{
    // With a plain `<` on sizes a NaN would be alike both 1 and 2 while 1 < 2, and a
    // sorted search would miss descriptors that are there.
    std::vector<RCPtr<LFontDescriptor>> fonts;
    // The sizes come unsorted, with 1 and NaN twice each, so repeated keys are covered as well as
    // single ones.
    for (const float size : {2.0f, kNaN, 1.0f, kNaN, 3.0f, 0.0f, 1.0f})
        fonts.push_back(Make({.size = size}));
    const auto less = [](const RCPtr<LFontDescriptor>& a, const RCPtr<LFontDescriptor>& b) {
        return a->IsLess(b.Get());
    };
    std::sort(fonts.begin(), fonts.end(), less);
    // The search below needs a sorted range, so the test stops here if the order did not hold.
    ASSERT_TRUE(std::is_sorted(fonts.begin(), fonts.end(), less));
    std::vector<std::string> texts;
    for (const auto& font : fonts)
        texts.push_back(Utf8(WString::Format(QSW("%g"), static_cast<double>(font->GetSize()))));
    // NaN ranks after the numbers, so both stand at the end, and size 0 comes first.
    EXPECT_EQ(texts, (std::vector<std::string>{"0", "1", "1", "2", "3", "nan", "nan"}));
    for (const float size : {0.0f, 1.0f, 3.0f, kNaN}) {
        // The probe is a separate object of the same size, so it is found through the order and
        // not by its address. This works for NaN too, because the search asks whether neither side
        // is less and never calls IsEqual.
        const RCPtr<LFontDescriptor> probe = Make({.size = size});
        EXPECT_TRUE(std::binary_search(fonts.begin(), fonts.end(), probe, less)) << size;
    }
}

// The source has a value other than the default in each field, so a field that the copy missed
// would show in its text.
TEST(FontDescriptor, CopyIsIndependent)
{
    const RCPtr<LFontDescriptor> sourceRCPtr = Make({QSW("Mono"), 2, 1.5f, true, QSW("Second"), 1, 2});
    // Copying from a read-only pointer shows that CreateCopy needs no write access to its source.
    const ConstRCPtr<LFontDescriptor> readOnlyRCPtr = sourceRCPtr;
    const RCPtr<LFontDescriptor> copyRCPtr = LFontDescriptor::CreateCopy(*readOnlyRCPtr);
    ASSERT_NE(copyRCPtr.Get(), sourceRCPtr.Get());
    EXPECT_EQ(Utf8(copyRCPtr->ToString()), "Mono:2:1.5:1:Second:1:2");
    EXPECT_TRUE(copyRCPtr->IsEqual(sourceRCPtr.Get()));

    // A string and a number are changed in the copy; the source must still print its old text, so
    // neither is shared.
    copyRCPtr->SetFamily(QSW("Sans"));
    copyRCPtr->SetXOverflow(LFontDescriptor::kOverflowClip);
    EXPECT_EQ(Utf8(sourceRCPtr->ToString()), "Mono:2:1.5:1:Second:1:2");
}

} // namespace FontDescriptorTests
} // namespace QS
