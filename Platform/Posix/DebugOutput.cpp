#include "Platform/DebugOutput.h"

#include <unistd.h>

namespace Platform {

void WriteDebugOutput(std::string_view utf8Text)
{
    const char* p = utf8Text.data();
    size_t left = utf8Text.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, p, left);
        if (written <= 0)
            return; // nowhere to report a failure of the report itself
        p += written;
        left -= static_cast<size_t>(written);
    }
}

void OpenConsole() {}

void WriteConsoleOutput(std::string_view utf8Text)
{
    WriteDebugOutput(utf8Text);
}

} // namespace Platform
