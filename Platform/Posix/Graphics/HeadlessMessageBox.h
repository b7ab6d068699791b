#pragma once
// The message box of the process while no window system of a display is installed:
// the recorder takes it when one is installed (tests), otherwise it is one line on the
// debug output, which is standard error.
#include <string>

namespace Platform {

void RecordOrLogMessageBox(const std::u16string& caption, const std::u16string& text);

} // namespace Platform
