#pragma once
// Diagnostic text for a developer watching the process: the stand-in for a debugger's
// output window. On Linux it goes to standard error, one write per call so lines from
// several threads do not interleave.
#include <string_view>

namespace Platform {

void WriteDebugOutput(std::string_view utf8Text);

} // namespace Platform
