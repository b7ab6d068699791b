/*
 * Writes a fontconfig configuration into a fresh temporary folder and points the process's
 * environment at it, all in the constructor of one function-local static. Later calls just read
 * the stored result, and the folder is removed when statics are destroyed at exit.
 */
#include "tests/Support/DejaVuFonts.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/InstalledFonts.h"

namespace TestSupport {
namespace {

constexpr const char* kFolder = "/usr/share/fonts/truetype/dejavu";

struct Configuration {
    std::string directory;
    // Stays false on each early return of the constructor.
    bool usable = false;

    Configuration()
    {
        char pattern[] = "/tmp/qs-dejavu-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        directory = pattern;
        const std::string file = directory + "/fonts.conf";
        std::ofstream(file) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                            << "  <dir>" << kFolder << "</dir>\n"
                            << "  <cachedir>" << directory << "/cache</cachedir>\n</fontconfig>\n";
        // A system root would be put before every folder of the configuration, the
        // file's own included.
        if (!std::filesystem::exists(file) || ::unsetenv("FONTCONFIG_SYSROOT") != 0 ||
            ::setenv("FONTCONFIG_FILE", file.c_str(), 1) != 0)
            return;
        // The environment must be set before this listing, which shows whether the new
        // configuration really yields DejaVu Sans.
        std::vector<std::string> files;
        usable = Platform::ListInstalledFontFiles(&files) &&
                  std::find(files.begin(), files.end(), std::string(kFolder) + "/DejaVuSans.ttf") != files.end();
    }
    ~Configuration()
    {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        if (!directory.empty())
            std::filesystem::remove_all(directory, ignored);
    }
};

} // namespace

bool UseDejaVuOnlyFonts()
{
    static Configuration configuration; // made once, even when tests run on threads
    return configuration.usable;
}

} // namespace TestSupport
