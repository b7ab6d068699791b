#pragma once
// Diagnostic text for a developer watching the process: the stand-in for a debugger's
// output window, and the console that a program can ask for. On Linux both go to
// standard error, one write per call so lines from several threads do not interleave.
#include <string_view>

namespace Platform {

void WriteDebugOutput(std::string_view utf8Text);

// Gives the process a console for its diagnostics, with the standard streams on it.
// A Linux process already has its terminal, so there is nothing to open.
void OpenConsole();

// Text for the console that OpenConsole gave.
void WriteConsoleOutput(std::string_view utf8Text);

} // namespace Platform
