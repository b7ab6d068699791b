#pragma once
// What the settings tests share: the document head every property list begins with,
// written out by hand, and whole-file reads and writes of the bytes under test.
// Settings files end their lines in CR LF; the writer's text in memory in LF.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace QS::SettingsTesting {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Text written with LF line ends as a settings file holds it on disk.
inline std::string OnDisk(std::string_view text)
{
    std::string bytes;
    for (const char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

// A golden file of tests/Fixtures/Settings (CR LF, as written).
inline std::string Fixture(const char* name)
{
    return ReadBytes(std::filesystem::path(SETTINGS_FIXTURES_DIR) / name);
}

} // namespace QS::SettingsTesting
