/*
 * Formats a wide format string and its arguments into a bounded UTF-16 buffer while measuring the
 * full length. FormatWideV walks the format once, parses each directive into a Spec and sends the
 * result to a Sink. Numbers go through the C runtime: a narrow directive is rebuilt, run by
 * snprintf, and its output widened. Text is cut and padded here, in UTF-16 units. Arguments are
 * read in format order, so a branch that takes the wrong type would shift those after it.
 */
#include "QSFramework/Utilities/Storage/WideFormat.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "QSFramework/Utilities/Storage/UnicodeConversion.h"

namespace QS::Text {

namespace {

// Counts every unit and stores those that fit, leaving room for the NUL.
class Sink {
public:
    Sink(WChar* out, size_t capacity) : mOut(out), mCapacity(capacity) {}

    void Put(WChar unit) { Put(&unit, 1); }
    void Put(const WChar* units, size_t count)
    {
        if (size_t n = std::min(count, Room()); n != 0)
            std::copy_n(units, n, mOut + mLength);
        Count(count);
    }
    // Going through unsigned char keeps a byte of 0x80 or more from sign-extending: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    void PutAscii(const char* text, size_t count)
    {
        if (size_t n = std::min(count, Room()); n != 0)
            std::transform(text, text + n, mOut + mLength,
                           [](char c) { return static_cast<WChar>(static_cast<unsigned char>(c)); });
        Count(count);
    }
    // Counted in one step: a huge width must not take a loop of that many turns.
    void Pad(size_t count)
    {
        if (size_t n = std::min(count, Room()); n != 0)
            std::fill_n(mOut + mLength, n, static_cast<WChar>(' '));
        Count(count);
    }
    // Only sets a flag: formatting goes on, so later arguments are still read in order, and Finish
    // then returns SIZE_MAX.
    void Fail() { mFailed = true; }
    // With capacity 4 and 6 units counted, the NUL lands at index 3 and 6 is returned. A failed
    // text is terminated too.
    size_t Finish()
    {
        if (mCapacity > 0)
            mOut[std::min(mLength, mCapacity - 1)] = 0;
        return mFailed ? SIZE_MAX : mLength;
    }

private:
    // One unit is kept for the NUL: capacity 8 with 5 counted leaves 2. Capacity 0 gives 0.
    size_t Room() const { return mLength + 1 < mCapacity ? mCapacity - 1 - mLength : 0; }
    void Count(size_t count) { mLength = count > SIZE_MAX - mLength ? SIZE_MAX : mLength + count; }

    WChar* mOut;
    size_t mCapacity;
    size_t mLength = 0;
    bool mFailed = false;
};

struct Spec {
    std::string flags;
    bool leftAlign = false;
    int width = -1;     // -1: none
    int precision = -1; // -1: none
    enum class Length { None, hh, h, l, ll, j, z, t, L } length = Length::None;
};

// Consumes all the digits but stops accumulating past INT_MAX, so a long run neither overflows nor
// leaves digits to be taken for a conversion: 99999999999 stops growing at 9999999999 and returns
// INT_MAX. With no digits the result is 0, so "%.f" has precision 0.
int ReadNumber(const WChar*& p)
{
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < INT_MAX)
            value = value * 10 + (*p - '0');
        ++p;
    }
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The narrow printf directive for one numeric value, its length modifier replaced by the
// one of the type the value is passed as.
std::string NarrowDirective(const Spec& spec, const char* length, char conversion)
{
    // Width and precision are already resolved, so a '*' becomes digits here: "%-*d" with 6 yields
    // "%-6lld" when length is "ll".
    std::string directive = "%" + spec.flags;
    if (spec.width >= 0)
        directive += std::to_string(spec.width);
    if (spec.precision >= 0)
        directive += "." + std::to_string(spec.precision);
    directive += length;
    directive += conversion;
    return directive;
}

// The longest text a string holds; a number padded beyond it cannot be kept.
constexpr int kMaxTextLength = 0x7FFFFFFE;

template <class V>
void PutWithPoint(Sink& sink, const char* text, size_t length)
{
    // Only floating-point text can hold a decimal point, so integers and pointers skip the copy
    // and the locale lookup.
    if constexpr (!std::is_floating_point_v<V>) {
        sink.PutAscii(text, length);
    } else {
        std::string fixed(text, length);
        UseCPoint(fixed);
        sink.PutAscii(fixed.data(), fixed.size());
    }
}

template <class V>
void PutNumber(Sink& sink, const Spec& spec, const std::string& directive, V value)
{
    if (spec.width >= kMaxTextLength || spec.precision >= kMaxTextLength) {
        sink.Fail(); // refused at once rather than after padding gigabytes
        return;
    }
    char local[128];
    // snprintf returns the full length even when it cuts the text, so this call also sizes the
    // buffer for long numbers. 127 characters still fit local with their NUL; 128 take the second
    // call.
    int n = std::snprintf(local, sizeof local, directive.c_str(), value);
    if (n < 0) { // more than an int can count, at a width nobody can hold
        sink.Fail();
        return;
    }
    if (static_cast<size_t>(n) < sizeof local) {
        PutWithPoint<V>(sink, local, static_cast<size_t>(n));
        return;
    }
    std::vector<char> large(static_cast<size_t>(n) + 1);
    std::snprintf(large.data(), large.size(), directive.c_str(), value);
    PutWithPoint<V>(sink, large.data(), static_cast<size_t>(n));
}

// Precision cuts first, then width pads what is left: "%-6.3s" with hello keeps 3 units and adds 3
// spaces after them. The padding is spaces even under the 0 flag.
void PutPadded(Sink& sink, const Spec& spec, const WChar* units, size_t count)
{
    if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < count)
        count = static_cast<size_t>(spec.precision);
    size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > count ? static_cast<size_t>(spec.width) - count : 0;
    if (!spec.leftAlign)
        sink.Pad(pad);
    sink.Put(units, count);
    if (spec.leftAlign)
        sink.Pad(pad);
}

} // namespace

size_t FormatWideV(WChar* out, size_t capacity, const WChar* format, va_list args)
{
    Sink sink(out, capacity);
    if (format == nullptr)
        return sink.Finish();
    for (const WChar* p = format; *p != 0;) {
        if (*p != '%') {
            sink.Put(*p++);
            continue;
        }
        const WChar* directiveStart = p++;
        if (*p == '%') {
            sink.Put(*p++);
            continue;
        }
        Spec spec;
        // A 0 here is a flag, so a literal width starts with 1 to 9: "%08d" gives flag 0 and width
        // 8.
        for (; *p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0'; ++p) {
            spec.flags += static_cast<char>(*p);
            spec.leftAlign |= *p == '-';
        }
        if (*p == '*') {
            ++p;
            int width = va_arg(args, int);
            // A negative '*' width means left alignment at its absolute value, recorded in
            // leftAlign for text and in flags for the C runtime. INT_MIN cannot be negated in an
            // int, so it becomes INT_MAX, which PutNumber refuses.
            if (width < 0) {
                spec.leftAlign = true;
                spec.flags += '-';
                width = width == INT_MIN ? INT_MAX : -width;
            }
            spec.width = width;
        } else if (*p >= '0' && *p <= '9') {
            spec.width = ReadNumber(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                int precision = va_arg(args, int);
                spec.precision = precision < 0 ? -1 : precision;
            } else {
                spec.precision = ReadNumber(p);
            }
        }
        using Length = Spec::Length;
        switch (*p) {
        case 'h':
            spec.length = p[1] == 'h' ? Length::hh : Length::h;
            p += p[1] == 'h' ? 2 : 1;
            break;
        case 'l':
            spec.length = p[1] == 'l' ? Length::ll : Length::l;
            p += p[1] == 'l' ? 2 : 1;
            break;
        case 'j': spec.length = Length::j; ++p; break;
        case 'z': spec.length = Length::z; ++p; break;
        case 't': spec.length = Length::t; ++p; break;
        case 'L': spec.length = Length::L; ++p; break;
        default: break;
        }
        const WChar conversion = *p;
        // A format that ends inside a directive leaves p on the NUL, so the outer loop stops; the
        // default case copies the unfinished tail, such as "%5".
        if (conversion != 0)
            ++p;
        switch (conversion) {
        case 'd':
        case 'i': {
            long long value;
            // Arguments narrower than int arrive promoted, so hh and h read an int and then narrow
            // it: %hhd with 200 prints -56. All cases widen to long long, so one "ll" directive
            // serves them.
            switch (spec.length) {
            case Length::hh: value = static_cast<signed char>(va_arg(args, int)); break;
            case Length::h: value = static_cast<short>(va_arg(args, int)); break;
            case Length::l: value = va_arg(args, long); break;
            case Length::ll: value = va_arg(args, long long); break;
            case Length::j: value = va_arg(args, intmax_t); break;
            case Length::z: value = va_arg(args, std::make_signed_t<size_t>); break;
            case Length::t: value = va_arg(args, ptrdiff_t); break;
            default: value = va_arg(args, int); break;
            }
            PutNumber(sink, spec, NarrowDirective(spec, "ll", static_cast<char>(conversion)), value);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            unsigned long long value;
            // Narrowing drops the upper bits: %hhu with 300 prints 44.
            switch (spec.length) {
            case Length::hh: value = static_cast<unsigned char>(va_arg(args, unsigned)); break;
            case Length::h: value = static_cast<unsigned short>(va_arg(args, unsigned)); break;
            case Length::l: value = va_arg(args, unsigned long); break;
            case Length::ll: value = va_arg(args, unsigned long long); break;
            case Length::j: value = va_arg(args, uintmax_t); break;
            case Length::z: value = va_arg(args, size_t); break;
            case Length::t: value = static_cast<std::make_unsigned_t<ptrdiff_t>>(va_arg(args, ptrdiff_t)); break;
            default: value = va_arg(args, unsigned); break;
            }
            PutNumber(sink, spec, NarrowDirective(spec, "ll", static_cast<char>(conversion)), value);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A float argument arrives promoted to double, so only L needs a type of its own.
            if (spec.length == Length::L)
                PutNumber(sink, spec, NarrowDirective(spec, "L", static_cast<char>(conversion)), va_arg(args, long double));
            else
                PutNumber(sink, spec, NarrowDirective(spec, "", static_cast<char>(conversion)), va_arg(args, double));
            break;
        case 'p':
            PutNumber(sink, spec, NarrowDirective(spec, "", 'p'), va_arg(args, void*));
            break;
        case 'c': {
            WChar unit = spec.length == Length::h ? static_cast<WChar>(static_cast<unsigned char>(va_arg(args, int)))
                                                  : static_cast<WChar>(va_arg(args, int));
            // Left in place, a precision of 0 would make PutPadded drop the character. A zero unit
            // is stored and counted like any other.
            spec.precision = -1;
            PutPadded(sink, spec, &unit, 1);
            break;
        }
        case 's':
            if (spec.length == Length::h) {
                const char* text = va_arg(args, const char*);
                if (text == nullptr)
                    text = "(null)";
                // The whole text is converted before the cut, because precision counts UTF-16
                // units and not bytes. Unlike the wide case, it has to be NUL-terminated even with
                // a precision.
                size_t bytes = std::strlen(text);
                std::vector<WChar> wide(Unicode::MaxUtf16Units(bytes));
                Unicode::Conversion done = Unicode::Utf8ToUtf16({text, bytes}, wide);
                PutPadded(sink, spec, wide.data(), done.written);
            } else {
                const WChar* text = va_arg(args, const WChar*);
                static const WChar kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
                if (text == nullptr)
                    text = kNull;
                // With a precision the text need not be terminated within it.
                size_t count = 0;
                const size_t limit = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : SIZE_MAX;
                while (count < limit && text[count] != 0)
                    ++count;
                PutPadded(sink, spec, text, count);
            }
            break;
        case 'n':
            (void)va_arg(args, void*); // never write through a pointer the format names
            break;
        default:
            // Not a conversion we know: the directive stands as written.
            sink.Put(directiveStart, static_cast<size_t>(p - directiveStart));
            break;
        }
    }
    return sink.Finish();
}

void UseCPoint(std::string& number)
{
    const char* point = std::localeconv()->decimal_point;
    if (point == nullptr || point[0] == 0 || std::strcmp(point, ".") == 0)
        return;
    // Text such as inf or 100 has no point and stays as it is. The search is for a string because
    // a locale's point may take several bytes.
    const size_t at = number.find(point);
    if (at != std::string::npos)
        number.replace(at, std::strlen(point), ".");
}

} // namespace QS::Text
