/*
 * Checks how a key or character message is packed into one 32-bit key code and how such a code
 * becomes text. The first test compares freshly built key codes with literal values, the second
 * feeds raw codes to ToString, and the third goes through a key parameter that wraps a key code.
 * The two text tests build the name tables first.
 */
#include <gtest/gtest.h>

#include <string>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/Application/KeyParam.h"

namespace QS {
namespace {

std::string Narrow(const WString& text)
{
    return std::string(text.ToUtf8().GetString());
}

TEST(KeyCode, BuildersPlaceKeyCharacterAndModifiers)
{
    struct Case {
        const char* name;
        KeyCode key;
        uint32_t code;
        uint32_t sideBits;
        bool previousState;
    };
    // Worked example from the first row: key 0x73 lands in bits 16 to 23, the down state adds
    // 0x20000000 and Alt adds 0x04000000, which gives 0x24730000. The key-up row lacks the 0x20
    // bit, and the character rows use the low 16 bits instead.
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
    // An empty key code has its top bit set, which keeps it distinct from code 0, a character that
    // prints as [0] in the next test.
    KeyCode empty;
    EXPECT_EQ(empty.code, 0x80000000u);
}

TEST(KeyCode, KeyTextNamesTheKeyOnceTheTableIsBuilt)
{
    KeyCode::BuildKeyNameTables();
    struct Case {
        uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {0x24730000, "Alt+VKEY_F4"},
        {0x3F410000, "Ctrl+Alt+Shift+Cmd+VKEY_A"},
        {0x20150000, "VKEY_HANGEUL"}, // the first of the key's names in name order
        {0x20190000, "VKEY_HANJA"},
        {0x20920000, "VKEY_OEM_FJ_JISHO"},
        {0x20300000, "VKEY_0"},
        {0x20690000, "VKEY_NUMPAD9"},
        {0x20870000, "VKEY_F24"},
        {0x20B70000, "VKEY_LAUNCH_APP2"},
        {0x20FF0000, ""},            // a key without a name
        {0x01000041, "Ctrl+[65]"},   // a character
        {0x00000000, "[0]"},
        {0x80000000, ""},            // the empty key code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Narrow(KeyCode::ToString(c.code)), c.text);
    }
}

TEST(KeyParam, ItsTextIsTheKeyText)
{
    // Built again here so that this test also passes when it is run alone.
    KeyCode::BuildKeyNameTables();
    RCPtr<LKeyParam> paramRCPtr(new LKeyParam(KeyCode::FromKeyMessage(0x73, true, false, 0x0040), true));
    EXPECT_EQ(Narrow(paramRCPtr->ToString()), "Alt+VKEY_F4");
    EXPECT_TRUE(paramRCPtr->IsFromInput());
}

} // namespace
} // namespace QS
