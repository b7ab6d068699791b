// Looking texts up in a control's string table the way a panel in German does: current
// locale 1033, fallback 1031, and most ids carrying only their English text, so the
// chain runs to its end. The baseline is a std::map from std::u16string id to
// std::u16string text, looked up with the same ids and its text copied out, timed in
// the same run, as x_baseline.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/StringTable.h"
#include "bench/Support/InRunBaseline.h"

namespace {

constexpr int kIdCount = 500;

struct Fixture {
    QS::RCPtr<QS::LStringTable> table;
    std::vector<QS::WString> ids;
    std::map<std::u16string, std::u16string> plain;
    std::vector<std::u16string> plainIds;
};

std::u16string Units(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

const Fixture& TheFixture()
{
    static const Fixture fixture = [] {
        // Ids shaped like the skins' own: word ids per control and dotted key bindings.
        const QS::WChar* const shapes[] = {QSW("CHANNEL_%d_LABEL"), QSW("CHANNEL_%d_TOOLTIP"),
                                           QSW("GHK.NID_DECK_%d_PLAY"), QSW("ATTACHED_STATE_%d"), QSW("LHK.NID_PAD_%d")};
        Fixture f;
        QS::LStringTable::EntryMap entries;
        for (int i = 0; i < kIdCount; ++i) {
            const QS::WString id = QS::WString::Format(shapes[i % 5], i / 5);
            QS::LStringTable::Entry& entry = entries[id];
            entry.texts[9] = QS::WString::Format(QSW("English text number %d"), i);
            // One id in eight has a German text too, found at the fallback.
            if (i % 8 == 0)
                entry.texts[1031] = QS::WString::Format(QSW("Deutscher Text Nummer %d"), i);
            f.ids.push_back(id);
        }
        f.table = QS::LStringTable::Create(entries);
        f.table->SetCurrentLocale(1033);
        f.table->SetFallbackLocale(1031);
        for (const QS::WString& id : f.ids) {
            QS::WString text;
            f.table->GetString(id.GetString(), text);
            f.plain[Units(id)] = Units(text);
            f.plainIds.push_back(Units(id));
        }
        return f;
    }();
    return fixture;
}

void LookupThroughLocaleChain(benchmark::State& state)
{
    const Fixture& f = TheFixture();
    QS::WString text;
    std::u16string plainText;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            for (const QS::WString& id : f.ids) {
                benchmark::DoNotOptimize(f.table->GetString(id.GetString(), text));
                benchmark::DoNotOptimize(text.GetString());
            }
        },
        [&] {
            for (const std::u16string& id : f.plainIds) {
                const auto found = f.plain.find(id);
                benchmark::DoNotOptimize(found != f.plain.end());
                plainText = found->second;
                benchmark::DoNotOptimize(plainText.data());
            }
        });
}
BENCHMARK(LookupThroughLocaleChain);

} // namespace

BENCHMARK_MAIN();
