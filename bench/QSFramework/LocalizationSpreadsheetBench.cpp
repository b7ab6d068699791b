// The localisation spreadsheet of a descriptor with 10,000 entries in 15 locales (20
// tables of 500: a skin's own and 19 controls'), texts of some 30 characters, every
// tenth holding a line break, a tab or a quotation mark to escape.
// - Export: the whole sheet built and saved as one file, against the same sheet built
//   the plain way (every entry read in place from its table, each cell escaped and
//   converted unit by unit onto one string, each text found by its locale) and saved
//   through the same safe replacement. Both go to a memory file system when there is
//   one, so the figure is what the building costs, not the disk's flush.
// - Import: the same sheet as Unicode text read from its file, checked, parsed row by
//   row and applied (two sheets in turn, so every entry is replaced each time), against
//   the same files read, decoded and applied the plain way to the same entries held in
//   standard maps of standard strings.
// Each baseline agrees with the product on its result: the same bytes, the same entries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Platform/File.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/SkinEditor/LocalizationSpreadsheet.h"
#include "bench/Support/InRunBaseline.h"

namespace {

using namespace QS;

// The smoke run checks that each baseline agrees with the product on a small sheet.
const int kTables = BenchSupport::SmokeRun() ? 3 : 20;
const int kEntriesPerTable = BenchSupport::SmokeRun() ? 20 : 500;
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

using Text = std::u16string;
using TextView = std::u16string_view;

TextView ViewOf(const WString& text) { return TextView(text.GetString(), static_cast<size_t>(text.GetLength())); }

// UTF-16 to UTF-8 a code point at a time, a lone surrogate as U+FFFD; in a quoted cell
// backslash, LF and TAB escaped and quotation marks doubled.
void AppendPlain(std::string& out, TextView text, bool quoted)
{
    for (size_t index = 0; index < text.size(); ++index) {
        uint32_t unit = text[index];
        if (quoted && (unit == u'\\' || unit == u'\n' || unit == u'\t' || unit == u'"')) {
            out += unit == u'\\' ? "\\\\" : unit == u'\n' ? "\\n" : unit == u'\t' ? "\\t" : "\"\"";
            continue;
        }
        if (unit >= 0xD800 && unit < 0xE000) {
            if (unit < 0xDC00 && index + 1 < text.size() && text[index + 1] >= 0xDC00 && text[index + 1] < 0xE000)
                unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++index] - 0xDC00u);
            else
                unit = 0xFFFD;
        }
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            out.push_back(static_cast<char>(0xC0 | unit >> 6));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else if (unit < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | unit >> 12));
            out.push_back(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | unit >> 18));
            out.push_back(static_cast<char>(0x80 | (unit >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
}

// The export done plainly: the same tables and locale columns, each entry read in place.
std::string PlainSheet(LApplicationDescriptor& app)
{
    LocalizationTableList tables;
    CollectLocalizationTables(app, tables);
    const Array<uint32_t> locales = CollectLocalizationLocales(tables);
    std::string out("\xEF\xBB\xBF" "APP\tCONTROL\tSKIN\tSTRING_ID\tHINT");
    for (uint32_t column = 0; column < locales.GetCount(); ++column) {
        std::string digits = std::to_string(locales[column]);
        out += "\tLOCALE " + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
    }
    out.push_back('\n');
    for (const auto& [identifier, tableRCPtr] : tables) {
        std::string prefix;
        AppendPlain(prefix, ViewOf(app.GetName()), false);
        prefix.push_back('\t');
        AppendPlain(prefix, identifier->GetOwnerName().IsEmpty() ? TextView(u"-App-") : ViewOf(identifier->GetOwnerName()),
                    false);
        prefix.push_back(':');
        AppendPlain(prefix, ViewOf(identifier->GetName()), false);
        prefix.push_back('\t');
        AppendPlain(prefix, ViewOf(identifier->GetSkinName()), false);
        prefix.push_back('\t');
        for (const auto& [id, entry] : tableRCPtr->GetEntries()) {
            out += prefix;
            AppendPlain(out, ViewOf(id), false);
            out += "\t\"";
            AppendPlain(out, ViewOf(entry.help), true);
            out.push_back('"');
            for (uint32_t column = 0; column < locales.GetCount(); ++column) {
                out.push_back('\t');
                const auto found = entry.texts.find(locales[column]);
                if (found != entry.texts.end()) {
                    out.push_back('"');
                    AppendPlain(out, ViewOf(found->second), true);
                    out.push_back('"');
                } else if (column == 0) {
                    out += "\"\"";
                }
            }
            out.push_back('\n');
        }
    }
    return out;
}

// The entries as plain maps: by CONTROL and SKIN cell, then by string id.
struct PlainEntry {
    Text help;
    std::map<uint32_t, Text> texts;
    bool operator==(const PlainEntry&) const = default;
};
using PlainTables = std::map<std::pair<Text, Text>, std::map<Text, PlainEntry>>;

PlainTables PlainCopy(LApplicationDescriptor& app)
{
    LocalizationTableList tables;
    CollectLocalizationTables(app, tables);
    PlainTables plain;
    for (const auto& [identifier, tableRCPtr] : tables) {
        const Text owner = identifier->GetOwnerName().IsEmpty() ? Text(u"-App-") : Text(ViewOf(identifier->GetOwnerName()));
        auto& entries = plain[{owner + u":" + Text(ViewOf(identifier->GetName())), Text(ViewOf(identifier->GetSkinName()))}];
        for (const auto& [id, entry] : tableRCPtr->GetEntries()) {
            PlainEntry& copy = entries[Text(ViewOf(id))];
            copy.help = ViewOf(entry.help);
            for (const auto& [locale, text] : entry.texts)
                copy.texts[locale] = ViewOf(text);
        }
    }
    return plain;
}

// A cell as written: quoted with doubled quotation marks, then the escapes from the left.
Text PlainDecode(TextView cell)
{
    Text unquoted;
    if (!cell.empty() && cell[0] == u'"') {
        size_t index = 1;
        for (; index < cell.size(); ++index) {
            if (cell[index] != u'"')
                unquoted.push_back(cell[index]);
            else if (index + 1 < cell.size() && cell[index + 1] == u'"')
                unquoted.push_back(cell[++index]);
            else
                break;
        }
        if (index + 1 < cell.size())
            unquoted.append(cell.substr(index + 1));
    } else {
        unquoted = cell;
    }
    Text decoded;
    for (size_t index = 0; index < unquoted.size(); ++index) {
        const char16_t next = index + 1 < unquoted.size() ? unquoted[index + 1] : 0;
        if (unquoted[index] == u'\\' && (next == u'\\' || next == u'n' || next == u't')) {
            decoded.push_back(next == u'n' ? u'\n' : next == u't' ? u'\t' : u'\\');
            ++index;
        } else {
            decoded.push_back(unquoted[index]);
        }
    }
    return decoded;
}

std::vector<TextView> SplitAt(TextView text, char16_t separator)
{
    std::vector<TextView> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == TextView::npos ? TextView::npos : end - start));
        if (end == TextView::npos)
            return parts;
        start = end + 1;
    }
}

// The import done plainly: the file read whole, decoded from UTF-16LE, split into lines
// and cells, and every row applied to the plain maps. The entries replaced, or -1.
int PlainImport(const std::string& path, const WString& appName, PlainTables& plain)
{
    const int descriptor = Platform::OpenFile(path, Platform::FileOpenMode{});
    if (descriptor < 0)
        return -1;
    std::string bytes;
    char buffer[64 * 1024];
    for (int64_t count; (count = Platform::ReadFile(descriptor, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(count));
    Platform::CloseFile(descriptor);
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return -1;
    Text text(bytes.size() / 2 - 1, u'\0');
    for (size_t index = 0; index < text.size(); ++index)
        text[index] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 + 2 * index]) |
                                            static_cast<uint8_t>(bytes[3 + 2 * index]) << 8);
    std::vector<uint32_t> locales;
    int replaced = 0;
    bool header = true;
    for (TextView line : SplitAt(text, u'\n')) {
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const std::vector<TextView> cells = SplitAt(line, u'\t');
        if (header) {
            header = false;
            for (size_t cell = 5; cell < cells.size(); ++cell)
                locales.push_back(static_cast<uint32_t>(std::stoul(std::string(cells[cell].begin() + 7, cells[cell].end()))));
            continue;
        }
        if (cells.size() != locales.size() + 5 || cells[0] != ViewOf(appName))
            continue;
        const auto table = plain.find({Text(cells[1]), Text(cells[2])});
        if (table == plain.end())
            continue;
        const auto entry = table->second.find(Text(cells[3]));
        if (entry == table->second.end())
            continue;
        PlainEntry row{PlainDecode(cells[4]), {}};
        for (size_t column = 0; column < locales.size(); ++column)
            row.texts.try_emplace(locales[column], PlainDecode(cells[5 + column]));
        if (row == entry->second)
            continue;
        entry->second = std::move(row);
        ++replaced;
    }
    return replaced;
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
    if (PlainSheet(*appRCPtr) != bytes) {
        std::filesystem::remove_all(folder);
        state.SkipWithError("the plain sheet differs from the product's");
        return;
    }
    bool ok = true;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            WString reason;
            ok = ok && WriteLocalizationSheet(*appRCPtr, sheetPathText, reason) == QS_S_OK;
        },
        [&] { ok = ok && Platform::ReplaceFileContents(plainPath, PlainSheet(*appRCPtr)) == 0; });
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
    const std::string files[2] = {(folder / "original.txt").string(), (folder / "translated.txt").string()};
    const WString paths[2] = {WString(files[0].c_str()), WString(files[1].c_str())};
    if (Platform::ReplaceFileContents(files[0], Utf16File(text)) != 0 ||
        Platform::ReplaceFileContents(files[1], Utf16File(translated)) != 0) {
        std::filesystem::remove_all(folder);
        state.SkipWithError("the sheets could not be written");
        return;
    }
    PlainTables plain = PlainCopy(*appRCPtr);
    int next = 1;
    int plainNext = 1;
    bool ok = true;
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
            ok = ok && PlainImport(files[plainNext], appRCPtr->GetName(), plain) == kTables * kEntriesPerTable;
            plainNext = 1 - plainNext;
        });
    std::filesystem::remove_all(folder);
    if (!ok)
        state.SkipWithError("an import failed or did not replace every entry");
    else if (PlainCopy(*appRCPtr) != plain)
        state.SkipWithError("the plain import's entries differ from the product's");
    state.counters["sheet_units"] = static_cast<double>(text.size());
}
BENCHMARK(ImportSheetOf10000Entries)->Iterations(BenchSupport::Iterations(30));

} // namespace

BENCHMARK_MAIN();
