#pragma once
// Opens a web or mail address with the desktop's handler (the panel's support link).
//
//   if (QS::Failed(QS::ShellOpen(supportAddress))) ...
//
// Only http, https and mailto addresses are opened, whatever the case of their scheme;
// the text comes from skins and string tables, which anyone can edit, so a path, a
// program, a file: or script address, or text that reads as options is refused rather
// than handed to something that would run what it names. The address reaches the
// handler as one argument, never through a shell or a command line.
//
// Threading: the user-interface thread; it never waits for the handler.
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// QS_S_OK once the handler started; QS_E_FAIL for an address it may not open (empty,
// another scheme or none, a control character such as a line feed) or a handler that
// could not be started.
Result ShellOpen(const WString& address);

} // namespace QS
