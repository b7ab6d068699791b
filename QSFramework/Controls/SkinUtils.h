#pragma once
// Services of the skin tools that the framework reads.
//
//   WString folder = SkinUtils::GetSourceFolder();   // empty: no skin sources are set
//
// Threading: the user-interface thread only.
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class SkinUtils {
public:
    // A copy of the folder the skin tools read and write skin sources in: a process-wide
    // string made empty on first use. Nothing in the program sets it.
    static WString GetSourceFolder();
};

} // namespace QS
