#include "QSFramework/SkinEditor/LocalizationSpreadsheet.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "Platform/File.h"
#include "QSFramework/Utilities/Storage/UnicodeConversion.h"

namespace QS {

namespace {

using View = std::basic_string_view<WChar>;

constexpr WChar kTab = u'\t';
constexpr WChar kLineFeed = u'\n';
constexpr WChar kReturn = u'\r';
constexpr WChar kQuote = u'"';
constexpr WChar kBackslash = u'\\';
constexpr uint32_t kFirstLocale = LStringTable::kEnglishLocale;
constexpr size_t kFixedCells = 5; // APP, CONTROL, SKIN, STRING_ID, HINT

View ViewOf(const WString& text) { return View(text.GetString(), static_cast<size_t>(text.GetLength())); }

WString StringOf(View text)
{
    WString result;
    if (!text.empty())
        result.AssignN(text.data(), static_cast<uint32_t>(text.size()));
    return result;
}

// The most UTF-8 bytes one UTF-16 unit of a cell becomes: three for a unit from U+0800
// or a lone surrogate (as U+FFFD), two for an escaped one; a pair is four for two units.
constexpr size_t kMaxBytesPerUnit = 3;

// The ASCII units a quoted cell writes as two bytes, by unit: the second byte, which
// follows a backslash (a quotation mark follows another). Zero for every other unit.
constexpr std::array<char, 0x80> kEscapeAfter = [] {
    std::array<char, 0x80> table{};
    table[kBackslash] = '\\';
    table[kLineFeed] = 'n';
    table[kTab] = 't';
    table[kQuote] = '"';
    return table;
}();

// UTF-16 to UTF-8 at `out`, which has room for kMaxBytesPerUnit bytes per unit; in a
// quoted cell with backslash, LF and TAB escaped and quotation marks doubled. ASCII is
// copied as it stands and the rest goes through the foundation's strict step; what that
// refuses (a lone surrogate, or a high one cut off where the non-ASCII run ends) becomes
// U+FFFD, so no text is cut short. Returns the end of what was written.
template <bool kQuoted>
char* WriteUtf8(char* out, View text)
{
    const WChar* in = text.data();
    const WChar* const end = in + text.size();
    while (in < end) {
        const WChar unit = *in;
        if (unit < 0x80) {
            ++in;
            const char escape = kQuoted ? kEscapeAfter[unit] : 0;
            if (escape == 0) {
                *out++ = static_cast<char>(unit);
                continue;
            }
            *out++ = escape == '"' ? '"' : '\\';
            *out++ = escape;
            continue;
        }
        const WChar* runEnd = in + 1;
        while (runEnd < end && *runEnd >= 0x80)
            ++runEnd;
        while (in < runEnd) {
            // The room left always covers the rest of the run, so only the text stops it.
            char* const roomEnd = out + kMaxBytesPerUnit * static_cast<size_t>(runEnd - in);
            if (Unicode::Utf16ToUtf8Step(in, runEnd, out, roomEnd, Unicode::kStrict) == Unicode::ConversionResult::Ok)
                break;
            *out++ = '\xEF';
            *out++ = '\xBF';
            *out++ = '\xBD';
            ++in;
        }
    }
    return out;
}

// Room a cell of `units` units may take: its bytes, its quotation marks and its TAB.
constexpr size_t CellRoom(size_t units) { return kMaxBytesPerUnit * units + 3; }

// The sheet's bytes, written through a cursor: room for a row's worst case is made once,
// so the loops that escape and convert store bytes without a check of their own. The
// buffer is not cleared first: every byte up to the cursor is written before it is read.
class SheetBytes {
public:
    explicit SheetBytes(size_t expected) : mBytes(std::make_unique_for_overwrite<char[]>(expected)), mSize(expected) {}

    // A cursor with room for at least `most` bytes, to be handed back to Commit.
    char* Room(size_t most)
    {
        if (mSize - mUsed < most) {
            const size_t size = std::max(mSize * 2, mUsed + most);
            std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(size);
            std::memcpy(bytes.get(), mBytes.get(), mUsed);
            mBytes = std::move(bytes);
            mSize = size;
        }
        return mBytes.get() + mUsed;
    }
    void Commit(const char* end) { mUsed = static_cast<size_t>(end - mBytes.get()); }
    void Append(std::string_view bytes)
    {
        char* const out = Room(bytes.size());
        std::memcpy(out, bytes.data(), bytes.size());
        Commit(out + bytes.size());
    }
    std::string_view GetBytes() const { return std::string_view(mBytes.get(), mUsed); }

private:
    std::unique_ptr<char[]> mBytes;
    size_t mSize = 0;
    size_t mUsed = 0;
};

// The locale columns in the making: 9 first, then each locale as it is first met.
class LocaleColumns {
public:
    LocaleColumns() : mSmall(0x10000, kNone) { ColumnOf(kFirstLocale); }

    size_t ColumnOf(uint32_t locale)
    {
        uint32_t& column = locale < mSmall.size() ? mSmall[locale] : mLarge.try_emplace(locale, kNone).first->second;
        if (column == kNone) {
            column = mLocales.GetCount();
            mLocales.Add(locale);
        }
        return column;
    }
    const Array<uint32_t>& GetLocales() const { return mLocales; }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    Array<uint32_t> mLocales;
    std::vector<uint32_t> mSmall; // by locale, for the usual ones
    std::map<uint32_t, uint32_t> mLarge;
};

void AppendUtf8(std::string& out, View text)
{
    const size_t start = out.size();
    out.resize(start + kMaxBytesPerUnit * text.size());
    out.resize(static_cast<size_t>(WriteUtf8<false>(out.data() + start, text) - out.data()));
}

void AppendLocaleHeader(std::string& out, uint32_t locale)
{
    std::string digits = std::to_string(locale);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    out.append("\tLOCALE ").append(digits);
}

// Splits at every TAB; empty cells count.
void SplitCells(View line, std::vector<View>& cells)
{
    cells.clear();
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find(kTab, start);
        if (tab == View::npos) {
            cells.push_back(line.substr(start));
            return;
        }
        cells.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// The inverse of the quoted writing, also for a cell the spreadsheet program left
// unquoted. The text is a view of the cell itself where nothing needs decoding (most
// cells), else of `own`, which holds the decoded text until the next call with it.
View DecodeCell(View cell, std::basic_string<WChar>& own)
{
    View text = cell;
    if (!cell.empty() && cell.front() == kQuote) {
        const size_t close = cell.find(kQuote, 1);
        if (close == View::npos || close + 1 == cell.size()) {
            text = cell.substr(1, close == View::npos ? View::npos : close - 1);
        } else {
            // Doubled quotation marks, or text after the closing one.
            own.clear();
            size_t index = 1;
            for (; index < cell.size(); ++index) {
                if (cell[index] != kQuote) {
                    own.push_back(cell[index]);
                } else if (index + 1 < cell.size() && cell[index + 1] == kQuote) {
                    own.push_back(kQuote);
                    ++index;
                } else {
                    break;
                }
            }
            // Whatever follows the closing quote (no program writes any) is kept as it stands.
            if (index + 1 < cell.size())
                own.append(cell.substr(index + 1));
            text = own;
        }
    }
    const size_t firstBackslash = text.find(kBackslash);
    if (firstBackslash == View::npos)
        return text;
    if (text.data() != own.data())
        own.assign(text);
    // The escapes in one pass from the left, in place: the text only shrinks.
    size_t write = firstBackslash;
    for (size_t read = firstBackslash; read < own.size(); ++read) {
        const WChar unit = own[read];
        if (unit != kBackslash || read + 1 == own.size()) {
            own[write++] = unit;
            continue;
        }
        switch (own[read + 1]) {
        case kBackslash: own[write++] = kBackslash; ++read; break;
        case u'n': own[write++] = kLineFeed; ++read; break;
        case u't': own[write++] = kTab; ++read; break;
        default: own[write++] = unit; break; // not an escape: the backslash stays
        }
    }
    own.resize(write);
    return own;
}

// "LOCALE " and decimal digits, a whole 32-bit number.
bool ParseLocaleCell(View cell, uint32_t& locale)
{
    static constexpr std::u16string_view kPrefix = u"LOCALE ";
    if (cell.size() <= kPrefix.size())
        return false;
    for (size_t index = 0; index < kPrefix.size(); ++index)
        if (cell[index] != static_cast<WChar>(kPrefix[index]))
            return false;
    uint64_t value = 0;
    for (size_t index = kPrefix.size(); index < cell.size(); ++index) {
        const WChar unit = cell[index];
        if (unit < u'0' || unit > u'9')
            return false;
        value = value * 10 + static_cast<uint64_t>(unit - u'0');
        if (value > UINT32_MAX)
            return false;
    }
    locale = static_cast<uint32_t>(value);
    return true;
}

// CONTROL and SKIN: the class up to the first ':' (leading ones skipped), the name after
// it; null when either name is missing.
RCPtr<LControlIdentifier> ParseIdentifier(View control, View skinName)
{
    const size_t classStart = std::min(control.find_first_not_of(u':'), control.size());
    control.remove_prefix(classStart);
    const size_t colon = control.find(u':');
    if (colon == View::npos)
        return nullptr;
    View className = control.substr(0, colon);
    const View controlName = control.substr(colon + 1);
    if (controlName.empty() || skinName.empty())
        return nullptr;
    if (className == View(LSkinIdentifier::kApplicationOwnerText))
        className = View();
    return LControlIdentifier::Get(StringOf(className), StringOf(skinName), StringOf(controlName));
}

Result ParseRow(const std::vector<View>& cells, const Array<uint32_t>& locales,
                RCPtr<LControlIdentifier>& identifierRCPtr, LocalizationEntry& entry)
{
    identifierRCPtr = nullptr;
    if (cells.size() != locales.GetCount() + kFixedCells)
        return QS_E_FAIL;
    identifierRCPtr = ParseIdentifier(cells[1], cells[2]);
    if (!identifierRCPtr)
        return QS_E_FAIL;
    std::basic_string<WChar> scratch;
    entry.stringId = StringOf(cells[3]);
    entry.entry.help = StringOf(DecodeCell(cells[4], scratch));
    entry.entry.texts.clear();
    for (uint32_t index = 0; index < locales.GetCount(); ++index)
        entry.entry.texts.try_emplace(locales[index], StringOf(DecodeCell(cells[kFixedCells + index], scratch)));
    return QS_S_OK;
}

WString Reason(const std::string& utf8) { return WString(utf8.c_str()); }

// The first of two locale columns wins: each locale once, in locale order (the order of
// an entry's texts), with the cell that gives its text.
std::vector<std::pair<uint32_t, size_t>> DistinctLocaleCells(const Array<uint32_t>& locales)
{
    std::vector<std::pair<uint32_t, size_t>> distinct;
    for (uint32_t index = 0; index < locales.GetCount(); ++index)
        distinct.emplace_back(locales[index], kFixedCells + index);
    std::stable_sort(distinct.begin(), distinct.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    distinct.erase(std::unique(distinct.begin(), distinct.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   distinct.end());
    return distinct;
}

// The sheet laid out in one walk of the tables: every entry's cells as views of the
// tables' own strings, each text with its column. Writing then reads this in order, and
// the texts' characters, instead of walking every table's maps a second time.
struct SheetLayout {
    struct Row {
        size_t table;
        View id;
        View help;
        size_t firstText;
        size_t textCount;
        size_t units; // of the id, help text and texts
    };
    struct Text {
        size_t column;
        View text;
    };
    LocaleColumns columns;
    std::vector<Row> rows;
    std::vector<Text> texts;
};

void LayOut(const LocalizationTableList& tables, SheetLayout& layout)
{
    for (size_t table = 0; table < tables.size(); ++table) {
        for (const auto& [id, entry] : tables[table].second->GetEntries()) {
            SheetLayout::Row row{table, ViewOf(id), ViewOf(entry.help), layout.texts.size(), entry.texts.size(), 0};
            row.units = row.id.size() + row.help.size();
            for (const auto& [locale, text] : entry.texts) {
                layout.texts.push_back({layout.columns.ColumnOf(locale), ViewOf(text)});
                row.units += layout.texts.back().text.size();
            }
            layout.rows.push_back(row);
        }
    }
}

// A hint that the memory will be read soon; nothing where the compiler has no such hint.
inline void Prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Rows ahead whose texts are asked for: a few rows' writing covers a read from memory.
constexpr size_t kRowsAhead = 4;

// The whole sheet, byte-order mark included.
SheetBytes BuildSheet(LApplicationDescriptor& app)
{
    LocalizationTableList tables;
    CollectLocalizationTables(app, tables);
    SheetLayout layout;
    LayOut(tables, layout);
    const Array<uint32_t>& locales = layout.columns.GetLocales();
    const size_t columns = locales.GetCount();

    std::string header("\xEF\xBB\xBF" "APP\tCONTROL\tSKIN\tSTRING_ID\tHINT");
    for (size_t column = 0; column < columns; ++column)
        AppendLocaleHeader(header, locales[static_cast<uint32_t>(column)]);
    header.push_back('\n');
    // APP, CONTROL and SKIN are the same for every entry of a table.
    std::vector<std::string> prefixes(tables.size());
    for (size_t table = 0; table < tables.size(); ++table) {
        const LControlIdentifier& identifier = *tables[table].first;
        std::string& prefix = prefixes[table];
        AppendUtf8(prefix, ViewOf(app.GetName()));
        prefix.push_back('\t');
        const WString& className = identifier.GetOwnerName();
        AppendUtf8(prefix, className.IsEmpty() ? View(LSkinIdentifier::kApplicationOwnerText) : ViewOf(className));
        prefix.push_back(':');
        AppendUtf8(prefix, ViewOf(identifier.GetName()));
        prefix.push_back('\t');
        AppendUtf8(prefix, ViewOf(identifier.GetSkinName()));
        prefix.push_back('\t');
    }
    // A row's room: its prefix, every unit at its most, quotation marks and a TAB for
    // the id, the help text and each column, and the LF.
    const auto roomOf = [&](const SheetLayout::Row& row) {
        return prefixes[row.table].size() + kMaxBytesPerUnit * row.units + CellRoom(0) * (columns + 2) + 1;
    };
    // Room for the worst case from the start: what is never written is never touched.
    size_t most = header.size();
    for (const SheetLayout::Row& row : layout.rows)
        most += roomOf(row);
    SheetBytes out(most);
    out.Append(header);

    std::vector<const View*> textOfColumn(columns);
    for (size_t rowIndex = 0; rowIndex < layout.rows.size(); ++rowIndex) {
        const SheetLayout::Row& row = layout.rows[rowIndex];
        // The texts lie wherever their strings were made: ask for a later row's while
        // this one is written, so their reads overlap.
        if (rowIndex + kRowsAhead < layout.rows.size()) {
            const SheetLayout::Row& ahead = layout.rows[rowIndex + kRowsAhead];
            Prefetch(ahead.id.data());
            Prefetch(ahead.help.data());
            for (size_t text = ahead.firstText; text < ahead.firstText + ahead.textCount; ++text)
                Prefetch(layout.texts[text].text.data());
        }
        std::fill(textOfColumn.begin(), textOfColumn.end(), nullptr);
        for (size_t text = row.firstText; text < row.firstText + row.textCount; ++text)
            textOfColumn[layout.texts[text].column] = &layout.texts[text].text;
        const std::string& prefix = prefixes[row.table];
        char* cursor = out.Room(roomOf(row));
        std::memcpy(cursor, prefix.data(), prefix.size());
        cursor = WriteUtf8<false>(cursor + prefix.size(), row.id);
        *cursor++ = '\t';
        *cursor++ = '"';
        cursor = WriteUtf8<true>(cursor, row.help);
        *cursor++ = '"';
        for (size_t column = 0; column < columns; ++column) {
            *cursor++ = '\t';
            if (const View* text = textOfColumn[column]) {
                *cursor++ = '"';
                cursor = WriteUtf8<true>(cursor, *text);
                *cursor++ = '"';
            } else if (column == 0) {
                *cursor++ = '"';
                *cursor++ = '"';
            }
        }
        *cursor++ = '\n';
        out.Commit(cursor);
    }
    return out;
}

} // namespace

int32_t CollectLocalizationTables(LApplicationDescriptor& app, LocalizationTableList& tables)
{
    StringTableMap collected;
    int32_t conflicts = 0;
    for (const RCPtr<LAppSkin>& skin : app.GetSkins())
        if (skin && !skin->GetSkinName().name.Equals(LApplicationDescriptor::kSkinningSkinName))
            skin->CollectStringTables(collected, conflicts, false);
    tables.clear();
    tables.reserve(collected.size());
    for (const auto& [identifier, tableRCPtr] : collected)
        if (identifier && tableRCPtr)
            tables.emplace_back(RCPtr<LControlIdentifier>(const_cast<LControlIdentifier*>(identifier.Get())),
                                tableRCPtr);
    // The map is keyed by object; the sheet's order is the identifiers' text.
    std::sort(tables.begin(), tables.end(),
              [](const auto& a, const auto& b) { return a.first->GetText().Less(b.first->GetText()); });
    return conflicts;
}

Result CheckLocalizationTables(LApplicationDescriptor& app, WString& reason)
{
    LocalizationTableList tables;
    if (CollectLocalizationTables(app, tables) == 0)
        return QS_S_OK;
    reason = Reason("The string tables cannot be imported: some controls of this application share a name "
                    "but not their string table, so a row could not tell which table it belongs to.");
    return QS_E_FAIL;
}

Array<uint32_t> CollectLocalizationLocales(const LocalizationTableList& tables)
{
    LocaleColumns columns;
    for (const auto& [identifier, tableRCPtr] : tables)
        for (const auto& [id, entry] : tableRCPtr->GetEntries())
            for (const auto& [locale, text] : entry.texts)
                columns.ColumnOf(locale);
    return columns.GetLocales();
}

std::string BuildLocalizationSheet(LApplicationDescriptor& app)
{
    return std::string(BuildSheet(app).GetBytes());
}

Result WriteLocalizationSheet(LApplicationDescriptor& app, const WString& path, WString& reason)
{
    const SheetBytes out = BuildSheet(app);
    const NString nativePath = path.ToUtf8();
    const int error = Platform::ReplaceFileContents(std::string_view(nativePath.GetString(), nativePath.GetLength()),
                                                    out.GetBytes());
    if (error == 0)
        return QS_S_OK;
    reason = Reason(std::string("The localization spreadsheet could not be written to \"") + nativePath.GetString() +
                    "\": " + std::strerror(error) + ". The previous file, if any, is unchanged.");
    return QS_E_FAIL;
}

Result ReadLocalizationSheet(std::string_view bytes, LocalizationSheet& sheet, WString& reason)
{
    sheet = LocalizationSheet();
    if (bytes.size() % 2 != 0) {
        reason = Reason("The file is not Unicode (UTF-16) text: it has an odd number of bytes.");
        return QS_E_FAIL;
    }
    if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != 0xFF || static_cast<uint8_t>(bytes[1]) != 0xFE) {
        reason = Reason("The file is not Unicode (UTF-16) text: it does not begin with a byte-order mark. "
                        "Save the spreadsheet as Unicode text.");
        return QS_E_FAIL;
    }
    std::basic_string<WChar> text;
    text.resize(bytes.size() / 2 - 1);
    for (size_t index = 0; index < text.size(); ++index)
        text[index] = static_cast<WChar>(static_cast<uint8_t>(bytes[2 + 2 * index]) |
                                         static_cast<uint8_t>(bytes[3 + 2 * index]) << 8);
    // The text ends at its first NUL; only NULs may follow it.
    const size_t nul = text.find(WChar(0));
    if (nul != std::basic_string<WChar>::npos) {
        if (text.find_first_not_of(WChar(0), nul) != std::basic_string<WChar>::npos) {
            reason = Reason("The file is not a localization spreadsheet: it holds a NUL character before its end.");
            return QS_E_FAIL;
        }
        text.resize(nul);
    }

    Array<uint32_t> locales;
    std::vector<std::pair<size_t, size_t>> rows;
    std::vector<View> cells;
    bool header = true;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(kLineFeed, start);
        if (end == std::basic_string<WChar>::npos)
            end = text.size();
        size_t length = end - start;
        if (length > 0 && text[start + length - 1] == kReturn)
            --length;
        const size_t lineStart = start;
        start = end + 1;
        if (length == 0)
            continue;
        if (!header) {
            rows.emplace_back(lineStart, length);
            continue;
        }
        header = false;
        SplitCells(View(text).substr(lineStart, length), cells);
        // A first line without locale columns names nothing to import: an empty sheet.
        if (cells.size() <= kFixedCells)
            return QS_S_OK;
        for (size_t index = kFixedCells; index < cells.size(); ++index) {
            uint32_t locale = 0;
            if (!ParseLocaleCell(cells[index], locale)) {
                reason = Reason("The file is not a localization spreadsheet: its first line must name the columns "
                                "APP, CONTROL, SKIN, STRING_ID and HINT and then one \"LOCALE \" column (with the "
                                "locale number in decimal) for each language.");
                return QS_E_FAIL;
            }
            locales.Add(locale);
        }
    }
    sheet.mLocales = locales;
    sheet.mText = std::move(text);
    sheet.mRows = std::move(rows);
    return QS_S_OK;
}

Result ReadLocalizationSheetFile(const WString& path, LocalizationSheet& sheet, WString& reason)
{
    sheet = LocalizationSheet();
    const NString nativePath = path.ToUtf8();
    const std::string_view pathView(nativePath.GetString(), nativePath.GetLength());
    const int descriptor = Platform::OpenFile(pathView, Platform::FileOpenMode{});
    std::string bytes;
    bool read = descriptor >= 0;
    if (read) {
        // Read straight into a buffer of the file's size (one more byte, to meet the
        // end without growing); a file that grows meanwhile is still read whole.
        const int64_t size = Platform::GetFileSize(descriptor);
        bytes.resize(size > 0 ? static_cast<size_t>(size) + 1 : 64 * 1024);
        size_t used = 0;
        int64_t count = 0;
        for (;;) {
            if (used == bytes.size())
                bytes.resize(bytes.size() * 2);
            count = Platform::ReadFile(descriptor, bytes.data() + used, bytes.size() - used);
            if (count <= 0)
                break;
            used += static_cast<size_t>(count);
        }
        bytes.resize(used);
        read = count == 0;
        Platform::CloseFile(descriptor);
    }
    if (!read) {
        reason = Reason(std::string("The file \"") + nativePath.GetString() + "\" could not be read.");
        return QS_E_FAIL;
    }
    return ReadLocalizationSheet(bytes, sheet, reason);
}

Result ParseLocalizationRow(const WString& line, const Array<uint32_t>& locales,
                            RCPtr<LControlIdentifier>& identifierRCPtr, LocalizationEntry& entry)
{
    std::vector<View> cells;
    SplitCells(ViewOf(line), cells);
    return ParseRow(cells, locales, identifierRCPtr, entry);
}

Result ApplyLocalizationSheet(LApplicationDescriptor& app, const LocalizationSheet& sheet, int32_t& replaced,
                              WString& reason)
{
    replaced = 0;
    if (CheckLocalizationTables(app, reason) != QS_S_OK)
        return QS_E_FAIL;
    LocalizationTableList tables;
    CollectLocalizationTables(app, tables);
    // Without conflicts every identifier has one table, so this is the descriptor's own
    // lookup, made once.
    std::map<const LControlIdentifier*, LStringTable*> byIdentifier;
    for (const auto& [identifier, tableRCPtr] : tables)
        byIdentifier.emplace(identifier.Get(), tableRCPtr.Get());

    const Array<uint32_t>& locales = sheet.GetLocales();
    const std::vector<std::pair<uint32_t, size_t>> textCells = DistinctLocaleCells(locales);
    // The entry a changed row puts in place: its map keeps the header's locales, so each
    // row only assigns its texts.
    LStringTable::Entry replacement;
    for (const auto& [locale, cell] : textCells)
        replacement.texts.try_emplace(locale);

    const View appName = ViewOf(app.GetName());
    std::vector<View> cells;
    std::vector<std::basic_string<WChar>> decodedCells(kFixedCells + locales.GetCount());
    std::vector<View> texts(textCells.size());
    // The rows of one table come one after another: their identifier is parsed and
    // looked up once, for the first of them.
    View lastControl, lastSkin;
    bool identified = false;
    RCPtr<LControlIdentifier> identifierRCPtr;
    LStringTable* table = nullptr;
    for (size_t index = 0; index < sheet.GetRowCount(); ++index) {
        SplitCells(sheet.GetRow(index), cells);
        if (cells[0] != appName || cells.size() != kFixedCells + locales.GetCount())
            continue;
        if (!identified || cells[1] != lastControl || cells[2] != lastSkin) {
            identified = true;
            lastControl = cells[1];
            lastSkin = cells[2];
            identifierRCPtr = ParseIdentifier(lastControl, lastSkin);
            const auto found = identifierRCPtr ? byIdentifier.find(identifierRCPtr.Get()) : byIdentifier.end();
            table = found == byIdentifier.end() ? nullptr : found->second;
        }
        if (table == nullptr)
            continue;
        const auto current = table->GetEntries().find(cells[3]);
        if (current == table->GetEntries().end())
            continue;

        // Compared in place, so a row that changes nothing makes no string.
        const View help = DecodeCell(cells[4], decodedCells[4]);
        for (size_t text = 0; text < textCells.size(); ++text)
            texts[text] = DecodeCell(cells[textCells[text].second], decodedCells[textCells[text].second]);
        const LStringTable::Entry& entry = current->second;
        bool same = ViewOf(entry.help) == help && entry.texts.size() == textCells.size();
        auto existing = entry.texts.begin();
        for (size_t text = 0; same && text < textCells.size(); ++text, ++existing)
            same = existing->first == textCells[text].first && ViewOf(existing->second) == texts[text];
        if (same)
            continue;

        replacement.help = StringOf(help);
        auto assigned = replacement.texts.begin();
        for (size_t text = 0; text < textCells.size(); ++text, ++assigned)
            assigned->second = StringOf(texts[text]);
        // A table read from a skin may hold an entry without an id, which cannot be
        // set: only what changed is counted.
        if (table->SetEntry(current->first.GetString(), replacement) >= 0)
            ++replaced;
    }
    return QS_S_OK;
}

} // namespace QS
