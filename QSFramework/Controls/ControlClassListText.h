#pragma once
// The texts of the class list "Application.classes" and of the registration header,
// built and read on bytes alone; SkinUtils adds the files around them. Kept apart so
// the reader and the writer can be checked against each other without a disk.
//
//   std::string text, reason;
//   if (Succeeded(ControlClassListText::Format(list, text, reason)))
//       ...   // Parse(text, ...) gives `list` back
//
// Threading: none of its own; pure functions.
#include <string>
#include <string_view>

#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"

namespace QS::ControlClassListText {

// The entries of a class list document, in file order, appended to `list` only when the
// whole document reads. QS_E_FAIL with the reader's reason when the bytes are not JSON,
// "classes" is not an array, an entry lacks a member or holds a value that is not a
// string, or a value holds a NUL (it could not come back the same). A document that is
// not an object, or has no "classes", is an empty list; "version" is not looked at.
Result Parse(std::string_view bytes, Array<SkinUtils::ControlClassInfo>& list, std::string& reason);

// The class list document of these entries, every value JSON-escaped. QS_E_FAIL with the
// reason for a value that is not valid UTF-8 or holds a NUL: it would not read back.
Result Format(const Array<SkinUtils::ControlClassInfo>& list, std::string& text, std::string& reason);

// The registration header of these entries, in list order. QS_E_FAIL with the reason
// when an implementing or base class is not a C++ type name: it would stand as code.
Result FormatRegistrations(const Array<SkinUtils::ControlClassInfo>& list, std::string& text, std::string& reason);

} // namespace QS::ControlClassListText
