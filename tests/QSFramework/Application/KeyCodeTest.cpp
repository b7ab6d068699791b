// Key codes: the builders, parsing key texts, the key text and display text of a code,
// and the key text of a key parameter.
#include <gtest/gtest.h>

#include <string>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace KeyCodeTests {

using TestSupport::Utf8;

// Pins the 32-bit form of a key code by comparing every way of making one, and of writing it back
// as text, with literal numbers. The top byte carries modifiers and the down bit, the next byte a
// virtual key, and the low 16 bits a typed character. Texts go through Parse into a code, and from
// the code through ToString or ToDisplayText into a form for files or for people. Tests that start
// from raw codes call BuildKeyNameTables before they ask for names. The later tests check the
// matching rule and the text of a key parameter.
TEST(KeyCode, BuildersPlaceKeyCharacterAndModifiers)
{
    struct Case {
        const char* name;
        KeyCode key;
        uint32_t code;
        uint32_t sideBits;
        bool previousState;
    };
    // The flags 0x0001, 0x0008, 0x0040, 0x0200 and 0x1000 stand for Ctrl, Shift, Alt, Cmd and the
    // spare modifier. 0x1249 is all five together and becomes 0x1F, or 0x3F with the down bit.
    // Side flags go into sideBits and count only beside their modifier: 0x0010 with Shift gives
    // 0x01, while alone it is dropped.
    const Case cases[] = {
        {"F4 down with Alt", KeyCode::FromKeyMessage(0x73, true, false, 0x0040), 0x24730000, 0, false},
        {"key up keeps only the low byte of the key", KeyCode::FromKeyMessage(0x1273, false, true, 0), 0x00730000, 0, true},
        {"all five modifiers", KeyCode::FromKeyMessage(0x41, true, false, 0x1249), 0x3F410000, 0, false},
        {"left Shift and right Ctrl sides", KeyCode::FromKeyMessage(0x41, true, false, 0x0008 | 0x0010 | 0x0001 | 0x0004),
         0x23410000, 0x01 | 0x08, false},
        {"left and right Alt and Cmd sides", KeyCode::FromKeyMessage(0x41, true, false, 0x0040 | 0x0080 | 0x0100 | 0x0200 | 0x0400 | 0x0800),
         0x2C410000, 0x10 | 0x20 | 0x40 | 0x80, false},
        {"a side flag without its modifier", KeyCode::FromKeyMessage(0x41, true, false, 0x0010), 0x20410000, 0, false},
        {"typed character keeps 16 bits", KeyCode::FromCharMessage(0x20AC, 0x0008), 0x020020AC, 0, false},
        {"typed character drops the rest", KeyCode::FromCharMessage(0x12345, 0), 0x00002345, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key.code, c.code);
        EXPECT_EQ(c.key.sideBits, c.sideBits);
        EXPECT_EQ(c.key.previousState, c.previousState);
    }
    KeyCode empty;
    // The empty code is a value of its own. It differs from 0x20000000, which is what parsing an
    // empty text gives.
    EXPECT_EQ(empty.code, 0x80000000u);
}

// Each row reads a key text, then writes the code back both ways. Where the code is
// one that a key text can express, the written key text reads back to the same code.
TEST(KeyCode, KeyTextsParseAndWriteBack)
{
    struct Case {
        const char* name;
        const WChar* text;
        uint32_t code;
        const char* keyText;
        const char* displayText;
        // False where a named key came out as key 0. It is written as "[0]", which reads back as a
        // character without the down bit: 0x24000000 becomes "Alt+[0]" and then 0x04000000.
        bool roundTrips;
    };
    // Modifiers are found anywhere in the text and in any case, but are written in the fixed order
    // Ctrl, Alt, Shift, Cmd. Bracketed numbers keep their low 16 bits: 70000 - 65536 = 4464, or
    // 0x1170. 4294967361 is 2^32 + 65, so wrapping would give 65; saturating at the largest int32
    // gives 0xFFFF instead.
    const Case cases[] = {
        {"named key with Alt", QSW("Alt+VKEY_F4"), 0x24730000, "Alt+VKEY_F4", "Alt+F4", true},
        {"lower case reads as upper case", QSW("ctrl+shift+vkey_a"), 0x23410000, "Ctrl+Shift+VKEY_A", "Ctrl+Shift+A", true},
        {"a key name holding SHIFT sets Shift", QSW("VKEY_SHIFT"), 0x22100000, "Shift+VKEY_SHIFT", "Shift+Shift", true},
        {"the name runs to the end, so a modifier after it spoils it", QSW("VKEY_A+CTRL"), 0x21000000, "Ctrl+[0]",
         "Ctrl+", false},
        {"Cmd as written back", QSW("Cmd+VKEY_F4"), 0x28730000, "Cmd+VKEY_F4", "Cmd+F4", true},
        {"Cmd spelt out", QSW("Command+VKEY_F4"), 0x28730000, "Cmd+VKEY_F4", "Cmd+F4", true},
        {"every modifier", QSW("Shift+Cmd+Alt+Ctrl+VKEY_HOME"), 0x2F240000, "Ctrl+Alt+Shift+Cmd+VKEY_HOME",
         "Ctrl+Alt+Shift+Cmd+Home", true},
        {"a shared key writes its first name and first display name", QSW("VKEY_HANGUL"), 0x20150000, "VKEY_HANGEUL",
         "Kana", true},
        {"Tab has no display name", QSW("VKEY_TAB"), 0x20090000, "VKEY_TAB", "", true},
        {"unknown key name is key 0", QSW("Alt+VKEY_NOPE"), 0x24000000, "Alt+[0]", "Alt+", false},
        {"character keeps Alt", QSW("Alt+x"), 0x04000078, "Alt+[120]", "Alt+x", true},
        {"character drops Ctrl", QSW("Ctrl+x"), 0x00000078, "[120]", "x", true},
        {"character drops Shift and is not upper-cased", QSW("Shift+q"), 0x00000071, "[113]", "q", true},
        {"character code", QSW("[65]"), 0x00000041, "[65]", "A", true},
        {"character code keeps its low 16 bits", QSW("[70000]"), 0x00001170, "[4464]", "", true},
        {"character code read with blanks and sign", QSW("Alt+[ +66]"), 0x04000042, "Alt+[66]", "Alt+B", true},
        {"negative character code", QSW("[-1]"), 0x0000FFFF, "[65535]", "", true},
        {"a code past int32 saturates, it does not wrap", QSW("[4294967361]"), 0x0000FFFF, "[65535]", "", true},
        {"character code without digits", QSW("[x]"), 0x00000000, "[0]", "", true},
        {"closing bracket before the opening one", QSW("]5["), 0x00000000, "[0]", "", true},
        {"opening bracket alone", QSW("Alt+[12"), 0x20000000, "[0]", "", false},
        {"empty text", QSW(""), 0x20000000, "[0]", "", false},
        {"space", QSW("[32]"), 0x00000020, "[32]", "", true},
        {"control character", QSW("[1]"), 0x00000001, "[1]", "Ctrl+A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyCode key = KeyCode::Parse(WString(c.text));
        EXPECT_EQ(key.code, c.code) << std::hex << key.code;
        // A key text can't say which side a modifier is on, so parsing leaves the side bits empty.
        EXPECT_EQ(key.sideBits, 0u);
        EXPECT_FALSE(key.previousState);
        EXPECT_EQ(Utf8(KeyCode::ToString(key.code)), c.keyText);
        EXPECT_EQ(Utf8(KeyCode::ToDisplayText(key.code)), c.displayText);
        if (c.roundTrips) {
            EXPECT_EQ(KeyCode::Parse(KeyCode::ToString(key.code)).code, key.code);
        }
    }
}

// Codes that no key text makes: the modifiers of a character, the empty code, keys
// without a name, and the spare modifier, which neither form shows.
TEST(KeyCode, TextsOfCodesNoKeyTextMakes)
{
    // Nothing in this test parses a text, so it builds the name tables itself before turning codes
    // into names.
    KeyCode::BuildKeyNameTables();
    struct Case {
        uint32_t code;
        const char* keyText;
        const char* displayText;
    };
    // Character codes 1 to 26 display as Ctrl plus a letter, so 0x01000001 shows Ctrl twice: once
    // for the modifier and once for the character. 27 has no letter and shows nothing. For
    // 0x81000000 only the modifier is written, since the empty code has no key part.
    const Case cases[] = {
        {0x01000001, "Ctrl+[1]", "Ctrl+Ctrl+A"},
        {0x0300001A, "Ctrl+Shift+[26]", "Ctrl+Shift+Ctrl+Z"},
        {0x0000001B, "[27]", ""},
        {0x0000007E, "[126]", "~"},
        {0x0000007F, "[127]", ""},
        {0x000020AC, "[8364]", ""},
        {0x80000000, "", ""},
        {0x81000000, "Ctrl+", "Ctrl+"},
        {0x20FF0000, "", ""},
        {0x20080000, "VKEY_BACK", ""},
        {0x20190000, "VKEY_HANJA", "Hanja"},
        {0x20920000, "VKEY_OEM_FJ_JISHO", "NEC Equal"},
        {0x20600000, "VKEY_NUMPAD0", "Numpad 0"},
        {0x20870000, "VKEY_F24", "F24"},
        {0x206A0000, "VKEY_MULTIPLY", "*"},
        {0x20B70000, "VKEY_LAUNCH_APP2", "Launch App 2"},
        {0x00730000, "VKEY_F4", "F4"},           // a key going up
        {0x34730000, "Alt+VKEY_F4", "Alt+F4"},   // the spare modifier
        {0x60730000, "VKEY_F4", "F4"},           // bit 30
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(Utf8(KeyCode::ToString(c.code)), c.keyText);
        EXPECT_EQ(Utf8(KeyCode::ToDisplayText(c.code)), c.displayText);
    }
}

// The two tables against each other: every virtual key with a key name also has a
// display name (but Backspace and Tab), and none without one has. Every key text reads
// back to its code, but a name holding "SHIFT" reads back with Shift added.
TEST(KeyCode, EveryNamedKeyHasADisplayNameAndReadsBack)
{
    KeyCode::BuildKeyNameTables();
    int named = 0;
    // Starts at 1 because key 0 is what an unknown name turns into, not a key with a name.
    for (uint32_t virtualKey = 1; virtualKey <= 0xFF; ++virtualKey) {
        SCOPED_TRACE(testing::Message() << std::hex << virtualKey);
        // This constructor sets the down bit, as Parse does for a named key, so the codes can be
        // compared without masking.
        const KeyCode key(virtualKey, 0);
        const std::string keyText = Utf8(KeyCode::ToString(key.code));
        const std::string displayText = Utf8(KeyCode::ToDisplayText(key.code));
        if (keyText.empty()) {
            EXPECT_EQ(displayText, "");
            continue;
        }
        ++named;
        EXPECT_EQ(displayText.empty(), virtualKey == 0x08 || virtualKey == 0x09);
        const uint32_t readBack = KeyCode::Parse(KeyCode::ToString(key.code)).code;
        // VKEY_SHIFT is 0x20100000 and reads back as 0x22100000. kShift is the bit inside a code,
        // unlike kFlagShift, which is a flag passed to the constructor.
        EXPECT_EQ(readBack, keyText.find("SHIFT") == std::string::npos ? key.code : key.code | KeyCode::kShift);
        // With Shift already set, a name holding SHIFT adds nothing new, so here every key must
        // read back exactly.
        const KeyCode withAll(virtualKey, KeyCode::kFlagCtrl | KeyCode::kFlagAlt | KeyCode::kFlagShift | KeyCode::kFlagCmd);
        EXPECT_EQ(KeyCode::Parse(KeyCode::ToString(withAll.code)).code, withAll.code);
    }
    // 149 names, four of which share a key with an earlier one.
    EXPECT_EQ(named, 145);
}

// 0x1273 is cut to 0x73, and the top byte is down 0x20 + spare 0x10 + Alt 0x04 = 0x34. The flag
// 0x0080 is kept as a side bit because Alt is set with it.
TEST(KeyCode, KeyNameFormTakesTheLowByteAndTheModifiers)
{
    const KeyCode key(0x1273, KeyCode::kFlagAlt | KeyCode::kFlagSpare | 0x0080);
    EXPECT_EQ(key.code, 0x34730000u);
    EXPECT_EQ(key.sideBits, 0x10u); // left Alt
    EXPECT_FALSE(key.previousState);
}

TEST(KeyCode, BindingsMatchVirtualKeysWholeAndCharactersAcrossCtrlAndShift)
{
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t other;
        bool matches;
    };
    // Down (Ctrl 0x01000000, Shift 0x02000000, Alt 0x04000000, down bit 0x20000000).
    const Case kCases[] = {
        {"the same virtual key", 0x20280000, 0x20280000, true},
        {"a virtual key with Shift", 0x20280000, 0x22280000, false},
        {"a virtual key with Ctrl", 0x20280000, 0x21280000, false},
        {"another virtual key", 0x20280000, 0x20260000, false},
        {"a character with Ctrl", 0x00000061, 0x01000061, true},
        {"a character with Ctrl and Shift", 0x00000061, 0x03000061, true},
        {"a character with Alt", 0x00000061, 0x04000061, false},
        {"another character", 0x00000061, 0x00000062, false},
        {"a character against a virtual key", 0x00000041, 0x20410000, false},
        {"the empty code against a character with Ctrl", 0x80000000, 0x01000000, false},
        {"the empty code itself", 0x80000000, 0x80000000, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Checked both ways round, because the result must not depend on which code is the binding
        // and which the pressed key.
        EXPECT_EQ(KeyCode::Matches(c.code, c.other), c.matches);
        EXPECT_EQ(KeyCode::Matches(c.other, c.code), c.matches);
    }
}

// The parameter gives the form that Parse can read, "Alt+VKEY_F4", and not the display form
// "Alt+F4". The second constructor argument comes back from IsFromInput().
TEST(KeyParam, ItsTextIsTheKeyText)
{
    KeyCode::BuildKeyNameTables();
    RCPtr<LKeyParam> paramRCPtr(new LKeyParam(KeyCode::FromKeyMessage(0x73, true, false, 0x0040), true));
    EXPECT_EQ(Utf8(paramRCPtr->ToString()), "Alt+VKEY_F4");
    EXPECT_TRUE(paramRCPtr->IsFromInput());
}

} // namespace KeyCodeTests
} // namespace QS
