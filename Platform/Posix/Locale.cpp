/*
 * Turns POSIX locale names into Windows language ids. The user's language comes from the
 * environment, the system's from the settings files with LANG as a fallback. Both end in
 * LanguageIdForLocaleName, which searches a fixed table and answers US English for a language it
 * does not list, so callers always get a usable id.
 */
#include "Platform/Locale.h"

#include <cstdlib>
#include <fstream>

namespace Platform {
namespace {

struct LanguageRow {
    // Kept in lower case, and the region in upper case: the lookup folds a name that way and then
    // compares exactly.
    std::string_view language;
    std::string_view region; // empty: any region the table does not list
    uint16_t id;
};

// The first row of a language is what a region the table does not list answers.
constexpr LanguageRow kLanguages[] = {
    {"ar", "", 0x0401}, {"bg", "", 0x0402}, {"ca", "", 0x0403},
    {"zh", "CN", 0x0804}, {"zh", "TW", 0x0404}, {"zh", "HK", 0x0C04}, {"zh", "SG", 0x1004},
    {"cs", "", 0x0405}, {"da", "", 0x0406},
    {"de", "DE", 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0C07}, {"de", "LU", 0x1007}, {"de", "LI", 0x1407},
    {"el", "", 0x0408},
    {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009}, {"en", "NZ", 0x1409},
    {"en", "IE", 0x1809},
    {"es", "ES", 0x0C0A}, {"es", "MX", 0x080A},
    {"fi", "", 0x040B},
    {"fr", "FR", 0x040C}, {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C}, {"fr", "LU", 0x140C},
    {"he", "", 0x040D}, {"hu", "", 0x040E}, {"is", "", 0x040F},
    {"it", "IT", 0x0410}, {"it", "CH", 0x0810},
    {"ja", "", 0x0411}, {"ko", "", 0x0412},
    {"nl", "NL", 0x0413}, {"nl", "BE", 0x0813},
    {"nb", "", 0x0414}, {"no", "", 0x0414}, {"nn", "", 0x0814},
    {"pl", "", 0x0415},
    {"pt", "PT", 0x0816}, {"pt", "BR", 0x0416},
    {"ro", "", 0x0418}, {"ru", "", 0x0419}, {"hr", "", 0x041A}, {"sk", "", 0x041B},
    {"sv", "SE", 0x041D}, {"sv", "FI", 0x081D},
    {"th", "", 0x041E}, {"tr", "", 0x041F}, {"id", "", 0x0421}, {"uk", "", 0x0422}, {"sl", "", 0x0424},
    {"et", "", 0x0425}, {"lv", "", 0x0426}, {"lt", "", 0x0427}, {"vi", "", 0x042A}, {"hi", "", 0x0439},
};

// ASCII only, so the result does not depend on the C locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// An unset variable and an empty one look the same to the callers.
std::string LocaleVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

// "de_AT.UTF-8" is cut to "de_AT" and gives 0x0C07; "de_BE" has no row and gets the first German
// one, 0x0407; "C" matches no language and gives US English.
uint16_t LanguageIdForLocaleName(std::string_view name)
{
    // language[_REGION][.codeset][@modifier]
    name = name.substr(0, name.find_first_of(".@"));
    const size_t separator = name.find_first_of("_-");
    std::string language(name.substr(0, separator));
    std::string region(separator == std::string_view::npos ? std::string_view() : name.substr(separator + 1));
    for (char& c : language)
        c = Lower(c);
    for (char& c : region)
        c = Upper(c);
    const LanguageRow* first = nullptr;
    for (const LanguageRow& row : kLanguages) {
        if (row.language != language)
            continue;
        if (row.region == region)
            return row.id;
        if (first == nullptr)
            first = &row;
    }
    return first != nullptr ? first->id : kEnglishUsLanguageId;
}

// Reads the file as text without running it. A missing file gives an empty string.
std::string LocaleNameFromSettingsFile(const std::string& path)
{
    std::ifstream file(path);
    std::string found;
    for (std::string line; std::getline(file, line);) {
        std::string_view text(line);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        if (text.starts_with("export "))
            text.remove_prefix(7);
        if (!text.starts_with("LANG="))
            continue;
        text.remove_prefix(5);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.remove_suffix(1);
        // The length test keeps a lone quote from counting as a pair.
        if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
            text = text.substr(1, text.size() - 2);
        found = std::string(text); // the last assignment counts, as the shell would have it
    }
    return found;
}

// The POSIX order of precedence. The first variable with a value decides even if the table does
// not know it: LC_ALL=C gives US English despite LANG=de_DE.
uint16_t UserDefaultLanguageId()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string name = LocaleVariable(variable);
        if (!name.empty())
            return LanguageIdForLocaleName(name);
    }
    return kEnglishUsLanguageId;
}

// A file that is missing or sets LANG to nothing passes the question on to the next one.
uint16_t SystemDefaultLanguageId()
{
    for (const char* file : {"/etc/default/locale", "/etc/locale.conf"}) {
        const std::string name = LocaleNameFromSettingsFile(file);
        if (!name.empty())
            return LanguageIdForLocaleName(name);
    }
    return LanguageIdForLocaleName(LocaleVariable("LANG"));
}

} // namespace Platform
