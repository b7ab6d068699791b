#include "fuzz/QSFramework/DejaVuFontsOnly.h"

#include <stdlib.h>

namespace FuzzSupport {

bool UseDejaVuFontsOnly()
{
    // A system root would be put before the file's folder too.
    return ::unsetenv("FONTCONFIG_SYSROOT") == 0 && ::setenv("FONTCONFIG_FILE", QS_FUZZ_DEJAVU_FONTS_CONF, 1) == 0;
}

} // namespace FuzzSupport
