/*
 * Builds, edits, searches and converts text held in reference-counted buffers, for one 16-bit and
 * one 8-bit unit type. New text is written into a fresh buffer by SetText or AssignConverted,
 * which replace the old buffer only as their last step, so text that points into the old one can
 * still be read meanwhile. Growing edits meet in AppendUnits, which goes through Lock and Unlock
 * unless the caller has locked the string already. Insert, Remove and SplitFirst put their results
 * together in temporaries and hand them to Assign, which respects a locked target. Process-wide
 * state is limited to one empty string and one locked scratch buffer per width.
 */
#include "QSFramework/Utilities/Storage/StringT.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "QSFramework/System/LightLock.h"
#include "QSFramework/Utilities/Storage/CaseMapping.h"
#include "QSFramework/Utilities/Storage/NumberParsing.h"
#include "QSFramework/Utilities/Storage/StringArray.h"
#include "QSFramework/Utilities/Storage/UnicodeConversion.h"
#include "QSFramework/Utilities/Storage/WideFormat.h"

// The members of one width keep their bodies behind `if constexpr`: some compilers
// instantiate a constrained member's body for every explicitly instantiated class,
// even the width that the constraint keeps from calling it.

namespace QS {

namespace {

template <class C>
using View = std::basic_string_view<C>;

// Length of a C text, reading no further than max units.
template <class C>
uint32_t BoundedLength(const C* text, uint32_t max)
{
    uint32_t n = 0;
    // The bound is tested before the unit is read, so a text without a NUL is fine as long as max
    // units of it are readable.
    while (n < max && text[n] != 0)
        ++n;
    return n;
}

// The set is a C text, so its own NUL ends the search and a NUL unit is never reported as a
// member.
template <class C>
bool InSet(C unit, const C* set)
{
    for (; *set != 0; ++set)
        if (*set == unit)
            return true;
    return false;
}

// With this limit a length and its NUL still fit an int32_t, and the largest wide buffer,
// 0x7FFFFFFF units of 2 bytes, is 0xFFFFFFFE bytes, which still fits a uint32_t.
constexpr uint32_t kMaxLength = StringT<char, WChar>::kMaxLength;

// A text length that a string can hold; longer ones are refused before any size
// arithmetic can wrap.
uint32_t CheckedLength(uint64_t units)
{
    if (units > kMaxLength)
        QS_THROW(OutOfRange, "String Too Long");
    return static_cast<uint32_t>(units);
}

// Bytes of a buffer for a text of `length` units and its NUL.
template <class C>
uint32_t BufferBytes(uint64_t length)
{
    // The one is added in 64 bits after the length check, so neither the sum nor the product can
    // wrap. A wide text of 4 units gives (4 + 1) * 2 = 10 bytes.
    return static_cast<uint32_t>((CheckedLength(length) + uint64_t{1}) * sizeof(C));
}

// Settles a buffer that its caller alone holds at `bytes`, contents kept. A shrink the
// heap refuses falls back to a trimmed copy, so an unlocked string's buffer always ends
// at its NUL.
void Trim(ConstRCPtr<LIBuffer>& buffer, uint32_t bytes)
{
    // The cast drops the const that shared buffers carry; it is acceptable only because no other
    // holder can see the change. The buffer may be a different object afterwards, so pointers into
    // it must be fetched again.
    if (const_cast<LIBuffer&>(*buffer).Resize(bytes) != bytes)
        buffer = buffer->CreateCopyRange(bytes, 0);
}

// Declared apart from its definition because GCC does not accept the format attribute in this
// place on a definition.
std::string FormatAscii(const char* format, ...) QS_PRINTF_FORMAT(1, 2);
std::string FormatAscii(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up its argument list, so a second pass needs a copy taken
    // beforehand.
    va_copy(again, args);
    char local[64];
    int n = std::vsnprintf(local, sizeof local, format, args);
    std::string text;
    // vsnprintf returns the full length without the NUL, even when it had to cut the text. 63
    // characters fit the local array with their NUL; 64 do not and take the second pass.
    if (n >= 0 && static_cast<size_t>(n) < sizeof local) {
        text.assign(local, static_cast<size_t>(n));
    } else if (n >= 0) {
        // One character more than the text, because vsnprintf writes a NUL as well; the resize
        // after it drops that NUL again.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    va_end(args);
    // The failure is raised only after both lists have been ended, since a throw would skip the
    // va_end calls.
    if (n < 0)
        QS_THROW(OutOfRange, "String Too Long");
    return text;
}

// One scratch buffer per width for Format, so that a short text costs no heap block
// beyond the string's own.
constexpr size_t kScratchUnits = 0x4000;

template <class C>
struct FormatScratch {
    // Must be held from the moment units is written until the result has been copied out of it.
    LightLock lock;
    C units[kScratchUnits];
};

template <class C>
FormatScratch<C>& Scratch()
{
    // Never destroyed, like the empty strings: text may be formatted at exit.
    alignas(FormatScratch<C>) static unsigned char storage[sizeof(FormatScratch<C>)];
    // Initialisation of a local static runs once even when several threads arrive together, so
    // they all get the same lock.
    static FormatScratch<C>* scratch = new (storage) FormatScratch<C>;
    return *scratch;
}

// The length of the whole text, or SIZE_MAX when it cannot be produced.
size_t FormatUnits(char* out, size_t capacity, const char* format, va_list args)
{
    // A negative result becomes SIZE_MAX, which is above kMaxLength, so FormatList needs only one
    // comparison to refuse both failed and overlong output.
    int n = std::vsnprintf(out, capacity, format, args);
    return n < 0 ? SIZE_MAX : static_cast<size_t>(n);
}

size_t FormatUnits(WChar* out, size_t capacity, const WChar* format, va_list args)
{
    return Text::FormatWideV(out, capacity, format, args);
}

// Gives the mapping the exact signature C(C) that MapUnits takes as a function pointer.
template <class C>
C ToLowerUnit(C unit) { return Text::ToLower(unit); }
template <class C>
C ToUpperUnit(C unit) { return Text::ToUpper(unit); }

} // namespace

template <class C, class O>
const StringT<C, O>& StringT<C, O>::Empty()
{
    // Never destroyed: strings made or copied while statics are torn down at exit still
    // find it.
    alignas(StringT) static unsigned char storage[sizeof(StringT)];
    // Has to use the constructor that takes a unit: that one makes its own buffer through SetText,
    // while the default constructor would call Empty again during its own initialisation.
    static const StringT* empty = new (storage) StringT(C(0));
    return *empty;
}

template <class C, class O>
StringT<C, O>::StringT() : mBuffer(Empty().mBuffer)
{
}

template <class C, class O>
StringT<C, O>::StringT(const StringT& other)
{
    // A locked buffer may still be written through the pointer that Lock gave out, so sharing it
    // would let those writes show in the copy. GetLength stops at the first NUL, so only the text
    // is copied and not the spare room.
    if (other.IsLocked())
        SetText(other.GetString(), static_cast<uint32_t>(other.GetLength()));
    else
        mBuffer = other.mBuffer;
}

template <class C, class O>
StringT<C, O>& StringT<C, O>::operator=(const StringT& other)
{
    Assign(other);
    return *this;
}

template <class C, class O>
StringT<C, O>::~StringT() = default;

template <class C, class O>
StringT<C, O>::StringT(C unit)
{
    // A NUL unit still goes through SetText, giving a buffer of just the terminator. Empty depends
    // on this, because no shared empty buffer exists yet when it runs.
    SetText(&unit, unit != 0 ? 1 : 0);
}

template <class C, class O>
StringT<C, O>::StringT(const C* text)
{
    // Null counts as length 0, so a null and an empty text both end up sharing the empty buffer.
    const uint32_t n = text != nullptr ? BoundedLength(text, kMaxLength) : 0;
    if (n == 0)
        mBuffer = Empty().mBuffer;
    else
        SetText(text, n);
}

template <class C, class O>
StringT<C, O>::StringT(const std::conditional_t<kWide, char, NoUtf8Text>* utf8) : mBuffer(Empty().mBuffer)
{
    if constexpr (kWide)
        (void)AssignConverted(utf8, -1); // what converts before a fault is the text
}

// The count passed on takes in the wide string's NUL; AssignConverted finds it in the output and
// ends the text there. The result code is dropped, so a conversion problem shows only as a shorter
// text.
template <class C, class O>
StringT<C, O>::StringT(const StringT<O, C>& wide) requires(sizeof(C) == 1) : mBuffer(Empty().mBuffer)
{
    (void)AssignConverted(wide.GetString(), wide.GetLength() + 1);
}

template <class C, class O>
StringT<C, O>::StringT(const ConstRCPtr<LIBuffer>& utf8Bytes) requires(sizeof(C) == 1) : mBuffer(Empty().mBuffer)
{
    if (!utf8Bytes || utf8Bytes->GetData() == nullptr)
        return;
    const uint32_t size = utf8Bytes->GetSize();
    const auto* bytes = static_cast<const char*>(utf8Bytes->GetData());
    const void* nul = std::memchr(bytes, 0, size);
    const uint32_t length = nul != nullptr ? static_cast<uint32_t>(static_cast<const char*>(nul) - bytes) : size;
    if (length == 0)
        return;
    // Three bytes "ab" and NUL give length 2 and bufferBytes 3, equal to the size, so the buffer
    // can be shared. With further bytes after the NUL the sizes differ and a copy of the first 3
    // bytes is taken. An unshareable buffer is copied too, because holding it would make this
    // string count as locked.
    const uint32_t bufferBytes = BufferBytes<C>(length);
    // Resizing the caller's buffer would change it under the caller, who may go on
    // using its full size: share it only when it needs no change.
    if (bufferBytes == size && utf8Bytes->IsShareable())
        mBuffer = utf8Bytes;
    else
        mBuffer = utf8Bytes->CreateCopyRange(bufferBytes, 0);
}

template <class C, class O>
StringT<C, O>::StringT(int32_t value, int32_t width) : mBuffer(Empty().mBuffer)
{
    // The width includes the sign: value 7 with width 3 gives "007", and -5 with width 4 gives
    // "-005". Text longer than the width is not cut.
    SetAscii(width < 0 ? FormatAscii("%lld", static_cast<long long>(value))
                       : FormatAscii("%0*lld", width, static_cast<long long>(value)));
}

template <class C, class O>
StringT<C, O>::StringT(uint32_t value, int32_t width) : mBuffer(Empty().mBuffer)
{
    SetAscii(width < 0 ? FormatAscii("%llu", static_cast<unsigned long long>(value))
                       : FormatAscii("%0*llu", width, static_cast<unsigned long long>(value)));
}

template <class C, class O>
StringT<C, O>::StringT(double value, int32_t precision) : mBuffer(Empty().mBuffer)
{
    // 2.5 gives "2.500000" with a negative precision and "2.5" with precision 1. Fixed-point text
    // can be long, 308 characters for 1e300 with six decimals, which FormatAscii covers with its
    // second pass.
    std::string text = precision < 0 ? FormatAscii("%Lf", static_cast<long double>(value))
                                     : FormatAscii("%.*Lf", precision, static_cast<long double>(value));
    Text::UseCPoint(text);
    SetAscii(text);
}

template <class C, class O>
StringT<C, O>::StringT(int32_t encoding, const void* bytes, int32_t count) requires(sizeof(C) == 1)
    : mBuffer(Empty().mBuffer)
{
    if (bytes == nullptr || count <= 0 || (encoding != 0 && encoding != 1))
        return;
    const auto* in = static_cast<const uint8_t*>(bytes);
    const auto n = static_cast<uint64_t>(count);
    if (encoding == 0) {
        static const char kHex[] = "0123456789ABCDEF";
        // Computed in 64 bits: the largest count, 0x7FFFFFFF, needs 0xFFFFFFFE units and is
        // refused rather than wrapped. The byte 0xAF becomes "AF", high half first.
        C* out = SetText(nullptr, CheckedLength(2 * n));
        for (uint64_t i = 0; i < n; ++i) {
            *out++ = kHex[in[i] >> 4];
            *out++ = kHex[in[i] & 0x0F];
        }
        return;
    }
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8,
    // one full group and one padded.
    C* out = SetText(nullptr, CheckedLength((n + 2) / 3 * 4));
    uint64_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form 24 bits that are read out as four 6-bit indexes, highest first. The
        // bytes of "Man" make 0x4D616E, whose top index is 19, and the group comes out as "TWFu".
        const uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        *out++ = kBase64[group >> 18];
        *out++ = kBase64[(group >> 12) & 0x3F];
        *out++ = kBase64[(group >> 6) & 0x3F];
        *out++ = kBase64[group & 0x3F];
    }
    // One or two bytes are left over; the missing ones count as zero bits and "=" fills the group.
    // "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < n) {
        const bool two = n - i == 2;
        const uint32_t group = (in[i] << 16) | (two ? in[i + 1] << 8 : 0);
        *out++ = kBase64[group >> 18];
        *out++ = kBase64[(group >> 12) & 0x3F];
        *out++ = two ? kBase64[(group >> 6) & 0x3F] : '=';
        *out++ = '=';
    }
}

template <class C, class O>
void StringT<C, O>::Assign(const StringT& other)
{
    if (&other == this)
        return;
    if (!IsLocked() && !other.IsLocked()) {
        mBuffer = other.mBuffer; // nothing changes when both share one buffer
        return;
    }
    // At least one side is locked here, so the text is copied. A locked target keeps its buffer
    // and its lock; an unlocked one gets a new buffer of its own.
    AssignN(other.GetString(), static_cast<uint32_t>(other.GetLength()));
}

template <class C, class O>
void StringT<C, O>::AssignN(const C* text, uint32_t max)
{
    max = std::min(max, kMaxLength);
    const bool ownText = PointsIntoBuffer(text);
    // From unit 3 of an 8-unit buffer at most 5 units may be read, whatever max says. This matters
    // while locked, when the caller may have written over the last NUL.
    if (ownText) // read no further than the own buffer
        max = std::min<uint32_t>(max, static_cast<uint32_t>(Data() + BufferUnits() - text));
    const uint32_t n = text != nullptr ? BoundedLength(text, max) : 0;
    if (n == 0) {
        Clear();
        return;
    }
    if (!IsLocked()) {
        // Correct even for text from the own buffer, because SetText copies it before letting the
        // old buffer go.
        SetText(text, n);
        return;
    }
    if (n + 1 > BufferUnits()) {
        // Reached only when the text starts at the first unit and fills the whole buffer without a
        // NUL. The nested call gets text from another buffer, so it cannot come back to this
        // branch.
        if (ownText) { // growing would move the text that is to be copied
            StringT copy;
            copy.SetText(text, n);
            AssignN(copy.GetString(), n);
            return;
        }
        ResizeOwn(n + 1);
    }
    // Source and target may overlap when the text comes from the own buffer, hence memmove. The
    // NUL is written afterwards, since it could otherwise overwrite a source unit that has not
    // been moved yet.
    std::memmove(Data(), text, n * sizeof(C));
    Data()[n] = 0;
}

template <class C, class O>
Result StringT<C, O>::AssignUtf8(const char* utf8, int32_t length) requires(sizeof(C) == 2)
{
    if constexpr (kWide)
        return AssignConverted(utf8, length);
    return QS_E_NOTIMPL;
}

template <class C, class O>
Result StringT<C, O>::AssignWide(const WChar* wide, int32_t length) requires(sizeof(C) == 1)
{
    if constexpr (!kWide)
        return AssignConverted(wide, length);
    return QS_E_NOTIMPL;
}

template <class C, class O>
Result StringT<C, O>::AssignUtf8N(const char* utf8, uint32_t n) requires(sizeof(C) == 2)
{
    if constexpr (kWide) {
        StringT converted;
        // The count widens to 64 bits, so one above 0x7FFFFFFF stays positive and is not taken for
        // the negative "read through the NUL" length.
        const Result result = converted.AssignConverted(utf8, n);
        Assign(converted); // a locked string keeps its buffer
        return result;
    }
    return QS_E_NOTIMPL;
}

template <class C, class O>
StringT<O, C> StringT<C, O>::ToUtf8() const requires(sizeof(C) == 2)
{
    // Goes through the narrow constructor, which drops the result code; a caller that must know
    // about a conversion problem has to use AssignWide on the narrow string.
    if constexpr (kWide)
        return StringT<O, C>(*this);
    return {};
}

template <class C, class O>
Result StringT<C, O>::AssignConverted(const O* text, int64_t length)
{
    // The zero length is tested before the first unit is read, so a pointer to no units at all is
    // not dereferenced.
    if (text == nullptr || length == 0 || text[0] == 0) {
        mBuffer = Empty().mBuffer;
        return QS_S_OK;
    }
    // Room is reserved for the worst case of the conversion. The length check in BufferBytes
    // therefore applies to this bound, so a very long input can be refused although its converted
    // text would have fitted. The old text is still in place at that point.
    const uint64_t units = length < 0 ? View<O>(text).size() + 1 : static_cast<uint64_t>(length);
    // Sized so that the step never runs full; BufferBytes adds the unit for the NUL.
    const uint64_t capacity = kWide ? Unicode::MaxUtf16Units(units) : Unicode::MaxUtf8Units(units);
    ConstRCPtr<LIBuffer> buffer = NewByteBuffer(BufferBytes<C>(capacity), false);
    C* data = static_cast<C*>(buffer->GetData());
    const O* in = text;
    C* out = data;
    Unicode::ConversionResult result{};
    if constexpr (kWide)
        result = Unicode::Utf8ToUtf16Step(in, text + units, out, data + capacity, Unicode::kLenient);
    else
        result = Unicode::Utf16ToUtf8Step(in, text + units, out, data + capacity, Unicode::kLenient);
    const auto written = static_cast<size_t>(out - data);
    data[written] = 0;
    // An explicit length may take in a NUL: the text ends there.
    const size_t nul = View<C>(data, written).find(C(0));
    // With a negative length "ab" is converted as three units, NUL included, so written is 3, the
    // NUL is found at 2 and the text length is 2. With an explicit length of 2 no NUL is found and
    // written itself is the length.
    const auto textLength = static_cast<uint32_t>(nul == View<C>::npos ? written : nul);
    if (textLength == 0) {
        mBuffer = Empty().mBuffer;
    } else {
        // Done while the buffer is still a local held by nobody else, as Trim requires; only then
        // does it become the string's.
        Trim(buffer, BufferBytes<C>(textLength));
        mBuffer = std::move(buffer);
    }
    // A fault in the very first sequence leaves the empty string together with QS_E_FAIL, so an
    // empty result alone does not mean success.
    return result == Unicode::ConversionResult::Ok ? QS_S_OK : QS_E_FAIL;
}

template <class C, class O>
void StringT<C, O>::Clear()
{
    if (IsLocked())
        Data()[0] = 0;
    else
        mBuffer = Empty().mBuffer;
}

template <class C, class O>
int32_t StringT<C, O>::GetLength() const
{
    // An unlocked buffer ends at its NUL, so the length follows from its size without a scan: 10
    // bytes of wide text are 5 units, length 4. A locked buffer has to be scanned every time,
    // which makes repeated calls on a long text costly.
    if (!IsLocked())
        return static_cast<int32_t>(BufferUnits() - 1);
    return static_cast<int32_t>(BoundedLength(Data(), BufferUnits()));
}

template <class C, class O>
const C* StringT<C, O>::GetString() const
{
    // This points into the buffer itself and not to a copy, so it must not be kept across a call
    // that changes, locks or unlocks the string.
    return Data();
}

template <class C, class O>
bool StringT<C, O>::IsEmpty() const
{
    return Data()[0] == 0;
}

template <class C, class O>
double StringT<C, O>::ToDouble() const requires(sizeof(C) == 2)
{
    if constexpr (kWide)
        return Text::ParseDouble({Data(), static_cast<size_t>(GetLength())});
    return 0;
}

template <class C, class O>
int32_t StringT<C, O>::Find(const StringT& other) const
{
    const size_t at = View<C>(Data(), GetLength()).find(View<C>(other.Data(), other.GetLength()));
    return at == View<C>::npos ? -1 : static_cast<int32_t>(at);
}

template <class C, class O>
int32_t StringT<C, O>::ReverseFind(C unit) const
{
    const size_t at = View<C>(Data(), GetLength()).rfind(unit);
    return at == View<C>::npos ? -1 : static_cast<int32_t>(at);
}

template <class C, class O>
bool StringT<C, O>::Equals(const C* text) const
{
    if (text == nullptr || text[0] == 0)
        return IsEmpty();
    const C* own = Data();
    size_t i = 0;
    // Stops at the end of the own text or at the first difference. A shorter argument differs at
    // its NUL, so neither text is read past its terminator.
    for (; own[i] != 0 && own[i] == text[i]; ++i) {
    }
    return own[i] == text[i];
}

template <class C, class O>
bool StringT<C, O>::Equals(const StringT& other) const
{
    // Strings that share a buffer are equal without looking at a unit, which makes comparing
    // copies cheap.
    if (mBuffer == other.mBuffer)
        return true;
    return View<C>(Data(), GetLength()) == View<C>(other.Data(), other.GetLength());
}

template <class C, class O>
bool StringT<C, O>::Less(const StringT& other) const
{
    if (mBuffer == other.mBuffer)
        return false;
    // The standard character traits compare char as unsigned char, so UTF-8 lead bytes such as
    // 0xC3 sort after "z" even where char is signed.
    return View<C>(Data(), GetLength()) < View<C>(other.Data(), other.GetLength());
}

template <class C, class O>
int32_t StringT<C, O>::Compare(const StringT& other, bool caseSensitive) const
{
    if (mBuffer == other.mBuffer)
        return 0;
    const View<C> a(Data(), GetLength()), b(other.Data(), other.GetLength());
    if (caseSensitive) {
        const int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        using U = std::make_unsigned_t<C>;
        // Without the unsigned cast a byte of 0xC3 would be -61 on platforms with a signed char
        // and sort before "a", unlike in the case-sensitive branch.
        const auto x = static_cast<U>(ToLowerUnit(a[i])), y = static_cast<U>(ToLowerUnit(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // All common units match here, so the shorter text is less: "Deck" against "deckA" gives -1.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

template <class C, class O>
bool StringT<C, O>::StartsWith(const StringT& other) const
{
    return View<C>(Data(), GetLength()).starts_with(View<C>(other.Data(), other.GetLength()));
}

template <class C, class O>
bool StringT<C, O>::EndsWith(const StringT& other) const
{
    return View<C>(Data(), GetLength()).ends_with(View<C>(other.Data(), other.GetLength()));
}

template <class C, class O>
StringT<C, O> StringT<C, O>::Mid(int32_t start, int32_t count) const
{
    const int64_t length = GetLength();
    // Computed in 64 bits, so begin + count cannot overflow. For "Deck", start -3 and count 2 give
    // the window 1 to 3, "ec".
    int64_t begin = start < 0 ? start + length : start;
    int64_t end = count < 0 ? length : begin + count;
    // Clipped only after the end has been derived from the unclipped start: for "Deck", start -6
    // and count 3 give -2 to 1, which clips to "D". Clipping first would wrongly return three
    // units.
    begin = std::max<int64_t>(begin, 0);
    end = std::min(end, length);
    if (begin >= end)
        return StringT();
    // The whole text is asked for, so the copy constructor can share the buffer instead of copying
    // it.
    if (begin == 0 && end == length)
        return *this;
    StringT result{NoBuffer{}};
    result.SetText(Data() + begin, static_cast<uint32_t>(end - begin));
    return result;
}

template <class C, class O>
StringT<C, O> StringT<C, O>::MidFrom(int32_t start) const
{
    return Mid(start, -1);
}

template <class C, class O>
StringT<C, O> StringT<C, O>::operator+(const StringT& other) const
{
    const auto length = static_cast<uint32_t>(GetLength());
    const auto otherLength = static_cast<uint32_t>(other.GetLength());
    if (otherLength == 0)
        return *this;
    if (length == 0)
        return other;
    // Both texts copied once into a buffer of the sum's size: a copy of this text that
    // is then grown and trimmed would take the buffer three times.
    StringT result{NoBuffer{}};
    // Added in 64 bits so that two long texts are refused rather than wrapped to a small size.
    // Neither source changes, so adding a string to itself works.
    C* data = result.SetText(nullptr, CheckedLength(uint64_t{length} + otherLength));
    std::memcpy(data, Data(), length * sizeof(C));
    std::memcpy(data + length, other.Data(), otherLength * sizeof(C));
    return result;
}

template <class C, class O>
StringT<C, O> StringT<C, O>::Concat(const StringT& other) const
{
    return *this + other;
}

template <class C, class O>
StringT<C, O> StringT<C, O>::ToLower() const
{
    return MapUnits(ToLowerUnit<C>);
}

template <class C, class O>
StringT<C, O> StringT<C, O>::ToUpper() const
{
    return MapUnits(ToUpperUnit<C>);
}

template <class C, class O>
StringT<C, O> StringT<C, O>::MapUnits(C (*map)(C)) const
{
    const View<C> text(Data(), GetLength());
    // A first pass looks for a unit that would change, so text already in the wanted case costs no
    // new buffer. Mapping goes unit for unit, so the length stays the same.
    if (std::none_of(text.begin(), text.end(), [map](C u) { return map(u) != u; }))
        return *this; // nothing changes: share
    StringT result{NoBuffer{}};
    C* data = result.SetText(text.data(), static_cast<uint32_t>(text.size()));
    std::transform(data, data + text.size(), data, map);
    return result;
}

template <class C, class O>
int32_t StringT<C, O>::Split(const C* delimiters, StringArrayT<C, O>& array) const
{
    const View<C> text(Data(), GetLength());
    // A null set means no delimiters, so the text comes back whole as one element. The empty text
    // takes the same way and gives one empty element.
    auto isDelimiter = [delimiters](C u) { return delimiters != nullptr && InSet(u, delimiters); };
    if (std::none_of(text.begin(), text.end(), isDelimiter)) {
        array.SetCount(1);
        array[0] = *this;
        return 1;
    }
    array.SetCount(0);
    const auto length = static_cast<uint32_t>(text.size());
    // For "a,,b" split at commas, position runs 0, 2, 3 and adds "a", an empty element and "b".
    // "a," adds "a" and then stands at the end, where the extra empty element is added.
    for (uint32_t position = 0; position < length;) {
        uint32_t next = position;
        while (next < length && !isDelimiter(text[next]))
            ++next;
        array.Add(Mid(static_cast<int32_t>(position), static_cast<int32_t>(next - position)));
        if (next == length)
            break;
        position = next + 1;
        if (position == length) // a trailing delimiter ends in an empty element
            array.Add(StringT());
    }
    return static_cast<int32_t>(array.GetCount());
}

template <class C, class O>
StringArrayT<C, O> StringT<C, O>::SplitToArray(const C* delimiters) const
{
    StringArrayT<C, O> array;
    Split(delimiters, array);
    return array;
}

template <class C, class O>
StringT<C, O> StringT<C, O>::FormatList(const C* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    FormatScratch<C>& scratch = Scratch<C>();
    StringT result;
    size_t needed = 0;
    {
        // Covers the copy into result as well as the formatting, because another thread may
        // overwrite the scratch as soon as the lock is released.
        LightLockGuard guard(scratch.lock);
        scratch.units[0] = 0;
        needed = FormatUnits(scratch.units, kScratchUnits, format, args);
        // needed does not count the NUL, so 0x3FFF units are the most that the scratch holds
        // uncut. An empty output leaves result sharing the empty buffer.
        if (needed > 0 && needed < kScratchUnits)
            result.SetText(scratch.units, static_cast<uint32_t>(needed));
    }
    // Longer than the scratch: format again, straight into a buffer of the size the
    // first pass measured.
    const bool fits = needed <= kMaxLength;
    // The argument list was used up by the first pass, so this one reads the copy. The capacity is
    // one above the text because SetText reserves that unit for the NUL.
    if (needed >= kScratchUnits && fits)
        FormatUnits(result.SetText(nullptr, static_cast<uint32_t>(needed)), needed + 1, format, again);
    va_end(again);
    if (!fits) // includes a text the C runtime could not produce
        QS_THROW(OutOfRange, "String Too Long");
    return result;
}

template <class C, class O>
StringT<C, O> StringT<C, O>::Format(const char* format, ...) requires(sizeof(C) == 1)
{
    StringT result;
    if constexpr (!kWide) {
        va_list args;
        va_start(args, format);
        result = FormatList(format, args);
        va_end(args);
    }
    return result;
}

template <class C, class O>
StringT<C, O> StringT<C, O>::Format(const WChar* format, ...) requires(sizeof(C) == 2)
{
    StringT result;
    if constexpr (kWide) {
        va_list args;
        va_start(args, format);
        result = FormatList(format, args);
        va_end(args);
    }
    return result;
}

template <class C, class O>
void StringT<C, O>::Append(const StringT& other)
{
    if (&other == this) {
        // AppendUnits must not read from the buffer it resizes. While unlocked this copy only
        // shares the buffer, but the extra reference makes Lock move this string to a private one
        // and leave the source intact.
        const StringT copy(other);
        AppendUnits(copy.Data(), static_cast<uint32_t>(copy.GetLength()));
        return;
    }
    AppendUnits(other.Data(), static_cast<uint32_t>(other.GetLength()));
}

template <class C, class O>
void StringT<C, O>::AppendChar(C unit)
{
    // A NUL appends nothing, since it would only end the text where it ends already.
    AppendUnits(&unit, unit != 0 ? 1 : 0);
}

template <class C, class O>
Result StringT<C, O>::Insert(int32_t position, const StringT& other)
{
    const int32_t length = GetLength();
    if (position < 0 || position > length)
        return QS_E_INVALIDARG;
    if (other.IsEmpty())
        return QS_S_OK;
    if (position == length) {
        Append(other);
        return QS_S_OK;
    }
    // "XY" inserted at 2 into "Deck" is built as "De", "DeXY", "DeXYck". This string changes only
    // in the final Assign, so inserting a string into itself works and a refused length leaves the
    // text as it was.
    StringT result = Mid(0, position);
    result.Append(other);
    result.AppendUnits(Data() + position, static_cast<uint32_t>(length - position));
    Assign(result);
    return QS_S_OK;
}

template <class C, class O>
Result StringT<C, O>::InsertN(int32_t position, const C* text, uint32_t max)
{
    if (position < 0 || position > GetLength())
        return QS_E_INVALIDARG;
    StringT inserted;
    // Copies the text first, so it may point into this very string.
    inserted.AssignN(text, max);
    return Insert(position, inserted);
}

template <class C, class O>
Result StringT<C, O>::InsertW(int32_t position, const WChar* text, uint32_t max) requires(sizeof(C) == 2)
{
    if constexpr (kWide)
        return InsertN(position, text, max);
    return QS_E_NOTIMPL;
}

template <class C, class O>
Result StringT<C, O>::InsertUtf8(int32_t position, const char* utf8, uint32_t maxBytes) requires(sizeof(C) == 2)
{
    if (position < 0 || position > GetLength())
        return QS_E_INVALIDARG;
    StringT inserted;
    if constexpr (kWide)
        if (utf8 != nullptr)
            (void)inserted.AssignConverted(utf8, BoundedLength(utf8, std::min(maxBytes, kMaxLength)));
    return Insert(position, inserted);
}

template <class C, class O>
bool StringT<C, O>::Remove(int32_t start, int32_t count)
{
    const int64_t length = GetLength();
    // The sum is taken in 64 bits, so a huge count is refused rather than wrapped. A start equal
    // to the length is refused as well, even with a count of 0.
    if (start < 0 || count < 0 || start >= length || static_cast<int64_t>(start) + count > length)
        return false;
    if (count == 0)
        return true;
    // Removing 2 units at 1 from "Deck" joins "D" and "k". When the range reaches the end of the
    // text, the second part is empty and AppendUnits does nothing.
    StringT result = Mid(0, start);
    result.AppendUnits(Data() + start + count, static_cast<uint32_t>(length - start - count));
    Assign(result);
    return true;
}

template <class C, class O>
void StringT<C, O>::ReplaceAny(const C* set, C unit)
{
    // Writing a NUL into the text would cut it short, so that unit is turned away.
    if (unit == 0 || set == nullptr || set[0] == 0)
        return;
    const View<C> text(Data(), GetLength());
    // Searching before locking keeps the buffer shared when there is nothing to replace.
    const size_t first = text.find_first_of(set);
    if (first == View<C>::npos)
        return;
    const bool wasLocked = IsLocked();
    // Lock may move the text to another buffer, so from here on only the size of the view is used
    // and the units are reached through data.
    C* data = wasLocked ? Data() : Lock(0); // a private buffer to write into
    for (size_t i = first; i < text.size(); ++i)
        if (InSet(data[i], set))
            data[i] = unit;
    if (!wasLocked)
        Unlock();
}

template <class C, class O>
StringT<C, O> StringT<C, O>::SplitFirst(const C* delimiters)
{
    const View<C> text(Data(), GetLength());
    auto isDelimiter = [delimiters](C u) { return delimiters != nullptr && InSet(u, delimiters); };
    size_t begin = 0;
    while (begin < text.size() && isDelimiter(text[begin]))
        ++begin;
    size_t end = begin;
    while (end < text.size() && !isDelimiter(text[end]))
        ++end;
    // Taken before Assign replaces the text that the positions refer to. For ",,ab,,c" split at
    // commas the token is "ab" and the rest is ",c": only one delimiter after the token is
    // dropped. A text made only of delimiters leaves both empty.
    StringT rest = end < text.size() ? MidFrom(static_cast<int32_t>(end + 1)) : StringT();
    Assign(Mid(static_cast<int32_t>(begin), static_cast<int32_t>(end - begin)));
    return rest;
}

template <class C, class O>
C* StringT<C, O>::Lock(uint32_t units)
{
    if (IsLocked())
        return nullptr;
    // Asking for fewer units than the text needs cuts it: Lock(3) on "Deck" leaves "De", because
    // the last unit becomes the NUL.
    const uint64_t n = units != 0 ? units : static_cast<uint64_t>(GetLength()) + 1;
    const uint32_t bytes = BufferBytes<C>(n - 1);
    // Other holders keep the old buffer. Empty's own reference means that any other string on the
    // shared empty buffer sees a count above 1, so the process-wide empty text is copied and not
    // written to.
    if (mBuffer->GetRefCount() > 1) {
        ConstRCPtr<LIBuffer> copy = mBuffer->CreateCopyRange(bytes, 0);
        if (!copy)
            QS_THROW(RuntimeError, "");
        mBuffer = std::move(copy);
    }
    ResizeOwn(static_cast<uint32_t>(n));
    // From here on copies of this string duplicate the text instead of sharing, until Unlock
    // clears the flag.
    Own().SetUnshareable(true);
    Data()[n - 1] = 0;
    return Data();
}

template <class C, class O>
int32_t StringT<C, O>::Unlock()
{
    if (!IsLocked())
        return 1;
    // Must be read while still locked, because only then does GetLength scan for the NUL. A wide
    // Lock(260) followed by writing "Deck" trims 520 bytes to 10. The pointer from Lock must not
    // be used afterwards, as the buffer may have moved or been replaced.
    const auto length = static_cast<uint32_t>(GetLength());
    if (length == 0) {
        mBuffer = Empty().mBuffer;
        return 0;
    }
    Trim(mBuffer, BufferBytes<C>(length));
    Own().SetUnshareable(false); // a trimmed copy is shareable already
    return 0;
}

template <class C, class O>
bool StringT<C, O>::PointsIntoBuffer(const C* text) const
{
    // Compared as addresses: the text may belong to any other object.
    const auto at = reinterpret_cast<uintptr_t>(text);
    const auto begin = reinterpret_cast<uintptr_t>(Data());
    return text != nullptr && at >= begin && at < begin + BufferUnits() * sizeof(C);
}

// Units include the NUL and must be at least 1. The buffer may move, so Data has to be called
// again afterwards.
template <class C, class O>
void StringT<C, O>::ResizeOwn(uint32_t units)
{
    const uint32_t bytes = BufferBytes<C>(uint64_t{units} - 1);
    if (Own().Resize(bytes) != bytes)
        QS_THROW(BadAlloc, "");
}

template <class C, class O>
C* StringT<C, O>::SetText(const C* text, uint32_t count)
{
    // The new buffer is filled completely before it replaces the old one, so text may point into
    // the old one and a failed allocation leaves the string unchanged. The old buffer is not
    // consulted, which is why this also works on a string that has none yet.
    ConstRCPtr<LIBuffer> buffer = NewByteBuffer(BufferBytes<C>(count), false);
    C* data = static_cast<C*>(buffer->GetData());
    if (text != nullptr && count != 0)
        std::memcpy(data, text, count * sizeof(C));
    data[count] = 0;
    mBuffer = std::move(buffer);
    return data;
}

template <class C, class O>
void StringT<C, O>::SetAscii(std::string_view text)
{
    // ASCII characters have the same values in UTF-8 and UTF-16, so copying them one by one into
    // units of either width is the whole conversion.
    C* data = SetText(nullptr, CheckedLength(text.size()));
    std::copy(text.begin(), text.end(), data);
}

// The text must not lie in this string's own buffer unless another holder keeps that buffer alive,
// because resizing may move it before the units are copied.
template <class C, class O>
void StringT<C, O>::AppendUnits(const C* text, uint32_t count)
{
    if (count == 0)
        return;
    const auto length = static_cast<uint32_t>(GetLength());
    const uint64_t total = static_cast<uint64_t>(length) + count;
    CheckedLength(total); // refuses a text too long before anything changes
    const bool wasLocked = IsLocked();
    // A locked buffer is resized to exactly the new text and its NUL, so it can also shrink: the
    // pointer and the room obtained from Lock no longer hold after an append. The string stays
    // locked, and only a lock taken here is released below.
    if (wasLocked)
        ResizeOwn(static_cast<uint32_t>(total + 1));
    else
        Lock(static_cast<uint32_t>(total + 1));
    std::memcpy(Data() + length, text, count * sizeof(C));
    Data()[total] = 0;
    if (!wasLocked)
        Unlock();
}

// The member bodies are visible only in this source file, so other code can link against just
// these two widths.
template class StringT<WChar, char>;
template class StringT<char, WChar>;

} // namespace QS
