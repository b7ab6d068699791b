#pragma once
// Texts the skin tools write into code that the application's developers compile: the
// string-id header, the control class registrations and the source skeletons. Names in
// them come from documents people edit by hand, so every name is escaped where it goes
// into a literal and refused where it would stand as code.
//
//   std::string line = "_T(\"" + CppStringLiteralBody(name) + "\")";
//   if (!IsCppTypeName(implementingClass))
//       return QS_E_FAIL;   // it could end the template argument and add code
#include <string>
#include <string_view>

#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// The inside of a narrow C++ string literal holding exactly these bytes: '"' and '\'
// escaped, control characters and DEL as three-digit octal escapes (a hexadecimal one
// would swallow the digits that follow), and a '?' after a '?' escaped so that no
// trigraph forms.
std::string CppStringLiteralBody(std::string_view bytes);

// An ASCII letter or '_', then ASCII letters, digits and '_'.
bool IsCppIdentifier(std::string_view text);
// Identifiers joined by "::" (one may lead), optionally with template arguments in
// balanced '<' '>' made of such names, numbers, commas and blanks: "LButton",
// "QS::LList<int, 3>".
bool IsCppTypeName(std::string_view text);
// A class the skeleton generator writes files for: one identifier, "L" and at least one
// character more, so its file names stay in the skeleton folder.
bool IsGeneratedClassName(std::string_view text);

// Replaces the file with the text through the atomic save (a temporary file beside it,
// renamed over it), so a failed write leaves the old file whole. With `leaveWhenEqual`,
// a file that already holds exactly the text is left untouched, with its modification
// time, and the answer is QS_S_FALSE. QS_E_FAIL with `reason` set when the file cannot
// be read or written.
Result WriteGeneratedFile(const WString& path, std::string_view text, bool leaveWhenEqual, WString& reason);

} // namespace QS
