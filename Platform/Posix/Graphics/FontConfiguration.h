#pragma once
// The fontconfig configuration of the environment, shared by every font lookup of the
// process. Loading it reads every configuration file and cache (a large part of a
// program's start when each lookup loaded its own), so it is loaded once and again only
// when the environment names another (FONTCONFIG_FILE, FONTCONFIG_PATH, so a caller
// that sets its own sees only its fonts) or a file or font folder it read has changed
// since. Any thread.
#include <memory>

struct _FcConfig;

namespace Platform {

// Null when fontconfig could not load a configuration.
std::shared_ptr<_FcConfig> CurrentFontConfiguration();

} // namespace Platform
