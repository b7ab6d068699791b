// The interned skin resources under any sequence of requests and releases: colorizers,
// part descriptors (from images, fills and bitmaps without a file), docked parts,
// non-client lists and look bases, named and anonymous, built from each other. After
// every step each registry must stand in its order (no entry less than the one before
// it) and hold no two equal objects; where values are exact, an anonymous object shares
// its values with no other (an anonymous request finds the equal object, a named one
// adopts the anonymous object). A request asked again must return the same object. Once
// everything is released every registry must be empty.
//
// The values come from small sets whose members the orders tell apart (channels 0, 0.5
// and 1; alpha modifiers far apart; names that differ beyond case), because the orders
// leave near-equal colours and alphas, and names differing only in case, unordered.
#include <cstdint>
#include <functional>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/InterningRegistry.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Utilities/Graphics/Bitmap.h"
#include "fuzz/FuzzBytes.h"

namespace {

using namespace QS;

using FuzzSupport::Bytes;
using FuzzSupport::Check;

const WChar* const kNames[] = {QSW("a"), QSW("B"), QSW("Frame"), QSW("x:y"), QSW("\u00e9"), QSW("*a"), QSW("")};
const float kChannels[] = {0.0f, 0.5f, 1.0f};
const float kAlphas[] = {1.0f, 0.5f, 0.25f};
const float kPoints[] = {0.0f, 1.0f};
const WChar* const kFiles[] = {QSW("knob.png"), QSW("skins/KNOB.png"), QSW("b.png")};
const int32_t kSizes[] = {0, 2, 3, 4};
const int32_t kOffsets[] = {0, -1, 6};

constexpr size_t kPoolLimit = 12;

struct Pools {
    std::vector<RCPtr<LColorizer>> colorizers;
    std::vector<RCPtr<LBitmap>> bitmaps;
    std::vector<RCPtr<LVisualPartDescriptor>> parts;
    std::vector<RCPtr<LDockedPart>> docked;
    std::vector<RCPtr<LNonClientList>> lists;
    std::vector<RCPtr<LLookDescriptorBase>> looks;
};

template <class T>
const RCPtr<T>& PickFrom(Bytes& in, const std::vector<RCPtr<T>>& pool)
{
    static const RCPtr<T> none;
    if (pool.empty())
        return none;
    return pool[in.Byte() % pool.size()];
}

template <class T>
void Keep(std::vector<RCPtr<T>>& pool, const RCPtr<T>& objectRCPtr)
{
    if (objectRCPtr && pool.size() < kPoolLimit)
        pool.push_back(objectRCPtr);
}

// A request asked twice answers the same object (or null twice), and what it answers
// has the values asked for.
template <class T>
RCPtr<T> Ask(const std::function<RCPtr<T>()>& request)
{
    RCPtr<T> first = request();
    RCPtr<T> again = request();
    Check(first.Get() == again.Get());
    return first;
}

Color PickColor(Bytes& in)
{
    return Color(in.Pick(kChannels), in.Pick(kChannels), in.Pick(kChannels), in.Pick(kChannels));
}

ImageRef PickImage(Bytes& in)
{
    return ImageRef{in.Pick(kFiles), in.Pick(kSizes), in.Pick(kSizes), in.Pick(kSizes), in.Pick(kSizes)};
}

ImageRef PickMask(Bytes& in)
{
    return in.Byte() % 2 ? PickImage(in) : ImageRef();
}

template <class T>
void CheckRegistry(bool anonymousValuesExact)
{
    const auto& entries = InterningRegistry<T>::GetEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            Check(!entries[i]->IsLess(entries[i - 1].Get()));
        for (size_t j = i + 1; j < entries.size(); ++j) {
            Check(!entries[i]->IsEqual(entries[j].Get()));
            if constexpr (requires { entries[i]->GetName(); }) {
                if (anonymousValuesExact && (Interning::IsAnonymousName(entries[i]->GetName()) ||
                                             Interning::IsAnonymousName(entries[j]->GetName())))
                    Check(!entries[i]->HasSameValues(entries[j].Get()));
            }
        }
    }
}

void CheckRegistries()
{
    CheckRegistry<LColorizer>(true);
    // Parts with colorizers that are two objects of equal values order by those objects,
    // so an anonymous request may miss an equal part that does not neighbour it.
    CheckRegistry<LVisualPartDescriptor>(false);
    CheckRegistry<LDockedPart>(true);
    CheckRegistry<LNonClientList>(true);
    CheckRegistry<LLookDescriptorBase>(true);
}

void Step(Bytes& in, Pools& pools)
{
    switch (in.Byte() % 14) {
    case 0: {
        const Color color = PickColor(in), end = PickColor(in);
        const int32_t type = in.Byte() % 3;
        const float sx = in.Pick(kPoints), ey = in.Pick(kPoints);
        const auto made = Ask<LColorizer>([&] { return LColorizer::Create(color, type, end, sx, 0, 1, ey); });
        Check(made && made->GetType() == type && made->GetColor() == color);
        Keep(pools.colorizers, made);
        break;
    }
    case 1: {
        const WString name = in.Pick(kNames);
        const Color color = PickColor(in);
        const auto made = Ask<LColorizer>(
            [&] { return LColorizer::CreateNamed(name, color, LColorizer::kSolid, Color(), 0, 0, 0, 0); });
        Check(!made || made->GetName().Equals(name));
        Keep(pools.colorizers, made);
        break;
    }
    case 2: {
        const RCPtr<LColorizer> colorizer = PickFrom(in, pools.colorizers);
        const int32_t w = in.Pick(kSizes), h = in.Pick(kSizes), resize = in.Byte() % 3;
        const float alpha = in.Pick(kAlphas);
        const ImageRef mask = PickMask(in);
        const auto made = Ask<LVisualPartDescriptor>(
            [&] { return LVisualPartDescriptor::CreateColorizer(colorizer, w, h, resize, alpha, mask); });
        Check(static_cast<bool>(made) == static_cast<bool>(colorizer));
        Keep(pools.parts, made);
        break;
    }
    case 3: {
        const WString name = in.Pick(kNames);
        const RCPtr<LColorizer> colorizer = PickFrom(in, pools.colorizers);
        const int32_t w = in.Pick(kSizes), h = in.Pick(kSizes);
        const float alpha = in.Pick(kAlphas);
        const auto made = Ask<LVisualPartDescriptor>([&] {
            return LVisualPartDescriptor::CreateNamedColorizer(name, colorizer, w, h, 0, alpha, ImageRef());
        });
        Check(!made || made->GetName().Equals(name));
        Keep(pools.parts, made);
        break;
    }
    case 4: {
        const ImageRef image = PickImage(in);
        const RCPtr<LColorizer> colorizer = in.Byte() % 2 ? PickFrom(in, pools.colorizers) : RCPtr<LColorizer>();
        const float alpha = in.Pick(kAlphas);
        const ImageRef mask = PickMask(in);
        const auto made = Ask<LVisualPartDescriptor>(
            [&] { return LVisualPartDescriptor::Create(image, 1, colorizer, alpha, mask); });
        Check(made && made->GetImage() == image);
        Keep(pools.parts, made);
        break;
    }
    case 5: {
        const WString name = in.Pick(kNames);
        const ImageRef image = PickImage(in);
        const auto made =
            Ask<LVisualPartDescriptor>([&] { return LVisualPartDescriptor::CreateNamed(name, image, 2, nullptr, 1, ImageRef()); });
        Check(!made || made->GetName().Equals(name));
        Keep(pools.parts, made);
        break;
    }
    case 6: {
        if (pools.bitmaps.size() < 3 || in.Byte() % 2)
            Keep(pools.bitmaps, LBitmap::CreateFilledBitmap({1 + in.Byte() % 3, 1}, PickColor(in)));
        const RCPtr<LBitmap> bitmap = PickFrom(in, pools.bitmaps);
        const float alpha = in.Pick(kAlphas);
        const auto made = Ask<LVisualPartDescriptor>(
            [&] { return LVisualPartDescriptor::CreateFromBitmap(bitmap, 0, alpha, ImageRef()); });
        Check(made && made->HasExplicitBitmap() && made->GetCachedBitmap().Get() == bitmap.Get());
        Keep(pools.parts, made);
        break;
    }
    case 7: {
        const RCPtr<LVisualPartDescriptor> part = in.Byte() % 4 ? PickFrom(in, pools.parts) : nullptr;
        DockPlacement placement;
        placement.edges = in.Byte() % 16;
        placement.offsetLeft = in.Pick(kOffsets);
        placement.offsetTop = in.Pick(kOffsets);
        placement.offsetRight = in.Pick(kOffsets);
        placement.offsetBottom = in.Pick(kOffsets);
        placement.hasWidth = in.Byte() % 2;
        placement.width = in.Pick(kSizes);
        placement.hasHeight = in.Byte() % 2;
        placement.height = in.Pick(kSizes);
        const auto made = Ask<LDockedPart>([&] { return LDockedPart::Create(part, placement); });
        Check(made && made->GetPart().Get() == part.Get() && made->GetPlacement().IsEqual(placement));
        Keep(pools.docked, made);
        break;
    }
    case 8:
    case 9: {
        const bool named = in.Byte() % 2;
        const WString name = in.Pick(kNames);
        std::vector<RCPtr<LDockedPart>> parts;
        for (int count = in.Byte() % 4; count > 0; --count)
            parts.push_back(PickFrom(in, pools.docked));
        const auto made = Ask<LNonClientList>(
            [&] { return named ? LNonClientList::CreateNamed(name, parts) : LNonClientList::Create(parts); });
        if (named && made)
            Check(made->GetName().Equals(name));
        if (!named)
            Check(static_cast<bool>(made));
        for (uint32_t i = 1; made && i < made->GetPartCount(); ++i)
            Check(!made->GetPart(i)->IsLess(made->GetPart(i - 1).Get()));
        Keep(pools.lists, made);
        break;
    }
    case 10: {
        const bool named = in.Byte() % 2;
        const WString name = in.Pick(kNames);
        const RCPtr<LDockedPart> client = PickFrom(in, pools.docked);
        const RCPtr<LNonClientList> list = in.Byte() % 2 ? PickFrom(in, pools.lists) : nullptr;
        const auto made = Ask<LLookDescriptorBase>([&] {
            return named ? LLookDescriptorBase::CreateNamed(name, client, list, nullptr)
                         : LLookDescriptorBase::Create(client, list, nullptr);
        });
        Check(client || !made);
        Keep(pools.looks, made);
        break;
    }
    case 11:
    case 12: {
        // Release one object held by the test.
        auto release = [&in](auto& pool) {
            if (!pool.empty())
                pool.erase(pool.begin() + in.Byte() % pool.size());
        };
        switch (in.Byte() % 6) {
        case 0: release(pools.colorizers); break;
        case 1: release(pools.bitmaps); break;
        case 2: release(pools.parts); break;
        case 3: release(pools.docked); break;
        case 4: release(pools.lists); break;
        default: release(pools.looks); break;
        }
        break;
    }
    default: {
        // A name, once registered, finds its object.
        const WString name = in.Pick(kNames);
        if (RCPtr<LVisualPartDescriptor> part = LVisualPartDescriptor::Find(name, false))
            Check(part->GetName().Equals(name));
        if (RCPtr<LNonClientList> list = LNonClientList::Find(name, false))
            Check(list->GetName().Equals(name));
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        Bytes in(data, size);
        Pools pools;
        for (int steps = 0; steps < 200 && !in.AtEnd(); ++steps) {
            Step(in, pools);
            CheckRegistries();
        }
    }
    Check(SkinModelRegistriesAreEmpty());
    return 0;
}
