#include "QSFramework/Controls/ShellOpen.h"

#include <array>
#include <string>
#include <string_view>

#include "Platform/AddressOpener.h"

namespace QS {
namespace {

constexpr bool IsAsciiLetter(WChar unit) { return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z'); }
constexpr bool IsAsciiDigit(WChar unit) { return unit >= '0' && unit <= '9'; }
constexpr WChar LowerAscii(WChar unit) { return unit >= 'A' && unit <= 'Z' ? static_cast<WChar>(unit + ('a' - 'A')) : unit; }

// The scheme is the text before the first colon when it has the form of one (a letter,
// then letters, digits, "+", "-" or "."); "" when the address has none.
std::string SchemeOf(const WChar* text, int32_t length)
{
    std::string scheme;
    for (int32_t i = 0; i < length; ++i) {
        const WChar unit = text[i];
        if (unit == ':')
            return scheme;
        const bool fits = IsAsciiLetter(unit) || (i > 0 && (IsAsciiDigit(unit) || unit == '+' || unit == '-' || unit == '.'));
        if (!fits)
            return {};
        scheme += static_cast<char>(LowerAscii(unit));
    }
    return {};
}

bool MayOpen(const WString& address)
{
    const WChar* text = address.GetString();
    const int32_t length = address.GetLength();
    // A line break could start a second header of a mail or a second line of whatever
    // reads the address; no valid address holds a control character.
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] < 0x20 || text[i] == 0x7F)
            return false;
    }
    static constexpr std::array<std::string_view, 3> kSchemes{"http", "https", "mailto"};
    const std::string scheme = SchemeOf(text, length);
    for (std::string_view allowed : kSchemes) {
        if (scheme == allowed)
            return true;
    }
    return false;
}

} // namespace

Result ShellOpen(const WString& address)
{
    if (!MayOpen(address))
        return QS_E_FAIL;
    NString utf8;
    if (Failed(utf8.AssignWide(address.GetString(), address.GetLength())))
        return QS_E_FAIL; // a stray surrogate: not an address anyone wrote
    return Platform::OpenAddressWithDesktop(std::string_view(utf8.GetString(), static_cast<size_t>(utf8.GetLength())))
               ? QS_S_OK
               : QS_E_FAIL;
}

} // namespace QS
