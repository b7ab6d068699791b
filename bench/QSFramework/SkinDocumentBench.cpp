// Reading an application document the size of the panel's own (about 160 KB, with its
// proportions of colorizers, parts, frames, looks, control skins and skins) into
// descriptors: the parse and the reader together. The baseline is the JSON library's
// parse of the same bytes alone, timed in the same run, as x_baseline; the figure is
// what building the descriptors costs on top of the parse.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ControlBase/JsonSkinReader.h"
#include "bench/Support/InRunBaseline.h"

namespace {

// References in the document are taken modulo these counts, so a name such as P, F, L or C with a
// number after it points to an entry that MakeDocument also writes. Changing a count keeps that
// true for parts, colorizers, frames and looks.
constexpr int kColorizers = 7;
constexpr int kParts = 131;
constexpr int kNonClientLists = 16;
constexpr int kLooks = 32;
constexpr int kControlSkins = 28;
constexpr int kChildrenPerSkin = 10;
// Must stay at or below half of kControlSkins: window k uses class k, and only the first half of
// the classes have children.
constexpr int kTopLevelPerSkin = 6;

std::string N(int value)
{
    return std::to_string(value);
}

std::string Axis(int i)
{
    // The index picks the variant, so neighbouring controls differ. For i = 12 the position refers
    // to "parent" with absOffset 16.0, and the size refers to "~WID~c0" with relOffset 1.0 and
    // absOffset 32.0. The ".0" in the literal after each number makes it a JSON float rather than
    // an integer.
    return R"({"position":{"anchor":0.0,"docked":false,"reference":")" + std::string(i % 3 ? "client" : "parent") +
           R"(","relOffset":0.0,"absOffset":)" + N(4 + i % 40) + R"(.0},"size":{"reference":")" +
           std::string(i % 4 ? "self" : "~WID~c0") + R"(","relOffset":)" + std::string(i % 4 ? "0.0" : "1.0") +
           R"(,"absOffset":)" + N(20 + i % 90) +
           R"(.0},"minSize":{"reference":"self","relOffset":0.0,"absOffset":0.0},)"
           R"("maxSize":{"reference":"self","relOffset":0.0,"absOffset":0.0}})";
}

std::string SubControl(const std::string& name, int classIndex, int i)
{
    // Each optional member below ends with its own comma, which is valid only because "layout" is
    // written last and unconditionally.
    std::string sub = R"({"name":")" + name + R"(","class":"Bench.Class)" + N(classIndex) + R"(","skin":"Main",)";
    // The three conditions are independent: i = 0 gets string table, creation parameters and font,
    // i = 12 only the first two, and i = 7 none.
    if (i % 3 == 0)
        sub += R"("stringTable":[{"id":"LABEL","help":"","strings":[{"lcid":9,"text":"Label )" + N(i) +
               R"("}]},{"id":"TOOLTIP","help":"","strings":[{"lcid":9,"text":"What control )" + N(i) +
               R"( does"}]}],)";
    if (i % 4 == 0)
        sub += R"("createParams":[{"id":"INITIAL_VALUE","type":"integer","value":")" + N(i) + R"("}],)";
    if (i % 5 == 0)
        sub += R"("font":{"inheritsFromParent":false,"sizeIsRelative":true,"family":"","size":1.2,"style":1,)"
               R"("xOverflow":"clip","yOverflow":"expand"},)";
    // The vertical axis uses i + 1, so the two placements of one control take different variants.
    // The final braces close the layout and then the control.
    return sub + R"("layout":{"clip":true,"zOrder":0,"tabStop":)" + N(i) + R"(,"visible":true,"lOrder":)" +
           N(i % 4) + R"(,"xPlacement":)" + Axis(i) + R"(,"yPlacement":)" + Axis(i + 1) + "}}";
}

// The generated document; its leaf control classes place nothing, the others place
// children of later classes, as a panel's dialogs place buttons and labels.
std::string MakeDocument()
{
    std::string doc = R"({"version":2,"name":"Bench","locales":[9],"colorizers":[)";
    // The comma goes before each element except the first, here and in the lists below, because
    // JSON allows none after the last.
    for (int i = 0; i < kColorizers; ++i)
        doc += std::string(i ? "," : "") + R"({"name":"C)" + N(i) + R"(","type":")" +
               (i % 2 ? "linearGradient" : "solid") + R"(","color":"#)" + std::string(i % 2 ? "B4B4B4FF" : "102030FF") +
               R"(","gradientEndColor":"#000000FF","gradientStartX":0.0,"gradientStartY":0.0,"gradientEndX":0.0,)"
               R"("gradientEndY":1.0})";
    doc += R"(],"parts":[)";
    for (int i = 0; i < kParts; ++i) {
        doc += std::string(i ? "," : "") + R"({"name":"P)" + N(i) + R"(","width":)" + N(8 + i % 30) +
               R"(,"height":)" + N(8 + i % 20) + R"(,"resize":")" + (i % 3 ? "stretch" : "tile") + "\"";
        // Every fifth part is coloured and the others are cut from an image. P15 names colorizer
        // C1, while P16 takes panel4.png at 48, 12 (16 * 7 = 112, modulo 100).
        if (i % 5 == 0)
            doc += R"(,"colorizer":"C)" + N(i % kColorizers) + R"(","colorizerAlphaMod":0.009999999776482582)";
        else
            doc += R"(,"imageFile":"panel)" + N(i % 12) + R"(.png","imageLocX":)" + N(i * 3 % 200) +
                   R"(,"imageLocY":)" + N(i * 7 % 100);
        // Closes the part for both branches, which leave the object open.
        doc += "}";
    }
    doc += R"(],"nonClientLists":[)";
    for (int i = 0; i < kNonClientLists; ++i) {
        doc += std::string(i ? "," : "") + R"({"name":"F)" + N(i) + R"(","parts":[)";
        // Each frame takes four consecutive parts with widths 1 to 4: F3 lists P12 to P15.
        for (int p = 0; p < 4; ++p)
            doc += std::string(p ? "," : "") + R"({"name":"P)" + N((i * 4 + p) % kParts) + R"(","offsetLeft":0,)"
                   R"("offsetTop":0,"offsetRight":0,"width":)" + N(p + 1) + "}";
        doc += "]}";
    }
    doc += R"(],"looks":[)";
    for (int i = 0; i < kLooks; ++i) {
        doc += std::string(i ? "," : "") + R"({"name":"L)" + N(i) + R"(","clientPart":{"name":"P)" +
               N(i * 3 % kParts) + R"(","offsetLeft":2,"offsetTop":2,"offsetRight":-2,"offsetBottom":-2})";
        // Only even looks have a frame. Halving the index spreads them over the lists, so L6 uses
        // F3 and each of the 16 lists is used by one look.
        if (i % 2 == 0)
            doc += R"(,"nonClientList":"F)" + N(i / 2 % kNonClientLists) + "\"";
        if (i % 3 == 0)
            doc += R"(,"text":{"xAlignment":0.5,"xRelOffset":[0.0,1.0],"xAbsOffset":[2,-2],"yAlignment":0.5,)"
                   R"("yRelOffset":[0.0,1.0],"yAbsOffset":[0,0],"part":"P)" + N(i % kParts) + "\"}";
        doc += "}";
    }
    doc += R"(],"controls":[)";
    for (int c = 0; c < kControlSkins; ++c) {
        // The null in the middle keeps a gap in the look list, so the reader also meets an entry
        // without a look. For c = 26 the list is L26, null, L1.
        doc += std::string(c ? "," : "") + R"({"class":"Bench.Class)" + N(c) + R"(","skin":"Main","lookList":["L)" +
               N(c % kLooks) + R"(",null,"L)" + N((c + 7) % kLooks) + "\"]";
        // The first half are containers of classes listed after them.
        if (c < kControlSkins / 2) {
            doc += R"(,"subControls":[)";
            // Children come only from the second half of the classes, which have no children
            // themselves, so the nesting ends there and cannot loop. For c = 3 and k = 4 the class
            // is 14 + 7 = 21 and the variant index is 34. Ten children over 14 classes never
            // repeat a class within one container.
            for (int k = 0; k < kChildrenPerSkin; ++k)
                doc += std::string(k ? "," : "") + SubControl("c" + N(k), kControlSkins / 2 + (c + k) % (kControlSkins / 2), c * 10 + k);
            doc += "]";
        }
        doc += "}";
    }
    doc += R"(],"skins":[)";
    // Both skins hold the same 80 string ids, each with two texts, and differ in name and in the
    // variants of their windows.
    for (int s = 0; s < 2; ++s) {
        doc += std::string(s ? "," : "") + R"({"name":"Skin)" + N(s) + R"(","suffixes":[],)"
               R"("font":{"family":"Sans","size":9.0,"style":0},"stringTable":[)";
        for (int t = 0; t < 80; ++t)
            doc += std::string(t ? "," : "") + R"({"id":"STRING_)" + N(t) + R"(","help":"","strings":[{"lcid":9,"text":"Text )" +
                   N(t) + R"("},{"lcid":1031,"text":"Text )" + N(t) + R"( de"}]})";
        doc += R"(],"subControls":[)";
        // Window k is of class k, one of the containers, so each skin refers to classes that have
        // children of their own.
        for (int k = 0; k < kTopLevelPerSkin; ++k)
            doc += std::string(k ? "," : "") + SubControl("window" + N(k), k, s * 10 + k);
        doc += "]}";
    }
    return doc + "]}";
}

const std::string& Document()
{
    // Built on the first call and kept until the program ends, so spans and references into it
    // stay valid.
    static const std::string document = MakeDocument();
    return document;
}

void ReadApplicationDocument(benchmark::State& state)
{
    const std::string& text = Document();
    // A view without a copy; both sides read these same bytes.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The resource folder: image names resolve without touching the disk.
    const QS::WString folder(QSW("::"));
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            const nlohmann::json document = QS::ParseSkinDocument(bytes);
            // Cache and reader are new in each round, so no round profits from what an earlier one
            // read. The JSON document is declared before the reader that is given it and therefore
            // outlives it.
            QS::SeparateSkinCache cache;
            QS::JsonSkinReader reader(folder, document, cache);
            QS::RCPtr<QS::LApplicationDescriptor> application = reader.ReadApplication();
            benchmark::DoNotOptimize(application.Get());
        },
        [&] {
            // No callback, exceptions on, comments not accepted: a mistake in the generated text
            // throws here instead of being timed as a discarded value.
            const nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, true, false);
            benchmark::DoNotOptimize(document.size());
        });
    // Shows whether the generated document still has the size the benchmark is meant for after the
    // counts or the generator change.
    state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(ReadApplicationDocument)->Iterations(BenchSupport::Iterations(60));

} // namespace

BENCHMARK_MAIN();
