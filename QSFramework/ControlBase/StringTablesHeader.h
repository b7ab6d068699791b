#pragma once
// The string-id header ("StringTables.h" in the skin source's generated-code folder):
// one named constant per string id of the application's string tables, so that
// application code names its localised strings instead of spelling bare literals.
//
//   NString text;
//   if (QS::Succeeded(QS::FormatStringTablesHeader(applicationRCPtr->CollectStringIds(), text)))
//       ...   // "StringID SID_LABEL = _T(\"LABEL\");" among the lines
//
// Each id gives the identifier "SID_" + the id with every character that an identifier
// cannot hold made '_', and a literal that spells the id exactly (quotes, backslashes
// and control characters escaped). Two ids that would give one identifier are refused:
// the header would not compile. Lines end in LF alone.
//
// JsonSkinStorageBackend::GenerateStringTablesHeader writes the text, only when it
// changed and in one atomic step.
//
// Threading: any thread; nothing is shared.
#include <set>

#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

inline constexpr const WChar* kStringTablesHeaderName = QSW("StringTables.h");

using StringIdSet = std::set<WString, LStringTable::IdLess>;

// The whole header for the ids, in their order. QS_E_FAIL, `text` untouched, when two
// ids give the same identifier.
Result FormatStringTablesHeader(const StringIdSet& ids, NString& text);

} // namespace QS
