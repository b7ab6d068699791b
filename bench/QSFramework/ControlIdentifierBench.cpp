// Looking control identifiers up the way the skin readers and the editor do: a class
// name, a skin name and a control name, among 10,000 registered identifiers (40 classes,
// 5 skins each, 50 named controls per skin). A hit answers the registered object; a miss
// registers a new one, which leaves again when the caller drops it. The baseline is a
// std::map from the identifier's text to a pointer, looked up with the same texts, built
// beforehand, timed in the same run, as x_baseline. A third case prices the search with
// both text forms built at every comparison rather than kept by the identifiers, against
// the same search written with standard strings.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ControlIdentifier.h"
#include "QSFramework/ControlBase/InternedRegistry.h"
#include "bench/Support/InRunBaseline.h"

namespace {

constexpr int kClassCount = 40;
constexpr int kSkinCount = 5;
constexpr int kNameCount = 50;
// Keys looked up per timed batch, spread over the whole registry.
constexpr int kProbeCount = 500;

struct Key {
    QS::WString className;
    QS::WString skinName;
    QS::WString name;
    std::u16string text;
};

// A registered identifier's parts as standard strings, in the registry's order.
struct PlainEntry {
    std::u16string skinText;
    std::u16string name;
};

struct Fixture {
    std::vector<QS::RCPtr<QS::LControlIdentifier>> registered;
    std::map<std::u16string, const void*> plain;
    std::vector<PlainEntry> plainRegistry;
    std::vector<Key> hits;
    std::vector<Key> misses;
};

std::u16string Units(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

Key MakeKey(int classIndex, int skinIndex, const QS::WString& name)
{
    Key key{QS::WString::Format(QSW("Framework.Class%02d"), classIndex), QS::WString::Format(QSW("Skin%d"), skinIndex),
            name, {}};
    key.text = Units(key.className) + u":" + Units(key.skinName) + u":" + Units(key.name);
    return key;
}

const Fixture& TheFixture()
{
    static const Fixture fixture = [] {
        Fixture f;
        for (int c = 0; c < kClassCount; ++c)
            for (int s = 0; s < kSkinCount; ++s)
                for (int n = 0; n < kNameCount; ++n) {
                    const Key key = MakeKey(c, s, QS::WString::Format(QSW("control%02d"), n));
                    f.registered.push_back(QS::LControlIdentifier::Get(key.className, key.skinName, key.name));
                    f.plain[key.text] = f.registered.back().Get();
                }
        for (const QS::LControlIdentifier* entry : QS::InternedRegistry<QS::LControlIdentifier>::GetRegistered())
            f.plainRegistry.push_back({Units(entry->GetSkinIdentifier()->GetText()), Units(entry->GetName())});
        // A stride prime to the name count, so the probes reach every part of the sorted
        // registry and every name; the misses fall between registered texts ("control07x"
        // follows "control07").
        for (int i = 0; i < kProbeCount; ++i) {
            const int flat = (i * 19 + 7) % (kClassCount * kSkinCount * kNameCount);
            const int c = flat / (kSkinCount * kNameCount);
            const int s = flat / kNameCount % kSkinCount;
            const int n = flat % kNameCount;
            f.hits.push_back(MakeKey(c, s, QS::WString::Format(QSW("control%02d"), n)));
            f.misses.push_back(MakeKey(c, s, QS::WString::Format(QSW("control%02dx"), n)));
        }
        return f;
    }();
    return fixture;
}

void Lookup(benchmark::State& state, const std::vector<Key>& keys)
{
    const Fixture& f = TheFixture();
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            for (const Key& key : keys) {
                QS::RCPtr<QS::LControlIdentifier> found = QS::LControlIdentifier::Get(key.className, key.skinName, key.name);
                benchmark::DoNotOptimize(found.Get());
            }
        },
        [&] {
            for (const Key& key : keys) {
                const auto found = f.plain.find(key.text);
                benchmark::DoNotOptimize(found != f.plain.end() ? found->second : nullptr);
            }
        });
    if (QS::LControlIdentifier::GetRegisteredCount() != f.registered.size())
        state.SkipWithError("a miss stayed registered");
}

// The registry's search as it would run if every comparison built both text forms anew
// (skin identifier text, ":", name) instead of reading the ones the identifiers keep:
// the same upper-bound bisection over the same registry, the same hits.
QS::RCPtr<QS::LControlIdentifier> FindBuildingTexts(const Key& key)
{
    using Registry = QS::InternedRegistry<QS::LControlIdentifier>;
    const auto textOf = [](const QS::LControlIdentifier& entry) {
        return entry.GetSkinIdentifier()->GetText() + QS::WString(QSW(":")) + entry.GetName();
    };
    const QS::WString candidateSkin = (key.className.IsEmpty() ? QS::WString(QSW("-App-")) : key.className) +
                                      QS::WString(QSW(":")) + key.skinName;
    const auto candidateText = [&] { return candidateSkin + QS::WString(QSW(":")) + key.name; };
    const auto& entries = Registry::GetRegistered();
    size_t low = 0;
    size_t high = entries.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (candidateText().Less(textOf(*entries[middle])))
            high = middle;
        else
            low = middle + 1;
    }
    if (low > 0 && textOf(*entries[low - 1]).Equals(candidateText()))
        return entries[low - 1];
    return nullptr;
}

// The same search written plainly: the same bisection over the same entries in the
// same order, both texts built as standard strings at every comparison. The index of the
// entry found, or -1.
std::ptrdiff_t FindBuildingPlainTexts(const std::vector<PlainEntry>& entries, const Key& key)
{
    const auto textOf = [](const PlainEntry& entry) { return entry.skinText + u":" + entry.name; };
    const std::u16string candidateSkin = (key.className.IsEmpty() ? u"-App-" : Units(key.className)) + u":" +
                                         Units(key.skinName);
    const std::u16string name = Units(key.name);
    const auto candidateText = [&] { return candidateSkin + u":" + name; };
    size_t low = 0;
    size_t high = entries.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (candidateText() < textOf(entries[middle]))
            high = middle;
        else
            low = middle + 1;
    }
    if (low > 0 && textOf(entries[low - 1]) == candidateText())
        return static_cast<std::ptrdiff_t>(low - 1);
    return -1;
}

void GetRegisteredBuildingTextsPerComparison(benchmark::State& state)
{
    const Fixture& f = TheFixture();
    const auto& entries = QS::InternedRegistry<QS::LControlIdentifier>::GetRegistered();
    for (const Key& key : f.hits) {
        const QS::RCPtr<QS::LControlIdentifier> found = FindBuildingTexts(key);
        const std::ptrdiff_t plainIndex = FindBuildingPlainTexts(f.plainRegistry, key);
        if (found != QS::LControlIdentifier::Get(key.className, key.skinName, key.name) || plainIndex < 0 ||
            entries[static_cast<size_t>(plainIndex)] != found.Get()) {
            state.SkipWithError("the searches with built texts found another identifier");
            return;
        }
    }
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            for (const Key& key : f.hits)
                benchmark::DoNotOptimize(FindBuildingTexts(key).Get());
        },
        [&] {
            for (const Key& key : f.hits)
                benchmark::DoNotOptimize(FindBuildingPlainTexts(f.plainRegistry, key));
        });
}
BENCHMARK(GetRegisteredBuildingTextsPerComparison);

void GetRegistered(benchmark::State& state)
{
    Lookup(state, TheFixture().hits);
}
BENCHMARK(GetRegistered);

void GetUnregistered(benchmark::State& state)
{
    Lookup(state, TheFixture().misses);
}
BENCHMARK(GetUnregistered);

} // namespace

BENCHMARK_MAIN();
