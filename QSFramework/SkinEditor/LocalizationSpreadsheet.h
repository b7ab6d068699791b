#pragma once
// The localisation spreadsheet: every string table of an application descriptor as one
// tab-separated sheet that translators fill in a spreadsheet program and send back. Plain
// functions on the descriptor, without any window; the application editor's two menu
// commands drive them.
//
//   WString reason;
//   if (WriteLocalizationSheet(*appRCPtr, path, reason) != QS_S_OK) ...   // report reason
//   LocalizationSheet sheet;
//   int32_t replaced = 0;
//   if (ReadLocalizationSheetFile(path16, sheet, reason) != QS_S_OK ||
//       ApplyLocalizationSheet(*appRCPtr, sheet, replaced, reason) != QS_S_OK) ...
//
// The sheet has one column each for APP (the descriptor's name), CONTROL (the owning
// control's class, "-App-" for the application skin itself, ":" and the control's name;
// "-Root-" names a skin's own table), SKIN, STRING_ID, HINT (the entry's help text), then
// one per locale. The tables are those of every skin but "Framework.Skinning", each a
// skin's own or a control descriptor's, ordered by identifier text and then by string id.
//
// Two encodings, because the sheet makes a trip through a spreadsheet program:
// - Written: UTF-8 with its byte-order mark, LF line ends. The header is "APP", "CONTROL",
//   "SKIN", "STRING_ID", "HINT", then "LOCALE " and the locale in decimal with at least
//   four digits, locale 9 always first, the others in the order the tables first use
//   them. HINT and locale cells are quoted; a missing locale-9 text is "" and any other
//   missing text an empty cell. A lone surrogate is written as U+FFFD.
// - Read: UTF-16 little-endian with its byte-order mark, as the spreadsheet program saves
//   Unicode text; the text may end in NULs but holds none before that. LF ends a line, a
//   trailing CR is dropped and empty lines are skipped. The first line is the header,
//   whose cells from the sixth on must each be "LOCALE " and decimal digits; a header
//   of five cells or fewer names no locale, and such a sheet imports nothing.
//
// One escape scheme both ways, for HINT and locale cells: backslash, LF and TAB are
// written as \\, \n and \t, and a quotation mark inside a quoted cell is doubled. Reading,
// a cell that begins with a quotation mark is a quoted cell whose doubled quotation
// marks stand for one, and the escapes are then decoded in one pass from the left, so
// any text comes back as it went out, whether the program kept the quoting or not. The
// other cells are taken as they stand.
//
// Reading and applying are separate so that a file that cannot be read is refused
// before any table changes. Applying replaces only entries that exist (none is added),
// gives each one a text for every locale of the header (the first of two columns of one
// locale wins), and skips rows of another application, rows that do not parse and rows
// that name no table.
//
// Threading: the user-interface thread only (the tables and identifiers have no lock).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlIdentifier.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// One row's entry: its string id, help text and texts by locale.
struct LocalizationEntry {
    WString stringId;
    LStringTable::Entry entry;
};

// The tables the sheet covers, ordered by identifier text.
using LocalizationTableList = std::vector<std::pair<RCPtr<LControlIdentifier>, RCPtr<LStringTable>>>;

// Fills the list; returns the number of conflicts (an identifier met again with another
// table object), with only the first table of such an identifier listed.
int32_t CollectLocalizationTables(LApplicationDescriptor& app, LocalizationTableList& tables);

// QS_E_FAIL with the reason when the descriptor's tables conflict, so that a row could
// not tell which of two tables it names: nothing may be imported then. Else QS_S_OK.
Result CheckLocalizationTables(LApplicationDescriptor& app, WString& reason);

// The locale columns: 9, then every other locale in the order the tables first use it.
Array<uint32_t> CollectLocalizationLocales(const LocalizationTableList& tables);

// The whole sheet as written, byte-order mark included.
std::string BuildLocalizationSheet(LApplicationDescriptor& app);

// Builds the sheet, then makes it the whole content of the file at once; a failure
// leaves any previous file whole. QS_S_OK, or QS_E_FAIL with the reason.
Result WriteLocalizationSheet(LApplicationDescriptor& app, const WString& path, WString& reason);

// A sheet read back: the header's locales and the data lines, not yet parsed.
class LocalizationSheet {
public:
    using View = std::basic_string_view<WChar>;

    const Array<uint32_t>& GetLocales() const { return mLocales; }
    size_t GetRowCount() const { return mRows.size(); }
    View GetRow(size_t index) const { return View(mText).substr(mRows[index].first, mRows[index].second); }

private:
    friend Result ReadLocalizationSheet(std::string_view bytes, LocalizationSheet& sheet, WString& reason);

    Array<uint32_t> mLocales;
    std::basic_string<WChar> mText;
    std::vector<std::pair<size_t, size_t>> mRows; // offset and length in mText
};

// Reads a file's bytes. QS_E_FAIL with the reason, the sheet left empty, for bytes that
// are not UTF-16LE text with its byte-order mark, an odd byte count, a NUL before the
// end, or a header cell from the sixth on that names no locale. A header of five cells
// or fewer (or none) gives QS_S_OK and an empty sheet.
Result ReadLocalizationSheet(std::string_view bytes, LocalizationSheet& sheet, WString& reason);
// The same from a file; a file that cannot be read is refused too.
Result ReadLocalizationSheetFile(const WString& path, LocalizationSheet& sheet, WString& reason);

// One data line against the header's locales: QS_S_OK with the identifier and an entry
// holding a text for exactly the header's locales; QS_E_FAIL when the line does not have
// five cells more than there are locales, or its control name or skin is empty.
Result ParseLocalizationRow(const WString& line, const Array<uint32_t>& locales,
                            RCPtr<LControlIdentifier>& identifierRCPtr, LocalizationEntry& entry);

// Replaces the entries the sheet names. QS_E_FAIL with the reason, nothing changed, when
// the descriptor's tables conflict; else QS_S_OK with the number of entries whose help
// text or texts changed.
Result ApplyLocalizationSheet(LApplicationDescriptor& app, const LocalizationSheet& sheet, int32_t& replaced,
                              WString& reason);

} // namespace QS
