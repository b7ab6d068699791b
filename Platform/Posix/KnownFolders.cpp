#include "Platform/KnownFolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "Platform/Paths.h"
#include "Platform/Posix/Folders.h"
#include "Platform/Process.h"

namespace Platform {
namespace {

using Posix::FolderVariable;
using Posix::HomeFolder;


// "~/<below>", or empty without a home folder.
std::string UnderHome(std::string_view below)
{
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + std::string(below);
}

std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The documents entry of the user-dirs file: XDG_DOCUMENTS_DIR="$HOME/Documents" or an
// absolute path, in double quotes; the last entry counts, as the shell would have it.
std::string DocumentsFromUserDirs()
{
    std::string config = FolderVariable("XDG_CONFIG_HOME");
    if (config.empty())
        config = UnderHome(".config");
    if (config.empty())
        return std::string();
    std::ifstream file(config + "/user-dirs.dirs");
    std::string found;
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    for (std::string line; std::getline(file, line);) {
        std::string_view text(line);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        if (!text.starts_with(kKey))
            continue;
        text.remove_prefix(kKey.size());
        if (text.size() < 2 || text.front() != '"' || text.find('"', 1) == std::string_view::npos)
            continue;
        text = text.substr(1, text.find('"', 1) - 1);
        if (text.starts_with("$HOME")) {
            const std::string_view rest = text.substr(5);
            if (!rest.empty() && rest.front() != '/')
                continue; // "$HOMEX" is another variable
            const std::string home = HomeFolder();
            if (!home.empty())
                found = home + std::string(rest);
        } else if (text.starts_with("/")) {
            found = std::string(text);
        }
    }
    return found;
}

// The folder made when missing; empty when it cannot be.
std::string Made(const std::string& path, mode_t mode)
{
    if (path.empty())
        return path;
    std::string failed;
    return Posix::MakeFolderPath(path, mode, failed) ? WithoutTrailingSeparators(path) : std::string();
}

} // namespace

std::string GetKnownFolder(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::Program: {
        const std::string program = CurrentProgramPath();
        const size_t slash = program.rfind('/');
        if (slash == std::string::npos)
            return std::string();
        return slash == 0 ? std::string("/") : program.substr(0, slash);
    }
    case KnownFolder::CommonAppData:
        // Readable by every user, as the machine's shared application data is.
        return Made(StateRoot() + "/appdata", 0755);
    case KnownFolder::LocalAppData: {
        std::string data = FolderVariable("XDG_DATA_HOME");
        // The XDG rules make the user's data folders private.
        return Made(data.empty() ? UnderHome(".local/share") : data, 0700);
    }
    case KnownFolder::Documents: {
        std::string documents = FolderVariable("XDG_DOCUMENTS_DIR");
        if (documents.empty())
            documents = DocumentsFromUserDirs();
        if (documents.empty())
            documents = UnderHome("Documents");
        return Made(documents, 0700);
    }
    }
    return std::string();
}

} // namespace Platform
