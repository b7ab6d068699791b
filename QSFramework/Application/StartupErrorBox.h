#pragma once
// The box that tells the user the panel could not start (or could not go on) and will
// close. Its texts are the framework string table's "STARTUP_ERROR" and
// "STARTUP_ERROR_CAPTION"; without a table, or for a key the table lacks, the built-in
// English texts stand, so the box is never empty even when the skins failed to load.
//
//   catch (...) {
//       CloseSplash();
//       QS::ShowStartupErrorBox(frameworkStringTableRCPtr);
//   }
//
// Threading: the user-interface thread (the box is modal on the window system).
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LStringTable;

inline constexpr const WChar* kStartupErrorText =
    QSW("The application encountered problems during startup and will now close.");
inline constexpr const WChar* kStartupErrorCaption = QSW("Error");

// The texts the box shows for this table (null: the built-in ones).
void GetStartupErrorTexts(const ConstRCPtr<LStringTable>& tableRCPtr, WString& text, WString& caption);

// Shows the box with no owner and the error icon; the window system's answer.
int32_t ShowStartupErrorBox(const ConstRCPtr<LStringTable>& tableRCPtr);

} // namespace QS
