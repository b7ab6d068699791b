#pragma once
// The strings of a module's version block: the program's company, product and version
// names. The block carries strings per translation (language and code page); one
// translation is chosen by primary language (the low 10 bits of a language id): the
// user's, else the machine's, else English, else the first listed.
//
//   WString company = QS::Version().GetString("CompanyName");
//   WString product = QS::Version().GetProductName();
//
// A Version is made for one query and dropped; nothing is cached. Making one raises
// Runtime Error with the text of GetErrorText for:
//   903 the module's file cannot be named,
//   902 the module has no version block,
//   901 the block cannot be read (it is malformed),
//   900 the block has no translation list.
// A block whose translation list is empty makes a Version that answers every key with
// the empty string.
//
// Threading: a Version on one thread at a time; GetErrorText on the user-interface
// thread, as it reads the application's string table.
#include <cstdint>
#include <optional>
#include <span>

#include "Platform/VersionInfo.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class Version {
public:
    // The language ids the translation is chosen by.
    struct Languages {
        uint16_t user;
        uint16_t system;
        // The user's and the machine's default languages (Platform/Locale.h).
        static Languages Current();
    };

    // The running program's block.
    Version();
    explicit Version(const Platform::VersionModule& module, Languages languages = Languages::Current());
    // A block already in memory, as a module's would be read: raises 901 and 900 only.
    explicit Version(std::span<const uint8_t> block, Languages languages = Languages::Current());

    // The chosen translation's string; empty when it has none of that key.
    WString GetString(const char* key) const;
    WString GetProductName() const { return GetString("ProductName"); }
    // Nothing when the translation list is empty.
    const std::optional<Platform::VersionTranslation>& GetTranslation() const { return mTranslation; }

    // The text of a start-up error: the application string table's "EXCEPTION_ID"
    // while an application with a string table exists, else a fixed English text,
    // with the error number in place of the text's "%d".
    static WString GetErrorText(int32_t number);
    // The one "%d" of `format` replaced by the number; "%%" gives "%", and any other
    // conversion, a second "%d" included, stays as written: the text comes from a
    // string table, so it is never given to a printf-style formatter.
    static WString FormatErrorText(const WString& format, int32_t number);

private:
    // 0, or the error the block raises: 901 malformed, 900 without a translation list.
    int32_t Load(std::span<const uint8_t> bytes, Languages languages);

    std::optional<Platform::VersionBlock> mBlock;
    std::optional<Platform::VersionTranslation> mTranslation;
};

} // namespace QS
