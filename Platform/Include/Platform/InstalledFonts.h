#pragma once
// The fonts installed on the machine, as the full names of their faces ("DejaVu Sans
// Bold"), UTF-8, in the order the system lists them. Empty when the system lists none.
#include <string>
#include <vector>

namespace Platform {

std::vector<std::string> ListInstalledFontFullNames();

} // namespace Platform
