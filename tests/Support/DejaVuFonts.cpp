#include "tests/Support/DejaVuFonts.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace TestSupport {
namespace {

struct Configuration {
    std::string directory;
    bool written = false;

    Configuration()
    {
        char pattern[] = "/tmp/qs-dejavu-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        directory = pattern;
        const std::string file = directory + "/fonts.conf";
        std::ofstream(file) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                            << "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                            << "  <cachedir>" << directory << "/cache</cachedir>\n</fontconfig>\n";
        written = std::filesystem::exists(file) && ::setenv("FONTCONFIG_FILE", file.c_str(), 1) == 0;
    }
    ~Configuration()
    {
        std::error_code ignored;
        if (!directory.empty())
            std::filesystem::remove_all(directory, ignored);
    }
};

} // namespace

bool UseDejaVuOnlyFonts()
{
    static Configuration configuration; // made once, even when tests run on threads
    return configuration.written;
}

} // namespace TestSupport
