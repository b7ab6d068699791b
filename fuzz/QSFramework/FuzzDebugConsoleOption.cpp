// Command lines fed to the debug-output switch's parser. Whatever it finds must lie
// inside the text: the port text and host text are slices of it that read back as the
// port and the host, and a switch is only found where the text holds it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "QSFramework/Application/DebugConsoleOption.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const QS::DebugConsoleSetup setup = QS::ParseDebugConsoleOption(text);
    const std::string upper = Upper(text);
    using Kind = QS::DebugConsoleSetup::Kind;

    if (upper.find("-DEBUG_CONSOLE") == std::string::npos)
        Check(setup.kind == Kind::None);
    if (setup.kind == Kind::Console)
        Check(upper.find("-DEBUG_CONSOLE:") == std::string::npos);
    if (setup.kind != Kind::Network)
        return 0;

    Check(setup.portBegin >= 15 && setup.portBegin + 2 <= setup.portEnd && setup.portEnd <= size);
    Check(upper.compare(setup.portBegin - 15, 15, "-DEBUG_CONSOLE:") == 0);
    const std::string portText = upper.substr(setup.portBegin, setup.portEnd - setup.portBegin);
    const long long parsed = std::strtoll(portText.c_str(), nullptr, 10);
    if (parsed >= INT32_MIN && parsed <= INT32_MAX && portText.size() < 18)
        Check(setup.port == parsed);
    if (setup.host.empty())
        return 0;
    Check(setup.hostBegin == setup.portEnd + 1 && setup.hostBegin < setup.hostEnd && setup.hostEnd <= size);
    Check(upper[setup.portEnd] == ':');
    Check(setup.host == upper.substr(setup.hostBegin, setup.hostEnd - setup.hostBegin));
    Check(setup.host.find(' ') == std::string::npos);
    return 0;
}
