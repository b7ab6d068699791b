// Writes the control class registration header of a fixed class list into
// <root>/GeneratedCode, as the skin editor's export does, for the compile test beside it.
// The names are the ones that need care in a literal: a quotation mark, a backslash, a
// TAB, a trigraph's characters and a non-ASCII letter; the classes are plain, qualified
// and templated. Exit code 0 when the header was written.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "QSFramework/Controls/SkinUtils.h"

namespace {

// Written out by hand in the class list's own layout, each name JSON-escaped.
const char kClassList[] = "{\n \"version\": 1,\n \"classes\":\n [\n"
                          "  {\"Name\": \"Quote\\\"Inside\", \"C++ Class\": \"LOne\", \"C++ Base Class\": \"LControl\"},\n"
                          "  {\"Name\": \"Back\\\\slash\", \"C++ Class\": \"Stub::LTwo\", \"C++ Base Class\": \"LPanel\"},\n"
                          "  {\"Name\": \"tab\\tchar\", \"C++ Class\": \"LList<int, 3>\", \"C++ Base Class\": \"LControl\"},\n"
                          "  {\"Name\": \"what?" "?=\", \"C++ Class\": \"LOne\", \"C++ Base Class\": \"LControl\"},\n"
                          "  {\"Name\": \"caf\xC3\xA9\", \"C++ Class\": \"::Stub::LTwo\", \"C++ Base Class\": \"LControl\"}\n"
                          " ]\n}";

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: RegistrationHeaderWriter <skin source folder>\n");
        return 2;
    }
    try {
        // A fresh folder each time, so the header is always newer than this program.
        const std::filesystem::path root(argv[1]);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "AppSkins");
        std::ofstream(root / "AppSkins" / "Application.classes", std::ios::binary) << kClassList;
        QS::SkinUtils::SetSourceFolderForTests(QS::WString(argv[1]));

        const QS::Result result = QS::SkinUtils::WriteControlClassRegistrations();
        if (result != QS::QS_S_OK) {
            std::fprintf(stderr, "the header was not written (%d): %s\n", result,
                         QS::SkinUtils::GetLastGeneratorError().ToUtf8().GetString());
            return 1;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
