// String-table texts filled with stated arguments. The input gives the arguments first
// (a count byte, then per argument a kind byte and four value bytes for a number, or a
// length byte and that many little-endian UTF-16 units for a text), and the rest of it,
// as little-endian UTF-16 units up to a zero unit, is the template. The arguments fill a
// block of exactly their number, so a read past them is a heap overflow the sanitizer
// reports.
// The filled text must equal the template with only the placeholders of the stated kinds
// replaced, in order: each "%" pair is passed over whole, and filled only when the next
// unused argument is of its kind. With no arguments the text comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "QSFramework/Utilities/Storage/TextTemplate.h"
#include "fuzz/FuzzBytes.h"

namespace {

using FuzzSupport::Check;
using QS::TemplateArgument;

struct Stated {
    TemplateArgument::Kind kind;
    std::u16string text;
};

std::u16string Units(const QS::WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

std::u16string Ascii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

uint16_t Unit(FuzzSupport::Bytes& in)
{
    const uint16_t low = in.Byte();
    return static_cast<uint16_t>(low | in.Byte() << 8);
}

bool KindOfLetter(char16_t letter, TemplateArgument::Kind& kind)
{
    if (letter == u'u')
        kind = TemplateArgument::Kind::Unsigned;
    else if (letter == u'd' || letter == u'i')
        kind = TemplateArgument::Kind::Signed;
    else if (letter == u's')
        kind = TemplateArgument::Kind::String;
    else
        return false;
    return true;
}

std::u16string Expected(const std::u16string& text, const std::vector<Stated>& stated)
{
    std::u16string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != u'%' || i + 1 == text.size()) {
            out.push_back(text[i++]);
            continue;
        }
        TemplateArgument::Kind kind{};
        if (KindOfLetter(text[i + 1], kind) && next < stated.size() && stated[next].kind == kind)
            out += stated[next++].text;
        else
            out += text.substr(i, 2);
        i += 2;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in(data, size);
    const size_t count = in.Byte() % 6;
    std::vector<Stated> stated;
    // Reserved to exactly their number: nothing of the block lies beyond the last one.
    std::vector<TemplateArgument> arguments;
    arguments.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t kind = in.Byte() % 3;
        if (kind == 2) {
            const size_t length = in.Byte() % 16;
            QS::WString text;
            // No zero unit: it would end a wide text, as it ends the template below.
            for (size_t k = 0; k < length; ++k)
                text.AppendChar(static_cast<QS::WChar>(Unit(in) | 1u));
            stated.push_back({TemplateArgument::Kind::String, Units(text)});
            arguments.push_back(TemplateArgument::String(text));
            continue;
        }
        uint32_t value = 0;
        for (int b = 0; b < 4; ++b)
            value = value << 8 | in.Byte();
        if (kind == 0) {
            stated.push_back({TemplateArgument::Kind::Unsigned, Ascii(std::to_string(value))});
            arguments.push_back(TemplateArgument::Unsigned(value));
        } else {
            const int32_t signedValue = static_cast<int32_t>(value);
            stated.push_back({TemplateArgument::Kind::Signed, Ascii(std::to_string(signedValue))});
            arguments.push_back(TemplateArgument::Signed(signedValue));
        }
    }
    QS::WString text;
    while (!in.AtEnd()) {
        const uint16_t unit = Unit(in);
        if (unit == 0)
            break;
        text.AppendChar(static_cast<QS::WChar>(unit));
    }

    const QS::WString filled = QS::FillTextTemplate(text, std::span<const TemplateArgument>(arguments));
    Check(Units(filled) == Expected(Units(text), stated));
    if (count == 0)
        Check(Units(filled) == Units(text));
    return 0;
}
