/*
 * Builds typed registry values as raw bytes and reads them back. The factory functions lay out
 * numbers and UTF-16 units with the low byte first, whatever the byte order of the machine, and
 * the Read functions reverse that. Each reader checks the type, then the size through
 * IsWellFormed, and only then touches the data. The output argument is assigned last, so a
 * caller's variable keeps its old content on failure.
 */
#include "Platform/Registry.h"

namespace Platform {
namespace {

// Appends the units and a terminating NUL of two bytes: "A" becomes 41 00 00 00.
void PutText(std::vector<uint8_t>& out, std::u16string_view text)
{
    for (char16_t unit : text) {
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

// The index counts units, not bytes, and 2 * index + 1 must lie inside the data. Callers loop up
// to data.size() / 2, which keeps to that.
char16_t UnitAt(const std::vector<uint8_t>& data, size_t index)
{
    return static_cast<char16_t>(data[2 * index] | data[2 * index + 1] << 8);
}

RegistryValue TextValue(RegistryType type, std::u16string_view text)
{
    RegistryValue value;
    value.type = type;
    PutText(value.data, text);
    return value;
}

// Goes from the last byte to the first, so the first ends up lowest: 78 56 34 12 gives 0x12345678.
// Eight bytes are the most the result can hold; the callers have checked for exactly four or
// eight.
uint64_t LittleEndian(const std::vector<uint8_t>& data)
{
    uint64_t number = 0;
    for (size_t i = data.size(); i-- > 0;)
        number = number << 8 | data[i];
    return number;
}

} // namespace

const char* RegistryStatusText(RegistryStatus status)
{
    // There is no default label, so a compiler can warn when a new status is left out here. A
    // number outside the enumeration falls through to "unknown".
    switch (status) {
    case RegistryStatus::Ok: return "ok";
    case RegistryStatus::NotFound: return "not found";
    case RegistryStatus::AccessDenied: return "access denied";
    case RegistryStatus::WrongType: return "wrong type";
    case RegistryStatus::BadName: return "bad name";
    case RegistryStatus::BadData: return "bad data";
    case RegistryStatus::NameInUse: return "name in use";
    case RegistryStatus::NoSpace: return "no space left on the disk";
    case RegistryStatus::Failed: return "failed";
    }
    return "unknown";
}

RegistryValue RegistryValue::String(std::u16string_view text) { return TextValue(RegistryType::String, text); }

RegistryValue RegistryValue::ExpandString(std::u16string_view text)
{
    return TextValue(RegistryType::ExpandString, text);
}

RegistryValue RegistryValue::Binary(std::span<const uint8_t> bytes)
{
    RegistryValue value;
    value.type = RegistryType::Binary;
    value.data.assign(bytes.begin(), bytes.end());
    return value;
}

RegistryValue RegistryValue::Dword(uint32_t number)
{
    RegistryValue value;
    value.type = RegistryType::Dword;
    // The cast keeps the low eight bits of each shift, so 0x12345678 is stored as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8)
        value.data.push_back(static_cast<uint8_t>(number >> shift));
    return value;
}

RegistryValue RegistryValue::Qword(uint64_t number)
{
    RegistryValue value;
    value.type = RegistryType::Qword;
    for (int shift = 0; shift < 64; shift += 8)
        value.data.push_back(static_cast<uint8_t>(number >> shift));
    return value;
}

RegistryValue RegistryValue::MultiString(const std::vector<std::u16string>& texts)
{
    RegistryValue value;
    value.type = RegistryType::MultiString;
    for (const std::u16string& text : texts)
        PutText(value.data, text);
    // One more NUL closes the list: "a" and "b" give 61 00 00 00 62 00 00 00 00 00. A list without
    // texts is just these two bytes.
    value.data.push_back(0);
    value.data.push_back(0);
    return value;
}

// Checks only that the size suits the type, not the content: a text needs whole units but no
// terminator, and empty data passes for the text types. A type outside the listed ones is never
// well formed.
bool RegistryValue::IsWellFormed() const
{
    switch (type) {
    case RegistryType::String:
    case RegistryType::ExpandString:
    case RegistryType::MultiString:
        return data.size() % 2 == 0;
    case RegistryType::Dword:
        return data.size() == 4;
    case RegistryType::Qword:
        return data.size() == 8;
    case RegistryType::Binary:
        return true;
    }
    return false;
}

RegistryStatus RegistryValue::ReadText(std::u16string& text) const
{
    if (type != RegistryType::String && type != RegistryType::ExpandString)
        return RegistryStatus::WrongType;
    if (!IsWellFormed())
        return RegistryStatus::BadData;
    std::u16string result;
    // Stops at the first NUL or at the end of the data, so an unterminated text is read whole and
    // anything after a NUL is left out.
    for (size_t i = 0; i < data.size() / 2 && UnitAt(data, i) != 0; ++i)
        result.push_back(UnitAt(data, i));
    text = std::move(result);
    return RegistryStatus::Ok;
}

RegistryStatus RegistryValue::ReadDword(uint32_t& number) const
{
    // A Qword is refused even when its number would fit, as the readers do not convert between
    // types.
    if (type != RegistryType::Dword)
        return RegistryStatus::WrongType;
    if (!IsWellFormed())
        return RegistryStatus::BadData;
    number = static_cast<uint32_t>(LittleEndian(data));
    return RegistryStatus::Ok;
}

RegistryStatus RegistryValue::ReadQword(uint64_t& number) const
{
    if (type != RegistryType::Qword)
        return RegistryStatus::WrongType;
    if (!IsWellFormed())
        return RegistryStatus::BadData;
    number = LittleEndian(data);
    return RegistryStatus::Ok;
}

RegistryStatus RegistryValue::ReadMultiString(std::vector<std::u16string>& texts) const
{
    if (type != RegistryType::MultiString)
        return RegistryStatus::WrongType;
    if (!IsWellFormed())
        return RegistryStatus::BadData;
    // Each text ends at a NUL; an empty text ends the list, and a missing final NUL
    // (written by someone else's tool) still ends it.
    std::vector<std::u16string> result;
    std::u16string current;
    for (size_t i = 0; i < data.size() / 2; ++i) {
        const char16_t unit = UnitAt(data, i);
        if (unit != 0) {
            current.push_back(unit);
            continue;
        }
        if (current.empty())
            break;
        result.push_back(std::move(current));
        // A moved-from string has no specified content, so it is cleared before the next text is
        // collected.
        current.clear();
    }
    // Reached with text in hand only when the data ended without a NUL after the last text.
    if (!current.empty())
        result.push_back(std::move(current));
    texts = std::move(result);
    return RegistryStatus::Ok;
}

} // namespace Platform
