#pragma once
// The framework's own localised texts, so that its messages read correctly before and
// without any skin document: one string table with a text for each id in nine locales
// (9 English, 10 Spanish, 7 German, 0x11 Japanese, 0xC French, 0x10 Italian, 0x12
// Korean, 0x7C04 Chinese (Traditional), 4 Chinese (Simplified)) and empty help texts.
// For now it holds the OpenGL renderer's failure texts (the GL_ERROR_ ids); the
// messages, menus and labels of the controls join it with them.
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
