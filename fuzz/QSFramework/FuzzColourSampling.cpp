// Visual parts of arbitrary sizes, resize types, fills and alpha modifiers, asked for
// the colour at arbitrary points of arbitrary drawn sizes (NaN, infinities, negative and
// huge values included) and drawn by the renderer that draws nothing: nothing may
// throw, and every answer is transparent or one of the colours the part holds.
//
// Input: width, height, resize type, fill kind, alpha byte, then the pixels' palette
// choices, then drawn sizes and points as raw floats or small whole numbers.
#include <cstdint>
#include <cstring>
#include <exception>
#include <set>

#include "Platform/Imaging.h"
#include "QSFramework/ControlBase/VisualPart.h"
#include "QSFramework/Renderer/Renderer.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "fuzz/FuzzBytes.h"

namespace {

using namespace QS;
using FuzzSupport::Bytes;
using FuzzSupport::Check;

constexpr uint32_t kPalette[] = {0x00000000u, 0xFF102030u, 0x80FF0000u, 0x01000000u, 0xFFFFFFFFu};

// A raw float (NaN and infinities included) or a small whole or half number.
float ReadFloat(Bytes& in)
{
    const uint8_t kind = in.Byte();
    if (kind < 64) {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<uint32_t>(in.Byte()) << (8 * i);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    return static_cast<float>(static_cast<int8_t>(in.Byte())) / ((kind & 1) != 0 ? 2.0f : 1.0f);
}

RCPtr<LBitmap> MakeBitmap(Bytes& in, int32_t width, int32_t height, std::set<uint32_t>& colours)
{
    RCPtr<LBitmap> bitmap = LBitmap::CreateFilledBitmap({width, height}, Color(0, 0, 0, 0));
    Platform::Imaging::LockedPixels locked;
    Check(bitmap->GetGdiplusBitmap()->LockBits({0, 0, width, height}, Platform::Imaging::LockMode::Write,
                                               &locked) == Platform::Imaging::Status::Ok);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t word = in.Pick(kPalette);
            reinterpret_cast<uint32_t*>(locked.scan0 + static_cast<ptrdiff_t>(y) * locked.stride)[x] = word;
        }
    bitmap->GetGdiplusBitmap()->UnlockBits(&locked);
    // What the bitmap answers for each word it holds, as read back through it.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            colours.insert(bitmap->GetPixelColor(x, y).ToARGB());
    return bitmap;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const RCPtr<LRenderer> renderer = LRenderer::Create(kRendererTypeNull, {0, 0, 64, 64}, nullptr);
    Bytes in(data, size);
    const int32_t width = static_cast<int8_t>(in.Byte()) % 40;
    const int32_t height = static_cast<int8_t>(in.Byte()) % 40;
    const int32_t resizeType = static_cast<int8_t>(in.Byte()) % 6;
    const uint8_t fill = in.Byte() % 5;
    const float alphaModifier = static_cast<float>(in.Byte()) / 128.0f;

    std::set<uint32_t> colours{LVisualPart::kTransparent};
    RCPtr<LBitmap> bitmap;
    RCPtr<LColorizer> colorizer;
    try {
        if (fill == 1 && width > 0 && height > 0)
            bitmap = MakeBitmap(in, width, height, colours);
        if (fill == 2)
            colorizer = LColorizer::Create(Color(0.2f, 0.4f, 0.6f, 0.5f), LColorizer::kSolid, Color(), 0, 0, 0, 0);
        if (fill >= 3)
            colorizer = LColorizer::Create(Color(1, 0, 0, 1), fill == 3 ? LColorizer::kLinearGradient
                                                                        : LColorizer::kRadialGradient,
                                           Color(0, 0, 1, 1), 0, 0, 1, 1);
    } catch (const std::exception&) {
        Check(false);
    }

    try {
        const RCPtr<LVisualPart> part(
            new LVisualPart(QSW("fuzz"), bitmap, resizeType, colorizer, {width, height}, alphaModifier, nullptr));
        // A solid fill answers its colour; a gradient filled at construction answers its
        // pixels.
        if (colorizer && !part->GetBitmap()) {
            Color color = colorizer->GetColor();
            color.alpha *= alphaModifier;
            colours.insert(color.ToARGB());
        } else if (part->GetBitmap() && !bitmap) {
            for (int32_t y = 0; y < part->GetHeight(); ++y)
                for (int32_t x = 0; x < part->GetWidth(); ++x)
                    colours.insert(part->GetBitmap()->GetPixelColor(x, y).ToARGB());
        }
        while (!in.AtEnd()) {
            const FloatPoint drawn{ReadFloat(in), ReadFloat(in)};
            const FloatPoint point{ReadFloat(in), ReadFloat(in)};
            Check(colours.count(part->GetColorAtPoint(point, drawn)) == 1);
            if (in.Byte() % 8 == 0)
                Check(part->Draw(*renderer, drawn) == QS_S_OK);
        }
    } catch (const std::exception&) {
        Check(false);
    }
    return 0;
}
