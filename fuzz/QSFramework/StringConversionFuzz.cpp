// The string conversions and the text-to-number parser over arbitrary input, each held
// against a plain reference written from the encoding tables rather than from the code
// under test:
// - the input as UTF-8: the wide text is the reference decoding of the well-formed
//   prefix, the result reports whether that prefix is the whole input, and well-formed
//   text converts back to the same bytes;
// - the input as UTF-16 (little-endian pairs of bytes): the narrow text is the reference
//   encoding (a stray surrogate encoded on its own), and well-formed UTF-16 round-trips;
// - every converted text is well-formed in its width, has no NUL inside its length and
//   a NUL right after it;
// - the input as a wide text: ToDouble agrees bit for bit with the C runtime's strtod in
//   the "C" locale.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace {

using QS::NString;
using QS::WChar;
using QS::WString;
using WText = std::basic_string<WChar>;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "oracle failed: %s\n", what);
        std::abort();
    }
}

// Well-formed UTF-8 byte sequences: lead range and the range of each following byte.
struct SequenceForm {
    uint8_t leadLow, leadHigh;
    int length;
    uint8_t secondLow, secondHigh;
};

const SequenceForm kForms[] = {
    {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// Decodes the well-formed prefix of bytes into UTF-16; tells whether it was all of them.
bool ReferenceUtf8ToUtf16(const std::string& bytes, WText& out)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<uint8_t>(bytes[i]);
        const SequenceForm* form = nullptr;
        for (const auto& f : kForms)
            if (lead >= f.leadLow && lead <= f.leadHigh)
                form = &f;
        if (form == nullptr || i + form->length > bytes.size())
            return false;
        uint32_t cp = form->length == 1 ? lead : lead & (0xFF >> (form->length + 1));
        for (int k = 1; k < form->length; ++k) {
            const auto b = static_cast<uint8_t>(bytes[i + k]);
            const uint8_t low = k == 1 ? form->secondLow : 0x80, high = k == 1 ? form->secondHigh : 0xBF;
            if (b < low || b > high)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp >= 0x10000) {
            out.push_back(static_cast<WChar>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<WChar>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<WChar>(cp));
        }
        i += form->length;
    }
    return true;
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Encodes UTF-16, a stray surrogate on its own; false when the last unit is a high
// surrogate, which stays unconverted. `wellFormed` tells whether no surrogate was stray.
bool ReferenceUtf16ToUtf8(const WText& units, std::string& out, bool& wellFormed)
{
    wellFormed = true;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t u = static_cast<uint16_t>(units[i]);
        if (IsHigh(u) && i + 1 == units.size()) {
            wellFormed = false;
            return false;
        }
        if (IsHigh(u) && IsLow(static_cast<uint16_t>(units[i + 1]))) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint16_t>(units[i + 1]) - 0xDC00));
            ++i;
            continue;
        }
        wellFormed &= !IsHigh(u) && !IsLow(u);
        AppendUtf8(out, u);
    }
    return true;
}

template <class S>
std::basic_string<typename S::Unit> TextOf(const S& s)
{
    const int32_t length = s.GetLength();
    Check(length >= 0, "length is not negative");
    Check(s.GetString()[length] == 0, "a NUL follows the text");
    std::basic_string<typename S::Unit> text(s.GetString(), s.GetString() + length);
    Check(text.find(typename S::Unit(0)) == std::basic_string<typename S::Unit>::npos, "no NUL inside the text");
    return text;
}

template <class T>
T CutAtNul(T text)
{
    return text.substr(0, text.find(typename T::value_type(0)));
}

void Utf8Input(const std::string& bytes)
{
    WText expected;
    const bool whole = ReferenceUtf8ToUtf16(bytes, expected);
    expected = CutAtNul(expected);
    // Exactly the input bytes on the heap, so a read past them is caught.
    std::vector<char> exact(bytes.begin(), bytes.end());

    WString wide;
    const QS::Result result = wide.AssignUtf8(exact.data(), static_cast<int32_t>(exact.size()));
    const bool emptyInput = bytes.empty() || bytes[0] == 0;
    Check(result == (whole || emptyInput ? QS::QS_S_OK : QS::QS_E_FAIL), "AssignUtf8 result");
    const WText text = TextOf(wide);
    Check(text == (emptyInput ? WText() : expected), "AssignUtf8 text is the reference decoding");

    std::string back;
    bool wellFormed = false;
    Check(ReferenceUtf16ToUtf8(text, back, wellFormed) && wellFormed, "decoded text is well-formed UTF-16");
    NString narrow = wide.ToUtf8();
    Check(TextOf(narrow) == back, "converting back gives the reference encoding");
    if (whole)
        Check(back == CutAtNul(bytes), "well-formed UTF-8 round-trips");

    // Inserting reads no further than its limit and takes what converted before a fault.
    std::vector<char> unterminated(bytes.begin(), bytes.end());
    WString target(QSW("<>"));
    Check(target.InsertUtf8(1, unterminated.data(), static_cast<uint32_t>(unterminated.size())) == QS::QS_S_OK,
          "InsertUtf8 at a valid position");
    Check(TextOf(target) == QSW("<") + expected + QSW(">"), "InsertUtf8 inserts the converted part");
}

void Utf16Input(const uint8_t* data, size_t size)
{
    WText units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<WChar>(data[i] | (data[i + 1] << 8)));
    std::string expected;
    bool wellFormed = false;
    const bool whole = ReferenceUtf16ToUtf8(units, expected, wellFormed);
    expected = CutAtNul(expected);
    std::vector<WChar> exact(units.begin(), units.end());

    NString narrow;
    const QS::Result result = narrow.AssignWide(exact.data(), static_cast<int32_t>(exact.size()));
    const bool emptyInput = units.empty() || units[0] == 0;
    Check(result == (whole || emptyInput ? QS::QS_S_OK : QS::QS_E_FAIL), "AssignWide result");
    const std::string text = TextOf(narrow);
    Check(text == (emptyInput ? std::string() : expected), "AssignWide text is the reference encoding");

    if (wellFormed) {
        WText decoded;
        Check(ReferenceUtf8ToUtf16(text, decoded), "text of well-formed UTF-16 is well-formed UTF-8");
        WString wide(narrow.GetString());
        Check(TextOf(wide) == decoded && decoded == CutAtNul(units), "well-formed UTF-16 round-trips");
    }
}

void NumberInput(const std::string& bytes)
{
    const std::string text = CutAtNul(bytes);
    WText units;
    for (unsigned char c : text)
        units.push_back(static_cast<WChar>(c)); // a byte as its Latin-1 unit
    const double ours = WString(units.c_str()).ToDouble();
    const double runtime = std::strtod(text.c_str(), nullptr);
    if (std::isnan(runtime))
        Check(std::isnan(ours), "NaN where strtod gives NaN");
    else
        Check(std::memcmp(&ours, &runtime, sizeof ours) == 0, "ToDouble agrees with strtod");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Utf8Input(bytes);
    Utf16Input(data, size);
    NumberInput(bytes);
    return 0;
}
