// Key bindings: which keys fire a binding, the keys a map refuses, and loading the
// bindings of a string table.
#include "QSFramework/Application/KeyBindingMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Notification/Notification.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace KeyBindingMapTests {

using TestSupport::Utf8;

// Checks which pressed key finds which id, which binds a map refuses, and what a string table
// loads into it. The first two tests work on raw key codes built by Code(), so they pin the
// matching rule itself. The loading tests go through the KeyBindingMapLoading fixture, which turns
// entries into a table, the table into a map, and hands the map back. Codes() reduces a key array
// to its plain numbers, leaving out side bits and previous state, so that a whole list can be
// compared in one step.
std::vector<uint32_t> Codes(const Array<KeyCode>& keys)
{
    std::vector<uint32_t> codes;
    for (uint32_t i = 0; i < keys.GetCount(); ++i)
        codes.push_back(keys[i].code);
    return codes;
}

// Builds a key from its raw number without going through Parse, which lets a test state codes that
// no key text gives, such as 0x80000000.
KeyCode Code(uint32_t code, uint32_t sideBits = 0, bool previousState = false)
{
    KeyCode key;
    key.code = code;
    key.sideBits = sideBits;
    key.previousState = previousState;
    return key;
}

TEST(KeyBindingMap, WhichKeysFireABinding)
{
    struct Case {
        const char* name;
        KeyCode bound;
        KeyCode pressed;
        bool fires;
    };
    // The top byte holds modifiers and the down bit: 0x24730000 is down (0x20) plus Alt (0x04)
    // with key 0x73. Named keys must agree in full, so 0x25730000, which adds Ctrl, does not fire
    // it. Characters sit in the low 16 bits and ignore Ctrl and Shift but not Alt: 0x61 fires on
    // 0x03000061 and not on 0x04000061.
    const Case cases[] = {
        {"F4 with left Alt held fires Alt+F4", KeyCode::Parse(QSW("Alt+VKEY_F4")),
         KeyCode::FromKeyMessage(0x73, true, false, 0x0040 | 0x0080), true},
        {"a repeated key fires too", Code(0x24730000), Code(0x24730000, 0, true), true},
        {"a named key with another modifier", Code(0x24730000), Code(0x25730000), false},
        {"a named key going up", Code(0x24730000), Code(0x04730000), false},
        {"a named key without its modifier", Code(0x24730000), Code(0x20730000), false},
        {"character typed plain", Code(0x00000061), Code(0x00000061), true},
        {"character typed with Shift", Code(0x00000061), Code(0x02000061), true},
        {"character typed with Ctrl", Code(0x00000061), Code(0x01000061), true},
        {"character typed with Ctrl and Shift", Code(0x00000061), Code(0x03000061), true},
        {"character typed with Alt", Code(0x00000061), Code(0x04000061), false},
        {"character bound with Alt, typed without", Code(0x04000061), Code(0x00000061), false},
        {"character bound with Ctrl fires plain", Code(0x01000061), Code(0x00000061), true},
        {"another character", Code(0x00000061), Code(0x00000062), false},
        {"character against a named key of its value", Code(0x00000041), Code(0x20410000), false},
        {"an unknown key name is key 0 and matches as a character", Code(0x20000000), Code(0x21000000), true},
        {"the empty code only matches itself", Code(0x80000000), Code(0x80000000), true},
        {"the empty code with a modifier", Code(0x80000000), Code(0x81000000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh map, because the last step of a row binds a further key that would
        // change the next row's result.
        KeyBindingMap map;
        ASSERT_EQ(map.Bind(c.bound, QSW("NID_HOT")), QS_S_OK);
        // A miss gives a text whose first unit is 0, so the pointer can be read without a null
        // check.
        EXPECT_EQ(*map.FindIdForKey(c.pressed) != 0, c.fires);
        if (c.fires) {
            // This compares pointers, not letters: the map must hand out the interned id itself,
            // so callers can compare ids by address.
            EXPECT_EQ(map.FindIdForKey(c.pressed), InternNotificationId(QSW("NID_HOT")));
        }
        // A key that fires a binding cannot be bound again.
        EXPECT_EQ(map.Bind(c.pressed, QSW("NID_OTHER")), c.fires ? QS_E_INVALIDARG : QS_S_OK);
    }
}

TEST(KeyBindingMap, BindsInOrderAndRefusesWithoutChange)
{
    KeyBindingMap map;
    const WChar* first = InternNotificationId(QSW("NID_FIRST"));
    ASSERT_EQ(map.Bind(Code(0x24730000), QSW("NID_FIRST")), QS_S_OK);
    // A second key for the same id is accepted; 0x71 is the character q, which the Shift row below
    // runs into.
    ASSERT_EQ(map.Bind(Code(0x00000071), QSW("NID_FIRST")), QS_S_OK);

    struct Case {
        const char* name;
        KeyCode key;
        const WChar* id;
    };
    // Shift+q (0x02000071) is refused although that exact code was not bound, because the stored
    // plain q already fires on it. The last two rows use a key nobody holds, so the id alone is
    // the reason for the refusal.
    const Case refused[] = {
        {"a key another id holds", Code(0x24730000), QSW("NID_SECOND")},
        {"a key its own id holds", Code(0x24730000), QSW("NID_FIRST")},
        {"a key that fires another id's character", Code(0x02000071), QSW("NID_SECOND")},
        {"an empty id", Code(0x20700000), QSW("")},
        {"a null id", Code(0x20700000), nullptr},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map.Bind(c.key, c.id), QS_E_INVALIDARG);
        EXPECT_EQ(map.FindIdForKey(Code(0x24730000)), first);
        // Keys come back in the order they were bound, and a refused bind leaves neither an extra
        // key nor a changed order.
        EXPECT_EQ(Codes(map.GetKeys(QSW("NID_FIRST"))), (std::vector<uint32_t>{0x24730000, 0x00000071}));
        EXPECT_FALSE(map.IsBound(QSW("NID_SECOND")));
        EXPECT_EQ(*map.FindIdForKey(Code(0x20700000)), 0);
    }

    EXPECT_TRUE(map.IsBound(QSW("NID_FIRST")));
    EXPECT_FALSE(map.IsBound(QSW("")));
    EXPECT_FALSE(map.IsBound(nullptr));
    EXPECT_EQ(map.GetKeys(QSW("NID_UNBOUND")).GetCount(), 0u);
    EXPECT_EQ(map.GetKeys(QSW("")).GetCount(), 0u);
    EXPECT_EQ(Utf8(map.FindIdForKey(Code(0x25730000))), "");
    ASSERT_NE(map.FindIdForKey(Code(0x25730000)), nullptr);

    // A map emptied for a new control tree binds the same keys afresh.
    map.Clear();
    EXPECT_FALSE(map.IsBound(QSW("NID_FIRST")));
    EXPECT_EQ(*map.FindIdForKey(Code(0x24730000)), 0);
    // The same key was refused to NID_SECOND above; after Clear() nothing holds it any more, so
    // the bind succeeds.
    EXPECT_EQ(map.Bind(Code(0x24730000), QSW("NID_SECOND")), QS_S_OK);
    EXPECT_EQ(map.FindIdForKey(Code(0x24730000)), InternNotificationId(QSW("NID_SECOND")));
}

// Collects string table entries and loads them into a map. Each test gets its own fixture object,
// so entries do not carry over between tests.
class KeyBindingMapLoading : public testing::Test {
protected:
    void Add(const WChar* id, const WChar* english)
    {
        mEntries[WString(id)].texts[LStringTable::kEnglishLocale] = english;
    }

    // Builds a new table on every call, so one test can load the same entries again with another
    // prefix or locale. The check inside is an EXPECT because gtest's ASSERT macros can't be used
    // in a function that returns a value.
    KeyBindingMap Load(const WChar* prefix, uint32_t locale = 0)
    {
        RCPtr<LStringTable> tableRCPtr = LStringTable::Create(mEntries);
        tableRCPtr->SetCurrentLocale(locale);
        KeyBindingMap map;
        EXPECT_EQ(map.LoadFromProperties(tableRCPtr, prefix), QS_S_OK);
        return map;
    }

    LStringTable::EntryMap mEntries;
};

TEST_F(KeyBindingMapLoading, BindsTheEntriesOfThePrefix)
{
    Add(QSW("GHK.NID_APP_EXIT_REQ"), QSW("Alt+VKEY_F4"));
    Add(QSW("GHK"), QSW("Ctrl+VKEY_Q"));
    Add(QSW("GHKX.NID_NOT_A_HOT_KEY"), QSW("Ctrl+VKEY_W"));
    Add(QSW("ghk.NID_LOWER_CASE_PREFIX"), QSW("Ctrl+VKEY_E"));
    Add(QSW("LHK.NID_LOCAL"), QSW("VKEY_F5"));
    // Both this text and the lower-case one after it parse to 0x21440000. The second bind is
    // refused, yet the load as a whole still reports QS_S_OK.
    Add(QSW("GHK.NID_A_FIRST"), QSW("Ctrl+VKEY_D"));
    Add(QSW("GHK.NID_B_SECOND"), QSW("ctrl+vkey_d"));
    Add(QSW("GHK.NID_C_BROKEN"), QSW("Alt+[12"));
    Add(QSW("GHK.GROUP.NID_NESTED"), QSW("VKEY_F9"));
    // Written directly, since Add() fills only the English text. Locale 0 ends up reading the text
    // under 9 (F6, 0x75), and locale 1031 reads F7 (0x76).
    mEntries[WString(QSW("GHK.NID_LOCALISED"))].texts = {{9, QSW("VKEY_F6")}, {1031, QSW("VKEY_F7")}};

    const KeyBindingMap map = Load(QSW("GHK"));
    struct Case {
        const char* name;
        const WChar* id;
        std::vector<uint32_t> keys;
    };
    const Case cases[] = {
        {"entry of the prefix", QSW("NID_APP_EXIT_REQ"), {0x24730000}},
        {"the prefix without a dot binds nothing", QSW("GHK"), {}},
        {"another prefix that begins alike", QSW("NID_NOT_A_HOT_KEY"), {}},
        {"the prefix is case-sensitive", QSW("NID_LOWER_CASE_PREFIX"), {}},
        {"local hot keys stay out of the global ones", QSW("NID_LOCAL"), {}},
        {"of two entries with one key, the first in id order wins", QSW("NID_A_FIRST"), {0x21440000}},
        {"the second is skipped", QSW("NID_B_SECOND"), {}},
        {"a bracket without its end binds key 0", QSW("NID_C_BROKEN"), {0x20000000}},
        {"the id is what follows the last dot", QSW("NID_NESTED"), {0x20780000}},
        {"a fresh table reads English", QSW("NID_LOCALISED"), {0x20750000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Codes(map.GetKeys(c.id)), c.keys);
        // An id counts as bound exactly when it has at least one key, so both questions must agree
        // in every row.
        EXPECT_EQ(map.IsBound(c.id), !c.keys.empty());
    }
    EXPECT_EQ(map.FindIdForKey(Code(0x21440000)), InternNotificationId(QSW("NID_A_FIRST")));

    // Local hot keys load from the same table with their own prefix.
    const KeyBindingMap local = Load(QSW("LHK"));
    EXPECT_EQ(Codes(local.GetKeys(QSW("NID_LOCAL"))), (std::vector<uint32_t>{0x20740000}));
    EXPECT_FALSE(local.IsBound(QSW("NID_APP_EXIT_REQ")));

    // Texts follow the table's locale.
    EXPECT_EQ(Codes(Load(QSW("GHK"), 1031).GetKeys(QSW("NID_LOCALISED"))), (std::vector<uint32_t>{0x20760000}));
}

// Calls the map directly because Load() expects success. The prefix is a valid one, which leaves
// the null table as the cause of the error.
TEST_F(KeyBindingMapLoading, RefusesANullTable)
{
    KeyBindingMap map;
    EXPECT_EQ(map.LoadFromProperties(nullptr, QSW("GHK")), QS_E_INVALIDARG);
}

} // namespace KeyBindingMapTests
} // namespace QS
