/*
 * Reads a module's version block and answers string queries in one chosen translation. The
 * constructors find or take the block and hand it to Load, which parses it and picks the
 * translation; any failure comes back as a number and is raised as a RuntimeError with a formatted
 * text. GetString then looks only in the chosen translation and answers a missing value with an
 * empty string.
 */
#include "QSFramework/Application/Version.h"

#include "Platform/Locale.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS {
namespace {

// Drops the region part of a language id: 0x0409 and 0x0809 both become 9, English.
constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kEnglish = 9;

constexpr int32_t kNoTranslationList = 900;
constexpr int32_t kUnreadableBlock = 901;
constexpr int32_t kNoBlock = 902;
constexpr int32_t kNoModulePath = 903;

const char* const kDefaultErrorText =
    "The application encountered problems during startup and will now close.  (Error code = %d)";

// Raised here so the failure names the constructor, as a start-up error box shows it.
#define QS_VERSION_FAIL(number) QS_THROW(RuntimeError, GetErrorText(number).ToUtf8().GetString())

// The wanted languages form the outer loop, so their order outranks the list's. For a user id of
// 0x0407 and a list of 0x0409 and 0x0807, the second is chosen, since it shares primary language
// 7.
std::optional<Platform::VersionTranslation> ChooseTranslation(const std::vector<Platform::VersionTranslation>& list,
                                                              Version::Languages languages)
{
    for (const uint16_t wanted :
         {static_cast<uint16_t>(languages.user & kPrimaryLanguageMask),
          static_cast<uint16_t>(languages.system & kPrimaryLanguageMask), kEnglish})
        for (const Platform::VersionTranslation& translation : list)
            if ((translation.language & kPrimaryLanguageMask) == wanted)
                return translation;
    if (list.empty())
        return std::nullopt;
    return list.front();
}

} // namespace

Version::Languages Version::Languages::Current()
{
    return Languages{Platform::UserDefaultLanguageId(), Platform::SystemDefaultLanguageId()};
}

Version::Version() : Version(Platform::ProgramVersionModule()) {}

Version::Version(const Platform::VersionModule& module, Languages languages)
{
    // Checked before the search, so a module without a path is reported as 903 and not as one
    // without a block.
    if (module.path.empty())
        QS_VERSION_FAIL(kNoModulePath);
    const auto bytes = Platform::FindVersionBlock(module);
    if (!bytes || bytes->empty())
        QS_VERSION_FAIL(kNoBlock);
    if (const int32_t error = Load(*bytes, languages))
        QS_VERSION_FAIL(error);
}

Version::Version(std::span<const uint8_t> block, Languages languages)
{
    if (const int32_t error = Load(block, languages))
        QS_VERSION_FAIL(error);
}

// Returns the number instead of raising it, so that each constructor raises the error itself.
int32_t Version::Load(std::span<const uint8_t> bytes, Languages languages)
{
    mBlock = Platform::VersionBlock::Parse(bytes);
    if (!mBlock)
        return kUnreadableBlock;
    if (!mBlock->HasTranslationList())
        return kNoTranslationList;
    // An empty list leaves mTranslation empty and is no error; GetString then answers every key
    // with an empty string.
    mTranslation = ChooseTranslation(mBlock->Translations(), languages);
    return 0;
}

WString Version::GetString(const char* key) const
{
    if (!mBlock || !mTranslation || key == nullptr)
        return WString();
    const std::optional<std::u16string> value = mBlock->FindString(*mTranslation, key);
    if (!value)
        return WString();
    WString text;
    text.AssignN(reinterpret_cast<const WChar*>(value->c_str()), static_cast<uint32_t>(value->size()));
    // The value ends at its first NUL, as a C text would.
    return WString(text.GetString());
}

// The application, its table and the key may each be absent, as errors can come up early in the
// start; the built-in text then stands in.
WString Version::GetErrorText(int32_t number)
{
    if (const LFrameworkApp* app = LFrameworkApp::GetInstance()) {
        const RCPtr<LStringTable>& tableRCPtr = app->GetApplicationStringTable();
        WString text;
        if (tableRCPtr && tableRCPtr->GetString(QSW("EXCEPTION_ID"), text))
            return FormatErrorText(text, number);
    }
    return FormatErrorText(WString(kDefaultErrorText), number);
}

// Copies the text unit by unit and treats only two pairs specially. With 902, "100%% (%d, %d)"
// becomes "100% (902, %d)".
WString Version::FormatErrorText(const WString& format, int32_t number)
{
    WString result;
    const WChar* text = format.GetString();
    const int32_t length = format.GetLength();
    bool numberPlaced = false;
    for (int32_t i = 0; i < length; ++i) {
        const WChar unit = text[i];
        // A '%' as the last unit has no partner and is copied as it is; the length test also keeps
        // the look-ahead inside the text.
        if (unit == u'%' && i + 1 < length) {
            if (text[i + 1] == u'%') {
                result.AppendChar(u'%');
                ++i;
                continue;
            }
            if (text[i + 1] == u'd' && !numberPlaced) {
                result.Append(WString(number, -1));
                numberPlaced = true;
                ++i;
                continue;
            }
        }
        result.AppendChar(unit);
    }
    return result;
}

} // namespace QS
