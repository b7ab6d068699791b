// Loading a settings file, against Expat's parse of the same bytes alone (a parser with
// no handlers: the least any reader of the file must pay), timed in the same run, as
// x_baseline. Two documents: the panel's user settings as the program writes them, and
// one of many entries. Saving puts the file in place the safe way (temporary file
// flushed, renamed, folder flushed), so it is held against the same system calls made
// directly with the same bytes: the two flushes to disk are most of either.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include "QSFramework/Settings/PropertyListDocument.h"
#include "bench/Support/InRunBaseline.h"

namespace {

using QS::XNode;

// The document with `entries` more strings beside the user's skin index.
std::unique_ptr<XNode> Document(int entries)
{
    std::unique_ptr<XNode> root = XNode::ParseText(
        "<dict><key>Application</key><string>Koldivant</string><key>1_0_0</key><dict>"
        "<key>CurrentSkinIndex</key><integer>2</integer></dict></dict>",
        nullptr, nullptr);
    for (int i = 0; i < entries; ++i)
        root->Find("1_0_0.Recent[" + std::to_string(i) + "].Name", XNode::kFindCreate)
            ->SetString("Skin & layout number " + std::to_string(i));
    return root;
}

std::string Text(const XNode& root)
{
    XNode::OutputString output;
    root.Write(output, XNode::kWriteHeader);
    return output.text;
}

// A folder of the benchmark's own, removed at the end.
class BenchFolder {
public:
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "koldivant-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        mPath = pattern;
    }
    ~BenchFolder() { std::filesystem::remove_all(mPath); }
    std::string File(const char* name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};

void ExpatParse(const std::string& bytes)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    const XML_Status status = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    benchmark::DoNotOptimize(status);
    XML_ParserFree(parser);
}

void BM_LoadSettingsFile(benchmark::State& state)
{
    BenchFolder folder;
    const std::string path = folder.File("UserSettings.ini");
    std::unique_ptr<XNode> document = Document(static_cast<int>(state.range(0)));
    document->SaveFile(path, 0);
    const std::string bytes = Text(*document);
    BenchSupport::ReportAgainstBaseline(
        state, [&] { benchmark::DoNotOptimize(XNode::LoadFile(path, nullptr)); }, [&] { ExpatParse(bytes); }, 50);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_LoadSettingsFile)->Arg(0)->Arg(1000)->Iterations(BenchSupport::Iterations(40))->Unit(benchmark::kMicrosecond);

// The tree built from text in memory, without the file: what the reader adds to Expat.
void BM_ParseSettingsText(benchmark::State& state)
{
    const std::string bytes = Text(*Document(static_cast<int>(state.range(0))));
    BenchSupport::ReportAgainstBaseline(
        state, [&] { benchmark::DoNotOptimize(XNode::ParseText(bytes, nullptr, nullptr)); },
        [&] { ExpatParse(bytes); }, 50);
}
BENCHMARK(BM_ParseSettingsText)->Arg(0)->Arg(1000)->Iterations(BenchSupport::Iterations(40))->Unit(benchmark::kMicrosecond);

// The text the writer makes in memory, then the whole save to disk.
void BM_WriteSettingsText(benchmark::State& state)
{
    std::unique_ptr<XNode> document = Document(static_cast<int>(state.range(0)));
    const std::string bytes = Text(*document);
    BenchSupport::ReportAgainstBaseline(
        state, [&] { benchmark::DoNotOptimize(Text(*document)); }, [&] { ExpatParse(bytes); }, 50);
}
BENCHMARK(BM_WriteSettingsText)->Arg(0)->Arg(1000)->Iterations(BenchSupport::Iterations(40))->Unit(benchmark::kMicrosecond);

std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The least a safe replacement of a file costs: the bytes written to a new file in the
// folder and flushed, renamed over the file, and the folder flushed.
bool ReplaceDirectly(const std::string& folder, const std::string& bytes)
{
    const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int descriptor =
        ::openat(folderDescriptor, "Direct.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = descriptor >= 0 && ::write(descriptor, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
                   ::fsync(descriptor) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    written = written && ::renameat(folderDescriptor, "Direct.tmp", folderDescriptor, "Direct.ini") == 0 &&
              ::fsync(folderDescriptor) == 0;
    ::close(folderDescriptor);
    return written;
}

void BM_SaveSettingsFile(benchmark::State& state)
{
    BenchFolder folder;
    const std::string path = folder.File("UserSettings.ini");
    std::unique_ptr<XNode> document = Document(static_cast<int>(state.range(0)));
    // The bytes the save writes: its text with the lines ended by CR LF.
    std::string bytes;
    for (const char c : Text(*document)) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    const std::string folderPath = std::filesystem::path(path).parent_path().string();
    bool saved = true;
    BenchSupport::ReportAgainstBaseline(
        state, [&] { saved = document->SaveFile(path, 0) == 0 && saved; },
        [&] { saved = ReplaceDirectly(folderPath, bytes) && saved; }, 5);
    if (!saved)
        state.SkipWithError("a save failed");
    else if (Contents(path) != bytes || Contents(folder.File("Direct.ini")) != bytes)
        state.SkipWithError("the two saves wrote different bytes");
}
BENCHMARK(BM_SaveSettingsFile)->Arg(0)->Arg(1000)->Iterations(BenchSupport::Iterations(20))->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
