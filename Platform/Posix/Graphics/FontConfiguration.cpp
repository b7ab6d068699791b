/*
 * Keeps one loaded fontconfig configuration for the process and loads another when the environment
 * key changes or fontconfig reports it out of date. Callers share ownership, so a replaced
 * configuration lives until its last holder lets go.
 */
#include "Platform/Posix/Graphics/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace Platform {

namespace {

// What of the environment chooses the configuration.
std::string EnvironmentKey()
{
    std::string key;
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
        const char* value = std::getenv(name);
        key += value != nullptr ? value : "";
        key += '\n';
    }
    return key;
}

} // namespace

std::shared_ptr<_FcConfig> CurrentFontConfiguration()
{
    static std::mutex lock;
    static std::shared_ptr<FcConfig> loaded;
    static std::string loadedKey;
    std::lock_guard guard(lock);
    const std::string key = EnvironmentKey();
    // After a failed load the pointer stays null, so the next call tries again even with the same
    // key.
    if (!loaded || key != loadedKey || FcConfigUptoDate(loaded.get()) != FcTrue) {
        FcConfig* config = FcInitLoadConfigAndFonts();
        loaded = config != nullptr ? std::shared_ptr<FcConfig>(config, &FcConfigDestroy) : nullptr;
        loadedKey = key;
    }
    return loaded;
}

} // namespace Platform
