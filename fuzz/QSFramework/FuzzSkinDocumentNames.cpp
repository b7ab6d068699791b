// Names that skin documents give for other documents, images and control skins. A name
// joined below a folder never leaves it, and is refused exactly when it is absolute,
// names a drive or has a ".." component; a control skin document's name parses back to
// itself; a document's stem is a piece of its name without folders or stream.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/Controls/SkinUtils.h"

namespace {

std::string Utf8(const QS::WString& text)
{
    return text.ToUtf8().GetString();
}

// The refusal rule, restated over the UTF-8 text.
bool LeavesFolder(const std::string& name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return true;
    if (name.size() > 1 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

void CheckJoin(const QS::WString& name)
{
    const std::string text = Utf8(name);
    QS::WString path(QSW("kept"));
    const bool joined = QS::SkinUtils::JoinDocumentName(QSW("/base"), name, path);
    if (joined == LeavesFolder(text))
        std::abort();
    if (!joined) {
        if (Utf8(path) != "kept")
            std::abort();
        return;
    }
    std::string expected = "/base/" + text;
    for (char& c : expected)
        if (c == '\\')
            c = '/';
    if (Utf8(path) != expected)
        std::abort();
    const std::filesystem::path relative =
        std::filesystem::path(expected).lexically_normal().lexically_relative("/base");
    if (relative.empty() || *relative.begin() == "..")
        std::abort();
}

void CheckSkinFileName(const QS::WString& fileName)
{
    QS::WString skinName;
    QS::Array<QS::WString> suffixes;
    if (QS::SkinUtils::ParseSkinFileName(fileName, skinName, suffixes) != QS::QS_S_OK) {
        if (!skinName.IsEmpty() || suffixes.GetCount() != 0)
            std::abort();
        return;
    }
    if (skinName.IsEmpty() || skinName.Find(QS::WString(QSW("--"))) >= 0)
        std::abort();
    QS::WString rebuilt = skinName;
    for (uint32_t i = 0; i < suffixes.GetCount(); ++i) {
        rebuilt.Append(QS::WString(i == 0 ? QSW("--") : QSW("_")));
        rebuilt.Append(suffixes[i]);
    }
    rebuilt.Append(QS::WString(QSW(".skn")));
    if (!fileName.EndsWith(rebuilt))
        std::abort();
    const int32_t before = fileName.GetLength() - rebuilt.GetLength();
    if (before > 0 && fileName.GetString()[before - 1] != '/' && fileName.GetString()[before - 1] != '\\')
        std::abort();
}

void CheckStem(const QS::WString& fileName)
{
    const QS::WString stem = QS::SkinDocumentStem(fileName);
    if (fileName.Find(stem) < 0)
        std::abort();
    for (int32_t i = 0; i < stem.GetLength(); ++i) {
        const QS::WChar unit = stem.GetString()[i];
        if (unit == '/' || unit == '\\' || unit == ':')
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    QS::WString name;
    name.AssignUtf8(text.c_str(), static_cast<int32_t>(text.size()));
    CheckJoin(name);
    CheckSkinFileName(name);
    CheckStem(name);
    return 0;
}
