// The framework's built-in texts: one table per process holding exactly its ids, each
// with an empty help text and a text in all nine locales whose placeholders match the
// English one, the fixed texts as written, the usual locale chain, and the application's
// string table that reads through it until a skin sets its own.
#include "QSFramework/ControlBase/FrameworkStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "QSFramework/Application/FrameworkApp.h"
#include "tests/Support/TestText.h"

namespace QS {
namespace FrameworkStringsTests {

// The order is also the column order of the rows in FixedTranslations, so moving or inserting an
// entry shifts what each column there is compared with. The first entry is English.
constexpr uint32_t kLocales[] = {9, 10, 7, 0x11, 0xC, 0x10, 0x12, 0x7C04, 4};
constexpr size_t kLocaleCount = std::size(kLocales);
constexpr uint32_t kFrench = 0xC;

// Every id with its English text and that text's conversions, in order, as callers
// format them.
struct IdCase {
    // The conversions are written out and not scanned from the English text, so a wrong English
    // text is caught as well as a wrong translation.
    const char* id;
    const char* english;
    std::vector<std::string> placeholders;
};

const std::vector<IdCase>& AllIds()
{
    // Built once, on the first call, and shared by the tests through a reference. The order is
    // free, since the test that compares the ids with the table sorts them first. A new framework
    // text needs a row here and a new count in that test.
    static const std::vector<IdCase> ids = {
        {"UNDO_IN_PROGRESS", "Undo in progress...", {}},
        {"REDO_IN_PROGRESS", "Redo in progress...", {}},
        {"EXCEPTION_ID", "The application has encountered Error ID %d.  Please contact Q-Sonde Technical Support.",
         {"%d"}},
        {"EDIT_CUT", "Cut", {}},
        {"EDIT_COPY", "Copy", {}},
        {"EDIT_PASTE", "Paste", {}},
        {"EDIT_DELETE", "Delete", {}},
        {"STARTUP_ERROR", "The application encountered problems during startup and will now close.", {}},
        {"STARTUP_ERROR_CAPTION", "Error", {}},
        {"ERRORPNG_OPEN", "[read_png_file] File %s could not be opened for reading", {"%s"}},
        {"ERRORPNG_NOT_PNG", "[read_png_file] File %s is not recognized as a PNG file", {"%s"}},
        {"ERRORPNG_READ_STRUCT", "[read_png_file] png_create_read_struct failed", {}},
        {"ERRORPNG_INFO_STRUCT_READ", "[read_png_file] png_create_info_struct failed", {}},
        {"ERRORPNG_INIT_IO", "[read_png_file] Error during init_io", {}},
        {"ERRORPNG_READ_IMAGE", "[read_png_file] Error during read_image", {}},
        {"ERRORPNG_OPEN_FOR_WRITING", "[write_png_file] File %s could not be opened for writing", {"%s"}},
        {"ERRORPNG_WRITE_STRUCT", "[write_png_file] png_create_write_struct failed", {}},
        {"ERRORPNG_INFO_STRUCT_WRITE", "[write_png_file] png_create_info_struct failed", {}},
        {"ERRORPNG_WRITE_HEADER", "[write_png_file] Error during writing header", {}},
        {"ERRORPNG_WRITE_BYTES", "[write_png_file] Error during writing bytes", {}},
        {"ERRORPNG_END_OF_WRITE", "[write_png_file] Error during end of write", {}},
        {"GL_ERROR_CAPTION", "OpenGL Error", {}},
        {"GL_ERROR_MESSAGE_GET_PROC_ADDRESS",
         "wglGetProcAddress(\"wglGetExtensionsStringARB\") failed with error %d: %s.",
         {"%d", "%s"}},
        {"GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT", "wglMakeCurrent failed with error %d: %s.", {"%d", "%s"}},
        {"GL_ERROR_MESSAGE_SET_PIXEL_FORMAT", "SetPixelFormat failed.", {}},
        {"GL_ERROR_MESSAGE_CREATE_CONTEXT", "wglCreateContext failed.", {}},
        {"GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT", "ChoosePixelFormat failed.", {}},
        {"GL_ERROR_UPDATE_DRIVER",
         "Updating your video card driver, with the latest driver from the manufacturer of your video card, may "
         "solve this issue.",
         {}},
        {"HOURS_SINGULAR", "Hour", {}},
        {"HOURS_PLURAL", "Hours", {}},
        {"MINUTES_SINGULAR", "Minute", {}},
        {"MINUTES_PLURAL", "Minutes", {}},
        {"SECONDS_SINGULAR", "Second", {}},
        {"SECONDS_PLURAL", "Seconds", {}},
        {"REMAINING", "Remaining", {}},
    };
    return ids;
}

using TestSupport::Utf8;

// Fetches one entry and names the id if it is not found. EXPECT is used because ASSERT cannot
// leave a function that returns a value. After a failure the caller gets an entry with no texts,
// so callers check for a locale before they read it.
LStringTable::Entry EntryOf(const char* id)
{
    LStringTable::Entry entry;
    EXPECT_TRUE(GetFrameworkStringTable()->GetEntry(WString(id).GetString(), entry)) << id;
    return entry;
}

// The printf conversions of a format text, in order: '%', flags, width, precision and
// length, then the conversion letter. "%%" is a literal and no conversion; a '%' at the
// end, which would garble the formatted text, shows up as a lone "%".
std::vector<std::string> Placeholders(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        // Steps over both signs, one here and one in the loop header. In "100%% of %s" the scan
        // goes from index 3 to 5 and then finds just "%s".
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t end = i + 1;
        // Runs over flags, digits, point, star and length letters up to the first other byte,
        // which is taken as the conversion letter: "%-5.2lf" stops at 'f'. A space is a flag, so
        // "50% off" would yield "% o"; a literal percent sign in a text has to be doubled.
        while (end < text.size() && std::string("-+ #0123456789.*hlLqjzt").find(text[end]) != std::string::npos)
            ++end;
        // At the end of the text there is no conversion letter to include, so the piece stops with
        // the last byte. Otherwise exactly one byte is added, which keeps the multi-byte character
        // after "%d" in "ID %d가" out of the result.
        out.push_back(text.substr(i, end < text.size() ? end - i + 1 : end - i));
        // Resumes after the conversion letter, because the loop header adds one more.
        i = end;
    }
    return out;
}

// Tests the helper and not the framework. The check of the translations depends on it, and a
// scanner that overlooked a conversion would let a text with a surplus one pass.
TEST(FrameworkStrings, PlaceholderScanner)
{
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"plain", {}},
        {"%d: %s.", {"%d", "%s"}},
        {"100%% of %s", {"%s"}},
        {"%-5.2lf then %u", {"%-5.2lf", "%u"}},
        {"ID %d가", {"%d"}},
        {"trailing %", {"%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Placeholders(c.text), c.expected);
    }
}

TEST(FrameworkStrings, OneTableAcrossCallsAndThreads)
{
    const ConstRCPtr<LStringTable> tableRCPtr = GetFrameworkStringTable();
    // ASSERT stops the test here, since the comparisons that follow would also hold if each call
    // returned null.
    ASSERT_TRUE(tableRCPtr);
    EXPECT_EQ(GetFrameworkStringTable().Get(), tableRCPtr.Get());

    // The vector has its full size before a thread starts, and each thread writes to its own slot,
    // so nothing is reallocated or shared and no lock is needed.
    std::vector<const LStringTable*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetFrameworkStringTable().Get(); });
    // Joining has to come before the slots are read: it ends the writes and makes them visible to
    // this thread.
    for (std::thread& thread : threads)
        thread.join();
    for (const LStringTable* table : seen)
        EXPECT_EQ(table, tableRCPtr.Get());
}

TEST(FrameworkStrings, HoldsExactlyItsIdsAndMakesThemKnown)
{
    Array<LStringTable::IdAndText> strings;
    // This call also obtains the table, so its ids have been made known by the time the list of
    // known ids is read below.
    GetFrameworkStringTable()->GetAllStrings(strings);
    std::vector<std::string> held;
    for (uint32_t i = 0; i < strings.GetCount(); ++i)
        held.push_back(Utf8(strings[i].first));
    std::vector<std::string> expected;
    for (const IdCase& c : AllIds())
        expected.push_back(c.id);
    // The expected ids are sorted but the held ones are not, so the comparison also requires
    // GetAllStrings to deliver the ids in ascending order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(held, expected);
    // A fixed number next to the comparison: removing an id from both the table and the list above
    // would leave them equal, but not at 35.
    EXPECT_EQ(held.size(), 35u);

    // The list is asked for without naming a table, so it can hold ids of other tables too. The
    // test therefore looks for each id in it and does not compare the whole.
    const Array<WString>& known = LStringTable::GetKnownStringIds();
    for (const IdCase& c : AllIds()) {
        bool found = false;
        for (uint32_t i = 0; i < known.GetCount(); ++i)
            found = found || Utf8(known[i]) == c.id;
        EXPECT_TRUE(found) << c.id;
    }
}

// Every id: an empty help text, exactly the nine locales, none of them empty, the given
// English text, and in every locale the English text's conversions in the same order.
TEST(FrameworkStrings, EveryIdHasItsNineTextsWithTheEnglishPlaceholders)
{
    for (const IdCase& c : AllIds()) {
        SCOPED_TRACE(c.id);
        const LStringTable::Entry entry = EntryOf(c.id);
        EXPECT_TRUE(entry.help.IsEmpty());
        // The count and the lookup of each locale below together mean exactly these locales: with
        // nine texts and nine distinct locales found, there is no room for another.
        ASSERT_EQ(entry.texts.size(), kLocaleCount);
        for (uint32_t locale : kLocales) {
            SCOPED_TRACE(locale);
            // Has to stop the test on failure, because at() throws for a locale that is not there.
            ASSERT_EQ(entry.texts.count(locale), 1u);
            const std::string text = Utf8(entry.texts.at(locale));
            SCOPED_TRACE(text);
            EXPECT_FALSE(text.empty());
            // Order matters as much as number. The arguments are passed by position, so a
            // translation with "%s" before "%d" where the English has "%d" first would read an
            // integer as a pointer.
            EXPECT_EQ(Placeholders(text), c.placeholders);
        }
        EXPECT_EQ(Utf8(entry.texts.at(9)), c.english);
    }
}

// The rows whose every translation is fixed, in kLocales order.
TEST(FrameworkStrings, FixedTranslations)
{
    struct Case {
        const char* id;
        // A row needs all nine texts. Initialising with fewer compiles and leaves null pointers at
        // the end, which are no valid strings to compare with.
        const char* texts[kLocaleCount];
    };
    // Spaces and punctuation count here, such as the two spaces between the sentences of
    // EXCEPTION_ID. The French redo text spells its last character as bytes, so that it cannot be
    // mistaken for three full stops when reading or editing the row.
    const Case cases[] = {
        {"UNDO_IN_PROGRESS",
         {"Undo in progress...", "Deshaciendo...", "Rückgängig wird ausgeführt...", "元に戻しています...",
          "Annulation en cours...", "Annullamento in corso...", "실행 취소 진행 중...", "復原中...", "取消进行中..."}},
        {"REDO_IN_PROGRESS",
         {"Redo in progress...", "Rehaciendo...", "Wiederholen wird ausgeführt...", "やり直しています...",
          "Rétablissement en cours\xE2\x80\xA6", "Ripetizione in corso...", "재실행 진행 중...", "取消復原中...",
          "重做进行中..."}},
        {"EXCEPTION_ID",
         {"The application has encountered Error ID %d.  Please contact Q-Sonde Technical Support.",
          "La aplicación devolvió un error. ID: %d.  Ponte en contacto con el soporte técnico de Q-Sonde.",
          "Der Fehler mit der ID %d ist aufgetreten.  Bitte kontaktieren Sie den Technischen Support von Q-Sonde.",
          "アプリケーションでエラーID %d が発生しました。  Q-Sonde テクニカル サポートにご連絡ください。",
          "L'application a rencontré l'erreur ID %d.  Veuillez contacter l'assistance technique de Q-Sonde.",
          "Si è verificato l'errore ID %d nell'applicazione.  Rivolgersi al servizio di assistenza tecnica di "
          "Q-Sonde.",
          "해당 어플리케이션에 오류 ID %d가 발생했습니다.  Q-Sonde 기술 지원에 연락하시기 바랍니다.",
          "應用程式發生錯誤 ID %d。  請聯絡 Q-Sonde 技術支援。", "该应用程序遇到错误 ID %d。  请联系 Q-Sonde 技术支持。"}},
        {"EDIT_CUT", {"Cut", "Cortar", "Ausschneiden", "切り取り", "Couper", "Taglia", "자르기", "剪下", "剪切"}},
        {"STARTUP_ERROR_CAPTION", {"Error", "Error", "Fehler", "エラー", "Erreur", "Errore", "오류", "錯誤", "错误"}},
        {"GL_ERROR_CAPTION",
         {"OpenGL Error", "Error OpenGL", "OpenGL-Fehler", "OpenGLエラー", "Erreur OpenGL", "Errore OpenGL",
          "OpenGL 오류", "OpenGL 錯誤", "OpenGL 错误"}},
        {"REMAINING",
         {"Remaining", "restantes", "verbleibend", "残り", "restantes", "Rimanenti", "남은 시간", "剩餘", "剩余"}},
        {"HOURS_PLURAL", {"Hours", "horas", "Stunden", "時間", "heures", "Ore", "시간", "小時", "小时"}},
    };
    for (const Case& c : cases) {
        const LStringTable::Entry entry = EntryOf(c.id);
        for (size_t i = 0; i < kLocaleCount; ++i) {
            SCOPED_TRACE(std::string(c.id) + " in " + std::to_string(kLocales[i]));
            // Guards the at() in the next step and ends the test at the first locale that is not
            // there, with the id and locale in the trace.
            ASSERT_EQ(entry.texts.count(kLocales[i]), 1u);
            EXPECT_EQ(Utf8(entry.texts.at(kLocales[i])), c.texts[i]);
        }
    }
}

// Only the French redo text ends in the one ellipsis character; the others end in
// three full stops, and no other text of the table has the character at all.
TEST(FrameworkStrings, OnlyFrenchRedoEndsInAnEllipsisCharacter)
{
    // The three UTF-8 bytes of U+2026. It looks like "..." in many fonts, so the test compares
    // bytes.
    const std::string ellipsis = "\xE2\x80\xA6";
    for (const IdCase& c : AllIds()) {
        const LStringTable::Entry entry = EntryOf(c.id);
        for (const auto& [locale, text] : entry.texts) {
            const std::string utf8 = Utf8(text);
            SCOPED_TRACE(std::string(c.id) + " in " + std::to_string(locale) + ": " + utf8);
            const bool redo = std::string(c.id) == "REDO_IN_PROGRESS";
            const size_t found = utf8.find(ellipsis);
            if (redo && locale == kFrench) {
                // find returns the first occurrence. If that is already at size minus 3, the
                // character ends the text and does not occur earlier.
                EXPECT_EQ(found, utf8.size() - ellipsis.size());
                EXPECT_EQ(utf8.find("..."), std::string::npos);
            } else {
                EXPECT_EQ(found, std::string::npos);
                if (redo) {
                    // Needed before the substr: for a text of fewer than three bytes the
                    // subtraction would wrap around and substr would throw.
                    ASSERT_GE(utf8.size(), 3u);
                    EXPECT_EQ(utf8.substr(utf8.size() - 3), "...");
                }
            }
        }
    }
}

// A copy of the table answers by the usual chain: current locale, then fallback, then
// English; an unknown id is not found and leaves the output alone.
TEST(FrameworkStrings, LookupsFollowTheLocaleChain)
{
    struct Case {
        const char* name;
        uint32_t current;
        uint32_t fallback;
        const char* id;
        const char* expected;
    };
    // Locales 1043 and 1044 are not in the table and force the next step of the chain: with 7 as
    // fallback the German "Fehler" comes back, with 1044 the English text. The last row has both
    // locales present with different texts, so "Ore" shows which is asked first.
    const Case cases[] = {
        {"fresh table answers in English", 0, 9, "EDIT_PASTE", "Paste"},
        {"current locale", kFrench, 9, "REDO_IN_PROGRESS", "Rétablissement en cours\xE2\x80\xA6"},
        {"Traditional Chinese", 0x7C04, 9, "EDIT_DELETE", "刪除"},
        {"Simplified Chinese", 4, 9, "EDIT_DELETE", "删除"},
        {"missing current, fallback present", 1043, 7, "STARTUP_ERROR_CAPTION", "Fehler"},
        {"missing current and fallback", 1043, 1044, "GL_ERROR_MESSAGE_SET_PIXEL_FORMAT", "SetPixelFormat failed."},
        {"current wins over fallback", 0x10, 0x11, "HOURS_PLURAL", "Ore"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is shared by the whole process, so the locales are set on a copy made for each
        // row. Setting them on the shared table would change what other tests read, and one row's
        // locales would carry over into the next.
        const RCPtr<LStringTable> tableRCPtr = GetFrameworkStringTable()->Clone();
        tableRCPtr->SetCurrentLocale(c.current);
        tableRCPtr->SetFallbackLocale(c.fallback);
        WString text;
        EXPECT_TRUE(tableRCPtr->GetString(WString(c.id).GetString(), text));
        EXPECT_EQ(Utf8(text), c.expected);
    }

    // Starts with a text of its own, because an empty string could not show whether a failed
    // lookup cleared it.
    WString untouched(QSW("kept"));
    EXPECT_FALSE(GetFrameworkStringTable()->GetString(QSW("NO_SUCH_ID"), untouched));
    EXPECT_EQ(Utf8(untouched), "kept");
    // Ids are case-sensitive, as in every table.
    EXPECT_FALSE(GetFrameworkStringTable()->GetString(QSW("edit_cut"), untouched));
}

TEST(FrameworkStrings, ApplicationTableIsTheFrameworkOneUntilASkinSetsItsOwn)
{
    RCPtr<LFrameworkApp> appRCPtr(new LFrameworkApp);
    // Compares pointers and not contents: the application hands out the shared table itself and no
    // copy of it.
    EXPECT_EQ(appRCPtr->GetStringTable().Get(), GetFrameworkStringTable().Get());

    LStringTable::EntryMap entries;
    // The skin table has this single id and only an English text. That is enough for the lookup
    // below, since a fresh table answers in English with no locale set.
    entries[WString(QSW("GL_ERROR_CAPTION"))].texts[9] = QSW("Skin caption");
    const ConstRCPtr<LStringTable> skinRCPtr(new LStringTable(entries));
    appRCPtr->SetStringTable(skinRCPtr);
    // The skin's table replaces the framework's as a whole; the application returns the very
    // object it was given.
    EXPECT_EQ(appRCPtr->GetStringTable().Get(), skinRCPtr.Get());
    WString caption;
    EXPECT_TRUE(appRCPtr->GetStringTable()->GetString(QSW("GL_ERROR_CAPTION"), caption));
    EXPECT_EQ(Utf8(caption), "Skin caption");

    // Null means no table of its own, so the application returns to the shared one and
    // GetStringTable does not yield null.
    appRCPtr->SetStringTable(nullptr);
    EXPECT_EQ(appRCPtr->GetStringTable().Get(), GetFrameworkStringTable().Get());
}

} // namespace FrameworkStringsTests
} // namespace QS
