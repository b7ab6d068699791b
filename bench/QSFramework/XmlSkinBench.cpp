// Loading an XML skin document into descriptors, against Expat's parse of the same bytes
// alone (a parser with no handlers: the least any reader of the document must pay),
// timed in the same run, as x_baseline. The document has the shape of a panel's skins:
// shared colorizers, parts, looks and look lists, then skins of panels whose control
// skins place laid-out children with create parameters.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <span>
#include <string>

#include <expat.h>

#include "QSFramework/ControlBase/XmlSkinStorageBackend.h"
#include "bench/Support/InRunBaseline.h"

namespace {

// Builds the document from the panel count alone: the colorizers, parts, looks and look lists keep
// their numbers, so a larger argument adds only panels with ten buttons each, 100 buttons at 10
// panels and 800 at 80. Later sections refer to earlier ones by indexed names, so the loop bounds
// and the index arithmetic must change together.
std::string SkinDocument(int panels)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Document>\n<Colorizers>\n";
    // The last digit is i % 10 so that the colour stays eight hex digits: Fill13 gets FF102033.
    for (int i = 0; i < 20; ++i)
        text += "  <Colorizer Name=\"Fill" + std::to_string(i) +
                "\" ColorType=\"LinearGradient\" Color=\"FF10203" + std::to_string(i % 10) +
                "\" GradientEndColor=\"80405060\" GradientStartX=\"0\" GradientStartY=\"0.5\" GradientEndX=\"1\" "
                "GradientEndY=\"1\"/>\n";
    text += "</Colorizers>\n<Parts>\n";
    // Even parts draw from an image, odd ones from a colorizer. With 20 colorizers the index
    // wraps, so Part25 names Fill5.
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string(i);
        text += i % 2 == 0 ? "  <Part Name=\"Part" + n + "\" Width=\"" + n + "\" Height=\"0x10\" ResizeType=\"Tile\" "
                                 "ImageFile=\"Panel" + n + ".png\" ImageLocX=\"0\" ImageLocY=\"" + n + "\"/>\n"
                           : "  <Part Name=\"Part" + n + "\" Width=\"8\" Height=\"" + n +
                                 "\" ResizeType=\"Stretch\" ColorizerName=\"Fill" + std::to_string(i % 20) +
                                 "\" ColorizerAlphaMod=\"0.5\"/>\n";
    }
    text += "</Parts>\n<Looks>\n";
    // Look i takes Part 2i, an image part, and Part 2i + 1, a colorizer part. Look29 thus ends at
    // Part58 and Part59, the last ones defined.
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        text += "  <Look Name=\"Look" + n + "\">\n    <ClientPart Name=\"Part" + std::to_string(2 * i) +
                "\" OffsetLeft=\"1\" OffsetTop=\"1\" OffsetRight=\"-1\" OffsetBottom=\"-1\"/>\n"
                "    <TextProperties TextLeftRel=\"0\" TextRightRel=\"1\" TextHAlign=\"0.5\" TextTopAbs=\"2\" "
                "TextForegroundPart=\"Part" + std::to_string(2 * i + 1) + "\"/>\n"
                "    <NonClientParts Name=\"Frame" + n + "\"><NonClientPart Name=\"Part1\" OffsetLeft=\"0\" "
                "Width=\"4\"/><NonClientPart Name=\"Part3\" OffsetRight=\"0\" Width=\"4\"/></NonClientParts>\n"
                "  </Look>\n";
    }
    text += "</Looks>\n<LookLists>\n";
    // Each list declares three looks but gives only indices 0 and 2. The second look wraps, so
    // Looks29 refers to Look29 and Look0.
    for (int i = 0; i < 30; ++i)
        text += "  <LookList Name=\"Looks" + std::to_string(i) + "\" NumLooks=\"3\"><Look Name=\"Look" +
                std::to_string(i) + "\" Index=\"0\"/><Look Name=\"Look" + std::to_string((i + 1) % 30) +
                "\" Index=\"2\"/></LookList>\n";
    text += "</LookLists>\n<Skins>\n<Skin Name=\"Main\" FontName=\"Arial\" FontSize=\"9\">\n";
    // Panels past the thirtieth share look lists: panel30 uses Looks0 again.
    for (int p = 0; p < panels; ++p) {
        const std::string n = std::to_string(p);
        text += "  <SubControl Class=\"Framework.Panel\" Name=\"panel" + n + "\" LayoutOrder=\"" + n +
                "\" XPositionToControl=\"Client\" XPositionAbs=\"10\" YPositionRel=\"0.5\" XSizeToControl=\"Self\" "
                "XSizeAbs=\"200\" YSizeAbs=\"40\" FontName=\"Arial\" FontSize=\"1.2\" FontSizeIsRelative=\"True\">\n"
                "    <Skin Name=\"Main\" LookList=\"Looks" + std::to_string(p % 30) + "\">\n";
        // Layout order runs against document order: button3 has order 7 and is placed relative to
        // button4, which has order 6.
        for (int c = 0; c < 10; ++c)
            text += "      <SubControl Class=\"Framework.Button\" Name=\"button" + std::to_string(c) +
                    "\" LayoutOrder=\"" + std::to_string(10 - c) + "\" TabStop=\"" + std::to_string(c) +
                    "\" XPositionToControl=\"button" + std::to_string(c + 1) + "\" XSizeRel=\"0.1\" "
                    "YSizeToControl=\"Parent\" IsVisible=\"True\"><CreateParamList><CreateParam ID=\"INITIAL_VALUE\" "
                    "Type=\"Integer\">" + std::to_string(c) + "</CreateParam></CreateParamList></SubControl>\n";
        text += "    </Skin>\n  </SubControl>\n";
    }
    text += "</Skin>\n</Skins>\n</Document>\n";
    return text;
}

void ExpatParse(const std::string& bytes)
{
    // An Expat parser takes one document, so each call makes its own, and the baseline's time
    // includes creating and freeing it.
    XML_Parser parser = XML_ParserCreate(nullptr);
    // XML_TRUE marks this as the final piece: the whole document goes in with one call.
    const XML_Status status = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    benchmark::DoNotOptimize(status);
    XML_ParserFree(parser);
}

void LoadSkinDocument(const std::string& bytes)
{
    // A storage of its own each time: the name tables and skins would grow from load to load.
    QS::XmlSkinStorageBackend backend(QS::WString(QSW("Bench")));
    backend.SetFolder(QS::WString(QSW("::")));
    const QS::Result result =
        backend.Parse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // A failed load would give a meaningless time, so it ends the run. The count is one because
    // only the outer skin belongs to the storage's list, not the skin nested in each panel.
    if (result != QS::QS_S_OK || backend.GetSkins().GetCount() != 1)
        std::abort();
    benchmark::DoNotOptimize(backend.GetSkins().GetCount());
}

void BM_LoadXmlSkinDocument(benchmark::State& state)
{
    // Built once before timing starts, so generating the text costs neither side anything and both
    // read the same bytes.
    const std::string bytes = SkinDocument(static_cast<int>(state.range(0)));
    BenchSupport::ReportAgainstBaseline(
        state, [&] { LoadSkinDocument(bytes); }, [&] { ExpatParse(bytes); }, 5);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
// Each iteration gives one ratio for the median, from a batch of five loads and five parses: 30
// iterations make 150 loads per size, the smoke run five.
BENCHMARK(BM_LoadXmlSkinDocument)->Arg(10)->Arg(80)->Iterations(BenchSupport::Iterations(30))->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
