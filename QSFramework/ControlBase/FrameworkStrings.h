#pragma once
// The framework's own localised texts, so that its messages read correctly before and
// without any skin document: one string table with a text for each id in nine locales
// (9 English, 10 Spanish, 7 German, 0x11 Japanese, 0xC French, 0x10 Italian, 0x12
// Korean, 0x7C04 Chinese (Traditional), 4 Chinese (Simplified)) and empty help texts:
// the undo and redo progress texts, the application's error and start-up failure
// messages, the text box's edit menu, the image reader's and writer's failures, the
// OpenGL renderer's failure texts (GL_ERROR_...) and the progress bar's time units.
// Texts with placeholders (%d, %s) are format strings; every locale has the same ones
// in the same order.
//
//   WString caption;
//   GetFrameworkStringTable()->GetString(QSW("STARTUP_ERROR_CAPTION"), caption);   // "Error"
//
// The control factory hands this same table out as LControlFactory::
// GetFrameworkStringTable; the application keeps it as its string table until a skin
// supplies one.
//
// Threading: built once per process, on the first request from whichever thread; only
// read afterwards.
#include "QSFramework/ControlBase/StringTable.h"

namespace QS {

// The same table on every call; its ids join the known string ids when it is built.
ConstRCPtr<LStringTable> GetFrameworkStringTable();

} // namespace QS
