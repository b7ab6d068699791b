// Writing the panel's own application document (about 160 KB of text) from its
// descriptor, against nlohmann-json's dump of the very value the writer builds, with the
// same settings: the figure is what building the document from the skin model adds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinWriter.h"
#include "bench/Support/InRunBaseline.h"

namespace {

using namespace QS;

void WriteApplicationDocument(benchmark::State& state)
{
    const WString folder(PANEL_SKINS_DIR);
    RCPtr<LApplicationDescriptor> applicationRCPtr;
    ControlSkinMap controlSkins;
    if (LoadApplicationDocument(applicationRCPtr, controlSkins, folder, QSW("Application.dsc")) < 0) {
        state.SkipWithError("the panel's application document does not load");
        return;
    }
    // The writer stages nothing for this document: it has no separately stored skins.
    StagedDocuments documents;
    SavedSkinSet savedSkins;
    const JsonSkinWriter::OrderedJson value =
        JsonSkinWriter(folder, true, savedSkins, documents).WriteApplication(applicationRCPtr);
    const std::string text = JsonSkinWrite::DumpDocument(value);
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            SavedSkinSet saved;
            JsonSkinWriter writer(folder, true, saved, documents);
            const std::string written = JsonSkinWrite::DumpDocument(writer.WriteApplication(applicationRCPtr));
            benchmark::DoNotOptimize(written.data());
        },
        [&] {
            const std::string dumped = JsonSkinWrite::DumpDocument(value);
            benchmark::DoNotOptimize(dumped.data());
        });
    state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(WriteApplicationDocument)->Iterations(BenchSupport::Iterations(60));

} // namespace

BENCHMARK_MAIN();
