// Path texts as users, settings files and skins give them. The name operations only
// ever cut a path: the folder and the name without extension are prefixes of it, the
// file name a suffix, and a valid file name keeps the length and loses every character
// that file names cannot hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QSFramework/Utilities/Storage/File.h"

namespace {

bool IsPrefix(const QS::WString& part, const QS::WString& whole)
{
    return part.GetLength() <= whole.GetLength() && whole.StartsWith(part);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    QS::WString path;
    path.AssignUtf8(text.c_str(), static_cast<int32_t>(text.size()));

    if (!IsPrefix(QS::File::GetFolder(path), path) || !IsPrefix(QS::File::RemoveExtension(path), path) ||
        !path.EndsWith(QS::File::GetFileName(path)))
        std::abort();
    if (QS::File::EndsWithSeparator(path) && path.IsEmpty())
        std::abort();

    const QS::WString valid = QS::File::MakeValidFileName(path);
    if (valid.GetLength() != path.GetLength())
        std::abort();
    for (int32_t i = 0; i < valid.GetLength(); ++i)
        for (const char forbidden : std::string("\\/:*?\"<>|&;,^()"))
            if (valid.GetString()[i] == static_cast<QS::WChar>(forbidden))
                std::abort();
    return 0;
}
