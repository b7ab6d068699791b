#include "QSFramework/ControlBase/StringTablesHeader.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <set>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/GeneratedCodeText.h"
#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"
#include "QSFramework/Controls/SkinUtils.h"

namespace QS {

namespace {

constexpr size_t kBannerWidth = 90;

bool IsIdentifierUnit(WChar unit)
{
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
           unit == u'_';
}

bool IsHighSurrogate(WChar unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(WChar unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The id with every character an identifier cannot hold made '_': one '_' per
// character, a surrogate pair counting as one. Only ASCII letters, digits and '_' stay,
// so the header compiles wherever it is included, whatever the compiler's character set.
std::string IdentifierOf(const WString& id)
{
    const WChar* units = id.GetString();
    const int32_t length = id.GetLength();
    std::string identifier;
    identifier.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        const WChar unit = units[i];
        if (IsIdentifierUnit(unit)) {
            identifier.push_back(static_cast<char>(unit));
            continue;
        }
        if (IsHighSurrogate(unit) && i + 1 < length && IsLowSurrogate(units[i + 1]))
            ++i;
        identifier.push_back('_');
    }
    return identifier;
}

// The id's UTF-8 text as the inside of a C++ string literal.
std::string LiteralOf(const WString& id)
{
    const NString utf8 = id.ToUtf8();
    return CppStringLiteralBody(std::string_view(utf8.GetString(), static_cast<size_t>(utf8.GetLength())));
}

std::filesystem::path NativePath(const WString& path)
{
    return std::filesystem::path(
        std::basic_string_view<WChar>(path.GetString(), static_cast<size_t>(path.GetLength())));
}

} // namespace

Result FormatStringTablesHeader(const StringIdSet& ids, NString& text)
{
    size_t width = 0;
    for (const WString& id : ids)
        width = std::max(width, static_cast<size_t>(id.GetLength()));

    const std::string banner(kBannerWidth, '/');
    std::string out;
    out += banner + "\n";
    out += "// This file is created by Corvilex as part of the build of an QSFramework Application.\n";
    out += "// Don't modify this file. All modifications will be lost during the build process.\n";
    out += banner + "\n";
    out += "\n";
    out += "#ifndef APPLICATION_STRINGTABLES_H\n";
    out += "#define APPLICATION_STRINGTABLES_H\n";
    out += "\n";
    out += "using StringID = const _TCHAR * const;\n";
    out += "\n";

    std::set<std::string> identifiers;
    for (const WString& id : ids) {
        std::string identifier = IdentifierOf(id);
        // Two constants of one name would not compile; the ids must be told apart.
        if (!identifiers.insert(identifier).second)
            return QS_E_FAIL;
        // The column is the longest id's length in UTF-16 units; the identifier is
        // filled to it with blanks, as "%-*s" would, so the '=' signs line up.
        if (identifier.size() < width)
            identifier.append(width - identifier.size(), ' ');
        out += "StringID SID_" + identifier + " = _T(\"" + LiteralOf(id) + "\");\n";
    }

    out += "\n";
    out += "#endif //!APPLICATION_STRINGTABLES_H\n";

    NString result;
    result.AssignN(out.data(), static_cast<uint32_t>(out.size()));
    text = result;
    return QS_S_OK;
}

Result JsonSkinStorageBackend::GenerateStringTablesHeader(const RCPtr<LApplicationDescriptor>& applicationRCPtr)
{
    if (!applicationRCPtr)
        return QS_E_INVALIDARG;
    // Without a skin source there is no generated-code folder: the path would hang off
    // the file system's root.
    if (!SkinUtils::HasSourceFolder())
        return QS_E_FAIL;

    NString text;
    const Result formatted = FormatStringTablesHeader(applicationRCPtr->CollectStringIds(), text);
    if (Failed(formatted))
        return formatted;
    const std::string_view newText(text.GetString(), static_cast<size_t>(text.GetLength()));

    const WString folder = SkinUtils::GetGeneratedCodeFolder();
    const std::filesystem::path nativeFolder = NativePath(folder);
    // Throws the file system's own error ("create_directories", with the folder).
    if (!std::filesystem::exists(nativeFolder))
        std::filesystem::create_directories(nativeFolder);

    // An unchanged header is left alone, time stamp and all, so builds that depend on
    // it do not rerun; a changed one is replaced in one step, so a failed write leaves
    // the old header whole.
    WString reason;
    return WriteGeneratedFile(SkinUtils::JoinPath(folder, WString(kStringTablesHeaderName)), newText, true, reason);
}

} // namespace QS
