#include "Platform/Memory.h"

#include <malloc.h>

namespace Platform {

void ReturnFreeHeapMemory()
{
#if defined(__GLIBC__)
    // Frees the unused pages of every arena, those between blocks still in use too.
    (void)::malloc_trim(0);
#endif
}

} // namespace Platform
