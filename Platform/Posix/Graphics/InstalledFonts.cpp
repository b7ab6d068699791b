#include "Platform/InstalledFonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace Platform {

std::vector<std::string> ListInstalledFontFullNames()
{
    std::vector<std::string> names;
    // The configuration of the environment (FONTCONFIG_FILE), read afresh, so a caller
    // that set its own sees only its fonts.
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(), &FcConfigDestroy);
    if (!config)
        return names;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FULLNAME, nullptr),
                                                                        &FcObjectSetDestroy);
    if (!pattern || !objects)
        return names;
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(config.get(), pattern.get(), objects.get()), &FcFontSetDestroy);
    if (!fonts)
        return names;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* fullName = nullptr;
        // A face can carry its full name in several languages; the first is the default.
        if (FcPatternGetString(fonts->fonts[i], FC_FULLNAME, 0, &fullName) == FcResultMatch && fullName != nullptr)
            names.emplace_back(reinterpret_cast<const char*>(fullName));
    }
    return names;
}

} // namespace Platform
