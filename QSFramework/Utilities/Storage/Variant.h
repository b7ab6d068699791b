#pragma once
// The tagged value that carries every parameter value, sub-address, device identifier,
// registry value and message payload of the system. Scalars live inline in an 8-byte
// field; blocks, strings and arrays are one heap block each. An array is not a list of
// objects but the serialised bytes of its items one after the other, so a structured
// value of any depth is one flat byte run that crosses pipes and library boundaries
// unchanged and is walked, not unpacked, when an item is needed.
//
//   Variant id;   id.SetInt32(7);
//   Variant flag; flag.SetBool(true);
//   const Variant* items[] = {&id, &flag};
//   Variant list; list.SetArrayFromPointers(items, 2);   // 29 bytes: two items
//   std::vector<uint8_t> wire; list.Serialize(wire);      // 41 bytes: one item
//
// Owned blocks (codes 14-16) are obtained and returned only through the object's own
// AllocateData and FreeData, so a block always goes back to the allocator (and module)
// that made it; copies duplicate bytes, they never share a block.
//
// Threading: none inside; one thread uses a value at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

// The writer of records is one loop body; a call per record would send each record's
// items through memory.
#if defined(__GNUC__)
#define QS_RECORD_INLINE [[gnu::always_inline]] inline
#else
#define QS_RECORD_INLINE inline
#endif

namespace QS {

enum class VariantType : uint32_t {
    Empty = 0,
    Bool = 1,
    Int8 = 2,
    UInt8 = 3,
    Int16 = 4,
    UInt16 = 5,
    Int32 = 6,
    UInt32 = 7,
    Float = 8,
    Double = 9,
    Int64 = 10,
    UInt64 = 11,
    ExternalBlock = 12,      // someone else's writable bytes; never freed here
    ExternalConstBlock = 13, // someone else's read-only bytes; never freed here
    Block = 14,              // owned bytes
    String = 15,             // owned UTF-8 text with its NUL, which the size counts
    Array = 16,              // owned run of serialised items
};

class Variant {
public:
    // A serialised item is this header {total size, format, type code}, each a 32-bit
    // little-endian number, followed by the payload.
    static constexpr size_t kHeaderSize = 12;
    static constexpr uint32_t kFormat = 1;       // the only format written
    static constexpr uint32_t kLegacyFormat = 0; // old code numbering, read only
    // The most payload bytes an item's 32-bit total leaves room for.
    static constexpr size_t kMaxItemPayload = 0xFFFFFFFFu - kHeaderSize;
    // Writes the header of an item of `payloadLength` bytes at out.
    static void WriteItemHeader(uint8_t* out, VariantType type, size_t payloadLength)
    {
        StoreLE32(out, static_cast<uint32_t>(payloadLength + kHeaderSize));
        StoreLE32(out + 4, kFormat);
        StoreLE32(out + 8, static_cast<uint32_t>(type));
    }
    // The deepest nesting of arrays the reader accepts (an outermost array is depth 1).
    // Outside input beyond it is refused, so walking a parsed value can never recurse
    // without bound.
    static constexpr uint32_t kMaxArrayDepth = 64;

    Variant() = default;
    // Copies go through Assign: an owned block is duplicated, never shared.
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    virtual ~Variant();

    // Conversions never fail and never change the value. Floating-point sources are
    // rounded half away from zero; results a target cannot hold have fixed values.
    virtual bool ToBool() const;
    virtual int8_t ToInt8() const;
    virtual int16_t ToInt16() const;
    virtual int32_t ToInt32() const;
    virtual int64_t ToInt64() const;
    virtual uint8_t ToUInt8() const;
    virtual uint16_t ToUInt16() const;
    virtual uint32_t ToUInt32() const;
    virtual uint64_t ToUInt64() const;
    virtual float ToFloat() const;
    virtual double ToDouble() const;
    // The payload's address and byte count: the inline bytes of a scalar (little-endian)
    // or the block; null and 0 for the empty value.
    virtual const uint8_t* GetConstData(size_t& outSize) const;
    // As GetConstData, but null and 0 for read-only external bytes and for arrays, whose
    // bytes must keep chaining.
    virtual uint8_t* GetData(size_t& outSize);
    virtual const char* GetString() const;
    // The allocator of this value's owned blocks; null when out of memory. A subclass
    // that replaces the pair must Clear in its own destructor: by the time the base
    // destructor runs, only the base pair is reachable.
    virtual uint8_t* AllocateData(size_t bytes);
    virtual void FreeData(void* data);

    VariantType GetType() const { return mType; }
    size_t GetSize() const { return mSize; }
    bool IsEmpty() const { return mType == VariantType::Empty; }

    // Frees an owned block and zeroes every field.
    void Clear();

    // Scalar setters: free an owned block, store the value, return it.
    bool SetBool(bool value);
    int8_t SetInt8(int8_t value);
    uint8_t SetUInt8(uint8_t value);
    int16_t SetInt16(int16_t value);
    uint16_t SetUInt16(uint16_t value);
    int32_t SetInt32(int32_t value);
    uint32_t SetUInt32(uint32_t value);
    float SetFloat(float value);
    double SetDouble(double value);
    int64_t SetInt64(int64_t value);
    uint64_t SetUInt64(uint64_t value);

    // A copy of the NUL-terminated UTF-8 text (null: the empty text). Returns String, or
    // Empty when the allocation failed.
    VariantType SetString(const char* text);
    // An owned copy of the bytes. Returns Block, or Empty when the allocation failed.
    VariantType SetBlock(const void* bytes, size_t size);
    // Refers to bytes that stay the caller's; they must outlive the value.
    VariantType SetExternalBlock(void* bytes, size_t size);
    VariantType SetExternalConstBlock(const void* bytes, size_t size);

    // Clears this value and copies the source's: owned bytes are duplicated through this
    // object's AllocateData, external bytes are referred to. Returns the new code, or
    // Empty (with this value empty) when the allocation failed.
    VariantType Assign(const Variant& source);

    // Same code and same content; no numeric promotion. External blocks compare by
    // identity (address and size), owned bytes by content.
    bool Equals(const Variant& other) const;
    // A strict order: the empty value first; same codes by value; mixed codes
    // numerically or, where a block, string or array is involved, by bytes.
    bool Less(const Variant& other) const;
    bool IsNegative() const;

    // Items of an array value; 0 for any other value.
    uint32_t GetArrayCount() const;
    // Reads item n into out (cleared first): 0, or -1, with out empty, when there is no
    // such item or it cannot be read (out of memory, or bytes the reader refuses, which
    // a subclass may have adopted). An external block item comes back as an owned copy
    // (code 14), which is how arrays carry it.
    int32_t GetArrayItem(uint32_t n, Variant& out) const;
    // Every item of an array value into out, decoded: S_OK; an empty value gives no
    // items; any other value gives E_INVALIDARG, and an item that cannot be read
    // QS_E_FAIL, each with no items.
    Result GetArray(Array<Variant>& out) const;

    // Makes this value an array of copies of the items (serialised one after the other).
    // Returns Array, or Empty when the memory could not be had, the result would be too
    // large to be an item itself, or its arrays would nest deeper than kMaxArrayDepth:
    // every array value is one the reader takes back.
    VariantType SetArray(const Variant* items, size_t count);
    VariantType SetArrayFromPointers(const Variant* const* items, size_t count);
    // One item of a record as SetArrayOfRecords takes it: a value (null for the empty
    // value), or an Int32, so that a writer with a number at hand need not set a value
    // for it in every record.
    class RecordItem {
    public:
        RecordItem() = default;
        RecordItem(const Variant* value) : mValue(value) {} // implicit: records are most often values
        static RecordItem Int32(int32_t value)
        {
            RecordItem item;
            item.mIsInt32 = true;
            item.mInt32 = value;
            return item;
        }

    private:
        friend class Variant;
        const Variant* mValue = nullptr;
        int32_t mInt32 = 0;
        bool mIsInt32 = false;
    };

    // Makes this value an array of `count` records, each an array of the `Width` items
    // recordAt(i) gives (std::array of `const Variant*` or of RecordItem; what they point
    // at need only last until the next call). recordAt is called for i from 0 up, once
    // to size and once to write.
    // The records are sized in one pass and written straight into one new
    // block, with no value or block made per record. A record the reader could not take
    // back at its place (too large, or its arrays nested too deep) is written as the
    // empty value. Returns Array, or Empty when the memory could not be had or the whole
    // would be too large to be an item.
    template <size_t Width, class RecordAt>
    VariantType SetArrayOfRecords(size_t count, RecordAt recordAt);

    // Reads one serialised item into target. Only the item's own total bytes are read.
    // S_OK, or QS_E_FAIL: for a malformed header, size or nesting the target is left as
    // it was; for a scalar of the wrong size it is left empty; external blocks (12, 13)
    // are read as an owned copy (code 14) and reported as failures.
    static Result Deserialize(Variant& target, const void* bytes, size_t available);
    Result SetFromBuffer(const void* bytes, size_t length) { return Deserialize(*this, bytes, length); }
    Result SetFromBuffer(std::span<const uint8_t> bytes) { return Deserialize(*this, bytes.data(), bytes.size()); }

    // Bytes of this value written as one item.
    size_t GetSerializedSize() const;
    // Appends this value as one item to out. QS_E_FAIL, with out unchanged, when the
    // value is too large for the 32-bit total.
    Result Serialize(std::vector<uint8_t>& out) const;

protected:
    friend class VariantArrayCursor;

    // Installs a block this object allocated (through AllocateData) as its value.
    void AdoptBlock(uint8_t* data, size_t size, VariantType type);
    const uint8_t* GetBlockAddress() const;

private:
    // Whether the bytes overlap the block this value owns (and Clear would free).
    bool IsInOwnBlock(const void* bytes, size_t size) const;
    template <class ItemAt>
    VariantType BuildArray(size_t count, ItemAt itemAt);
    // Bytes of one record of SetArrayOfRecords, header included (only a header when it
    // goes as the empty value), and with Writing the record written at out.
    template <bool Writing, size_t Width, class Item>
    static size_t PlaceRecord(uint8_t* out, const std::array<Item, Width>& items);
    // Bytes past the end of a block of records that its writer may store into: each
    // scalar's payload goes as one 8-byte store, which the next header overwrites.
    static constexpr size_t kRecordWriteSlack = 8;

    // The code and payload this value is written with, from its own fields: the writer
    // of records reads it for every item, where a virtual GetConstData would cost more
    // than the copy.
    VariantType SerialisedPayload(const uint8_t*& bytes, size_t& length) const;
    // Whether an array payload is one the reader takes at nesting depth `depth` (an
    // outermost array is 1).
    static bool IsReadableArrayPayload(const uint8_t* payload, size_t size, uint32_t depth);
    // The code of a checked item's header; the old numbering is mapped out of line.
    static VariantType CheckedItemType(const uint8_t* item)
    {
        if (LoadLE32(item + 4) == kFormat)
            return static_cast<VariantType>(LoadLE32(item + 8));
        return CheckedLegacyItemType(item);
    }
    static VariantType CheckedLegacyItemType(const uint8_t* item);
    // Reads a serialised item that the reader has already checked: its code, payload and
    // payload bytes. The item's own copy, as Deserialize makes it.
    void AssignCheckedItem(VariantType type, const uint8_t* payload, size_t length);
    // The value of such an item by the ToInt32 rule, read where it lies.
    static int32_t CheckedItemToInt32(VariantType type, const uint8_t* payload, size_t length);
    void StoreScalar(VariantType type, uint64_t bits);
    uint64_t DataBits() const;

    alignas(8) uint8_t mData[8] = {};
    size_t mSize = 0;
    VariantType mType = VariantType::Empty;
    // An array whose bytes the reader has already taken (read by Deserialize, or copied
    // from such a value), so a cursor need not check them again. Anything else may
    // hold bytes a subclass adopted or items a subclass made, and is checked.
    bool mCheckedArray = false;
};

inline VariantType Variant::SerialisedPayload(const uint8_t*& bytes, size_t& length) const
{
    // Payload bytes of the scalar codes, 0 to 11.
    static constexpr uint8_t kScalarWidth[] = {0, 1, 1, 1, 2, 2, 4, 4, 4, 8, 8, 8};
    const auto code = static_cast<uint32_t>(mType);
    if (code < sizeof(kScalarWidth)) {
        bytes = mData;
        length = kScalarWidth[code];
        return mType;
    }
    std::memcpy(&bytes, mData, sizeof(bytes));
    length = bytes == nullptr ? 0 : mSize;
    // An external block without bytes has nothing to carry and travels as the empty value.
    if (length == 0 && (mType == VariantType::ExternalBlock || mType == VariantType::ExternalConstBlock))
        return VariantType::Empty;
    return mType;
}

template <bool Writing, size_t Width, class Item>
QS_RECORD_INLINE size_t Variant::PlaceRecord(uint8_t* out, const std::array<Item, Width>& items)
{
    // Every item is checked before any is written: a record the reader could not take
    // back goes as the empty value, and its place holds no more than that header.
    std::array<VariantType, Width> types;
    std::array<const uint8_t*, Width> payloads;
    std::array<size_t, Width> lengths;
    std::array<int32_t, Width> int32s{};
    size_t offset = kHeaderSize;
    for (size_t k = 0; k < Width; ++k) {
        const RecordItem item(items[k]);
        if (item.mIsInt32) {
            types[k] = VariantType::Int32;
            payloads[k] = nullptr;
            lengths[k] = 4;
            int32s[k] = item.mInt32;
        } else if (item.mValue == nullptr) {
            types[k] = VariantType::Empty;
            payloads[k] = nullptr;
            lengths[k] = 0;
        } else {
            types[k] = item.mValue->SerialisedPayload(payloads[k], lengths[k]);
        }
        // A record sits at depth 2 of its list, so its array items at depth 3.
        if (lengths[k] > kMaxItemPayload - offset ||
            (types[k] == VariantType::Array && !IsReadableArrayPayload(payloads[k], lengths[k], 3))) {
            if constexpr (Writing)
                WriteItemHeader(out, VariantType::Empty, 0);
            return kHeaderSize;
        }
        offset += lengths[k] + kHeaderSize;
    }
    if constexpr (Writing) {
        WriteItemHeader(out, VariantType::Array, offset - kHeaderSize);
        uint8_t* at = out + kHeaderSize;
        for (size_t k = 0; k < Width; ++k) {
            WriteItemHeader(at, types[k], lengths[k]);
            // A value's scalar is its whole 8-byte field in one store; the next header
            // (or the block's slack) takes what lies past its width.
            if (payloads[k] == nullptr) {
                if (lengths[k] != 0)
                    StoreLE32(at + kHeaderSize, static_cast<uint32_t>(int32s[k]));
            } else if (static_cast<uint32_t>(types[k]) < 12) {
                if (lengths[k] != 0)
                    std::memcpy(at + kHeaderSize, payloads[k], 8);
            } else if (lengths[k] != 0) {
                std::memcpy(at + kHeaderSize, payloads[k], lengths[k]);
            }
            at += kHeaderSize + lengths[k];
        }
    }
    return offset;
}

template <size_t Width, class RecordAt>
VariantType Variant::SetArrayOfRecords(size_t count, RecordAt recordAt)
{
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        total += PlaceRecord<false, Width>(nullptr, recordAt(i));
        if (total > kMaxItemPayload) {
            Clear();
            return mType;
        }
    }
    uint8_t* block = nullptr;
    if (count != 0) {
        block = AllocateData(total + kRecordWriteSlack);
        if (block == nullptr) {
            Clear();
            return mType;
        }
        size_t offset = 0;
        for (size_t i = 0; i < count; ++i)
            offset += PlaceRecord<true, Width>(block + offset, recordAt(i));
    }
    // Only now: an item may be this very value, whose block Clear frees.
    Clear();
    if (block == nullptr)
        mType = VariantType::Array;
    else
        AdoptBlock(block, total, VariantType::Array);
    return mType;
}

// Two lists are equal when they have as many values and each pair has the same code and
// is Equals.
bool AreEqualVariantLists(const IConstIterable<Variant>& a, const IConstIterable<Variant>& b);

} // namespace QS
