/*
 * Pins down the wide and narrow strings, WString and NString, which share one buffer among copies
 * until one of them is changed. Lock opens a private buffer for direct writing, and Unlock closes
 * it and ends the text at its first NUL. Many tests compare GetString pointers, because equal
 * pointers prove sharing where equal texts would not. Most of the others run a table of cases and
 * name the failing row with SCOPED_TRACE.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/Utilities/Storage/StringArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"
#include "tests/Platform/TempRoots.h"
#include "tests/QSFramework/Strings/StringTestSupport.h"
#include "tests/Support/CommaDecimalLocale.h"
#include "tests/Support/SkipOrFailInCi.h"

namespace QS {
namespace StringTests {

using StringTest::Ascii;
using StringTest::Units;
using StringTest::Wide;
using StringTest::WText;

// --- Sharing and copy on write ---------------------------------------------------

TEST(String, CopiesAndAssignmentsShareOneBuffer)
{
    WString a(QSW("deck"));
    WString b(a);
    EXPECT_EQ(b.GetString(), a.GetString());

    WString c(QSW("other"));
    c.Assign(a);
    EXPECT_EQ(c.GetString(), a.GetString());

    // By now a, b and c hold the same buffer. Assigning a to itself, or from b, must leave a on
    // that buffer, so the pointer is compared as well as the text.
    const WChar* before = a.GetString();
    a.Assign(a);
    a = b; // already shares
    EXPECT_EQ(a.GetString(), before);
    EXPECT_EQ(Ascii(a), "deck");
}

TEST(String, EmptyStringsShareTheProcessWideEmptyString)
{
    // Emptiness is checked by address: the default constructor, an empty literal, a null pointer
    // and Clear all end on one buffer. Narrow strings have an empty buffer of their own type.
    const WChar* empty = WString::Empty().GetString();
    EXPECT_EQ(WString().GetString(), empty);
    EXPECT_EQ(WString(QSW("")).GetString(), empty);
    EXPECT_EQ(WString(static_cast<const WChar*>(nullptr)).GetString(), empty);
    WString cleared(QSW("abc"));
    cleared.Clear();
    EXPECT_EQ(cleared.GetString(), empty);
    EXPECT_EQ(NString().GetString(), NString::Empty().GetString());
    EXPECT_EQ(WString(WChar(0)).GetLength(), 0);
}

TEST(String, ACopyOfALockedStringHasItsOwnText)
{
    WString s(QSW("abc"));
    WChar* buffer = s.Lock(0);
    ASSERT_NE(buffer, nullptr);
    // A locked buffer can change at any time through the raw pointer, so copies made now must not
    // share it. If they did, the 'x' written below would show in both of them.
    WString copy(s);
    WString assigned;
    assigned = s;
    buffer[0] = 'x';
    EXPECT_EQ(Ascii(copy), "abc");
    EXPECT_EQ(Ascii(assigned), "abc");
    EXPECT_NE(copy.GetString(), s.GetString());
    EXPECT_EQ(s.Unlock(), 0);
    EXPECT_EQ(Ascii(s), "xbc");
}

// --- Lock and Unlock ----------------------------------------------------------------

TEST(StringLock, WritesInPlaceThenTrims)
{
    // Lock(0) keeps the present size, so the three letters and their NUL stay in place and can be
    // overwritten directly.
    WString s(QSW("abc"));
    WChar* buffer = s.Lock(0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[3], 0); // four units: the text and its NUL
    buffer[0] = 'x';
    buffer[1] = 'y';
    buffer[2] = 0;
    EXPECT_EQ(s.GetLength(), 2); // a locked string's text ends at its first NUL
    EXPECT_EQ(s.Unlock(), 0);
    EXPECT_EQ(Ascii(s), "xy");

    // A NUL in the first unit leaves no text, and Unlock then returns the string to the shared
    // empty buffer instead of keeping a private one of length zero.
    buffer = s.Lock(0);
    buffer[0] = 0;
    EXPECT_EQ(s.Unlock(), 0);
    EXPECT_EQ(s.GetString(), WString::Empty().GetString());
}

TEST(StringLock, LeavesAStringThatSharedTheBufferAlone)
{
    WString a(QSW("abc"));
    WString b(a);
    // b still holds the old buffer, so Lock must move a to a buffer of its own and carry the text
    // over. That is why a ends as "zbc", with only its first unit changed, while b stays "abc".
    WChar* buffer = a.Lock(10);
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(buffer, b.GetString());
    buffer[0] = 'z';
    EXPECT_EQ(Ascii(b), "abc");
    EXPECT_EQ(a.Unlock(), 0);
    EXPECT_EQ(Ascii(a), "zbc");
}

TEST(StringLock, RefusesTwiceAndUnlockWithoutLockChangesNothing)
{
    WString s(QSW("abc"));
    const WChar* before = s.GetString();
    // Unlock returns 0 when it ended a lock and 1 when there was none to end. Locks do not nest: a
    // second Lock gives null and leaves the first in force, so a single Unlock is enough
    // afterwards.
    EXPECT_EQ(s.Unlock(), 1);
    EXPECT_EQ(s.GetString(), before);
    ASSERT_NE(s.Lock(0), nullptr);
    EXPECT_EQ(s.Lock(0), nullptr);
    EXPECT_EQ(s.Unlock(), 0);
    EXPECT_EQ(s.Unlock(), 1);
}

TEST(StringLock, AShortLockCutsTheText)
{
    NString s("abcdef");
    // The size given to Lock counts the terminating NUL. Three units therefore leave room for
    // "ab", and the rest of the text is gone for good, even after Unlock.
    char* buffer = s.Lock(3);
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, "ab");
    s.Unlock();
    EXPECT_STREQ(s.GetString(), "ab");
}

TEST(StringLock, EditsOfALockedStringKeepItLocked)
{
    WString s(QSW("ab"));
    ASSERT_NE(s.Lock(0), nullptr);
    // The text goes from "ab" to "abcd", "abcde" and ">abcde", and Remove(1, 1) then takes out the
    // 'a'. A refused Lock is how the test sees that the string is still locked.
    s.Append(WString(QSW("cd")));
    s.AppendChar('e');
    EXPECT_EQ(s.Insert(0, WString(QSW(">"))), QS_S_OK);
    EXPECT_TRUE(s.Remove(1, 1));
    EXPECT_EQ(s.Lock(0), nullptr); // still locked
    EXPECT_EQ(Ascii(s), ">bcde");
    // Clear empties the text but does not end the lock. The string goes back to the shared empty
    // buffer only at Unlock.
    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Lock(0), nullptr);
    EXPECT_EQ(s.Unlock(), 0);
    EXPECT_EQ(s.GetString(), WString::Empty().GetString());
}

// --- Assignment into a locked buffer ----------------------------------------------

TEST(StringAssign, AssignNGrowsAShortLockedBuffer)
{
    WString s;
    WChar* buffer = s.Lock(2);
    ASSERT_NE(buffer, nullptr);
    // The text has 18 units and the lock made room for two, so the buffer must grow. The 100 is
    // only an upper limit: copying stops at the NUL of the source.
    s.AssignN(QSW("a much longer text"), 100);
    EXPECT_EQ(Ascii(s), "a much longer text");
    EXPECT_EQ(s.Lock(0), nullptr); // still locked, in a grown buffer
    EXPECT_EQ(s.Unlock(), 0);
    EXPECT_EQ(Ascii(s), "a much longer text");

    // The same through Assign, which copies into a locked string.
    WString t(QSW("x"));
    ASSERT_NE(t.Lock(0), nullptr);
    t.Assign(WString(QSW("longer than two units")));
    EXPECT_EQ(t.Unlock(), 0);
    EXPECT_EQ(Ascii(t), "longer than two units");
}

TEST(StringAssign, AssignNReadsNoFurtherThanMax)
{
    // There is no NUL after the third unit, so looking for one before checking the limit would
    // read past the end of the array.
    const WChar unterminated[] = {'a', 'b', 'c'};
    WString s;
    s.AssignN(unterminated, 3);
    EXPECT_EQ(Ascii(s), "abc");
    s.AssignN(QSW("abcdef"), 2);
    EXPECT_EQ(Ascii(s), "ab");
    s.AssignN(QSW("abc"), 0);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StringAssign, ALockedStringTakesPartOfItsOwnText)
{
    NString s("abcdef");
    ASSERT_NE(s.Lock(0), nullptr);
    // Source and destination lie in the same buffer and overlap. The text has to move down by two
    // units, and clearing or releasing the buffer first would destroy what is being copied.
    s.AssignN(s.GetString() + 2, 100);
    EXPECT_STREQ(s.GetString(), "cdef");
    s.Unlock();
    EXPECT_STREQ(s.GetString(), "cdef");
}

// --- Substrings -----------------------------------------------------------------------

TEST(StringMid, ClipsTheWindowToTheText)
{
    // A negative start counts from the end, and the window is clipped only after that. For
    // "hello", start -7 becomes -2, so a count of 3 covers positions -2 to 0 and leaves just "h".
    // With start 2 and the largest count, start plus count does not fit in 32 bits, yet the rest
    // of the text must come back.
    struct Case {
        int32_t start, count;
        const char* expected;
    } cases[] = {
        {-2, 5, "lo"},  {1, 2, "el"},   {-4, 2, "el"},  {-7, 3, "h"},   {5, 1, ""},
        {1, 0, ""},     {0, -1, "hello"}, {2, -1, "llo"}, {0, 5, "hello"}, {3, 100, "lo"},
        {6, 1, ""},     {-5, 5, "hello"},
        // A window wholly before the beginning is empty, not the whole text.
        {-9, 3, ""},    {-8, 3, ""},
        // A negative count still runs to the end, from wherever the start lands.
        {-9, -1, "hello"},
        {2, 0x7FFFFFFF, "llo"},
    };
    const WString hello(QSW("hello"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Mid(" << c.start << ", " << c.count << ")");
        EXPECT_EQ(Ascii(hello.Mid(c.start, c.count)), c.expected);
    }
    EXPECT_EQ(Ascii(hello.MidFrom(3)), "lo");
    EXPECT_EQ(Ascii(hello.MidFrom(-2)), "lo");
    EXPECT_EQ(Ascii(hello.MidFrom(7)), "");
    EXPECT_EQ(hello.Mid(0, -1).GetString(), hello.GetString()); // the whole text is shared
}

// --- Editing ------------------------------------------------------------------------

TEST(StringEdit, InsertAtEveryPlace)
{
    // Valid positions run from 0 to the length, so 5 appends to "hello". Anything outside is
    // refused with an error and the text stays as it was; the position is not clipped.
    struct Case {
        const char* name;
        int32_t position;
        Result result;
        const char* expected;
    } cases[] = {
        {"append", 5, QS_S_OK, "hello!"},
        {"prepend", 0, QS_S_OK, "!hello"},
        {"middle", 2, QS_S_OK, "he!llo"},
        {"beyond", 6, QS_E_INVALIDARG, "hello"},
        {"negative", -1, QS_E_INVALIDARG, "hello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WString s(QSW("hello"));
        EXPECT_EQ(s.Insert(c.position, WString(QSW("!"))), c.result);
        EXPECT_EQ(Ascii(s), c.expected);
    }
}

TEST(StringEdit, InsertFromCTexts)
{
    WString s(QSW("ab"));
    // The last argument limits how much of the source is read: 2 takes "xy" from "xyz", while 10
    // stops at the NUL and takes all three. A bad position is still refused, whatever the limit.
    EXPECT_EQ(s.InsertUtf8(1, "xyz", 2), QS_S_OK);
    EXPECT_EQ(Ascii(s), "axyb");
    s = WString(QSW("ab"));
    EXPECT_EQ(s.InsertUtf8(1, "xyz", 10), QS_S_OK);
    EXPECT_EQ(Ascii(s), "axyzb");
    s = WString(QSW("ab"));
    EXPECT_EQ(s.InsertUtf8(3, "xyz", 10), QS_E_INVALIDARG);
    EXPECT_EQ(Ascii(s), "ab");
    // Ill-formed UTF-8 is not reported: what converted before it goes in.
    EXPECT_EQ(s.InsertUtf8(2, "c\xFF" "d", 10), QS_S_OK);
    EXPECT_EQ(Ascii(s), "abc");

    EXPECT_EQ(s.InsertW(0, QSW("123"), 2), QS_S_OK);
    EXPECT_EQ(Ascii(s), "12abc");
    NString n("ab");
    EXPECT_EQ(n.InsertN(1, "--", 1), QS_S_OK);
    EXPECT_STREQ(n.GetString(), "a-b");
}

TEST(StringEdit, Remove)
{
    constexpr int32_t kMax = 0x7FFFFFFF;
    // Remove does not clip: a range that is not wholly inside the text removes nothing and returns
    // false, as 4 + 3 does in six units. The start must also lie before the end, so a count of 0
    // succeeds at 2 but fails at 6 and in an empty text.
    struct Case {
        const char* text;
        int32_t start, count;
        bool removed;
        const char* expected;
    } cases[] = {
        {"abcdef", 2, 2, true, "abef"},  {"abcdef", 0, 6, true, ""},        {"abcdef", 2, 0, true, "abcdef"},
        {"abcdef", 5, 1, true, "abcde"}, {"abcdef", 6, 0, false, "abcdef"}, {"abcdef", 4, 3, false, "abcdef"},
        {"", 0, 0, false, ""},           {"", 0, 1, false, ""},             {"", kMax, kMax, false, ""},
        {"hello", -1, 1, false, "hello"},
        // Counts at the top of the range: start + count is summed in 64 bits, so it never
        // wraps back inside the text; -1 is the count that wraps an unsigned 32-bit sum.
        {"abcdef", 1, kMax, false, "abcdef"}, {"abcdef", kMax, kMax, false, "abcdef"},
        {"abcdef", 2, -1, false, "abcdef"},   {"abcdef", 0, -kMax - 1, false, "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\".Remove(" << c.start << ", " << c.count << ")");
        WString s = Wide(c.text);
        EXPECT_EQ(s.Remove(c.start, c.count), c.removed);
        EXPECT_EQ(Ascii(s), c.expected);
    }
}

TEST(StringEdit, AppendLeavesSharersAloneAndMayAppendItself)
{
    WString a(QSW("abc"));
    WString b(a);
    // Source and destination are the same string, and b shares the buffer as well. The append must
    // read the old text to its end and leave b on "abc".
    a.Append(a);
    EXPECT_EQ(Ascii(a), "abcabc");
    EXPECT_EQ(Ascii(b), "abc");
    EXPECT_EQ(Ascii(b + WString(QSW("!"))), "abc!");
    EXPECT_EQ(Ascii(b), "abc");

    // Under a lock the string appends to its own private buffer, so the text being read belongs to
    // the very string that is growing.
    ASSERT_NE(b.Lock(0), nullptr);
    b.Append(b);
    b.Unlock();
    EXPECT_EQ(Ascii(b), "abcabc");

    NString n("x");
    // Concat returns a new string and leaves n alone, which the length of 1 below confirms.
    EXPECT_STREQ(n.Concat(NString("y")).GetString(), "xy");
    n.AppendChar(0); // a NUL appends nothing
    EXPECT_EQ(n.GetLength(), 1);
}

// The sum of two strings is a string of its own, whatever state either part is in: the
// parts keep their texts, and the sum is as long as its text and may be edited alone.
TEST(StringEdit, SumsOfLockedSharedAndEmptyParts)
{
    struct Case {
        const char* name;
        const WChar* left;
        const WChar* right;
        bool lockLeft, lockRight;
        const char* expected;
    };
    const Case cases[] = {
        {"plain", QSW("Skin:"), QSW("ok"), false, false, "Skin:ok"},
        {"locked left", QSW("ab"), QSW("c"), true, false, "abc"},
        {"locked right", QSW("ab"), QSW("c"), false, true, "abc"},
        {"empty left", QSW(""), QSW("xyz"), false, false, "xyz"},
        {"empty right", QSW("xyz"), QSW(""), true, false, "xyz"},
        {"both empty", QSW(""), QSW(""), false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WString left(c.left), right(c.right);
        // Locked with room to spare: the text ends at its NUL, not at the buffer's end.
        if (c.lockLeft) {
            ASSERT_NE(left.Lock(16), nullptr);
        }
        if (c.lockRight) {
            ASSERT_NE(right.Lock(16), nullptr);
        }
        WString sum = left + right;
        EXPECT_EQ(Ascii(sum), c.expected);
        // A part locked with 16 units must contribute its text and not its capacity: "ab" adds two
        // units to the sum, whatever follows its NUL.
        EXPECT_EQ(sum.GetLength(), static_cast<int32_t>(std::strlen(c.expected)));
        // The sum is changed and then formed again from the same parts. Had it kept sharing a
        // buffer with one of them, which is tempting when the other is empty, the '!' would turn
        // up there.
        sum.AppendChar(QSW('!'));
        EXPECT_EQ(Ascii(left + right), c.expected);
        EXPECT_EQ(Ascii(left), Ascii(WString(c.left)));
        EXPECT_EQ(Ascii(right), Ascii(WString(c.right)));
    }
    WString twice(QSW("ab"));
    EXPECT_EQ(Ascii(twice + twice), "abab");
}

TEST(StringEdit, ReplaceAny)
{
    WString s(QSW("a\\b/c:d"));
    // A second holder of the buffer shows that the replacement is made in a private copy and not
    // in the shared text.
    WString shared(s);
    s.ReplaceAny(QSW("\\/:"), '_');
    EXPECT_EQ(Ascii(s), "a_b_c_d");
    EXPECT_EQ(Ascii(shared), "a\\b/c:d");
    // Writing a NUL over the first '_' would cut the text to "a", so such a request must change
    // nothing.
    s.ReplaceAny(QSW("_"), 0); // NUL replaces nothing
    EXPECT_EQ(Ascii(s), "a_b_c_d");
    s.ReplaceAny(QSW("xyz"), '-');
    EXPECT_EQ(Ascii(s), "a_b_c_d");
}

// --- Splitting ------------------------------------------------------------------------

TEST(StringSplit, GivesAnElementBetweenEveryTwoDelimiters)
{
    // The number of elements is the number of delimiters plus one, so leading, trailing and
    // doubled delimiters give empty elements. An empty text still gives one element, which is
    // empty.
    struct Case {
        const char* text;
        std::vector<std::string> elements;
    } cases[] = {
        {"a,,b", {"a", "", "b"}}, {"a,", {"a", ""}},       {"abc", {"abc"}}, {"", {""}},
        {",a", {"", "a"}},        {",", {"", ""}},         {"a;b,c", {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StringArrayT<WChar, char> array;
        // Split must drop what the array held before; otherwise this element would raise the count
        // by one and shift the rest.
        array.Add(WString(QSW("stale")));
        EXPECT_EQ(Wide(c.text).Split(QSW(",;"), array), static_cast<int32_t>(c.elements.size()));
        ASSERT_EQ(array.GetCount(), c.elements.size());
        for (uint32_t i = 0; i < array.GetCount(); ++i)
            EXPECT_EQ(Ascii(array[i]), c.elements[i]) << "element " << i;
        EXPECT_EQ(Wide(c.text).SplitToArray(QSW(",;")).GetCount(), c.elements.size());
    }
}

TEST(StringSplit, SplitFirstKeepsTheFirstTokenAndReturnsTheRest)
{
    // Delimiters before the token are skipped, and exactly one after it is consumed. "a,,b"
    // therefore leaves ",b" as the rest, and ",,,", which has no token, leaves both parts empty.
    struct Case {
        const char* text;
        const char* delimiters;
        const char* token;
        const char* rest;
    } cases[] = {
        {"  key value", " ", "key", "value"},
        {"a,,b", ",", "a", ",b"},
        {"abc", ",", "abc", ""},
        {",,,", ",", "", ""},
        {"abc,", ",", "abc", ""},
        {"", ",", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WString s = Wide(c.text);
        // The call changes s itself to the first token and returns what follows, so both halves
        // need checking.
        WString rest = s.SplitFirst(Wide(c.delimiters).GetString());
        EXPECT_EQ(Ascii(s), c.token);
        EXPECT_EQ(Ascii(rest), c.rest);
    }
}

// --- Comparing and searching -----------------------------------------------------------

TEST(StringCompare, OrdersByUnsignedUnits)
{
    const WString abc(QSW("abc"));
    EXPECT_TRUE(abc.Equals(QSW("abc")));
    EXPECT_FALSE(abc.Equals(QSW("ab")));
    EXPECT_FALSE(abc.Equals(QSW("abcd")));
    // A null pointer counts as an empty text: equal to an empty string and different from any
    // other.
    EXPECT_TRUE(WString().Equals(static_cast<const WChar*>(nullptr)));
    EXPECT_TRUE(WString().Equals(QSW("")));
    EXPECT_FALSE(abc.Equals(static_cast<const WChar*>(nullptr)));
    EXPECT_TRUE(abc == WString(QSW("abc")));

    const WChar high[] = {0xE9, 0};
    // The '_' row shows which way case is folded. '_' is 0x5F, above 'A' at 0x41 but below 'a' at
    // 0x61, so its order against 'A' reverses once letters are compared in lower case. Folding to
    // upper case would give 1 in both columns.
    struct Case {
        WString a, b;
        int32_t sensitive, insensitive;
    } cases[] = {
        {abc, WString(QSW("abd")), -1, -1},
        {WString(QSW("ab")), abc, -1, -1}, // a prefix is less
        {abc, WString(QSW("ABC")), 1, 0},
        {WString(QSW("a")), WString(high), -1, -1}, // units compare unsigned
        {WString(QSW("_")), WString(QSW("A")), 1, -1}, // without case 'A' is 'a'
        {WString(QSW("\u00C9t\u00C9")), WString(QSW("\u00E9t\u00E9")), -1, 0},
        {abc, abc, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Ascii(c.a) + " vs " + Ascii(c.b));
        EXPECT_EQ(c.a.Compare(c.b, true), c.sensitive);
        EXPECT_EQ(c.a.Compare(c.b, false), c.insensitive);
        EXPECT_EQ(c.a.Less(c.b), c.sensitive < 0);
        // Swapping the operands must flip the sign exactly, since the result is always one of -1,
        // 0 and 1 here; a sort relies on that symmetry.
        EXPECT_EQ(c.b.Compare(c.a, true), -c.sensitive);
    }
}

TEST(StringCompare, FindStartsWithEndsWith)
{
    const WString text(QSW("KOLDIVANT LCD Left"));
    EXPECT_EQ(text.Find(WString(QSW("LCD"))), 10);
    EXPECT_EQ(text.Find(WString(QSW("Right"))), -1);
    // The empty text is found at the very start, and likewise counts as a suffix of any text
    // below.
    EXPECT_EQ(text.Find(WString()), 0);
    EXPECT_TRUE(text.StartsWith(WString(QSW("KOLD"))));
    EXPECT_FALSE(text.StartsWith(WString(QSW("LCD"))));
    EXPECT_TRUE(text.EndsWith(WString(QSW("Left"))));
    EXPECT_TRUE(text.EndsWith(WString()));
    // The suffix is longer than the text. Comparing from length minus suffix length would start at
    // 2 - 4 = -2, before the buffer.
    EXPECT_FALSE(WString(QSW("ft")).EndsWith(WString(QSW("Left"))));
    EXPECT_EQ(NString("a.b.c").Find(NString(".c")), 3);

    struct Case {
        const WChar* text;
        WChar unit;
        int32_t last;
    } cases[] = {
        {QSW("1.2.3"), '.', 3}, {QSW("-5"), '-', 0}, {QSW("5-"), '-', 1}, {QSW("abc"), '.', -1}, {QSW(""), '.', -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Ascii(WString(c.text)));
        EXPECT_EQ(WString(c.text).ReverseFind(c.unit), c.last);
    }
    EXPECT_EQ(NString("a.b.c").ReverseFind('.'), 3);
}

// --- Case --------------------------------------------------------------------------------

TEST(StringCase, MapsTheCoveredScriptsUnitByUnit)
{
    // These pairs map one to one, so each row is checked in both directions. Characters whose
    // mapping does not lead back are tested apart from the table.
    struct Case {
        const char* name;
        WText lower, upper;
    } cases[] = {
        {"ascii", QSW("deck a-1"), QSW("DECK A-1")},
        {"latin-1", {0xE9, 0xE0, 0xFE}, {0xC9, 0xC0, 0xDE}},
        {"latin extended-a", {0x101, 0x142, 0x17E}, {0x100, 0x141, 0x17D}},
        {"greek", {0x3B1, 0x3C9, 0x3AC}, {0x391, 0x3A9, 0x386}},
        {"cyrillic", {0x43A, 0x44F, 0x451}, {0x41A, 0x42F, 0x401}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Units(WString(c.lower.c_str()).ToUpper()), c.upper);
        EXPECT_EQ(Units(WString(c.upper.c_str()).ToLower()), c.lower);
    }
    // One-way mappings and characters without a one-unit other case.
    const WText oneWay = {0xFF, 0xB5, 0x3C2, 0x131, 0x17F, 0xDF, 0xD7, 0xF7};
    // 0x131 and 0x17F become plain 'I' and 'S', which do not map back to them. 0xDF stays because
    // its full upper case needs two units and a mapping never changes the length; 0xD7 and 0xF7
    // are signs without case.
    EXPECT_EQ(Units(WString(oneWay.c_str()).ToUpper()), (WText{0x178, 0x39C, 0x3A3, 'I', 'S', 0xDF, 0xD7, 0xF7}));
    EXPECT_EQ(Units(WString(QSW("\u0130")).ToLower()), QSW("i"));
}

TEST(StringCase, NarrowMapsOnlyAscii)
{
    // The two bytes in the middle are one UTF-8 character and must pass through untouched. The
    // literal is split because the 'c' after it is a hexadecimal digit and would be read as part
    // of the escape.
    NString s("d\xC3\xA9" "ck");
    EXPECT_STREQ(s.ToUpper().GetString(), "D\xC3\xA9" "CK");
    EXPECT_STREQ(NString("ABC").ToLower().GetString(), "abc");
    NString unchanged("123");
    EXPECT_EQ(unchanged.ToUpper().GetString(), unchanged.GetString()); // nothing to map: shared
}

// --- Numbers -----------------------------------------------------------------------------

TEST(StringNumber, FormatsIntegersAndFixedPoint)
{
    // For integers the second argument is the least width, filled with zeros and counting the
    // sign: -5 in width 4 is "-005". For doubles it is the number of decimals, and -1 gives six of
    // them. The smallest 32-bit value checks that its magnitude, which has no positive int32_t,
    // still prints.
    struct Case {
        WString text;
        const char* expected;
    } cases[] = {
        {WString(5, 3), "005"},
        {WString(-5, -1), "-5"},
        {WString(-5, 4), "-005"},
        {WString(int32_t(-2147483647 - 1), -1), "-2147483648"},
        {WString(4294967295u, -1), "4294967295"},
        {WString(7u, 2), "07"},
        {WString(3.5, 2), "3.50"},
        {WString(3.5, -1), "3.500000"},
        {WString(-0.125, 1), "-0.1"},
        {WString(1e20, 0), "100000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ascii(c.text), c.expected);
    EXPECT_STREQ(NString(42, 5).GetString(), "00042");
}

TEST(StringNumber, ToDoubleReadsTheLeadingNumber)
{
    // The longest valid number at the start counts and the rest is ignored: "1e" reads as 1
    // because the exponent has no digits, and "0x" as the 0 before the 'x'. A text without a
    // number gives 0, too large a value gives infinity with its sign, and too small a one gives 0.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"3.5", 3.5},           {"  -1.5e3xyz", -1500},   {"+.25", 0.25},   {"\t\n42", 42},
        {"  -2e3xyz", -2000},
        {"0x1p4", 16},          {"0x", 0},                {"1e", 1},        {"abc", 0},
        {"", 0},                {"-", 0},                 {"12,5", 12},     {"1e999", HUGE_VAL},
        {"-1e999", -HUGE_VAL},  {"1e-999", 0},            {"INF", HUGE_VAL}, {"-Infinity", -HUGE_VAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Wide(c.text).ToDouble(), c.value);
    }
    // NaN equals nothing, not even itself, and -0 equals 0, so neither can be checked by the
    // table's comparison.
    EXPECT_TRUE(std::isnan(WString(QSW("nan(1)")).ToDouble()));
    EXPECT_TRUE(std::signbit(WString(QSW("-0")).ToDouble()));
    // 0x0663 is a digit in Unicode but not in ASCII. It must end the number at 12, without being
    // read as a 3 or skipped to reach the '4'.
    const WChar afterNonAscii[] = {'1', '2', 0x0663, '4', 0};
    EXPECT_EQ(WString(afterNonAscii).ToDouble(), 12);
}

TEST(StringNumber, NumbersReadAndWriteAPointWhateverTheLocale)
{
    // The order of these two matters: locals are destroyed in reverse, so the folder outlives the
    // locale that was given it.
    TestSupport::TempRoots roots;
    TestSupport::CommaDecimalLocale locale(roots.Folder());
    if (!locale.Active())
        QS_SKIP_OR_FAIL_IN_CI("no locale compiler to make a comma-decimal locale with");
    // Proves that the comma locale is in force. Without it, the checks below would pass even if
    // the string classes followed the C library's locale.
    ASSERT_EQ(std::strtod("1,5", nullptr), 1.5) << "the C library reads the comma now";
    EXPECT_EQ(Wide("1,5").ToDouble(), 1);
    EXPECT_EQ(Wide("3.5").ToDouble(), 3.5);

    // What the framework writes, it and every other locale read back alike.
    EXPECT_EQ(Ascii(WString(3.5, 2)), "3.50");
    EXPECT_EQ(Ascii(WString(-0.125, -1)), "-0.125000");
    EXPECT_EQ(Ascii(WString(12.0, 0)), "12");
    EXPECT_STREQ(NString(0.5, 1).GetString(), "0.5");
    EXPECT_EQ(WString(2.75, 2).ToDouble(), 2.75);
}

// --- Byte blocks ---------------------------------------------------------------------------

TEST(StringBytes, HexAndBase64)
{
    // Encoding 0 writes upper-case hexadecimal, 1 writes Base64 with '=' padding, and 2, which is
    // neither, gives an empty string. The bytes FB FF are there because their Base64 form uses
    // both '+' and '/'.
    struct Case {
        int32_t encoding;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {0, std::string("\x00\xFF", 2), "00FF"},
        {0, "\x12\xAB", "12AB"},
        {1, "abc", "YWJj"},
        {1, "ab", "YWI="},
        {1, "a", "YQ=="},
        {1, "\xFB\xFF", "+/8="},
        {1, "KOLDIVANT", "S09MRElWQU5U"},
        {1, "", ""},
        {2, "abc", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The size is passed explicitly because the bytes may include a NUL, as in the first row,
        // where stopping at it would lose the whole input.
        NString text(c.encoding, c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_STREQ(text.GetString(), c.expected);
    }
    EXPECT_TRUE(NString(0, nullptr, 4).IsEmpty());
    EXPECT_TRUE(NString(0, "ab", -1).IsEmpty());
}

// The caller's buffer must keep its size and bytes, whatever the string does.
TEST(StringBytes, TextOverAByteBufferLeavesTheCallersBufferAlone)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"NUL inside", std::string("abc\0x", 5), "abc"},
        {"no NUL", "abc", "abc"},
        {"NUL first", std::string("\0ab", 3), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is exactly as long as the bytes. In the "no NUL" row the string must stop at
        // the third byte and put its terminator in storage of its own, since writing it here would
        // change the caller's buffer.
        ConstRCPtr<LIBuffer> bytes = NewByteBuffer(static_cast<uint32_t>(c.bytes.size()), false);
        std::memcpy(bytes->GetData(), c.bytes.data(), c.bytes.size());
        NString s(bytes);
        EXPECT_STREQ(s.GetString(), c.text);
        EXPECT_EQ(s.GetLength(), static_cast<int32_t>(std::strlen(c.text)));
        EXPECT_EQ(bytes->GetSize(), c.bytes.size());
        EXPECT_EQ(std::string(static_cast<const char*>(bytes->GetData()), bytes->GetSize()), c.bytes);
    }

    // A buffer laid out as a string already is shared, not copied.
    ConstRCPtr<LIBuffer> exact = NewByteBuffer(4, false);
    std::memcpy(exact->GetData(), "abc", 4);
    NString shared(exact);
    EXPECT_EQ(shared.GetString(), exact->GetData());
    EXPECT_TRUE(NString(ConstRCPtr<LIBuffer>()).IsEmpty());
}

// --- Format -------------------------------------------------------------------------------

TEST(StringFormat, NarrowFormatsLikePrintf)
{
    // The '*' takes its width from the arguments, so 4 pads "x" with three blanks on the right,
    // and %05d turns 42 into 00042.
    EXPECT_STREQ(NString::Format("%s-%05d %-*s|", "ab", 42, 4, "x").GetString(), "ab-00042 x   |");
    EXPECT_EQ(NString::Format("%s", "").GetString(), NString::Empty().GetString());
}

TEST(StringFormat, OutputOfAnyLengthComesOutWhole)
{
    // The lengths sit just below, at and just above 16384, with one far beyond, so a buffer of
    // fixed size would show as a cut or misplaced end. The wide text gets a '!' and is one unit
    // longer than the row says, which also shows that nothing after the long argument is lost.
    for (size_t length : {size_t{16383}, size_t{16384}, size_t{16385}, size_t{100000}}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'k');
        NString narrow = NString::Format("%s", text.c_str());
        EXPECT_EQ(narrow.GetLength(), static_cast<int32_t>(length));
        EXPECT_EQ(std::string(narrow.GetString()), text);

        const WText units(length, 'w');
        WString wide = WString::Format(QSW("%s!"), units.c_str());
        EXPECT_EQ(Units(wide), units + QSW("!"));
    }
}

TEST(StringFormat, ThreadsFormatAtTheSameTime)
{
    std::vector<std::thread> threads;
    // The vector has its full size before any thread starts, and each thread writes only its own
    // element, so no lock is needed. The results are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 500; ++i) {
                WString wide = WString::Format(QSW("thread %d line %d"), t, i);
                NString narrow = NString::Format("thread %d line %d", t, i);
                const std::string expected = "thread " + std::to_string(t) + " line " + std::to_string(i);
                // Each thread's number is part of its text, so output mixed up between threads
                // through a shared buffer would not match.
                failures[t] += Ascii(wide) != expected || narrow.GetString() != expected;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// --- Threads ----------------------------------------------------------------------------

TEST(StringThreads, CopiesOfOneBufferLiveOnSeveralThreads)
{
    const WString shared(QSW("NID_PARAM_MODULE_STATE_CHANGE"));
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared, t, &failures] {
            for (int i = 0; i < 1000; ++i) {
                // The copy only adds a holder to the common buffer, and Append then has to move to
                // a private one while other threads do the same. A miscounted holder could free
                // the text early or let the '!' into it, which the length check and the final
                // comparison look for.
                WString copy(shared);
                copy.Append(WString(QSW("!")));
                WString again = shared;
                failures[t] += !again.Equals(shared) || copy.GetLength() != shared.GetLength() + 1;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    EXPECT_EQ(Ascii(shared), "NID_PARAM_MODULE_STATE_CHANGE");
}

} // namespace StringTests
} // namespace QS
