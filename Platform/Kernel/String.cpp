/*
 * Builds bounded UTF-16 text. StringCopy is an append to an emptied buffer, so it shares
 * StringCat's truncation rule; StringFormat formats into a narrow buffer of the same size and then
 * widens it.
 */
#include "Platform/Kernel/String.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Kernel {

size_t StringLength(const char16_t* text, size_t maxChars)
{
    size_t length = 0;
    while (length < maxChars && text[length] != 0)
        ++length;
    return length;
}

NtStatus StringCopy(char16_t* dest, size_t destChars, const char16_t* source)
{
    if (destChars == 0)
        return StatusInvalidParameter;
    dest[0] = 0;
    return StringCat(dest, destChars, source);
}

NtStatus StringCat(char16_t* dest, size_t destChars, const char16_t* source)
{
    if (destChars == 0)
        return StatusInvalidParameter;
    size_t at = StringLength(dest, destChars);
    if (at == destChars)
        return StatusInvalidParameter; // not terminated within the buffer
    for (; *source != 0; ++source, ++at) {
        // The last slot is kept for the terminator. Appending "abcd" to an empty buffer of 4
        // stores "abc" and reports overflow at the d; "abc" alone fits.
        if (at + 1 == destChars) {
            dest[at] = 0;
            return StatusBufferOverflow;
        }
        dest[at] = *source;
    }
    dest[at] = 0;
    return StatusSuccess;
}

NtStatus StringFormat(char16_t* dest, size_t destChars, const char* format, ...)
{
    if (destChars == 0)
        return StatusInvalidParameter;
    std::vector<char> narrow(destChars);
    va_list args;
    va_start(args, format);
    int wanted = std::vsnprintf(narrow.data(), destChars, format, args);
    va_end(args);
    if (wanted < 0) {
        dest[0] = 0;
        return StatusInvalidParameter;
    }
    size_t i = 0;
    // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; narrow[i] != 0; ++i)
        dest[i] = char16_t(static_cast<unsigned char>(narrow[i]));
    dest[i] = 0;
    // vsnprintf returns the uncut length without the terminator, so a length equal to destChars
    // already means a lost character.
    return size_t(wanted) >= destChars ? StatusBufferOverflow : StatusSuccess;
}

} // namespace Kernel
