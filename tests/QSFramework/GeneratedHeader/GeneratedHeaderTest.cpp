// The string-id header the generator wrote at build time, compiled: each constant has a
// valid identifier and spells its id exactly, escapes and all.
#include <gtest/gtest.h>

#include <string_view>

// What the Windows character-type header gives the generated code.
using _TCHAR = char;
#define _T(text) text

#include "StringTables.h"

namespace GeneratedHeaderTests {

TEST(GeneratedStringTablesHeader, ConstantsSpellTheIds)
{
    struct Case {
        const char* constant;
        std::string_view id;
    };
    const Case cases[] = {
        {SID_LABEL, "LABEL"},
        {SID_dotted_id, "dotted.id"},
        {SID_dash_id, "dash-id"},
        {SID_Quote_Inside, "Quote\"Inside"},
        {SID_Back_slash, "Back\\slash"},
        {SID_with_space, "with space"},
        {SID_tab_char, "tab\tchar"},
        {SID_caf_, "caf\xC3\xA9"},
        {SID_3D, "3D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(std::string_view(c.constant), c.id);
    }
}

} // namespace GeneratedHeaderTests
