// Filling string-table texts: only the placeholders of the stated kinds take arguments,
// in order; everything else, "%" sequences included, shows as written.
#include "QSFramework/Utilities/Storage/TextTemplate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/QSFramework/Strings/StringTestSupport.h"

namespace QS {
namespace TextTemplateTests {

using StringTest::Units;
using StringTest::WText;

using Arguments = std::vector<TemplateArgument>;

// Each case pairs a template and its arguments with the exact text expected, so one loop covers
// both what gets replaced and what must stay as written. The name goes into the failure trace,
// because all cases share a single assertion.
TEST(TextTemplate, FillsOnlyThePlaceholdersOfTheStatedKinds)
{
    struct Case {
        const char* name;
        const WChar* text;
        Arguments arguments;
        const WChar* shown;
    };
    // An argument waits until a placeholder of its own kind comes up. With "%s then %u" and
    // Unsigned(2), "%s" does not match and stays, the argument is still there for "%u", and the
    // result is "%s then 2". With "%u %s" given "a" and then 1, "%u" stays, "%s" takes "a" and 1
    // is left over. Percent signs pair up from the left, so "%%%u" is a kept "%%" followed by a
    // real "%u", which gives "%%9".
    const Case cases[] = {
        {"one unsigned", QSW("%u looks"), {TemplateArgument::Unsigned(3)}, QSW("3 looks")},
        {"the largest unsigned", QSW("%u"), {TemplateArgument::Unsigned(UINT32_MAX)}, QSW("4294967295")},
        {"two names", QSW("%s \u2013 %s"),
         {TemplateArgument::String(QSW("Main")), TemplateArgument::String(QSW("buttonOK"))},
         QSW("Main \u2013 buttonOK")},
        {"signed through d and i", QSW("%d/%i"), {TemplateArgument::Signed(-7), TemplateArgument::Signed(INT32_MIN)},
         QSW("-7/-2147483648")},
        {"a text given an unsigned", QSW("%s"), {TemplateArgument::Unsigned(3)}, QSW("%s")},
        {"a number given a text", QSW("%u and %d"), {TemplateArgument::String(QSW("x"))}, QSW("%u and %d")},
        {"signed and unsigned are kinds apart", QSW("%u %d"), {TemplateArgument::Signed(5)}, QSW("%u 5")},
        {"a mismatch takes nothing", QSW("%s then %u"), {TemplateArgument::Unsigned(2)}, QSW("%s then 2")},
        {"in the order given", QSW("%u %s"), {TemplateArgument::String(QSW("a")), TemplateArgument::Unsigned(1)},
         QSW("%u a")},
        {"%n", QSW("%n"), {TemplateArgument::Unsigned(1)}, QSW("%n")},
        {"%x three times", QSW("%x%x%x"), {TemplateArgument::Unsigned(255)}, QSW("%x%x%x")},
        {"a trailing percent after a number", QSW("100%"), {}, QSW("100%")},
        {"a lone percent", QSW("%"), {TemplateArgument::String(QSW("x"))}, QSW("%")},
        {"flags and widths", QSW("%02u %-5s %ls"),
         {TemplateArgument::Unsigned(1), TemplateArgument::String(QSW("x")), TemplateArgument::String(QSW("y"))},
         QSW("%02u %-5s %ls")},
        {"a doubled percent is kept and starts nothing", QSW("100%% %%u %%%u"), {TemplateArgument::Unsigned(9)},
         QSW("100%% %%u %%9")},
        {"upper-case letters are no placeholders", QSW("%U %S %D"),
         {TemplateArgument::Unsigned(1), TemplateArgument::String(QSW("x")), TemplateArgument::Signed(2)},
         QSW("%U %S %D")},
        {"more placeholders than arguments", QSW("%u of %u, %s"), {TemplateArgument::Unsigned(2)},
         QSW("2 of %u, %s")},
        {"no arguments at all", QSW("%s: %u"), {}, QSW("%s: %u")},
        {"more arguments than placeholders", QSW("[%s]"),
         {TemplateArgument::String(QSW("a")), TemplateArgument::String(QSW("b"))}, QSW("[a]")},
        {"a name holding %s is not read again", QSW("%s / %s"),
         {TemplateArgument::String(QSW("%s%u")), TemplateArgument::String(QSW("two"))}, QSW("%s%u / two")},
        {"an empty name", QSW("<%s>"), {TemplateArgument::String(WString())}, QSW("<>")},
        {"an empty template", QSW(""), {TemplateArgument::Unsigned(1)}, QSW("")},
    };
    // A failed expectation does not end the loop, so one run reports every case that differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Units(FillTextTemplate(WString(c.text), c.arguments)), WText(c.shown));
    }
}

TEST(TextTemplate, CopiesUnitsThatAreNoText)
{
    // A lone surrogate is copied through as a unit, never interpreted.
    const WChar units[] = {'a', 0xD800, '%', 'u', 0xDFFF, 'b', '%'};
    // The units are appended one by one because the array has no terminating zero, which a
    // construction from a bare pointer would need to find the end.
    WString text;
    for (WChar unit : units)
        text.AppendChar(unit);
    const WString filled = FillTextTemplate(text, {TemplateArgument::Unsigned(42)});
    // "%u" is recognised directly between two surrogates and becomes '4', '2'. The last '%' has
    // nothing after it and stays, so seven units go in and seven come out.
    EXPECT_EQ(Units(filled), (WText{'a', 0xD800, '4', '2', 0xDFFF, 'b', '%'}));
}

} // namespace TextTemplateTests
} // namespace QS
