// String tables: the locale chain, lookups that leave their output alone, replacing and
// removing entries, the prefix listing and the process-wide list of known ids.
#include "QSFramework/ControlBase/StringTable.h"
#include "tests/Support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace QS {
namespace StringTableTests {

using Texts = std::map<uint32_t, WString>;

// The map goes from locale number to text. It is taken by value and moved into the entry, so a
// caller can pass a braced list, or a table row that must stay as it is. Without a help argument
// the entry's help is the empty text.
LStringTable::Entry MakeEntry(Texts texts, const WChar* help = QSW(""))
{
    LStringTable::Entry entry;
    entry.help = help;
    entry.texts = std::move(texts);
    return entry;
}

using TestSupport::Utf8;

// Turns the listing into plain pairs that gtest can compare and print. Array order is kept, so a
// comparison with the result checks the order of the listing as well as its contents.
std::vector<std::pair<std::string, std::string>> Listed(const Array<LStringTable::IdAndText>& strings)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (uint32_t i = 0; i < strings.GetCount(); ++i)
        out.emplace_back(Utf8(strings[i].first), Utf8(strings[i].second));
    return out;
}

std::vector<std::string> KnownIds()
{
    std::vector<std::string> out;
    const Array<WString>& ids = LStringTable::GetKnownStringIds();
    for (uint32_t i = 0; i < ids.GetCount(); ++i)
        out.push_back(Utf8(ids[i]));
    return out;
}

// Walks the whole list instead of stopping at the first match, so a twice-registered id is
// noticed: count 2 fails the expectation here and also makes the answer false. The comparison is
// for the whole id.
bool IsKnown(const WChar* id)
{
    const Array<WString>& ids = LStringTable::GetKnownStringIds();
    uint32_t count = 0;
    for (uint32_t i = 0; i < ids.GetCount(); ++i)
        count += ids[i].Equals(id) ? 1 : 0;
    EXPECT_LE(count, 1u);
    return count == 1;
}

// Strict Less between neighbours proves two things at once: the list is sorted, and no id stands
// in it twice, since equal neighbours would fail. Starting at 1 keeps the unsigned i - 1 from
// wrapping and lets an empty or one-element list pass.
void ExpectKnownIdsAscendingOnce()
{
    const Array<WString>& ids = LStringTable::GetKnownStringIds();
    for (uint32_t i = 1; i < ids.GetCount(); ++i)
        EXPECT_TRUE(ids[i - 1].Less(ids[i])) << Utf8(ids[i - 1]) << " before " << Utf8(ids[i]);
}

// The rows fix the order current, fallback, then 9 (English), and the first locale that has a text
// wins. With texts for 1031 and 9, current 1033 and fallback 1031, the first try misses and the
// second gives "de", so English is not reached.
TEST(StringTable, LocaleChain)
{
    struct Case {
        const char* name;
        Texts texts;
        uint32_t current;
        uint32_t fallback;
        const WChar* expected;
    };
    // A locale number must match exactly: 1033 does not pick up the text stored under 9 while the
    // fallback 1031 has one. A text that is present but empty counts as found, which is different
    // from a missing one.
    const Case cases[] = {
        {"English only, fresh table", {{9, QSW("en")}}, 0, 9, QSW("en")},
        {"current missing, fallback present", {{1031, QSW("de")}, {9, QSW("en")}}, 1033, 1031, QSW("de")},
        {"fallback tried before the English check", {{1031, QSW("de")}}, 9, 1031, QSW("de")},
        {"neither current nor English", {{1031, QSW("de")}}, 1036, 9, QSW("")},
        {"present empty text stops the chain", {{1033, QSW("")}, {9, QSW("en")}}, 1033, 9, QSW("")},
        {"current wins over fallback and English", {{1036, QSW("fr")}, {1031, QSW("de")}, {9, QSW("en")}}, 1036, 1031,
         QSW("fr")},
        {"fallback equal to current is not retried, English follows", {{9, QSW("en")}}, 1031, 1031, QSW("en")},
        {"current English and missing: no second English try", {{1031, QSW("de")}}, 9, 9, QSW("")},
        {"fallback missing too: English", {{9, QSW("en")}}, 1036, 1031, QSW("en")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LStringTable::EntryMap entries;
        entries[WString(QSW("LABEL"))] = MakeEntry(c.texts);
        LStringTable table(entries);
        table.SetCurrentLocale(c.current);
        table.SetFallbackLocale(c.fallback);
        // A start value that no row expects shows that the lookup really wrote its result. Rows
        // expecting "" would otherwise pass with the output never touched.
        WString text(QSW("untouched"));
        // True means that the id exists, not that a text was found: the rows where the whole chain
        // misses also answer true, with an empty text.
        EXPECT_TRUE(table.GetString(QSW("LABEL"), text));
        EXPECT_EQ(Utf8(text), Utf8(WString(c.expected)));
    }
}

TEST(StringTable, FreshTableAnswersInEnglishAndCloneKeepsOnlyTheCurrentLocale)
{
    LStringTable::EntryMap entries;
    entries[WString(QSW("TITLE"))] = MakeEntry({{9, QSW("Mixer")}, {1031, QSW("Mischpult")}, {1036, QSW("Table")}});
    LStringTable table(entries);
    EXPECT_EQ(table.GetCurrentLocale(), 0u);
    EXPECT_EQ(table.GetFallbackLocale(), 9u);

    // Both locales are moved away from their fresh values 0 and 9, so the checks can tell a copied
    // setting from a reset one: 1031 comes along to the clone, while 1036 falls back to 9.
    table.SetCurrentLocale(1031);
    table.SetFallbackLocale(1036);
    const RCPtr<LStringTable> copyRCPtr = table.Clone();
    EXPECT_EQ(copyRCPtr->GetCurrentLocale(), 1031u);
    EXPECT_EQ(copyRCPtr->GetFallbackLocale(), 9u);

    // The copy's entries are its own.
    EXPECT_EQ(copyRCPtr->SetEntry(QSW("TITLE"), MakeEntry({{1031, QSW("Neu")}})), 1);
    WString text;
    EXPECT_TRUE(table.GetString(QSW("TITLE"), text));
    EXPECT_EQ(Utf8(text), "Mischpult");
}

TEST(StringTable, UnknownIdsLeaveTheOutputAlone)
{
    LStringTable::EntryMap entries;
    entries[WString(QSW("LABEL"))] = MakeEntry({{9, QSW("Gain")}}, QSW("help"));
    const LStringTable table(entries);

    // Near misses of LABEL: other case, one character more, one character less, then empty and
    // null. The cast is needed because a bare nullptr has its own type, and the braced list must
    // deduce a single element type.
    for (const WChar* id : {QSW("Label"), QSW("LABEL2"), QSW("LABE"), QSW(""), static_cast<const WChar*>(nullptr)}) {
        SCOPED_TRACE(id == nullptr ? "null" : Utf8(WString(id)));
        WString text(QSW("keep")), help(QSW("keep"));
        // Locale 7 is not in the table's entry, so a failed GetEntry that still wrote something
        // would show in the help text or in the number of texts.
        LStringTable::Entry entry = MakeEntry({{7, QSW("keep")}}, QSW("keep"));
        EXPECT_FALSE(table.GetString(id, text));
        EXPECT_FALSE(table.GetHelpText(id, help));
        EXPECT_FALSE(table.GetEntry(id, entry));
        EXPECT_EQ(Utf8(text), "keep");
        EXPECT_EQ(Utf8(help), "keep");
        EXPECT_EQ(Utf8(entry.help), "keep");
        ASSERT_EQ(entry.texts.size(), 1u);
    }

    WString help;
    EXPECT_TRUE(table.GetHelpText(QSW("LABEL"), help));
    EXPECT_EQ(Utf8(help), "help");
    // GetEntry replaces the whole text map, not merging into it.
    LStringTable::Entry entry = MakeEntry({{7, QSW("old")}});
    EXPECT_TRUE(table.GetEntry(QSW("LABEL"), entry));
    EXPECT_EQ(Utf8(entry.help), "help");
    // One text is left, the one for 9. Had the old text for 7 survived beside it, the count would
    // be 2.
    ASSERT_EQ(entry.texts.size(), 1u);
    EXPECT_EQ(Utf8(entry.texts.at(9)), "Gain");
}

// The list of known ids outlives each table, so the ids here must be ones that no other test
// registers. Otherwise the check that the constructor adds nothing would depend on which tests ran
// before.
TEST(StringTable, ConstructorDoesNotRegisterButCreateDoes)
{
    LStringTable::EntryMap entries;
    entries[WString(QSW("TEST_CTOR_ONLY_ID"))] = MakeEntry({{9, QSW("x")}});
    LStringTable table(entries);
    EXPECT_FALSE(IsKnown(QSW("TEST_CTOR_ONLY_ID")));

    entries.clear();
    entries[WString(QSW("TEST_CREATE_B"))] = MakeEntry({{9, QSW("b")}});
    entries[WString(QSW("TEST_CREATE_A"))] = MakeEntry({{9, QSW("a")}});
    const RCPtr<LStringTable> tableRCPtr = LStringTable::Create(entries);
    // Creating a second table from the same ids must not list them again; IsKnown and the
    // ascending check below would both fail on a duplicate.
    const RCPtr<LStringTable> againRCPtr = LStringTable::Create(entries);
    EXPECT_TRUE(IsKnown(QSW("TEST_CREATE_A")));
    EXPECT_TRUE(IsKnown(QSW("TEST_CREATE_B")));
    ExpectKnownIdsAscendingOnce();

    // The table took a copy: changing the caller's map afterwards changes nothing.
    entries[WString(QSW("TEST_CREATE_A"))].texts[9] = QSW("changed");
    WString text;
    EXPECT_TRUE(tableRCPtr->GetString(QSW("TEST_CREATE_A"), text));
    EXPECT_EQ(Utf8(text), "a");
}

TEST(StringTable, SetEntryInsertsOrReplacesWholly)
{
    LStringTable::EntryMap entries;
    entries[WString(QSW("LABEL"))] = MakeEntry({{9, QSW("en")}, {1031, QSW("de")}}, QSW("old help"));
    LStringTable table(entries);
    table.SetCurrentLocale(1031);

    // An entry needs a non-empty id. Empty and null are both refused with an error code, while the
    // accepted calls below answer 1 for a replacement and QS_S_OK for a new id.
    EXPECT_EQ(table.SetEntry(QSW(""), MakeEntry({{9, QSW("x")}})), QS_E_INVALIDARG);
    EXPECT_EQ(table.SetEntry(nullptr, MakeEntry({{9, QSW("x")}})), QS_E_INVALIDARG);

    // Replacing drops the German text the new entry lacks: the lookup falls to English.
    EXPECT_EQ(table.SetEntry(QSW("LABEL"), MakeEntry({{9, QSW("new en")}}, QSW("new help"))), 1);
    LStringTable::Entry entry;
    ASSERT_TRUE(table.GetEntry(QSW("LABEL"), entry));
    EXPECT_EQ(Utf8(entry.help), "new help");
    EXPECT_EQ(entry.texts.size(), 1u);
    WString text;
    EXPECT_TRUE(table.GetString(QSW("LABEL"), text));
    EXPECT_EQ(Utf8(text), "new en");

    // The constructor did not register LABEL's table id here; a new id is registered once.
    EXPECT_FALSE(IsKnown(QSW("TEST_SET_NEW")));
    EXPECT_EQ(table.SetEntry(QSW("TEST_SET_NEW"), MakeEntry({{1031, QSW("neu")}})), QS_S_OK);
    EXPECT_TRUE(IsKnown(QSW("TEST_SET_NEW")));
    // The id is already known through the first table but new to this one, and the answer is still
    // QS_S_OK. So the result speaks of the table's own entries, not of the shared list.
    LStringTable other(LStringTable::EntryMap{});
    EXPECT_EQ(other.SetEntry(QSW("TEST_SET_NEW"), MakeEntry({})), QS_S_OK);
    EXPECT_TRUE(IsKnown(QSW("TEST_SET_NEW")));
    ExpectKnownIdsAscendingOnce();
    // The tables share only the list of ids: the entry without texts set in the other table leaves
    // this one's text for 1031 in place.
    EXPECT_TRUE(table.GetString(QSW("TEST_SET_NEW"), text));
    EXPECT_EQ(Utf8(text), "neu");
}

TEST(StringTable, RemoveEntryCopiesOutAndKeepsTheKnownId)
{
    LStringTable table(LStringTable::EntryMap{});
    ASSERT_EQ(table.SetEntry(QSW("TEST_REMOVED"), MakeEntry({{9, QSW("gone")}}, QSW("h"))), QS_S_OK);

    LStringTable::Entry entry;
    // Both refusals, for an empty id and for an absent one, must leave the caller's entry as it
    // was, here still without texts.
    EXPECT_EQ(table.RemoveEntry(QSW(""), entry), QS_E_INVALIDARG);
    EXPECT_EQ(table.RemoveEntry(QSW("TEST_NEVER_THERE"), entry), QS_E_INVALIDARG);
    EXPECT_TRUE(entry.texts.empty());

    EXPECT_EQ(table.RemoveEntry(QSW("TEST_REMOVED"), entry), QS_S_OK);
    EXPECT_EQ(Utf8(entry.help), "h");
    EXPECT_EQ(Utf8(entry.texts.at(9)), "gone");
    WString text(QSW("keep"));
    EXPECT_FALSE(table.GetString(QSW("TEST_REMOVED"), text));
    // The first removal took the entry out, so the same call now fails like one for an id that was
    // never there. The known list still has the id, because it records ids and not live entries.
    EXPECT_EQ(table.RemoveEntry(QSW("TEST_REMOVED"), entry), QS_E_INVALIDARG);
    EXPECT_TRUE(IsKnown(QSW("TEST_REMOVED")));
}

TEST(StringTable, PrefixListing)
{
    LStringTable::EntryMap entries;
    // Each text is its own id in lower case, so a listing that paired an id with another entry's
    // text would show. GH is shorter than the prefixes GHK and GHK. and must match neither.
    for (const WChar* id : {QSW("GHK"), QSW("GHK.NID_APP_EXIT_REQ"), QSW("GHK.NID_PLAY"), QSW("ghk.NID_LOWER"),
                            QSW("LHK.NID_CUE"), QSW("GH")})
        entries[WString(id)] = MakeEntry({{9, WString(id).ToLower()}});
    // This entry has no text for the fresh table's locales, 0 and then 9. It must be listed all
    // the same, paired with an empty text, rather than left out.
    entries[WString(QSW("GHK.NID_SILENT"))] = MakeEntry({{1031, QSW("nur deutsch")}});
    const LStringTable table(entries);

    using Listing = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        const WChar* prefix;
        Listing expected;
    };
    const Case cases[] = {
        {"dotted prefix leaves out the bare id",
         QSW("GHK."),
         {{"GHK.NID_APP_EXIT_REQ", "ghk.nid_app_exit_req"}, {"GHK.NID_PLAY", "ghk.nid_play"}, {"GHK.NID_SILENT", ""}}},
        {"bare prefix takes the id itself", QSW("GHK"),
         {{"GHK", "ghk"}, {"GHK.NID_APP_EXIT_REQ", "ghk.nid_app_exit_req"}, {"GHK.NID_PLAY", "ghk.nid_play"},
          {"GHK.NID_SILENT", ""}}},
        {"case-sensitive", QSW("ghk."), {{"ghk.NID_LOWER", "ghk.nid_lower"}}},
        {"shorter ids never match", QSW("GHK.NID_APP_EXIT_REQ_LONGER"), {}},
        {"no such prefix", QSW("XYZ"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array<LStringTable::IdAndText> strings;
        // A leftover element shows that the call replaces the array's contents instead of adding
        // to them. The rows that match nothing must therefore end with an empty array, and they
        // still answer 0.
        strings.Add(LStringTable::IdAndText(QSW("stale"), QSW("stale")));
        EXPECT_EQ(table.GetStringsWithPrefix(c.prefix, strings), 0);
        EXPECT_EQ(Listed(strings), c.expected);
        // The by-string form agrees.
        EXPECT_EQ(table.GetStringsWithPrefix(WString(c.prefix), strings), 0);
        EXPECT_EQ(Listed(strings), c.expected);
    }

    // An empty prefix lists every entry, as GetAllStrings does.
    Array<LStringTable::IdAndText> all, empty;
    EXPECT_EQ(table.GetAllStrings(all), 0);
    EXPECT_EQ(table.GetStringsWithPrefix(QSW(""), empty), 0);
    // Six ids from the loop and GHK.NID_SILENT make seven.
    EXPECT_EQ(all.GetCount(), 7u);
    EXPECT_EQ(Listed(all), Listed(empty));
}

TEST(StringTable, AllStringsInOrdinalIdOrder)
{
    LStringTable::EntryMap entries;
    // 0xFF21 (a full-width letter) sorts after every ASCII id by code unit.
    for (const WChar* id : {QSW("a"), QSW("B"), QSW("\xFF21"), QSW("AB"), QSW("A")})
        entries[WString(id)] = MakeEntry({{9, QSW("t")}});
    const LStringTable table(entries);

    Array<LStringTable::IdAndText> strings;
    strings.Add(LStringTable::IdAndText(QSW("stale"), QSW("stale")));
    EXPECT_EQ(table.GetAllStrings(strings), 0);
    std::vector<std::string> ids;
    for (const auto& [id, text] : Listed(strings))
        ids.push_back(id);
    // The order goes by code unit: A is 0x41, B 0x42, a 0x61 and the full-width letter 0xFF21. AB
    // follows A because a text sorts before the longer ones it begins. The last item is that
    // letter's three UTF-8 bytes.
    EXPECT_EQ(ids, (std::vector<std::string>{"A", "AB", "B", "a", "\xEF\xBC\xA1"}));

    // The array still holds the five strings from above, so a count of 0 shows that an empty table
    // clears it too.
    const LStringTable none(LStringTable::EntryMap{});
    EXPECT_EQ(none.GetAllStrings(strings), 0);
    EXPECT_EQ(strings.GetCount(), 0u);
}

TEST(StringTable, KnownIdsKeepOrdinalOrder)
{
    LStringTable table(LStringTable::EntryMap{});
    for (const WChar* id : {QSW("zTEST_ORDER_a"), QSW("zTEST_ORDER_B"), QSW("zTEST_ORDER_AB"), QSW("zTEST_ORDER_A")})
        ASSERT_EQ(table.SetEntry(id, MakeEntry({})), QS_S_OK);
    std::vector<std::string> ours;
    // Other tests in the same process may have left ids in the list, so only those with this
    // test's prefix are compared. The prefix is 12 characters long, which is what substr cuts off:
    // "zTEST_ORDER_AB" becomes "AB".
    for (const std::string& id : KnownIds()) {
        if (id.starts_with("zTEST_ORDER_"))
            ours.push_back(id.substr(12));
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"A", "AB", "B", "a"}));
    ExpectKnownIdsAscendingOnce();
}

} // namespace StringTableTests
} // namespace QS
