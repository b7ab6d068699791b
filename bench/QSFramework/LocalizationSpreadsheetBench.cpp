// The localisation spreadsheet of a descriptor with 10,000 entries in 15 locales (20
// tables of 500: a skin's own and 19 controls'), texts of some 30 characters, every
// tenth holding a line break, a tab or a quotation mark to escape.
// - Export: the whole sheet built and saved as one file, against one plain write of the
//   same bytes to a file beside it. Both go to a memory file system when there is one,
//   so the figure is what building the sheet and the safe replacement add, not the
//   disk's flush.
// - Import: the same sheet as Unicode text read from its file, checked, parsed row by
//   row and applied (two sheets in turn, so every entry is replaced each time), against
//   splitting the same text at LF and TAB alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "Platform/File.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/SkinEditor/LocalizationSpreadsheet.h"
#include "bench/Support/InRunBaseline.h"

namespace {

using namespace QS;

constexpr int kTables = 20;
constexpr int kEntriesPerTable = 500;
constexpr uint32_t kLocales[] = {9, 7, 12, 10, 16, 1031, 1036, 1040, 1041, 1043, 1049, 2052, 3082, 1045, 1053};

RCPtr<LApplicationDescriptor> MakeApp()
{
    RCPtrArray<LControlDescriptor> controls;
    std::vector<RCPtr<LStringTable>> tables;
    for (int table = 0; table < kTables; ++table) {
        LStringTable::EntryMap entries;
        for (int index = 0; index < kEntriesPerTable; ++index) {
            LStringTable::Entry& entry = entries[WString::Format(QSW("CHANNEL_%d_LABEL_%03d"), table, index)];
            entry.help = WString::Format(QSW("Shown beside channel %d, item %d"), table, index);
            for (uint32_t locale : kLocales) {
                const WChar* const shape = index % 10 == 0   ? QSW("Text %d\nin locale \"%u\"")
                                           : index % 10 == 5 ? QSW("Text %d\tin locale %u")
                                                             : QSW("Text number %d in locale %u");
                entry.texts[locale] = WString::Format(shape, index, locale);
            }
        }
        tables.push_back(LStringTable::Create(entries));
    }
    for (int table = 1; table < kTables; ++table) {
        RCPtr<LControlDescriptor> controlRCPtr(new LControlDescriptor(
            WString(QSW("Test.Panel")), WString::Format(QSW("panel%02d"), table), AppSkinName(WString(QSW("Main")))));
        controlRCPtr->SetStringTable(tables[static_cast<size_t>(table)]);
        controls.Add(controlRCPtr);
    }
    RCPtrArray<LAppSkin> skins;
    skins.Add(LAppSkin::Create(AppSkinName(WString(QSW("Main"))), nullptr, tables[0], controls));
    return LApplicationDescriptor::Create(WString(QSW("Koldivant")), skins);
}

std::filesystem::path BenchFolder()
{
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "koldivant-sheet-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

bool PlainWrite(const std::string& path, std::string_view bytes)
{
    Platform::FileOpenMode mode;
    mode.readWrite = true;
    mode.create = true;
    const int descriptor = Platform::OpenFile(path, mode);
    if (descriptor < 0)
        return false;
    const bool written = Platform::SetFileSize(descriptor, 0) &&
                         Platform::WriteFile(descriptor, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
    Platform::CloseFile(descriptor);
    return written;
}

// The written sheet as a spreadsheet program saves Unicode text: UTF-16LE after its mark.
std::u16string AsUnicodeText(const std::string& sheet)
{
    WString wide;
    wide.AssignUtf8(sheet.data() + 3, static_cast<int32_t>(sheet.size() - 3));
    return std::u16string(wide.GetString(), static_cast<size_t>(wide.GetLength()));
}

std::string Utf16File(const std::u16string& text)
{
    std::string bytes("\xFF\xFE");
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

void ExportSheetOf10000Entries(benchmark::State& state)
{
    RCPtr<LApplicationDescriptor> appRCPtr = MakeApp();
    const std::filesystem::path folder = BenchFolder();
    const std::string sheetPath = (folder / "strings.ts8").string();
    const std::string plainPath = (folder / "plain.ts8").string();
    const WString sheetPathText(sheetPath.c_str());
    const std::string bytes = BuildLocalizationSheet(*appRCPtr);
    bool ok = true;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            WString reason;
            ok = ok && WriteLocalizationSheet(*appRCPtr, sheetPathText, reason) == QS_S_OK;
        },
        [&] { ok = ok && PlainWrite(plainPath, bytes); });
    std::filesystem::remove_all(folder);
    if (!ok)
        state.SkipWithError("a write failed");
    state.counters["sheet_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(ExportSheetOf10000Entries)->Iterations(BenchSupport::Iterations(30));

void ImportSheetOf10000Entries(benchmark::State& state)
{
    RCPtr<LApplicationDescriptor> appRCPtr = MakeApp();
    const std::filesystem::path folder = BenchFolder();
    // The sheet as it is, and translated: every text of the second one differs.
    const std::u16string text = AsUnicodeText(BuildLocalizationSheet(*appRCPtr));
    std::u16string translated = text;
    for (size_t at = translated.find(u"Text"); at != std::u16string::npos; at = translated.find(u"Text", at + 4))
        translated.replace(at, 4, u"Txet");
    const WString paths[2] = {WString((folder / "original.txt").c_str()), WString((folder / "translated.txt").c_str())};
    if (Platform::ReplaceFileContents((folder / "original.txt").string(), Utf16File(text)) != 0 ||
        Platform::ReplaceFileContents((folder / "translated.txt").string(), Utf16File(translated)) != 0) {
        state.SkipWithError("the sheets could not be written");
        return;
    }
    int next = 1;
    bool ok = true;
    std::vector<std::u16string_view> cells;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            LocalizationSheet sheet;
            WString reason;
            int32_t replaced = 0;
            ok = ok && ReadLocalizationSheetFile(paths[next], sheet, reason) == QS_S_OK &&
                 ApplyLocalizationSheet(*appRCPtr, sheet, replaced, reason) == QS_S_OK &&
                 replaced == kTables * kEntriesPerTable;
            next = 1 - next;
        },
        [&] {
            const std::u16string_view all(text);
            for (size_t start = 0; start < all.size();) {
                size_t end = all.find(u'\n', start);
                if (end == std::u16string_view::npos)
                    end = all.size();
                const std::u16string_view line = all.substr(start, end - start);
                cells.clear();
                for (size_t cell = 0;;) {
                    const size_t tab = line.find(u'\t', cell);
                    cells.push_back(line.substr(cell, tab == std::u16string_view::npos ? tab : tab - cell));
                    if (tab == std::u16string_view::npos)
                        break;
                    cell = tab + 1;
                }
                benchmark::DoNotOptimize(cells.data());
                start = end + 1;
            }
        });
    std::filesystem::remove_all(folder);
    if (!ok)
        state.SkipWithError("an import failed or did not replace every entry");
    state.counters["sheet_units"] = static_cast<double>(text.size());
}
BENCHMARK(ImportSheetOf10000Entries)->Iterations(BenchSupport::Iterations(30));

} // namespace

BENCHMARK_MAIN();
