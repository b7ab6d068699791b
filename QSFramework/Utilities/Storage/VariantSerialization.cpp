// The serialised form of a value: a 12-byte header {total, format, code}, little-endian,
// followed by the payload. It is the wire of every pipe message, the payload of every
// array and the form of every binary registry value, so the reader treats its input as
// hostile: every total must lie between 12 and the bytes left, at every nesting level,
// and nothing is allocated beyond what the input holds.
#include <cstring>
#include <iterator>
#include <limits>

#include "QSFramework/Utilities/Storage/LittleEndian.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace QS {

namespace {

constexpr size_t kHeader = Variant::kHeaderSize;
// Every total is a 32-bit number.
constexpr size_t kMaxPayload = Variant::kMaxItemPayload;

// The code an item is read as, or false for a format or code that is not defined.
bool MapCode(uint32_t format, uint32_t code, VariantType& out)
{
    if (format == Variant::kFormat) {
        if (code > 16)
            return false;
        out = static_cast<VariantType>(code);
        return true;
    }
    if (format == Variant::kLegacyFormat) {
        static constexpr VariantType kLegacy[] = {
            VariantType::Empty, VariantType::Bool,          VariantType::Int32,
            VariantType::Int64, VariantType::Float,         VariantType::Double,
            VariantType::ExternalBlock, VariantType::ExternalConstBlock, VariantType::Block,
            VariantType::String, VariantType::Array,
        };
        if (code >= std::size(kLegacy))
            return false;
        out = kLegacy[code];
        return true;
    }
    return false;
}

// Payload bytes of a scalar code; 0 for the others.
size_t ScalarWidth(VariantType type)
{
    switch (type) {
    case VariantType::Bool:
    case VariantType::Int8:
    case VariantType::UInt8: return 1;
    case VariantType::Int16:
    case VariantType::UInt16: return 2;
    case VariantType::Int32:
    case VariantType::UInt32:
    case VariantType::Float: return 4;
    case VariantType::Double:
    case VariantType::Int64:
    case VariantType::UInt64: return 8;
    default: return 0;
    }
}

// Whether an item of a defined code with `length` payload bytes is one the reader takes;
// arrays are walked by the caller. External blocks are accepted: arrays carry them and
// walkers read them as owned copies. The payload rule of each code is one table entry,
// so the common items cost one comparison and no branch per code.
constexpr uint8_t kAnyBytes = 0xFE; // blocks: at least one byte
constexpr uint8_t kText = 0xFF;     // a string: at least its NUL
constexpr uint8_t kLeafRule[17] = {0, 1, 1, 1, 2, 2, 4, 4, 4, 8, 8, 8, kAnyBytes, kAnyBytes, kAnyBytes, kText, kAnyBytes};

bool IsWellFormedLeaf(VariantType type, const uint8_t* payload, size_t length)
{
    const uint8_t rule = kLeafRule[static_cast<uint32_t>(type)];
    if (rule < kAnyBytes)
        return length == rule;
    if (length == 0)
        return false;
    // A text written here ends at its last byte; only other writers' need the search.
    return rule == kAnyBytes || payload[length - 1] == 0 || std::memchr(payload, 0, length) != nullptr;
}

// An array payload at nesting depth `depth` (an outermost array is 1): whole items that
// chain exactly to its end, each itself well formed. Each level steps by its own items'
// totals, so the walk inside one record and the step to the next do not wait on each
// other.
bool IsWellFormedArrayPayload(const uint8_t* payload, size_t size, uint32_t depth)
{
    if (depth > Variant::kMaxArrayDepth)
        return false;
    for (size_t offset = 0; offset < size;) {
        const uint8_t* const item = payload + offset;
        const size_t available = size - offset;
        if (available < kHeader)
            return false;
        const uint32_t total = LoadLE32(item);
        VariantType type;
        if (total < kHeader || total > available || !MapCode(LoadLE32(item + 4), LoadLE32(item + 8), type))
            return false;
        const size_t length = total - kHeader;
        if (type != VariantType::Array) {
            if (!IsWellFormedLeaf(type, item + kHeader, length))
                return false;
        } else if (length != 0 && !IsWellFormedArrayPayload(item + kHeader, length, depth + 1)) {
            // An empty array has no level to walk, so it may sit at any depth.
            return false;
        }
        offset += total;
    }
    return true;
}

// The code and payload an item is written with. An external block without bytes has
// nothing to carry and travels as the empty value, so every header is valid.
VariantType ItemPayload(const Variant& item, const uint8_t*& bytes, size_t& length)
{
    bytes = item.GetConstData(length);
    const VariantType type = item.GetType();
    if (length == 0 && (type == VariantType::ExternalBlock || type == VariantType::ExternalConstBlock))
        return VariantType::Empty;
    return type;
}

void WriteItem(uint8_t* out, VariantType type, const uint8_t* bytes, size_t length)
{
    Variant::WriteItemHeader(out, type, length);
    if (length != 0)
        std::memcpy(out + kHeader, bytes, length);
}

} // namespace

template <class ItemAt>
VariantType Variant::BuildArray(size_t count, ItemAt itemAt)
{
    // An item may be this very value, whose bytes Clear frees: read it from a copy.
    Variant self;
    bool holdsSelf = false;
    for (size_t i = 0; i < count && !holdsSelf; ++i)
        holdsSelf = &itemAt(i) == this;
    if (holdsSelf)
        self.Assign(*this);
    auto item = [&](size_t i) -> const Variant& {
        const Variant& value = itemAt(i);
        return &value == this ? self : value;
    };

    size_t total = 0;
    bool fits = true;
    for (size_t i = 0; i < count && fits; ++i) {
        size_t length = 0;
        const uint8_t* bytes = nullptr;
        const VariantType type = ItemPayload(item(i), bytes, length);
        fits = total <= kMaxPayload - kHeader && length <= kMaxPayload - kHeader - total;
        // An array item sits one level deeper here than on its own: the reader must
        // still take it there, or the new array could be written but never read back.
        if (fits && type == VariantType::Array)
            fits = IsWellFormedArrayPayload(bytes, length, 2);
        total += length + kHeader;
    }

    Clear();
    if (!fits)
        return mType;
    if (count == 0) {
        mType = VariantType::Array;
        return mType;
    }
    uint8_t* block = AllocateData(total);
    if (block == nullptr)
        return mType;
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t length = 0;
        const uint8_t* bytes = nullptr;
        const VariantType type = ItemPayload(item(i), bytes, length);
        WriteItem(block + offset, type, bytes, length);
        offset += length + kHeader;
    }
    AdoptBlock(block, total, VariantType::Array);
    return mType;
}

bool Variant::IsReadableArrayPayload(const uint8_t* payload, size_t size, uint32_t depth)
{
    return IsWellFormedArrayPayload(payload, size, depth);
}

VariantType Variant::CheckedLegacyItemType(const uint8_t* item)
{
    VariantType type = VariantType::Empty;
    MapCode(LoadLE32(item + 4), LoadLE32(item + 8), type);
    return type;
}

void Variant::AssignCheckedItem(VariantType type, const uint8_t* payload, size_t length)
{
    Clear();
    switch (type) {
    case VariantType::Empty: break;
    case VariantType::String: SetString(reinterpret_cast<const char*>(payload)); break;
    case VariantType::ExternalBlock:
    case VariantType::ExternalConstBlock:
    case VariantType::Block:
    case VariantType::Array: {
        if (length == 0) {
            mType = VariantType::Array; // only an array may be empty of bytes
            break;
        }
        uint8_t* block = AllocateData(length);
        if (block == nullptr)
            break;
        std::memcpy(block, payload, length);
        AdoptBlock(block, length, type == VariantType::Array ? VariantType::Array : VariantType::Block);
        mCheckedArray = type == VariantType::Array; // an item of bytes already checked
        break;
    }
    default: StoreScalar(type, LoadLE(payload, length)); break;
    }
}

VariantType Variant::SetArray(const Variant* items, size_t count)
{
    if (items == nullptr)
        count = 0;
    return BuildArray(count, [items](size_t i) -> const Variant& { return items[i]; });
}

VariantType Variant::SetArrayFromPointers(const Variant* const* items, size_t count)
{
    static const Variant kEmpty;
    if (items == nullptr)
        count = 0;
    return BuildArray(count, [items](size_t i) -> const Variant& { return items[i] != nullptr ? *items[i] : kEmpty; });
}

Result Variant::Deserialize(Variant& target, const void* bytes, size_t available)
{
    const auto* item = static_cast<const uint8_t*>(bytes);
    if (item == nullptr || available < kHeader)
        return QS_E_FAIL;
    const uint32_t total = LoadLE32(item);
    if (total < kHeader || total > available)
        return QS_E_FAIL;
    VariantType type;
    if (!MapCode(LoadLE32(item + 4), LoadLE32(item + 8), type))
        return QS_E_FAIL;

    const size_t length = total - kHeader;
    if (length == 0) {
        if (type != VariantType::Empty && type != VariantType::Array)
            return QS_E_FAIL;
        target.Clear();
        target.mType = type;
        return QS_S_OK;
    }
    const uint8_t* payload = item + kHeader;
    // Refusals of structure leave the target as it was.
    if (type == VariantType::Empty)
        return QS_E_FAIL;
    if (type == VariantType::String && std::memchr(payload, 0, length) == nullptr)
        return QS_E_FAIL;
    if (type == VariantType::Array && !IsWellFormedArrayPayload(payload, length, 1))
        return QS_E_FAIL;

    // The input may lie in the target's own block, which Clear frees.
    if (target.IsInOwnBlock(item, total)) {
        const std::vector<uint8_t> copy(item, item + total);
        return Deserialize(target, copy.data(), copy.size());
    }

    target.Clear();
    switch (type) {
    case VariantType::String:
        target.SetString(reinterpret_cast<const char*>(payload));
        break;
    case VariantType::ExternalBlock:
    case VariantType::ExternalConstBlock:
    case VariantType::Block:
    case VariantType::Array: {
        uint8_t* block = target.AllocateData(length);
        if (block == nullptr)
            return QS_E_FAIL;
        std::memcpy(block, payload, length);
        target.AdoptBlock(block, length, type == VariantType::Array ? VariantType::Array : VariantType::Block);
        target.mCheckedArray = type == VariantType::Array;
        break;
    }
    default:
        // A scalar of the wrong size leaves the target empty.
        if (length == ScalarWidth(type))
            target.StoreScalar(type, LoadLE(payload, length));
        break;
    }
    return target.mType == type ? QS_S_OK : QS_E_FAIL;
}

size_t Variant::GetSerializedSize() const
{
    size_t length = 0;
    const uint8_t* bytes = nullptr;
    ItemPayload(*this, bytes, length);
    return length + kHeader;
}

Result Variant::Serialize(std::vector<uint8_t>& out) const
{
    size_t length = 0;
    const uint8_t* bytes = nullptr;
    const VariantType type = ItemPayload(*this, bytes, length);
    if (length > kMaxPayload)
        return QS_E_FAIL;
    const size_t start = out.size();
    out.resize(start + kHeader);
    WriteItemHeader(out.data() + start, type, length);
    if (length != 0)
        out.insert(out.end(), bytes, bytes + length);
    return QS_S_OK;
}

} // namespace QS
