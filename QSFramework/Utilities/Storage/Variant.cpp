/*
 * Holds one value of a run-time type in an 8-byte field with a size and a type code: a scalar lies
 * in the field little-endian, while a block type keeps a pointer there. The setters clear the old
 * value before they write, because the field may hold the address of an owned block. Conversions
 * read the fields through a small view with one set of rules, which the reader of raw serialized
 * items shares. An array is one block of serialized items laid end to end, walked by the total at
 * the start of each item. Ordering builds on both the conversions and that walk.
 */
#include "QSFramework/Utilities/Storage/Variant.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace QS {

namespace {

// The numeric order of the codes carries meaning: ownership, block access and the branches of Less
// test ranges of them, so renumbering a type changes behaviour there.
constexpr uint32_t Code(VariantType type) { return static_cast<uint32_t>(type); }

// Codes 14-16 own their block; 12 and 13 only point at someone else's.
constexpr bool OwnsBlock(VariantType type) { return Code(type) > 13 && Code(type) <= 16; }
// For these codes the data field holds an address; for the others it must not be read as one.
constexpr bool HasBlock(VariantType type) { return Code(type) >= 12 && Code(type) <= 16; }
constexpr bool IsFloating(VariantType type) { return type == VariantType::Float || type == VariantType::Double; }

// Rounding of floating-point sources for every integer target: half away from zero.
// NaN is not below zero and stays NaN.
double AddHalfAwayFromZero(double value) { return value < 0 ? value - 0.5 : value + 0.5; }
// The overloads keep the addition in the source's own precision: a Float gets its half added as a
// float when it is passed here directly.
float AddHalfAwayFromZero(float value) { return value < 0 ? value - 0.5f : value + 0.5f; }

// Rounds by adding the half and truncating: -2.5 becomes -3.0 and gives -3. NaN and values out of
// range give the smallest int32.
int32_t RoundedToInt32(double value)
{
    const double x = AddHalfAwayFromZero(value);
    // The limits lie one outside the int32 range and are excluded, because truncation follows:
    // 2147483647.4 becomes 2147483647.9 and still fits, while 2147483647.5 becomes 2147483648.0
    // and does not. The test is negated so that NaN, which fails both comparisons, is caught as
    // well.
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

// The unsigned counterpart, with the largest uint32 as the answer for NaN and out-of-range values.
uint32_t RoundedToUInt32(double value)
{
    const double x = AddHalfAwayFromZero(value);
    // A small negative still rounds to zero: -0.4 becomes -0.9 and gives 0, but -0.5 becomes -1.0
    // and is out of range.
    if (std::isnan(x) || x <= -1.0 || x >= 4294967296.0)
        return std::numeric_limits<uint32_t>::max();
    return x < 0 ? 0 : static_cast<uint32_t>(x);
}

// x is already rounded (its half added); only truncation and range remain.
int64_t TruncatedToInt64(double x)
{
    // Both limits are powers of two, which a double holds exactly; the largest int64 is not
    // representable, so the upper test excludes 2^63 instead. Without this check the cast would be
    // undefined for NaN and for large values.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

uint64_t TruncatedToUInt64(double x)
{
    // Same limits as the 32-bit version: anything above -1.0 truncates to 0, and 2^64 itself is
    // already too large.
    if (std::isnan(x) || x <= -1.0 || x >= 18446744073709551616.0)
        return std::numeric_limits<uint64_t>::max();
    return x < 0 ? 0 : static_cast<uint64_t>(x);
}

// The fields as one value type reads them; the conversions are written once over this
// so that a subclass's string parsing never leaks into the base rules.
struct VariantFields {
    // Selects how the other fields are read; a scalar ignores block and size, and a block type
    // ignores bits.
    VariantType type;
    uint64_t bits; // the 8-byte data field, little-endian
    // Borrowed, not owned: the view must not outlive the variant or payload it was made from.
    const uint8_t* block;
    // For a String this counts the closing NUL, so the text length is size - 1.
    size_t size;

    // The narrow readers take the low end of bits, which is the start of the little-endian field.
    // They give raw unsigned bits; a signed type needs a cast at the point of use.
    uint8_t Byte() const { return static_cast<uint8_t>(bits); }
    uint16_t Bits16() const { return static_cast<uint16_t>(bits); }
    uint32_t Bits32() const { return static_cast<uint32_t>(bits); }
    float Float() const { return std::bit_cast<float>(Bits32()); }
    double Double() const { return std::bit_cast<double>(bits); }

    // First bytes of a block, little-endian; a shorter block gives its bytes
    // zero-extended, and nothing past the block is read.
    uint64_t BlockLE(size_t bytes) const { return block == nullptr ? 0 : LoadLE(block, bytes < size ? bytes : size); }

    // Gives the 32-bit reading that the narrower targets are cut from. Empty and Array fall to the
    // default and give 0.
    int32_t ToInt32() const
    {
        switch (type) {
        case VariantType::Bool:
        case VariantType::UInt8: return Byte();
        case VariantType::Int8: return static_cast<int8_t>(Byte());
        case VariantType::Int16: return static_cast<int16_t>(Bits16());
        case VariantType::UInt16: return Bits16();
        case VariantType::Int32:
        case VariantType::UInt32:
        case VariantType::Int64:
        // 64-bit sources keep their low half: 0x100000005 gives 5.
        case VariantType::UInt64: return static_cast<int32_t>(Bits32());
        case VariantType::Float: return RoundedToInt32(Float());
        case VariantType::Double: return RoundedToInt32(Double());
        case VariantType::ExternalBlock:
        case VariantType::ExternalConstBlock:
        // The content is read as a number, not the address: a block of the two bytes 34 12 (hex)
        // gives 0x1234.
        case VariantType::Block: return static_cast<int32_t>(BlockLE(4));
        // A string converts to its length without the NUL, not to a number parsed from its text:
        // "42" has size 3 and gives 2.
        case VariantType::String: return static_cast<int32_t>(size - 1);
        default: return 0;
        }
    }

    int64_t ToInt64() const
    {
        switch (type) {
        case VariantType::Bool:
        case VariantType::Int8:
        case VariantType::UInt8:
        case VariantType::Int16:
        case VariantType::UInt16:
        case VariantType::Int32: return ToInt32();
        // Kept apart from the types that go through ToInt32, which would turn 0xFFFFFFFF into -1;
        // here it stays 4294967295.
        case VariantType::UInt32: return Bits32();
        case VariantType::Float: return TruncatedToInt64(AddHalfAwayFromZero(Float()));
        case VariantType::Double: return TruncatedToInt64(AddHalfAwayFromZero(Double()));
        case VariantType::Int64:
        case VariantType::UInt64: return static_cast<int64_t>(bits);
        case VariantType::ExternalBlock:
        case VariantType::ExternalConstBlock:
        case VariantType::Block: return static_cast<int64_t>(BlockLE(8));
        case VariantType::String: return static_cast<int64_t>(static_cast<uint64_t>(size - 1));
        default: return 0;
        }
    }

    // Floating types have their own range up to 2^64. The rest reuse the signed result bit for
    // bit, so an Int8 of -1 becomes 2^64 - 1.
    uint64_t ToUInt64() const
    {
        switch (type) {
        case VariantType::Float: return TruncatedToUInt64(AddHalfAwayFromZero(Float()));
        case VariantType::Double: return TruncatedToUInt64(AddHalfAwayFromZero(Double()));
        default: return static_cast<uint64_t>(ToInt64());
        }
    }

    double ToDouble() const
    {
        switch (type) {
        case VariantType::Bool: return Byte();
        // The setters store a negative narrow value without extending its sign, so -1 lies in the
        // field as 0xFF and would read as 255 without this cast.
        case VariantType::Int8: return static_cast<int8_t>(Byte());
        case VariantType::Int16: return static_cast<int16_t>(Bits16());
        case VariantType::Int32: return static_cast<int32_t>(Bits32());
        case VariantType::UInt8:
        case VariantType::UInt16:
        case VariantType::UInt32:
        // Reading the whole field for the narrower unsigned types relies on its upper bytes being
        // zero, as StoreScalar leaves them.
        case VariantType::UInt64: return static_cast<double>(bits);
        case VariantType::Int64: return static_cast<double>(static_cast<int64_t>(bits));
        case VariantType::Float: return Float();
        case VariantType::Double: return Double();
        case VariantType::ExternalBlock:
        case VariantType::ExternalConstBlock:
        case VariantType::Block:
        // Blocks give up to eight bytes here but up to four in ToFloat, so the two can differ for
        // a block longer than four bytes.
        case VariantType::String: return static_cast<double>(ToInt64());
        default: return 0;
        }
    }

    float ToFloat() const
    {
        switch (type) {
        case VariantType::Float: return Float();
        case VariantType::ExternalBlock:
        case VariantType::ExternalConstBlock:
        case VariantType::Block:
        // Goes through the 32-bit reading, so bytes of a block past the fourth have no effect.
        case VariantType::String: return static_cast<float>(ToInt32());
        default: return static_cast<float>(ToDouble());
        }
    }
};

// Copies the address and not the bytes, so a conversion allocates nothing.
VariantFields FieldsOf(VariantType type, uint64_t bits, const uint8_t* block, size_t size)
{
    return VariantFields{type, bits, block, size};
}

} // namespace

// ---------------------------------------------------------------------------------------
// Life cycle and setters

Variant::Variant(const Variant& other) { Assign(other); }

// The outcome of Assign is dropped here; a failed allocation shows only as an Empty value
// afterwards.
Variant& Variant::operator=(const Variant& other)
{
    Assign(other);
    return *this;
}

Variant::~Variant()
{
    // Runs after any subclass destructor, so this frees with the base allocator only
    // what a subclass left behind (nothing, for the framework's subclasses).
    Clear();
}

// The raw field whatever the type. For block types these are the bytes of the pointer, so they say
// nothing about the content.
uint64_t Variant::DataBits() const { return LoadLE(mData, 8); }

// Converts a serialized payload directly, without building a Variant or copying the bytes, by
// pointing a temporary view at it. A String payload must contain a NUL, because length is not
// consulted for it. The external block types are read here as bytes in the payload, not as an
// address.
int32_t Variant::CheckedItemToInt32(VariantType type, const uint8_t* payload, size_t length)
{
    VariantFields fields{type, 0, nullptr, 0};
    switch (type) {
    case VariantType::Empty:
    case VariantType::Array: return 0;
    // Read as Deserialize would copy it: the text up to its first NUL, which the size
    // counts.
    case VariantType::String: fields.block = payload; fields.size = std::strlen(reinterpret_cast<const char*>(payload)) + 1; break;
    case VariantType::ExternalBlock:
    case VariantType::ExternalConstBlock:
    case VariantType::Block: fields.block = payload; fields.size = length; break;
    default: fields.bits = LoadLE(payload, length); break;
    }
    return fields.ToInt32();
}

// Copies the pointer out with memcpy because the field is a plain byte array. The type test comes
// first: an Int32 of 5 would otherwise come back as address 5.
const uint8_t* Variant::GetBlockAddress() const
{
    if (!HasBlock(mType))
        return nullptr;
    const uint8_t* address = nullptr;
    std::memcpy(&address, mData, sizeof(address));
    return address;
}

// Overwrites the field without freeing what it pointed to, so callers clear first. For an owning
// type the variant takes over data, which must come from AllocateData because FreeData will
// release it.
void Variant::AdoptBlock(uint8_t* data, size_t size, VariantType type)
{
    // Zeroes the bytes that a pointer shorter than the field leaves unwritten.
    std::memset(mData, 0, sizeof(mData));
    std::memcpy(mData, &data, sizeof(data));
    // Keeps the rule that a null address goes with size 0, so no reader sees a length without
    // bytes.
    mSize = data == nullptr ? 0 : size;
    mType = type;
    mCheckedArray = false;
}

// Releases what the variant owns and leaves it Empty with a zero field. A second call finds type
// Empty and frees nothing.
void Variant::Clear()
{
    // An external block belongs to the caller, so its address is just forgotten.
    if (OwnsBlock(mType)) {
        uint8_t* block = const_cast<uint8_t*>(GetBlockAddress());
        if (block != nullptr)
            FreeData(block);
    }
    std::memset(mData, 0, sizeof(mData));
    mSize = 0;
    mType = VariantType::Empty;
    mCheckedArray = false;
}

void Variant::StoreScalar(VariantType type, uint64_t bits)
{
    // Must come before the write, which would overwrite the address of an owned block and leak it.
    // It also leaves mSize at 0, as scalars keep it.
    Clear();
    // The fixed byte order lets GetConstData hand out the first 1, 2, 4 or 8 bytes as the
    // serialized value on every machine.
    StoreLE(mData, bits, sizeof(mData));
    mType = type;
}

bool Variant::SetBool(bool value)
{
    StoreScalar(VariantType::Bool, value ? 1 : 0);
    return value;
}
int8_t Variant::SetInt8(int8_t value)
{
    // Going through the unsigned type of the same width keeps the upper field bytes zero: -1 is
    // stored as FF followed by seven zeros. Less compares all eight bytes when the other side is a
    // block.
    StoreScalar(VariantType::Int8, static_cast<uint8_t>(value));
    return value;
}
uint8_t Variant::SetUInt8(uint8_t value)
{
    StoreScalar(VariantType::UInt8, value);
    return value;
}
int16_t Variant::SetInt16(int16_t value)
{
    StoreScalar(VariantType::Int16, static_cast<uint16_t>(value));
    return value;
}
uint16_t Variant::SetUInt16(uint16_t value)
{
    StoreScalar(VariantType::UInt16, value);
    return value;
}
int32_t Variant::SetInt32(int32_t value)
{
    StoreScalar(VariantType::Int32, static_cast<uint32_t>(value));
    return value;
}
uint32_t Variant::SetUInt32(uint32_t value)
{
    StoreScalar(VariantType::UInt32, value);
    return value;
}
float Variant::SetFloat(float value)
{
    // Stores the bit pattern, not the number: 1.0f lies in the field as 0x3F800000.
    StoreScalar(VariantType::Float, std::bit_cast<uint32_t>(value));
    return value;
}
double Variant::SetDouble(double value)
{
    StoreScalar(VariantType::Double, std::bit_cast<uint64_t>(value));
    return value;
}
int64_t Variant::SetInt64(int64_t value)
{
    StoreScalar(VariantType::Int64, static_cast<uint64_t>(value));
    return value;
}
uint64_t Variant::SetUInt64(uint64_t value)
{
    StoreScalar(VariantType::UInt64, value);
    return value;
}

// Tells whether a setter's source overlaps the block that Clear is about to free.
bool Variant::IsInOwnBlock(const void* bytes, size_t size) const
{
    // Addresses as numbers: the bytes may belong to any object.
    const auto block = reinterpret_cast<uintptr_t>(GetBlockAddress());
    const auto start = reinterpret_cast<uintptr_t>(bytes);
    // Overlap of two half-open ranges. With a 10-byte block at 100, three bytes at 105 overlap
    // (105 < 110 and 100 < 108), while bytes starting at 110 do not.
    return OwnsBlock(mType) && block != 0 && size != 0 && start < block + mSize && block < start + size;
}

// Copies the bytes into a block of its own. The returned type reports success: Block when stored,
// Empty when the allocation failed, in which case the old value is gone too.
VariantType Variant::SetBlock(const void* bytes, size_t size)
{
    if (bytes == nullptr)
        size = 0;
    if (IsInOwnBlock(bytes, size)) {
        // Clear frees the source: copy it first.
        const std::vector<uint8_t> copy(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        // Recurses once at most, since the copy lies outside the own block.
        return SetBlock(copy.data(), size);
    }
    Clear();
    // An empty block is a valid value with a null address and size 0, so nothing is allocated and
    // readers must test the size before using the address.
    if (size == 0) {
        mType = VariantType::Block;
        return mType;
    }
    uint8_t* block = AllocateData(size);
    if (block == nullptr)
        return mType;
    std::memcpy(block, bytes, size);
    AdoptBlock(block, size, VariantType::Block);
    return mType;
}

// Null is stored like "": one byte, the NUL, and size 1. "abc" gets size 4.
VariantType Variant::SetString(const char* text)
{
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    // The length includes the NUL, so a pointer to the block's last byte also counts as inside. A
    // null text matches no block, because the block's address is never below 1 at this point.
    if (IsInOwnBlock(text, length + 1)) {
        const std::string copy(text, length);
        return SetString(copy.c_str());
    }
    Clear();
    uint8_t* block = AllocateData(length + 1);
    if (block == nullptr)
        return mType;
    if (length != 0)
        std::memcpy(block, text, length);
    block[length] = 0;
    AdoptBlock(block, length + 1, VariantType::String);
    return mType;
}

// Keeps the address alone, so the caller must keep the bytes alive for as long as this variant, or
// a copy of it, uses them.
VariantType Variant::SetExternalBlock(void* bytes, size_t size)
{
    Clear();
    AdoptBlock(static_cast<uint8_t*>(bytes), size, VariantType::ExternalBlock);
    return mType;
}

VariantType Variant::SetExternalConstBlock(const void* bytes, size_t size)
{
    Clear();
    // The cast serves only to share AdoptBlock; GetData refuses this type, so the bytes are not
    // handed out as writable.
    AdoptBlock(static_cast<uint8_t*>(const_cast<void*>(bytes)), size, VariantType::ExternalConstBlock);
    return mType;
}

// Copies owned bytes into a new block, while scalars and external blocks copy the field as it is,
// so copies of an external block share its address. Returns the new type, Empty after a failed
// allocation.
VariantType Variant::Assign(const Variant& source)
{
    // Clearing first would destroy the value about to be copied.
    if (&source == this)
        return mType;
    Clear();
    if (OwnsBlock(source.mType)) {
        if (source.mSize != 0) {
            uint8_t* block = AllocateData(source.mSize);
            if (block == nullptr)
                return mType;
            std::memcpy(block, source.GetBlockAddress(), source.mSize);
            AdoptBlock(block, source.mSize, source.mType);
            // Has to follow AdoptBlock, which resets the flag.
            mCheckedArray = source.mCheckedArray;
        } else {
            // An owned value without bytes has no block; sharing its address would
            // free one block twice.
            mType = source.mType;
        }
        return mType;
    }
    std::memcpy(mData, source.mData, sizeof(mData));
    mSize = source.mSize;
    mType = source.mType;
    return mType;
}

// malloc may return null for zero bytes, which callers would take for a failure, so at least one
// byte is requested.
uint8_t* Variant::AllocateData(size_t bytes) { return static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes)); }

void Variant::FreeData(void* data) { std::free(data); }

// ---------------------------------------------------------------------------------------
// Access and conversions

const uint8_t* Variant::GetConstData(size_t& outSize) const
{
    // Scalars are returned as a pointer into this object, so it holds only until the value changes
    // or the variant is destroyed. For a String the size includes the NUL.
    switch (mType) {
    case VariantType::Bool:
    case VariantType::Int8:
    case VariantType::UInt8: outSize = 1; return mData;
    case VariantType::Int16:
    case VariantType::UInt16: outSize = 2; return mData;
    case VariantType::Int32:
    case VariantType::UInt32:
    case VariantType::Float: outSize = 4; return mData;
    case VariantType::Double:
    case VariantType::Int64:
    case VariantType::UInt64: outSize = 8; return mData;
    case VariantType::ExternalBlock:
    case VariantType::ExternalConstBlock:
    case VariantType::Block:
    case VariantType::String:
    case VariantType::Array: outSize = mSize; return GetBlockAddress();
    default: outSize = 0; return nullptr;
    }
}

// Writable access to the same bytes as GetConstData. Arrays are refused along with constant
// blocks, so the totals that chain their items cannot be altered through this pointer.
uint8_t* Variant::GetData(size_t& outSize)
{
    if (mType == VariantType::ExternalConstBlock || mType == VariantType::Array || Code(mType) > 16) {
        outSize = 0;
        return nullptr;
    }
    return const_cast<uint8_t*>(GetConstData(outSize));
}

const char* Variant::GetString() const
{
    return mType == VariantType::String ? reinterpret_cast<const char*>(GetBlockAddress()) : nullptr;
}

bool Variant::ToBool() const
{
    // Each case then masks this to the width of its type, so bytes beyond the value have no say.
    const uint64_t bits = DataBits();
    switch (mType) {
    case VariantType::Bool:
    case VariantType::Int8:
    case VariantType::UInt8: return static_cast<uint8_t>(bits) != 0;
    case VariantType::Int16:
    case VariantType::UInt16: return static_cast<uint16_t>(bits) != 0;
    case VariantType::Int32:
    case VariantType::UInt32: return static_cast<uint32_t>(bits) != 0;
    case VariantType::Float: return std::bit_cast<float>(static_cast<uint32_t>(bits)) != 0.0f; // NaN is true
    case VariantType::Double: return std::bit_cast<double>(bits) != 0.0;
    case VariantType::Int64:
    case VariantType::UInt64: return bits != 0;
    case VariantType::ExternalBlock:
    // An external block is judged by its address, even with size 0; owned blocks are judged by
    // size.
    case VariantType::ExternalConstBlock: return GetBlockAddress() != nullptr;
    case VariantType::Block:
    case VariantType::Array: return mSize != 0;
    // Size 1 is the lone NUL, so "" is false, while "0" and "false" are true.
    case VariantType::String: return mSize > 1;
    default: return false;
    }
}

// The narrow targets keep the low bits of the 32-bit conversion: for a block that is
// its first bytes, for a string the low bits of its length.
int8_t Variant::ToInt8() const
{
    // Gives exactly 0 or 1 even when the stored byte is another non-zero value; ToInt32 would
    // return that byte itself.
    if (mType == VariantType::Bool)
        return mData[0] != 0 ? 1 : 0;
    // Naming the class keeps the call on the base conversion even if a subclass overrides it.
    return static_cast<int8_t>(Variant::ToInt32());
}

// The detour through a signed byte loses no bits: 200 becomes -56 and then 200 again.
uint8_t Variant::ToUInt8() const { return static_cast<uint8_t>(Variant::ToInt8()); }

// 70000 is 0x11170, so its low 16 bits give 4464.
int16_t Variant::ToInt16() const { return static_cast<int16_t>(Variant::ToInt32()); }

uint16_t Variant::ToUInt16() const
{
    // An Int8 widens with its sign to Int16 but without it to UInt16.
    if (mType == VariantType::Int8)
        return mData[0];
    return static_cast<uint16_t>(Variant::ToInt32());
}

int32_t Variant::ToInt32() const { return FieldsOf(mType, DataBits(), GetBlockAddress(), mSize).ToInt32(); }

uint32_t Variant::ToUInt32() const
{
    // Floating sources are handled apart because ToInt32 would reject 3000000000.0, which fits an
    // unsigned target. The other types keep the bits of the signed result.
    const VariantFields fields = FieldsOf(mType, DataBits(), GetBlockAddress(), mSize);
    switch (mType) {
    case VariantType::Float: return RoundedToUInt32(fields.Float());
    case VariantType::Double: return RoundedToUInt32(fields.Double());
    default: return static_cast<uint32_t>(fields.ToInt32());
    }
}

int64_t Variant::ToInt64() const { return FieldsOf(mType, DataBits(), GetBlockAddress(), mSize).ToInt64(); }

uint64_t Variant::ToUInt64() const { return FieldsOf(mType, DataBits(), GetBlockAddress(), mSize).ToUInt64(); }

float Variant::ToFloat() const { return FieldsOf(mType, DataBits(), GetBlockAddress(), mSize).ToFloat(); }

double Variant::ToDouble() const { return FieldsOf(mType, DataBits(), GetBlockAddress(), mSize).ToDouble(); }

// Unsigned types are never negative here, although a UInt64 of 2^63 or more would look so through
// ToInt64. NaN and -0.0 are not negative either.
bool Variant::IsNegative() const
{
    switch (mType) {
    case VariantType::Int8:
    case VariantType::Int16:
    case VariantType::Int32:
    case VariantType::Int64: return Variant::ToInt64() < 0;
    case VariantType::Float:
    case VariantType::Double: return Variant::ToDouble() < 0;
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------
// Equality and order

bool Variant::Equals(const Variant& other) const
{
    // No conversion is tried across types: an Int32 of 5 and an Int64 of 5 are unequal, even
    // though Less puts neither before the other.
    if (mType != other.mType)
        return false;
    const uint64_t a = DataBits();
    const uint64_t b = other.DataBits();
    switch (mType) {
    case VariantType::Empty: return true;
    case VariantType::Bool:
    case VariantType::Int8:
    case VariantType::UInt8: return static_cast<uint8_t>(a) == static_cast<uint8_t>(b);
    case VariantType::Int16:
    case VariantType::UInt16: return static_cast<uint16_t>(a) == static_cast<uint16_t>(b);
    case VariantType::Int32:
    case VariantType::UInt32: return static_cast<uint32_t>(a) == static_cast<uint32_t>(b);
    case VariantType::Float:
        // Compared as numbers rather than bits: 0.0 equals -0.0, and NaN does not equal itself.
        return std::bit_cast<float>(static_cast<uint32_t>(a)) == std::bit_cast<float>(static_cast<uint32_t>(b));
    case VariantType::Double: return std::bit_cast<double>(a) == std::bit_cast<double>(b);
    case VariantType::Int64:
    case VariantType::UInt64: return a == b;
    case VariantType::ExternalBlock:
    // Same address and size are required; two external blocks with equal content at different
    // places are unequal.
    case VariantType::ExternalConstBlock: return GetBlockAddress() == other.GetBlockAddress() && mSize == other.mSize;
    case VariantType::Block:
    case VariantType::String:
    case VariantType::Array:
        // The size test guards memcmp, since an empty value may have a null address.
        return mSize == other.mSize && (mSize == 0 || std::memcmp(GetBlockAddress(), other.GetBlockAddress(), mSize) == 0);
    default: return false;
    }
}

namespace {

// Shorter first; equal lengths by unsigned bytes.
bool BytesLess(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize)
{
    if (aSize != bSize)
        return aSize < bSize;
    // Empty blocks may have null addresses, so memcmp is skipped for them.
    return aSize != 0 && std::memcmp(a, b, aSize) < 0;
}

} // namespace

// Chooses a rule by type, in this order: same type by its own rule, then Empty, then the small
// scalars as doubles, then block types by bytes, and last the scalar pairs that involve a 64-bit
// integer. Later branches rely on the earlier ones having returned.
bool Variant::Less(const Variant& other) const
{
    const Variant& a = *this;
    const Variant& b = other;
    if (a.mType == b.mType) {
        const VariantFields fa = FieldsOf(a.mType, a.DataBits(), a.GetBlockAddress(), a.mSize);
        const VariantFields fb = FieldsOf(b.mType, b.DataBits(), b.GetBlockAddress(), b.mSize);
        switch (a.mType) {
        case VariantType::Bool:
        case VariantType::UInt8: return fa.Byte() < fb.Byte();
        case VariantType::Int8: return static_cast<int8_t>(fa.Byte()) < static_cast<int8_t>(fb.Byte());
        case VariantType::Int16: return static_cast<int16_t>(fa.Bits16()) < static_cast<int16_t>(fb.Bits16());
        case VariantType::UInt16: return fa.Bits16() < fb.Bits16();
        case VariantType::Int32: return static_cast<int32_t>(fa.Bits32()) < static_cast<int32_t>(fb.Bits32());
        case VariantType::UInt32: return fa.Bits32() < fb.Bits32();
        case VariantType::Float: return fa.Float() < fb.Float();
        case VariantType::Double: return fa.Double() < fb.Double();
        case VariantType::Int64: return static_cast<int64_t>(fa.bits) < static_cast<int64_t>(fb.bits);
        case VariantType::UInt64: return fa.bits < fb.bits;
        case VariantType::ExternalBlock:
        case VariantType::ExternalConstBlock:
            // By size, then by address even when the size is larger.
            if (a.mSize < b.mSize)
                return true;
            return std::less<const uint8_t*>()(fa.block, fb.block);
        case VariantType::Block: return BytesLess(fa.block, fa.size, fb.block, fb.size);
        case VariantType::String: {
            // Length decides before content, so "z" comes before "aa".
            if (a.mSize != b.mSize)
                return a.mSize < b.mSize;
            for (size_t i = 0; i < a.mSize; ++i) {
                // Bytes compare as signed here, unlike in a Block: 0xE9 counts as -23 and sorts
                // before "a".
                const auto ca = static_cast<signed char>(fa.block[i]);
                const auto cb = static_cast<signed char>(fb.block[i]);
                if (ca != cb)
                    return ca < cb;
            }
            return false;
        }
        case VariantType::Array: {
            const uint32_t aCount = a.GetArrayCount();
            const uint32_t bCount = b.GetArrayCount();
            const uint32_t common = aCount < bCount ? aCount : bCount;
            Variant aItem;
            Variant bItem;
            // The first pair that differs decides, so later items have no influence. An item that
            // cannot be read comes back Empty and takes part as such.
            for (uint32_t i = 0; i < common; ++i) {
                a.GetArrayItem(i, aItem);
                b.GetArrayItem(i, bItem);
                if (aItem.mType != bItem.mType || !aItem.Equals(bItem))
                    return aItem.Less(bItem);
            }
            // With equal common items the shorter array comes first; equal counts give false.
            return aCount < bCount;
        }
        default: return false;
        }
    }

    // The types differ at this point, so just one side is Empty and the code order settles it.
    if (a.mType == VariantType::Empty || b.mType == VariantType::Empty)
        return Code(a.mType) < Code(b.mType);
    if (Code(a.mType) <= 9 && Code(b.mType) <= 9)
        return a.Variant::ToDouble() < b.Variant::ToDouble();
    if (Code(a.mType) > 11 || Code(b.mType) > 11) {
        // A scalar takes part with its 8 data bytes.
        size_t aSize = 8;
        size_t bSize = 8;
        // A scalar's size is fixed at 8 whatever its type, and BytesLess looks at size first: a
        // 3-byte block comes before an Int32, and a 9-byte block after it.
        const uint8_t* aBytes = Code(a.mType) > 11 ? a.GetBlockAddress() : a.mData;
        const uint8_t* bBytes = Code(b.mType) > 11 ? b.GetBlockAddress() : b.mData;
        if (Code(a.mType) > 11)
            aSize = aBytes == nullptr ? 0 : a.mSize;
        if (Code(b.mType) > 11)
            bSize = bBytes == nullptr ? 0 : b.mSize;
        return BytesLess(aBytes, aSize, bBytes, bSize);
    }

    // Scalars with at least one 64-bit integer: signs first, then as 64-bit integers,
    // so that large values keep their precision.
    const bool aNegative = a.IsNegative();
    const bool bNegative = b.IsNegative();
    // Settling the signs here means both sides below are negative or neither is, which decides
    // whether the unsigned or the signed conversion is used.
    if (aNegative != bNegative)
        return aNegative;
    constexpr double kTwoTo64 = 18446744073709551616.0;
    constexpr double kMinusTwoTo63 = -9223372036854775808.0;
    if (IsFloating(a.mType) || IsFloating(b.mType)) {
        const bool floatingIsA = IsFloating(a.mType);
        const double d = floatingIsA ? a.Variant::ToDouble() : b.Variant::ToDouble();
        // Written as a negation so that NaN comes this way too; it then converts to the largest
        // uint64.
        if (!(d < 0)) {
            // Above 2^64 the floating side exceeds any integer, so the answer depends only on
            // which side it is.
            if (d > kTwoTo64)
                return !floatingIsA;
            // The floating side is rounded for this: 2.4 takes part as 2, and 2.5 as 3, so 2.5 is
            // not less than 3.
            return a.Variant::ToUInt64() < b.Variant::ToUInt64();
        }
        // Below -2^63 the floating side is smaller than any int64; ToInt64 could not show this, as
        // it gives the smallest int64 for such values.
        if (d < kMinusTwoTo63)
            return floatingIsA;
        return a.Variant::ToInt64() < b.Variant::ToInt64();
    }
    return a.Variant::ToDouble() < b.Variant::ToDouble();
}

// ---------------------------------------------------------------------------------------
// Reading array items

namespace {

// The total of the item at offset when it is a whole item of the payload; 0 otherwise.
uint32_t ItemTotalAt(const uint8_t* payload, size_t size, size_t offset)
{
    // The first test keeps the subtraction from wrapping around, and the second makes sure the
    // total can be read inside the payload.
    if (offset > size || size - offset < Variant::kHeaderSize)
        return 0;
    const uint32_t total = LoadLE32(payload + offset);
    // The total covers the header as well, so a smaller one is broken. Refusing it also means an
    // accepted total is above zero and the walks move forward.
    if (total < Variant::kHeaderSize || total > size - offset)
        return 0;
    return total;
}

// Reads one whole item of an array's payload into out (empty); false when it cannot be
// read. The reader reports an external block as a failure while it keeps the owned
// copy: that copy is how arrays carry such an item, so it counts as read.
bool ReadArrayItem(const uint8_t* item, uint32_t total, Variant& out)
{
    if (Variant::Deserialize(out, item, total) == QS_S_OK || out.GetType() == VariantType::Block)
        return true;
    // Drops whatever a failed read left behind, so callers find an Empty value.
    out.Clear();
    return false;
}

} // namespace

// Counts by walking the block, so the cost grows with the number of items and callers should keep
// the result. With totals of 20 and 24 in 44 bytes the offsets run 0, 20, 44, and the count is 2.
uint32_t Variant::GetArrayCount() const
{
    if (mType != VariantType::Array || mSize <= 4)
        return 0;
    const uint8_t* payload = GetBlockAddress();
    uint32_t count = 0;
    // Items that do not chain end the walk: nothing past the block is read.
    for (size_t offset = 0; offset + 4 < mSize; ++count) {
        const uint32_t total = ItemTotalAt(payload, mSize, offset);
        if (total == 0)
            break;
        offset += total;
    }
    return count;
}

// Returns 0 on success and -1 when there is no such item or it cannot be read, with out left
// Empty. It walks from the first item on each call, so GetArray suits reading a whole array
// better.
int32_t Variant::GetArrayItem(uint32_t n, Variant& out) const
{
    // Clearing out would free the very payload being read, so the item goes to a local first. On
    // failure this variant still loses its array and becomes Empty.
    if (&out == this) {
        Variant item;
        const int32_t result = GetArrayItem(n, item);
        out.Assign(item);
        return result;
    }
    out.Clear();
    if (mType != VariantType::Array || mSize <= 4)
        return -1;
    const uint8_t* payload = GetBlockAddress();
    size_t offset = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t total = ItemTotalAt(payload, mSize, offset);
        if (total == 0)
            return -1;
        offset += total;
    }
    // An index equal to the count ends here: no bytes are left at that offset, so the total is 0.
    const uint32_t total = ItemTotalAt(payload, mSize, offset);
    if (total == 0 || !ReadArrayItem(payload + offset, total, out))
        return -1;
    return 0;
}

// Reads the items in one pass. An Empty variant counts as a list without items, while other types
// that are not arrays are refused; out is emptied first in either case.
Result Variant::GetArray(Array<Variant>& out) const
{
    out.SetCount(0);
    if (mType == VariantType::Empty)
        return QS_S_OK;
    if (mType != VariantType::Array)
        return QS_E_INVALIDARG;
    const uint8_t* payload = GetBlockAddress();
    for (size_t offset = 0; offset + 4 < mSize;) {
        const uint32_t total = ItemTotalAt(payload, mSize, offset);
        // A broken chain just ends the list, and the items read so far stay, in line with
        // GetArrayCount.
        if (total == 0)
            break;
        Variant item;
        if (!ReadArrayItem(payload + offset, total, item)) {
            // A whole item that cannot be read fails the call, and no partial list is left.
            out.SetCount(0);
            return QS_E_FAIL;
        }
        out.Add(item);
        offset += total;
    }
    return QS_S_OK;
}

// Compares item by item in order, so the same values in another order are unequal, and two lists
// without items are equal. A NaN makes a list unequal even to itself.
bool AreEqualVariantLists(const IConstIterable<Variant>& a, const IConstIterable<Variant>& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (uint32_t i = 0; i < a.GetCount(); ++i) {
        if (a[i].GetType() != b[i].GetType() || !a[i].Equals(b[i]))
            return false;
    }
    return true;
}

} // namespace QS
