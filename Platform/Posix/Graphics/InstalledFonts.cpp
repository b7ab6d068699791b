#include "Platform/InstalledFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

#include "Platform/Posix/Graphics/FontConfiguration.h"

namespace Platform {

namespace {

using ConfigPtr = std::shared_ptr<FcConfig>;
using PatternPtr = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)>;
using FontSetPtr = std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)>;

// The configuration of the environment (FONTCONFIG_FILE), so a caller that set its own
// sees only its fonts.
ConfigPtr LoadConfig()
{
    return CurrentFontConfiguration();
}

// Every value of one string property over the fonts the configuration lists.
bool ListStrings(const char* property, std::vector<std::string>* values)
{
    ConfigPtr config = LoadConfig();
    if (!config)
        return false;
    PatternPtr pattern(FcPatternCreate(), &FcPatternDestroy);
    ObjectSetPtr objects(FcObjectSetBuild(property, nullptr), &FcObjectSetDestroy);
    if (!pattern || !objects)
        return false;
    FontSetPtr fonts(FcFontList(config.get(), pattern.get(), objects.get()), &FcFontSetDestroy);
    if (!fonts)
        return false;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* value = nullptr;
        // A face can carry a name in several languages; the first is the default.
        if (FcPatternGetString(fonts->fonts[i], property, 0, &value) == FcResultMatch && value != nullptr)
            values->emplace_back(reinterpret_cast<const char*>(value));
    }
    return true;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

std::vector<std::string> ListInstalledFontFullNames()
{
    std::vector<std::string> names;
    ListStrings(FC_FULLNAME, &names);
    return names;
}

bool ListInstalledFontFiles(std::vector<std::string>* paths)
{
    paths->clear();
    std::vector<std::string> files;
    if (!ListStrings(FC_FILE, &files))
        return false;
    // The system lists files in no fixed order; later files of a family replace earlier
    // ones, so the order must not change from run to run or machine to machine.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (std::string_view extension : {".ttf", ".ttc"})
        for (const std::string& file : files)
            if (EndsWith(file, extension))
                paths->push_back(file);
    return true;
}

namespace {

// The match of one configuration. Every control made from a descriptor without a font
// asks, and a match runs the configuration's substitution rules.
struct DefaultFace {
    ConfigPtr config; // held, so that no later configuration can reuse its address
    bool found = false;
    std::string family;
    float sizePoints = 0.0f;
    int32_t style = 0;
};

bool MatchDefaultFontFace(FcConfig* config, std::string* family, float* sizePoints, int32_t* style)
{
    // The family is set directly: in the name syntax a '-' would start a size, and
    // "sans-serif" would ask for the family "sans".
    PatternPtr pattern(FcPatternCreate(), &FcPatternDestroy);
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif")))
        return false;
    if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern))
        return false;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config, pattern.get(), &result), &FcPatternDestroy);
    if (!match)
        return false;
    FcChar8* name = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch || name == nullptr)
        return false;
    double size = 0.0;
    if (FcPatternGetDouble(match.get(), FC_SIZE, 0, &size) != FcResultMatch || !(size > 0.0 && size < 1e4))
        size = 10.0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant);
    *family = reinterpret_cast<const char*>(name);
    *sizePoints = static_cast<float>(size);
    *style = (weight >= FC_WEIGHT_BOLD ? 1 : 0) | (slant != FC_SLANT_ROMAN ? 2 : 0);
    return true;
}

} // namespace

bool GetDefaultFontFace(std::string* family, float* sizePoints, int32_t* style)
{
    ConfigPtr config = LoadConfig();
    if (!config)
        return false;
    static std::mutex lock;
    static DefaultFace cached;
    std::lock_guard guard(lock);
    if (cached.config != config) {
        DefaultFace face;
        face.found = MatchDefaultFontFace(config.get(), &face.family, &face.sizePoints, &face.style);
        face.config = config;
        cached = std::move(face);
    }
    if (!cached.found)
        return false;
    *family = cached.family;
    *sizePoints = cached.sizePoints;
    *style = cached.style;
    return true;
}

void GetSystemFontFace(std::string* family, float* sizePoints, int32_t* style)
{
    if (GetDefaultFontFace(family, sizePoints, style))
        return;
    *family = "DejaVu Sans";
    *sizePoints = 10.0f;
    *style = 0;
}

} // namespace Platform
