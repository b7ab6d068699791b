/*
 * Converts and prints values, with text parsed instead of measured. Each numeric conversion of a
 * string decodes its UTF-8 once into a temporary UTF-16 text, runs one of the parsers over it and
 * casts the result to the target; other types go to the Variant base. ToText and ToString call
 * each other so that nested arrays print recursively. The base works on a raw block pointer while
 * mBuffer holds the memory behind it, so the two must change together: AllocateData fills mBuffer,
 * FreeData drops it, and SetBuffer replaces it only after Clear.
 */
#include "QSFramework/Utilities/Storage/VariantEx.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>

#include "QSFramework/Utilities/Storage/NumberParsing.h"

namespace QS {

namespace {

// The set is fixed and ignores the locale: a no-break space (U+00A0) is not in it, so an integer
// text starting with one parses as 0.
bool IsSpace(WChar unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\v' || unit == u'\f' || unit == u'\r';
}

// A decimal integer at the start of the text: white space, an optional sign, digits up
// to the first other unit. No digits give 0; values beyond [min, max] give the bound.
int64_t ParseDecimal(const WString& text, int64_t min, int64_t max)
{
    // The loops below test no length; they rely on the terminating NUL, which is neither space,
    // sign nor digit.
    const WChar* p = text.GetString();
    while (IsSpace(*p))
        ++p;
    const bool negative = *p == u'-';
    if (*p == u'-' || *p == u'+')
        ++p;
    // The magnitude saturates one past the bound so that the sign can be applied safely.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
    uint64_t magnitude = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - u'0');
        // The test comes before the multiplication, so nothing overflows. With a limit of
        // 2147483647, "2147483648" reaches 214748364 with digit 8 left; (limit - 8) / 10 is
        // 214748363, so the magnitude becomes the limit, and further digits keep it there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (!negative)
        return static_cast<int64_t>(magnitude);
    // For the 64-bit minimum the limit is 2^63, which int64_t cannot hold as a positive number to
    // negate, so the bound is returned directly.
    return magnitude == limit ? min : -static_cast<int64_t>(magnitude);
}

int32_t ParseInt32(const WString& text)
{
    return static_cast<int32_t>(
        ParseDecimal(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t ParseInt64(const WString& text)
{
    return ParseDecimal(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

double ParseDouble(const WString& text)
{
    return Text::ParseDouble(std::span<const WChar>(text.GetString(), static_cast<size_t>(text.GetLength())));
}

// The whole text is "true" in any case. Read from the UTF-8 bytes: a text that is not
// ASCII can never match, whatever its decoding makes of an ill-formed sequence.
bool IsTrueText(const char* utf8, size_t size)
{
    // The size counts the terminator: "True" arrives as 5 bytes and must compare as 4. Text after
    // an embedded NUL is ignored.
    const void* nul = std::memchr(utf8, 0, size);
    const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - utf8) : size;
    if (length != 4)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        char unit = utf8[i];
        if (unit >= 'A' && unit <= 'Z')
            unit = static_cast<char>(unit - 'A' + 'a');
        if (unit != "true"[i])
            return false;
    }
    return true;
}

} // namespace

// Assign runs in the body, once this class and mBuffer are constructed, so a virtual AllocateData
// call reaches the override here. From the base constructor it would reach Variant's own.
VariantEx::VariantEx(const Variant& source) { Assign(source); }

VariantEx::VariantEx(const VariantEx& source) : Variant(), IStringable() { Assign(source); }

VariantEx& VariantEx::operator=(const Variant& source)
{
    Assign(source);
    return *this;
}

VariantEx& VariantEx::operator=(const VariantEx& source)
{
    Assign(source);
    return *this;
}

// Clear must run here: by the time the base destructor runs, mBuffer is gone and virtual calls no
// longer reach this class's FreeData.
VariantEx::~VariantEx() { Clear(); }

// Storing the new buffer in mBuffer releases this value's hold on the previous one. Failure is
// reported as null, which callers such as BuildArray test, not as an exception.
uint8_t* VariantEx::AllocateData(size_t bytes)
{
    // The buffer takes a 32-bit size; a larger request would be cut by the cast and yield a block
    // that is too small.
    if (bytes > std::numeric_limits<uint32_t>::max())
        return nullptr;
    try {
        mBuffer = NewByteBuffer(static_cast<uint32_t>(bytes), true);
    } catch (const std::bad_alloc&) {
        mBuffer.Reset();
        return nullptr;
    }
    return static_cast<uint8_t*>(mBuffer->GetData());
}

// The pointer is not needed, as mBuffer is what owns the block. The memory lives on while another
// holder references the buffer.
void VariantEx::FreeData(void*) { mBuffer.Reset(); }

WString VariantEx::DecodedText() const
{
    WString text;
    const char* utf8 = GetString();
    if (utf8 == nullptr)
        return text;
    const void* nul = std::memchr(utf8, 0, GetSize());
    const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - utf8) : GetSize();
    // What decodes before an ill-formed sequence is the text.
    (void)text.AssignUtf8N(utf8, static_cast<uint32_t>(std::min<size_t>(length, std::numeric_limits<int32_t>::max())));
    return text;
}

// The match is exact apart from case: "1", "yes" and "true " with a trailing space all give false.
bool VariantEx::ToBool() const
{
    return GetType() == VariantType::String ? IsTrueText(GetString(), GetSize()) : Variant::ToBool();
}

// Saturation happens at 32 bits, and the cast then keeps the low 8: "300" gives 44, not 127.
int8_t VariantEx::ToInt8() const
{
    return GetType() == VariantType::String ? static_cast<int8_t>(ParseInt32(DecodedText())) : Variant::ToInt8();
}

int16_t VariantEx::ToInt16() const
{
    return GetType() == VariantType::String ? static_cast<int16_t>(ParseInt32(DecodedText())) : Variant::ToInt16();
}

int32_t VariantEx::ToInt32() const
{
    return GetType() == VariantType::String ? ParseInt32(DecodedText()) : Variant::ToInt32();
}

int64_t VariantEx::ToInt64() const
{
    return GetType() == VariantType::String ? ParseInt64(DecodedText()) : Variant::ToInt64();
}

uint8_t VariantEx::ToUInt8() const
{
    return GetType() == VariantType::String ? static_cast<uint8_t>(ParseInt32(DecodedText())) : Variant::ToUInt8();
}

// Wraps in the same way: "70000" gives 4464 and "-1" gives 65535.
uint16_t VariantEx::ToUInt16() const
{
    return GetType() == VariantType::String ? static_cast<uint16_t>(ParseInt32(DecodedText())) : Variant::ToUInt16();
}

// The unsigned 32-bit target reads the text as a 64-bit number, so "4294967295" fits.
uint32_t VariantEx::ToUInt32() const
{
    return GetType() == VariantType::String ? static_cast<uint32_t>(ParseInt64(DecodedText())) : Variant::ToUInt32();
}

// The text is parsed as signed, so numbers above 9223372036854775807 give that value, while "-1"
// wraps to 18446744073709551615.
uint64_t VariantEx::ToUInt64() const
{
    return GetType() == VariantType::String ? static_cast<uint64_t>(ParseInt64(DecodedText())) : Variant::ToUInt64();
}

float VariantEx::ToFloat() const
{
    return GetType() == VariantType::String ? static_cast<float>(ParseDouble(DecodedText())) : Variant::ToFloat();
}

double VariantEx::ToDouble() const
{
    return GetType() == VariantType::String ? ParseDouble(DecodedText()) : Variant::ToDouble();
}

// The indent matters only for arrays; other types ignore it.
void VariantEx::ToText(WString& out, int32_t indent) const
{
    size_t size = 0;
    const uint8_t* data = GetConstData(size);
    switch (GetType()) {
    case VariantType::Empty: out = WString(QSW("<empty>")); return;
    case VariantType::Bool: out = WString(data[0] != 0 ? QSW("true") : QSW("false")); return;
    case VariantType::Int8: {
        const int value = Variant::ToInt8();
        out = WString::Format(QSW("%d (0x%02X)"), value, value);
        return;
    }
    case VariantType::UInt8: {
        const unsigned value = Variant::ToUInt8();
        out = WString::Format(QSW("%u (0x%02X)"), value, value);
        return;
    }
    case VariantType::Int16: {
        const int value = Variant::ToInt16();
        out = WString::Format(QSW("%d (0x%04X)"), value, value);
        return;
    }
    case VariantType::UInt16: {
        const unsigned value = Variant::ToUInt16();
        out = WString::Format(QSW("%u (0x%04X)"), value, value);
        return;
    }
    case VariantType::Int32: {
        const int value = Variant::ToInt32();
        out = WString::Format(QSW("%d (0x%08X)"), value, value);
        return;
    }
    case VariantType::UInt32: {
        const unsigned value = Variant::ToUInt32();
        out = WString::Format(QSW("%u (0x%08X)"), value, value);
        return;
    }
    case VariantType::Float: out = WString::Format(QSW("%f"), static_cast<double>(Variant::ToFloat())); return;
    case VariantType::Double: out = WString::Format(QSW("%f"), Variant::ToDouble()); return;
    case VariantType::Int64: {
        const long long value = Variant::ToInt64();
        out = WString::Format(QSW("%lld (0x%llX)"), value, value);
        return;
    }
    // Printed in hexadecimal only, without a prefix: 255 gives "FF".
    case VariantType::UInt64:
        out = WString::Format(QSW("%llX"), static_cast<unsigned long long>(Variant::ToUInt64()));
        return;
    case VariantType::ExternalBlock:
    case VariantType::ExternalConstBlock:
    case VariantType::Block:
        // The block's address, as the data field holds it.
        out = WString::Format(QSW("%llX"), static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(data)));
        return;
    case VariantType::String: out = DecodedText(); return;
    case VariantType::Array: ToString(out, indent < 0 ? 0 : indent); return;
    default: out.Clear(); return;
    }
}

// An array of 5 and "hi" at indent 0 gives "array(2):", then "  [0] 5 (0x00000005)" and "  [1] hi"
// on lines of their own. A nested array's header follows its index on the same line, and its items
// start two spaces deeper. The recursion ends because ToText comes back here only for arrays.
void VariantEx::ToString(WString& out, int32_t indent) const
{
    if (GetType() != VariantType::Array) {
        ToText(out, -1);
        return;
    }
    const uint32_t count = GetArrayCount();
    if (count == 0) {
        out = WString(QSW("<empty array>"));
        return;
    }
    WString prefix;
    for (int32_t i = 0; i < indent; ++i)
        prefix.Append(WString(QSW("  ")));
    prefix.Append(WString(QSW("  ")));
    out = WString::Format(QSW("array(%u):"), count);
    VariantEx item;
    WString itemText;
    for (uint32_t i = 0; i < count; ++i) {
        // An item that cannot be read shows as empty.
        GetArrayItem(i, item);
        item.ToString(itemText, indent + 1);
        out.Append(WString::Format(QSW("\n%ls[%u] "), prefix.GetString(), i));
        out.Append(itemText);
    }
}

WString VariantEx::ToString() const
{
    WString out;
    ToText(out, -1);
    return out;
}

void VariantEx::SetBuffer(const ConstRCPtr<LIBuffer>& buffer)
{
    if (!buffer) {
        Clear();
        return;
    }
    // A private copy, with a NUL added when the text lacks its terminator, so nothing
    // that reads up to the NUL can run past the block.
    const uint32_t size = buffer->GetSize();
    const auto* bytes = static_cast<const uint8_t*>(buffer->GetData());
    const bool terminated = size != 0 && bytes != nullptr && bytes[size - 1] == 0;
    const bool full = size == std::numeric_limits<uint32_t>::max();
    // Copied before Clear, because the argument may be a reference to this value's own mBuffer. At
    // the largest 32-bit size, adding one would wrap to 0, so the copy keeps its size and an
    // unterminated text gives up its last byte to the NUL.
    ConstRCPtr<LIBuffer> copy = buffer->CreateCopyRange(terminated || full ? size : size + 1, 0);
    if (!terminated)
        static_cast<uint8_t*>(copy->GetData())[copy->GetSize() - 1] = 0;
    // Clear comes before the assignment, since freeing the old block resets mBuffer and would drop
    // the new copy.
    Clear();
    mBuffer = copy;
    AdoptBlock(static_cast<uint8_t*>(mBuffer->GetData()), mBuffer->GetSize(), VariantType::String);
}

} // namespace QS
