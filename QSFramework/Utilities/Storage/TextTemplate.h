#pragma once
// Fills a text that comes from a string table with arguments whose kinds the caller
// states. Such texts are outside input (skin documents, imported spreadsheets), so they
// never reach a printf-style formatter: a "%n" or a "%s" without its argument there
// would read or write memory that nobody passed.
//
//   WString shown = FillTextTemplate(label, {TemplateArgument::Unsigned(lookCount)});
//   // "%u looks" gives "3 looks"; "%s looks" gives "%s looks": no text was given.
//
// The placeholders are exactly these two-unit sequences, nothing between the "%" and
// the letter:
//   %u       an Unsigned argument, in decimal
//   %d, %i   a Signed argument, in decimal
//   %s       a String argument, as it is (never read again for placeholders)
// The arguments are taken in the order given. A placeholder is filled when the next
// argument not yet used is of its kind; otherwise, and once every argument is used, it
// is shown as written and takes nothing. Every other "%" sequence is shown as written:
// flags, widths and other letters ("%02u", "%x", "%n"), a "%" at the end, and "%%" too,
// which is not an escape here. "%%" is taken as one pair, so its second "%" never starts
// a placeholder: "100%%u" shows as "100%%u" whatever is given.
//
// Threading: none of its own; the result is a new string.
#include <cstdint>
#include <initializer_list>
#include <span>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// One argument, its kind fixed by the factory that made it, so a call states each kind.
class TemplateArgument {
public:
    enum class Kind : uint8_t { Unsigned, Signed, String };

    static TemplateArgument Unsigned(uint32_t value) { return TemplateArgument(Kind::Unsigned, value, 0, WString()); }
    static TemplateArgument Signed(int32_t value) { return TemplateArgument(Kind::Signed, 0, value, WString()); }
    static TemplateArgument String(const WString& text) { return TemplateArgument(Kind::String, 0, 0, text); }

    Kind GetKind() const { return mKind; }
    // The text that fills a placeholder of this argument's kind.
    WString ToText() const;

private:
    TemplateArgument(Kind kind, uint32_t unsignedValue, int32_t signedValue, const WString& text)
        : mKind(kind), mUnsigned(unsignedValue), mSigned(signedValue), mText(text)
    {
    }

    Kind mKind;
    uint32_t mUnsigned;
    int32_t mSigned;
    WString mText;
};

WString FillTextTemplate(const WString& text, std::span<const TemplateArgument> arguments);
inline WString FillTextTemplate(const WString& text, std::initializer_list<TemplateArgument> arguments)
{
    return FillTextTemplate(text, std::span<const TemplateArgument>(arguments.begin(), arguments.size()));
}

} // namespace QS
