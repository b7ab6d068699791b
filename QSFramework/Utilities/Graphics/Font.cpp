#include "QSFramework/Utilities/Graphics/Font.h"

#include "Platform/InstalledFonts.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/Notification/NoDestructor.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {

namespace {

// Process-wide and never destroyed: a font, once made, lives until the process ends,
// so neither its object nor its id is ever reused.
struct FontRegistry {
    RCPtrArray<LFont> fonts;
    int32_t lastID = 0;
};

FontRegistry& Fonts()
{
    static Detail::NoDestructor<FontRegistry> registry;
    return *registry;
}

struct InstalledFaces {
    LFont::InstalledNameSource source;
    std::vector<WString> names;
};

InstalledFaces& Installed()
{
    static Detail::NoDestructor<InstalledFaces> installed;
    return *installed;
}

bool SameFace(const WString& a, const WString& b)
{
    return a.GetString() == b.GetString() || a.Compare(b, false) == 0;
}

} // namespace

LFont::LFont(const WString& face, float size, int32_t style, int32_t uniqueID)
    : mFace(face), mSize(size), mStyle(style), mUniqueID(uniqueID)
{
}

RCPtr<LFont> LFont::Get(const WString& face, float size, int32_t style)
{
    FontRegistry& registry = Fonts();
    // Newest first: the fonts asked for most recently are the likeliest to be asked again.
    for (uint32_t i = registry.fonts.GetCount(); i-- > 0;) {
        const RCPtr<LFont>& font = registry.fonts[i];
        if (font->mSize == size && font->mStyle == style && SameFace(font->mFace, face))
            return font;
    }
    RCPtr<LFont> fontRCPtr(new LFont(face, size, style, ++registry.lastID));
    registry.fonts.Add(fontRCPtr);
    return fontRCPtr;
}

int32_t LFont::GetUniqueID(const ConstRCPtr<LFont>& font)
{
    return font ? font->mUniqueID : 0;
}

const LFont::Metrics* LFont::Measured() const
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return nullptr;
    const RCPtr<LMeasurementRenderer> rendererRCPtr = app->GetMeasurementRenderer();
    if (!rendererRCPtr)
        return nullptr;
    const std::type_index kind(typeid(*rendererRCPtr));
    for (const Metrics& metrics : mMetrics)
        if (metrics.renderer == kind)
            return &metrics;
    Metrics metrics{kind, -1, 0, 0};
    // Kept only when the renderer succeeds, so a failure leaves the font unmeasured for
    // this renderer and its top and bottom at 0.
    if (Failed(rendererRCPtr->GetFontMetrics(ConstRCPtr<LFont>(this), metrics.lineHeight, metrics.top,
                                             metrics.bottom)))
        return nullptr;
    mMetrics.push_back(metrics);
    return &mMetrics.back();
}

int32_t LFont::GetLineHeight() const
{
    const Metrics* metrics = Measured();
    return metrics != nullptr ? metrics->lineHeight : -1;
}

int32_t LFont::GetTop() const
{
    const Metrics* metrics = Measured();
    return metrics != nullptr ? metrics->top : 0;
}

int32_t LFont::GetBottom() const
{
    const Metrics* metrics = Measured();
    return metrics != nullptr ? metrics->bottom : 0;
}

void LFont::SetInstalledNameSource(InstalledNameSource source)
{
    InstalledFaces& installed = Installed();
    installed.source = std::move(source);
    installed.names.clear();
}

bool LFont::IsInstalled(const WString& face)
{
    InstalledFaces& installed = Installed();
    if (installed.names.empty()) {
        const std::vector<std::string> fullNames =
            installed.source ? installed.source() : Platform::ListInstalledFontFullNames();
        for (const std::string& fullName : fullNames) {
            // This family's regular face lists its full name with the style; skins name
            // the family alone.
            installed.names.emplace_back(fullName == "Montserrat Regular" ? "Montserrat" : fullName.c_str());
        }
    }
    for (const WString& name : installed.names) {
        if (SameFace(name, face))
            return true;
    }
    return false;
}

} // namespace QS
