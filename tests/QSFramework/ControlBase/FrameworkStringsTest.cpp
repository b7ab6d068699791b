// The framework's built-in texts for the OpenGL failure messages, in all nine locales,
// and the application's string table that the renderers read them through.
#include "QSFramework/ControlBase/FrameworkStrings.h"

#include <gtest/gtest.h>

#include <string>

#include "QSFramework/Application/FrameworkApp.h"

namespace QS {
namespace {

constexpr uint32_t kLocales[] = {9, 10, 7, 0x11, 0xC, 0x10, 0x12, 0x7C04, 4};

const WChar* const kGlIds[] = {
    QSW("GL_ERROR_CAPTION"),
    QSW("GL_ERROR_MESSAGE_GET_PROC_ADDRESS"),
    QSW("GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT"),
    QSW("GL_ERROR_MESSAGE_SET_PIXEL_FORMAT"),
    QSW("GL_ERROR_MESSAGE_CREATE_CONTEXT"),
    QSW("GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT"),
    QSW("GL_ERROR_UPDATE_DRIVER"),
};

std::string Utf8(const WString& text)
{
    return text.ToUtf8().GetString();
}

std::string TextIn(uint32_t locale, const WChar* id)
{
    const RCPtr<LStringTable> tableRCPtr = GetFrameworkStringTable()->Clone();
    tableRCPtr->SetCurrentLocale(locale);
    WString text;
    EXPECT_TRUE(tableRCPtr->GetString(id, text)) << Utf8(WString(id));
    return Utf8(text);
}

TEST(FrameworkStrings, OneTableBuiltOnceWithItsIdsKnown)
{
    const ConstRCPtr<LStringTable> tableRCPtr = GetFrameworkStringTable();
    ASSERT_TRUE(tableRCPtr);
    EXPECT_EQ(GetFrameworkStringTable().Get(), tableRCPtr.Get());

    const Array<WString>& known = LStringTable::GetKnownStringIds();
    for (const WChar* id : kGlIds) {
        bool found = false;
        for (uint32_t i = 0; i < known.GetCount(); ++i)
            found = found || known[i].Equals(id);
        EXPECT_TRUE(found) << Utf8(WString(id));
    }
}

TEST(FrameworkStrings, EveryGlIdHasAnEmptyHelpAndATextInEachLocale)
{
    const ConstRCPtr<LStringTable> tableRCPtr = GetFrameworkStringTable();
    for (const WChar* id : kGlIds) {
        SCOPED_TRACE(Utf8(WString(id)));
        LStringTable::Entry entry;
        ASSERT_TRUE(tableRCPtr->GetEntry(id, entry));
        EXPECT_TRUE(entry.help.IsEmpty());
        EXPECT_EQ(entry.texts.size(), std::size(kLocales));
        for (uint32_t locale : kLocales) {
            SCOPED_TRACE(locale);
            ASSERT_EQ(entry.texts.count(locale), 1u);
            EXPECT_FALSE(entry.texts.at(locale).IsEmpty());
        }
    }
}

// The renderer puts the error number and its description in place of the first "%d"
// and "%s": every translation must carry exactly those two, in that order, and the
// messages without them no '%' at all.
TEST(FrameworkStrings, PlaceholdersAgreeAcrossLocales)
{
    const ConstRCPtr<LStringTable> tableRCPtr = GetFrameworkStringTable();
    for (const WChar* id : kGlIds) {
        LStringTable::Entry entry;
        ASSERT_TRUE(tableRCPtr->GetEntry(id, entry));
        const std::string english = Utf8(entry.texts.at(9));
        const bool formatted = english.find('%') != std::string::npos;
        for (uint32_t locale : kLocales) {
            const std::string text = Utf8(entry.texts.at(locale));
            SCOPED_TRACE(text);
            const size_t d = text.find("%d"), s = text.find("%s");
            size_t percents = 0;
            for (char c : text)
                percents += c == '%' ? 1 : 0;
            if (formatted) {
                EXPECT_EQ(percents, 2u);
                ASSERT_NE(d, std::string::npos);
                ASSERT_NE(s, std::string::npos);
                EXPECT_LT(d, s);
            } else {
                EXPECT_EQ(percents, 0u);
            }
        }
    }
}

TEST(FrameworkStrings, TextsByLocale)
{
    struct Case {
        uint32_t locale;
        const WChar* id;
        const char* expected;
    };
    const Case cases[] = {
        // A fresh table's chain (current 0) ends at the English texts.
        {0, QSW("GL_ERROR_CAPTION"), "OpenGL Error"},
        {0, QSW("GL_ERROR_MESSAGE_GET_PROC_ADDRESS"),
         "wglGetProcAddress(\"wglGetExtensionsStringARB\") failed with error %d: %s."},
        {0, QSW("GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT"), "wglMakeCurrent failed with error %d: %s."},
        {0, QSW("GL_ERROR_MESSAGE_SET_PIXEL_FORMAT"), "SetPixelFormat failed."},
        {0, QSW("GL_ERROR_MESSAGE_CREATE_CONTEXT"), "wglCreateContext failed."},
        {0, QSW("GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT"), "ChoosePixelFormat failed."},
        {0, QSW("GL_ERROR_UPDATE_DRIVER"),
         "Updating your video card driver, with the latest driver from the manufacturer of your video card, may "
         "solve this issue."},
        // The caption in every locale.
        {9, QSW("GL_ERROR_CAPTION"), "OpenGL Error"},
        {10, QSW("GL_ERROR_CAPTION"), "Error OpenGL"},
        {7, QSW("GL_ERROR_CAPTION"), "OpenGL-Fehler"},
        {0x11, QSW("GL_ERROR_CAPTION"), "OpenGLエラー"},
        {0xC, QSW("GL_ERROR_CAPTION"), "Erreur OpenGL"},
        {0x10, QSW("GL_ERROR_CAPTION"), "Errore OpenGL"},
        {0x12, QSW("GL_ERROR_CAPTION"), "OpenGL 오류"},
        {0x7C04, QSW("GL_ERROR_CAPTION"), "OpenGL 錯誤"},
        {4, QSW("GL_ERROR_CAPTION"), "OpenGL 错误"},
        // A locale the table lacks falls back to English.
        {1043, QSW("GL_ERROR_MESSAGE_SET_PIXEL_FORMAT"), "SetPixelFormat failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(WString(c.id)) + " in " + std::to_string(c.locale));
        EXPECT_EQ(TextIn(c.locale, c.id), c.expected);
    }
}

TEST(FrameworkStrings, ApplicationTableIsTheFrameworkOneUntilASkinSetsItsOwn)
{
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp);
    EXPECT_EQ(appRCPtr->GetStringTable().Get(), GetFrameworkStringTable().Get());

    LStringTable::EntryMap entries;
    entries[WString(QSW("GL_ERROR_CAPTION"))].texts[9] = QSW("Skin caption");
    const ConstRCPtr<LStringTable> skinRCPtr(new LStringTable(entries));
    appRCPtr->SetStringTable(skinRCPtr);
    EXPECT_EQ(appRCPtr->GetStringTable().Get(), skinRCPtr.Get());
    WString caption;
    EXPECT_TRUE(appRCPtr->GetStringTable()->GetString(QSW("GL_ERROR_CAPTION"), caption));
    EXPECT_EQ(Utf8(caption), "Skin caption");

    appRCPtr->SetStringTable(nullptr);
    EXPECT_EQ(appRCPtr->GetStringTable().Get(), GetFrameworkStringTable().Get());
}

} // namespace
} // namespace QS
