#pragma once
// Bounded wide-string routines: the result is always NUL-terminated inside the
// buffer, and a result that did not fit is cut and reported as StatusBufferOverflow.
// Wide characters are UTF-16 code units.
#include <cstddef>

#include "Platform/Kernel/Status.h"

namespace Kernel {

// destChars counts the terminator; 0 is StatusInvalidParameter.
NtStatus StringCopy(char16_t* dest, size_t destChars, const char16_t* source);
NtStatus StringCat(char16_t* dest, size_t destChars, const char16_t* source);
// printf-style formatting of ASCII text into a wide buffer: at most destChars - 1
// characters are kept.
NtStatus StringFormat(char16_t* dest, size_t destChars, const char* format, ...) __attribute__((format(printf, 3, 4)));
size_t StringLength(const char16_t* text, size_t maxChars);

} // namespace Kernel
