// The two conversion steps over arbitrary units or bytes, with either flag and an output
// of random room, held against rules written here from the encoding forms rather than
// from the code under test:
// - both cursors stay within their buffers, nothing is written past the output cursor,
//   and no NUL or anything else is added;
// - the result agrees with where the input cursor stopped: 0 exactly at the end, 1 on a
//   high surrogate that is the last unit or on a lead byte announcing more bytes than
//   are left, 2 on a character whose form does not fit the room left, 3 on an unpaired
//   surrogate (strict only) or a sequence outside the standard's table;
// - what was written decodes to exactly what was consumed, and with ample room the
//   step converts further, so the short run is a prefix of the long one;
// - the UTF-8 step does the same with every flag.
//
// Input: byte 0 picks the direction (bit 0), the flag (bits 1-2) and whether the input
// is drawn from the boundaries of the encoding forms (bit 3); bytes 1 and 2 the room
// (little-endian, taken modulo what the whole input could need); the rest is the input,
// as bytes or as little-endian units, or as indexes into the boundary values, which
// makes the narrow edges of the table (F4 8F, ED 9F, E0 A0) as likely as any other.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QSFramework/Utilities/Storage/UnicodeConversion.h"

namespace {

using QS::WChar;
using QS::Unicode::ConversionResult;
using WText = std::basic_string<WChar>;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "oracle failed: %s\n", what);
        std::abort();
    }
}

bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Bytes a lead byte announces.
size_t Announced(uint8_t lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    return lead < 0xFC ? 5 : 6;
}

// The standard's table of well-formed sequences: lead range, then the second byte's.
struct Form {
    uint8_t leadLow, leadHigh;
    size_t length;
    uint8_t secondLow, secondHigh;
};
const Form kForms[] = {
    {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

bool InTable(const uint8_t* s, size_t length)
{
    for (const auto& f : kForms) {
        if (f.length != length || s[0] < f.leadLow || s[0] > f.leadHigh)
            continue;
        bool inside = length == 1 || (s[1] >= f.secondLow && s[1] <= f.secondHigh);
        for (size_t k = 2; k < length; ++k)
            inside = inside && s[k] >= 0x80 && s[k] <= 0xBF;
        return inside;
    }
    return false;
}

size_t Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Decodes bytes of 1- to 4-byte forms, surrogate values allowed (the lenient step's
// output), into one unit per value below U+10000 and a pair above; false on anything
// else.
bool DecodeLoosely(const std::string& bytes, WText& out)
{
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<uint8_t>(bytes[i]);
        const size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > bytes.size())
            return false;
        uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto b = static_cast<uint8_t>(bytes[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (b & 0x3F);
        }
        if (Utf8Length(cp) != n || cp > 0x10FFFF)
            return false;
        if (cp >= 0x10000) {
            out.push_back(static_cast<WChar>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<WChar>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<WChar>(cp));
        }
        i += n;
    }
    return true;
}

constexpr char kFill = 0x5A;

void Utf16Input(const WText& units, size_t room, int32_t flag)
{
    const bool strict = flag == 0;
    const std::vector<WChar> input(units.begin(), units.end());
    std::vector<char> output(room, kFill);
    const WChar* in = input.data();
    char* out = output.data();
    const WChar* end = input.data() + input.size();
    const ConversionResult result = QS::Unicode::Utf16ToUtf8Step(in, end, out, output.data() + output.size(), flag);

    Check(in >= input.data() && in <= end, "input cursor within the input");
    Check(out >= output.data() && out <= output.data() + output.size(), "output cursor within the output");
    const auto consumed = static_cast<size_t>(in - input.data());
    const auto written = static_cast<size_t>(out - output.data());
    for (size_t i = written; i < output.size(); ++i)
        Check(output[i] == kFill, "nothing written behind the output cursor");

    const uint32_t u = in < end ? static_cast<uint16_t>(*in) : 0;
    const bool pairNext = in < end && IsHigh(u) && in + 1 < end && IsLow(static_cast<uint16_t>(in[1]));
    switch (result) {
    case ConversionResult::Ok:
        Check(in == end, "0 only at the end of the input");
        break;
    case ConversionResult::SourceExhausted:
        Check(in + 1 == end && IsHigh(u), "1 only on a high surrogate that is the last unit");
        break;
    case ConversionResult::TargetExhausted: {
        Check(in < end, "2 stops on a character");
        Check(!(IsHigh(u) && in + 1 == end), "a cut pair is reported before the room");
        Check(!strict || pairNext || (!IsHigh(u) && !IsLow(u)), "an unpaired surrogate is reported before the room");
        const uint32_t cp = pairNext ? 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint16_t>(in[1]) - 0xDC00) : u;
        Check(Utf8Length(cp) > output.size() - written, "2 only when the character does not fit");
        break;
    }
    case ConversionResult::SourceIllegal:
        Check(strict, "a lenient step finds nothing illegal");
        Check(in < end && (IsLow(u) || (IsHigh(u) && in + 1 < end && !pairNext)), "3 only on an unpaired surrogate");
        break;
    }

    const std::string bytes(output.data(), written);
    WText decoded;
    Check(DecodeLoosely(bytes, decoded), "the output is made of whole 1- to 4-byte forms");
    Check(decoded == units.substr(0, consumed), "the output decodes to exactly what was consumed");

    // Every character written was whole: a surrogate alone in the output came from a
    // lone one in the input (lenient), so the strict step takes the output back exactly
    // when no unit of the consumed part was unpaired.
    bool unpaired = false;
    for (size_t i = 0; i < consumed; ++i) {
        const uint32_t v = static_cast<uint16_t>(units[i]);
        if (IsHigh(v) && i + 1 < consumed && IsLow(static_cast<uint16_t>(units[i + 1])))
            ++i;
        else
            unpaired = unpaired || IsHigh(v) || IsLow(v);
    }
    std::vector<WChar> back(bytes.size());
    const char* backIn = bytes.data();
    WChar* backOut = back.data();
    const ConversionResult backResult =
        QS::Unicode::Utf8ToUtf16Step(backIn, bytes.data() + bytes.size(), backOut, back.data() + back.size(), 0);
    Check((backResult == ConversionResult::Ok) == !unpaired, "converting back fails exactly on unpaired surrogates");
    if (!unpaired)
        Check(WText(back.data(), backOut) == decoded, "converting back gives what was consumed");

    // With ample room the step gets at least as far, through the same output.
    if (result == ConversionResult::TargetExhausted) {
        std::vector<char> ample(4 * input.size());
        const WChar* ampleIn = input.data();
        char* ampleOut = ample.data();
        (void)QS::Unicode::Utf16ToUtf8Step(ampleIn, end, ampleOut, ample.data() + ample.size(), flag);
        Check(ampleIn > in && std::string(ample.data(), written) == bytes, "more room converts further, the same way");
    }
}

void Utf8Input(const std::string& text, size_t room, int32_t flag)
{
    const std::vector<char> input(text.begin(), text.end());
    const char* end = input.data() + input.size();
    std::vector<WChar> output(room, static_cast<WChar>(kFill));
    const char* in = input.data();
    WChar* out = output.data();
    const ConversionResult result = QS::Unicode::Utf8ToUtf16Step(in, end, out, output.data() + output.size(), flag);

    Check(in >= input.data() && in <= end, "input cursor within the input");
    Check(out >= output.data() && out <= output.data() + output.size(), "output cursor within the output");
    const auto consumed = static_cast<size_t>(in - input.data());
    const auto written = static_cast<size_t>(out - output.data());
    for (size_t i = written; i < output.size(); ++i)
        Check(output[i] == static_cast<WChar>(kFill), "nothing written behind the output cursor");

    const auto* s = reinterpret_cast<const uint8_t*>(in);
    const size_t left = static_cast<size_t>(end - in);
    const size_t n = in < end ? Announced(*s) : 0;
    switch (result) {
    case ConversionResult::Ok:
        Check(in == end, "0 only at the end of the input");
        break;
    case ConversionResult::SourceExhausted:
        Check(in < end && left < n, "1 only where fewer bytes are left than announced");
        break;
    case ConversionResult::TargetExhausted:
        Check(in < end && left >= n && InTable(s, n), "a cut or ill-formed sequence is reported before the room");
        Check((n == 4 ? 2u : 1u) > output.size() - written, "2 only when the units do not fit");
        break;
    case ConversionResult::SourceIllegal:
        Check(in < end && left >= n && !InTable(s, n), "3 only on a sequence outside the table");
        break;
    }

    const std::string bytes = text.substr(0, consumed);
    WText expected;
    Check(DecodeLoosely(bytes, expected), "the consumed bytes are whole sequences");
    Check(WText(output.data(), out) == expected, "the output is the decoding of what was consumed");

    // The output is well-formed UTF-16, so the strict step takes it back exactly.
    std::string back(4 * written, '\0');
    const WChar* backIn = output.data();
    char* backOut = back.data();
    Check(QS::Unicode::Utf16ToUtf8Step(backIn, out, backOut, back.data() + back.size(), 0) == ConversionResult::Ok,
          "the output is well-formed UTF-16");
    Check(std::string(back.data(), backOut) == bytes, "converting back gives the bytes consumed");

    // The flag changes nothing in this direction.
    const int32_t otherFlag = flag == 0 ? 1 : 0;
    std::vector<WChar> again(room, static_cast<WChar>(kFill));
    const char* againIn = input.data();
    WChar* againOut = again.data();
    Check(QS::Unicode::Utf8ToUtf16Step(againIn, end, againOut, again.data() + again.size(), otherFlag) == result &&
              againIn == in && again == output,
          "the same with the other flag");

    if (result == ConversionResult::TargetExhausted) {
        std::vector<WChar> ample(input.size());
        const char* ampleIn = input.data();
        WChar* ampleOut = ample.data();
        (void)QS::Unicode::Utf8ToUtf16Step(ampleIn, end, ampleOut, ample.data() + ample.size(), flag);
        Check(ampleIn > in && WText(ample.data(), written) == expected, "more room converts further, the same way");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 1 << 14)
        return 0;
    const bool fromUtf16 = (data[0] & 1) != 0;
    static const int32_t kFlags[] = {0, 1, -5, 0x7FFFFFFF};
    const int32_t flag = kFlags[(data[0] >> 1) & 3];
    const size_t payload = size - 3;
    // Enough room for any input of this size, and a little less than that.
    const size_t room = (data[1] | data[2] << 8) % (4 * payload + 2);
    const bool boundaries = (data[0] & 8) != 0;
    static const uint16_t kBoundaryUnits[] = {0x0000, 0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xD800,
                                              0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    static const uint8_t kBoundaryBytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                             0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5,
                                             0xF7, 0xF8, 0xFB, 0xFC, 0xFF};
    if (fromUtf16) {
        WText units;
        for (size_t i = 3; i + 1 < size; i += 2) {
            const auto unit = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
            units.push_back(static_cast<WChar>(
                boundaries ? kBoundaryUnits[unit % (sizeof kBoundaryUnits / sizeof *kBoundaryUnits)] : unit));
        }
        Utf16Input(units, room, flag);
    } else {
        std::string bytes(reinterpret_cast<const char*>(data + 3), payload);
        if (boundaries)
            for (char& b : bytes)
                b = static_cast<char>(kBoundaryBytes[static_cast<uint8_t>(b) % sizeof kBoundaryBytes]);
        Utf8Input(bytes, room, flag);
    }
    return 0;
}
