#pragma once
// The languages the user and the machine are set to, as Windows language ids (primary
// language in the low 10 bits, the region above: 0x0407 German, 0x0409 English (US),
// 0x0809 English (UK)), so that string tables and version blocks keyed by those ids can
// be matched.
//
//   uint16_t language = Platform::UserDefaultLanguageId();
//   bool german = (language & 0x3FF) == 0x07;
//
// The user's language comes from the first set one of LC_ALL, LC_MESSAGES and LANG;
// the machine's from LANG in the system's locale file (/etc/default/locale, else
// /etc/locale.conf), else from this process's LANG. Names the table does not know, and
// "C" and "POSIX", answer English (US), which is what a program without a locale shows.
//
// Threading: any thread; the environment is read on every call.
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

inline constexpr uint16_t kEnglishUsLanguageId = 0x0409;

uint16_t UserDefaultLanguageId();
uint16_t SystemDefaultLanguageId();

// The language id of a locale name such as "de_AT.UTF-8@euro": the language and region
// as the table has them, else the language's main region, else English (US).
uint16_t LanguageIdForLocaleName(std::string_view name);

// The LANG value of a locale settings file in the shell-variable form both system files
// use (LANG=de_DE.UTF-8, the value optionally quoted); empty when the file cannot be
// read or sets no LANG.
std::string LocaleNameFromSettingsFile(const std::string& path);

} // namespace Platform
