/*
 * Checks how the message and the caption of the start-up error box are chosen: each comes from the
 * string table when the table has its key, and from the built-in constants otherwise. Table()
 * builds a small English-only table for a case, GetStartupErrorTexts fills both strings, and U()
 * turns them into standard strings for the comparison. The two texts are decided separately, so a
 * table with only one of the keys gives one text from each source.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "QSFramework/Application/StartupErrorBox.h"
#include "QSFramework/ControlBase/StringTable.h"

namespace StartupErrorBoxTests {

using QS::WString;

std::u16string U(const WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

QS::ConstRCPtr<QS::LStringTable> Table(const std::map<const QS::WChar*, const QS::WChar*>& texts)
{
    QS::LStringTable::EntryMap entries;
    for (const auto& [id, text] : texts)
        entries[WString(id)].texts[QS::LStringTable::kEnglishLocale] = WString(text);
    return QS::LStringTable::Create(entries);
}

TEST(StartupErrorBox, TakesTheTablesTextsWhereItHasThemAndTheBuiltInOnesElse)
{
    const WString builtInText(QS::kStartupErrorText);
    const WString builtInCaption(QS::kStartupErrorCaption);
    struct Case {
        const char* name;
        QS::ConstRCPtr<QS::LStringTable> table;
        WString text;
        WString caption;
    };
    const Case kCases[] = {
        {"no table", nullptr, builtInText, builtInCaption},
        {"both keys", Table({{QSW("STARTUP_ERROR"), QSW("Start failed.")}, {QSW("STARTUP_ERROR_CAPTION"), QSW("Panel")}}),
         WString(QSW("Start failed.")), WString(QSW("Panel"))},
        {"text only", Table({{QSW("STARTUP_ERROR"), QSW("Start failed.")}}), WString(QSW("Start failed.")),
         builtInCaption},
        {"an empty text is a text", Table({{QSW("STARTUP_ERROR_CAPTION"), QSW("")}}), builtInText, WString()},
        {"other keys only", Table({{QSW("EXCEPTION_ID"), QSW("Error %d")}}), builtInText, builtInCaption},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so a text the call leaves alone would show; an empty caption from the
        // table has to replace it too.
        WString text(QSW("left over"));
        WString caption(QSW("left over"));
        QS::GetStartupErrorTexts(c.table, text, caption);
        EXPECT_EQ(U(text), U(c.text));
        EXPECT_EQ(U(caption), U(c.caption));
    }
}

} // namespace StartupErrorBoxTests
