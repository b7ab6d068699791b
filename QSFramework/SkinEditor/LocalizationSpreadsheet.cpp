#include "QSFramework/SkinEditor/LocalizationSpreadsheet.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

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

// UTF-16 to UTF-8, ASCII copied as it stands and the rest through the foundation's
// strict step; what that refuses (a lone surrogate, or a high one cut off at the end)
// becomes U+FFFD, so no text is cut short.
void AppendUtf8(std::string& out, View text)
{
    size_t index = 0;
    while (index < text.size()) {
        if (text[index] < 0x80) {
            out.push_back(static_cast<char>(text[index++]));
            continue;
        }
        size_t end = index;
        while (end < text.size() && text[end] >= 0x80)
            ++end;
        const size_t start = out.size();
        out.resize(start + Unicode::MaxUtf8Units(end - index));
        const WChar* in = text.data() + index;
        const WChar* const inEnd = text.data() + end;
        char* cursor = out.data() + start;
        char* const outEnd = out.data() + out.size();
        while (in < inEnd) {
            if (Unicode::Utf16ToUtf8Step(in, inEnd, cursor, outEnd, Unicode::kStrict) == Unicode::ConversionResult::Ok)
                break;
            *cursor++ = '\xEF';
            *cursor++ = '\xBF';
            *cursor++ = '\xBD';
            ++in;
        }
        out.resize(static_cast<size_t>(cursor - out.data()));
        index = end;
    }
}

// A HINT or locale cell: quoted, with backslash, LF and TAB escaped and quotes doubled.
void AppendQuoted(std::string& out, View text)
{
    out.push_back('"');
    size_t runStart = 0;
    for (size_t index = 0; index < text.size(); ++index) {
        const char* escape = nullptr;
        switch (text[index]) {
        case kBackslash: escape = "\\\\"; break;
        case kLineFeed: escape = "\\n"; break;
        case kTab: escape = "\\t"; break;
        case kQuote: escape = "\"\""; break;
        default: continue;
        }
        AppendUtf8(out, text.substr(runStart, index - runStart));
        out.append(escape, 2);
        runStart = index + 1;
    }
    AppendUtf8(out, text.substr(runStart));
    out.push_back('"');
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

// The inverse of AppendQuoted, also for a cell the spreadsheet program left unquoted.
WString DecodeCell(View cell)
{
    std::basic_string<WChar> unquoted;
    if (!cell.empty() && cell.front() == kQuote) {
        size_t index = 1;
        for (; index < cell.size(); ++index) {
            if (cell[index] != kQuote) {
                unquoted.push_back(cell[index]);
            } else if (index + 1 < cell.size() && cell[index + 1] == kQuote) {
                unquoted.push_back(kQuote);
                ++index;
            } else {
                break;
            }
        }
        // Whatever follows the closing quote (no program writes any) is kept as it stands.
        if (index + 1 < cell.size())
            unquoted.append(cell.substr(index + 1));
        cell = unquoted;
    }
    std::basic_string<WChar> decoded;
    decoded.reserve(cell.size());
    for (size_t index = 0; index < cell.size(); ++index) {
        const WChar unit = cell[index];
        if (unit != kBackslash || index + 1 == cell.size()) {
            decoded.push_back(unit);
            continue;
        }
        switch (cell[index + 1]) {
        case kBackslash: decoded.push_back(kBackslash); ++index; break;
        case u'n': decoded.push_back(kLineFeed); ++index; break;
        case u't': decoded.push_back(kTab); ++index; break;
        default: decoded.push_back(unit); break; // not an escape: the backslash stays
        }
    }
    return StringOf(decoded);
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

Result ParseRow(const std::vector<View>& cells, const Array<uint32_t>& locales,
                RCPtr<LControlIdentifier>& identifierRCPtr, LocalizationEntry& entry)
{
    identifierRCPtr = nullptr;
    if (cells.size() != locales.GetCount() + kFixedCells)
        return QS_E_FAIL;
    // CONTROL: the class up to the first ':' (leading ones skipped), the name after it.
    View control = cells[1];
    const size_t classStart = std::min(control.find_first_not_of(u':'), control.size());
    control.remove_prefix(classStart);
    const size_t colon = control.find(u':');
    if (colon == View::npos)
        return QS_E_FAIL;
    View className = control.substr(0, colon);
    const View controlName = control.substr(colon + 1);
    const View skinName = cells[2];
    if (controlName.empty() || skinName.empty())
        return QS_E_FAIL;
    if (className == View(LSkinIdentifier::kApplicationOwnerText))
        className = View();
    identifierRCPtr = LControlIdentifier::Get(StringOf(className), StringOf(skinName), StringOf(controlName));
    if (!identifierRCPtr)
        return QS_E_FAIL;
    entry.stringId = StringOf(cells[3]);
    entry.entry.help = DecodeCell(cells[4]);
    entry.entry.texts.clear();
    for (uint32_t index = 0; index < locales.GetCount(); ++index)
        entry.entry.texts.try_emplace(locales[index], DecodeCell(cells[kFixedCells + index]));
    return QS_S_OK;
}

bool EntriesEqual(const LStringTable::Entry& a, const LStringTable::Entry& b)
{
    return a.help.Equals(b.help) && a.texts.size() == b.texts.size() &&
           std::equal(a.texts.begin(), a.texts.end(), b.texts.begin(),
                      [](const auto& x, const auto& y) { return x.first == y.first && x.second.Equals(y.second); });
}

WString Reason(const std::string& utf8) { return WString(utf8.c_str()); }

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
    Array<uint32_t> locales;
    locales.Add(kFirstLocale);
    std::vector<bool> seenSmall(0x10000, false);
    seenSmall[kFirstLocale] = true;
    std::map<uint32_t, bool> seenLarge;
    LStringTable::Entry entry;
    Array<LStringTable::IdAndText> ids;
    for (const auto& [identifier, tableRCPtr] : tables) {
        tableRCPtr->GetAllStrings(ids);
        for (uint32_t index = 0; index < ids.GetCount(); ++index) {
            tableRCPtr->GetEntry(ids[index].first.GetString(), entry);
            for (const auto& [locale, text] : entry.texts) {
                const bool seen = locale < seenSmall.size() ? seenSmall[locale] : seenLarge.count(locale) != 0;
                if (seen)
                    continue;
                if (locale < seenSmall.size())
                    seenSmall[locale] = true;
                else
                    seenLarge[locale] = true;
                locales.Add(locale);
            }
        }
    }
    return locales;
}

std::string BuildLocalizationSheet(LApplicationDescriptor& app)
{
    LocalizationTableList tables;
    CollectLocalizationTables(app, tables);
    const Array<uint32_t> locales = CollectLocalizationLocales(tables);

    std::string out("\xEF\xBB\xBF" "APP\tCONTROL\tSKIN\tSTRING_ID\tHINT");
    for (uint32_t index = 0; index < locales.GetCount(); ++index)
        AppendLocaleHeader(out, locales[index]);
    out.push_back('\n');

    std::string prefix; // APP, CONTROL and SKIN are the same for every entry of a table
    LStringTable::Entry entry;
    Array<LStringTable::IdAndText> ids;
    for (const auto& [identifier, tableRCPtr] : tables) {
        prefix.clear();
        AppendUtf8(prefix, ViewOf(app.GetName()));
        prefix.push_back('\t');
        const WString& className = identifier->GetOwnerName();
        AppendUtf8(prefix, className.IsEmpty() ? View(LSkinIdentifier::kApplicationOwnerText) : ViewOf(className));
        prefix.push_back(':');
        AppendUtf8(prefix, ViewOf(identifier->GetName()));
        prefix.push_back('\t');
        AppendUtf8(prefix, ViewOf(identifier->GetSkinName()));
        prefix.push_back('\t');

        tableRCPtr->GetAllStrings(ids);
        for (uint32_t index = 0; index < ids.GetCount(); ++index) {
            const WString& id = ids[index].first;
            tableRCPtr->GetEntry(id.GetString(), entry);
            out.append(prefix);
            AppendUtf8(out, ViewOf(id));
            out.push_back('\t');
            AppendQuoted(out, ViewOf(entry.help));
            for (uint32_t column = 0; column < locales.GetCount(); ++column) {
                out.push_back('\t');
                const auto found = entry.texts.find(locales[column]);
                if (found != entry.texts.end())
                    AppendQuoted(out, ViewOf(found->second));
                else if (column == 0)
                    out.append("\"\"");
            }
            out.push_back('\n');
        }
    }
    return out;
}

Result WriteLocalizationSheet(LApplicationDescriptor& app, const WString& path, WString& reason)
{
    const std::string bytes = BuildLocalizationSheet(app);
    const NString nativePath = path.ToUtf8();
    const int error = Platform::ReplaceFileContents(std::string_view(nativePath.GetString(), nativePath.GetLength()),
                                                    bytes);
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
        char buffer[64 * 1024];
        int64_t count = 0;
        while ((count = Platform::ReadFile(descriptor, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<size_t>(count));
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

    const View appName = ViewOf(app.GetName());
    std::vector<View> cells;
    RCPtr<LControlIdentifier> identifierRCPtr;
    LocalizationEntry row;
    LStringTable::Entry current;
    for (size_t index = 0; index < sheet.GetRowCount(); ++index) {
        SplitCells(sheet.GetRow(index), cells);
        if (cells[0] != appName || ParseRow(cells, sheet.GetLocales(), identifierRCPtr, row) != QS_S_OK)
            continue;
        const auto found = byIdentifier.find(identifierRCPtr.Get());
        if (found == byIdentifier.end() || !found->second->GetEntry(row.stringId.GetString(), current))
            continue;
        if (EntriesEqual(current, row.entry))
            continue;
        found->second->SetEntry(row.stringId.GetString(), row.entry);
        ++replaced;
    }
    return QS_S_OK;
}

} // namespace QS
