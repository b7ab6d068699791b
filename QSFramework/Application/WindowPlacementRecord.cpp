/*
 * Turns a window's placement into a fixed 44-byte record and back, and keeps that record in a
 * registry value of the current user. Saving encodes the placement and writes the bytes; loading
 * reads the value, checks its type and passes the bytes to the decoder, which refuses a malformed
 * record. Both directions build the key path with the same function, so a value is found again
 * only under the same company, program file name and section. The encoder's field order and the
 * decoder's offsets describe one layout and have to change together.
 */
#include "QSFramework/Application/WindowPlacementRecord.h"

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Process.h"
#include "Platform/Registry.h"

namespace QS {
namespace {

constexpr std::u16string_view kValueName = u"WP";

void PutU32(uint8_t* at, uint32_t value)
{
    // Lowest byte first, whatever the machine's own byte order: 44 is stored as 2C 00 00 00.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* at)
{
    // Each byte is widened to unsigned before the shift; left as a promoted int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

int32_t GetI32(const uint8_t* at)
{
    // Negative coordinates survive the round trip: -8 is stored as 0xFFFFFFF8 and read back as -8.
    return static_cast<int32_t>(GetU32(at));
}

// The show commands the window system names; anything else was not written by us.
bool IsKnownShowCommand(uint32_t command)
{
    switch (static_cast<int32_t>(command)) {
    case Platform::kShowHide:
    case Platform::kShowNormal:
    case Platform::kShowMinimized:
    case Platform::kShowMaximized:
    case Platform::kShowNoActivate:
    case Platform::kShow:
    case Platform::kShowMinimize:
    case Platform::kShowRestore:
        return true;
    default:
        return false;
    }
}

std::u16string View(const WString& text)
{
    // Copies by length into a string of its own, so the result does not depend on the temporary
    // path it is made from.
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

} // namespace

WindowPlacementBytes EncodeWindowPlacement(const Platform::WindowPlacement& placement)
{
    WindowPlacementBytes bytes{};
    // The position in this array fixes the byte offset: flags is entry 1 at offset 4, left is
    // entry 7 at offset 28.
    const uint32_t fields[] = {static_cast<uint32_t>(kWindowPlacementRecordSize),
                               placement.flags,
                               placement.showCommand,
                               static_cast<uint32_t>(placement.minX),
                               static_cast<uint32_t>(placement.minY),
                               static_cast<uint32_t>(placement.maxX),
                               static_cast<uint32_t>(placement.maxY),
                               static_cast<uint32_t>(placement.left),
                               static_cast<uint32_t>(placement.top),
                               static_cast<uint32_t>(placement.right),
                               static_cast<uint32_t>(placement.bottom)};
    // Eleven fields of 4 bytes make 44; a field added here without a new record size stops the
    // build.
    static_assert(sizeof(fields) == kWindowPlacementRecordSize);
    for (size_t i = 0; i < std::size(fields); ++i)
        PutU32(bytes.data() + 4 * i, fields[i]);
    return bytes;
}

bool DecodeWindowPlacement(std::span<const uint8_t> bytes, Platform::WindowPlacement& out)
{
    // The size is tested first, so the length field is not read from a span shorter than 4 bytes,
    // and the fixed offsets below stay inside the record.
    if (bytes.size() != kWindowPlacementRecordSize || GetU32(bytes.data()) != kWindowPlacementRecordSize)
        return false;
    // Filled as a local and copied out only after the checks, which keeps the caller's placement
    // untouched on failure.
    Platform::WindowPlacement placement;
    placement.flags = GetU32(bytes.data() + 4);
    placement.showCommand = GetU32(bytes.data() + 8);
    placement.minX = GetI32(bytes.data() + 12);
    placement.minY = GetI32(bytes.data() + 16);
    placement.maxX = GetI32(bytes.data() + 20);
    placement.maxY = GetI32(bytes.data() + 24);
    placement.left = GetI32(bytes.data() + 28);
    placement.top = GetI32(bytes.data() + 32);
    placement.right = GetI32(bytes.data() + 36);
    placement.bottom = GetI32(bytes.data() + 40);
    // Edges are compared, not subtracted, so extreme stored values cannot overflow. A rectangle
    // with left 100 and right 100 has no width and is refused; the minimised and maximised
    // positions are taken as stored.
    if (!IsKnownShowCommand(placement.showCommand) || placement.right <= placement.left ||
        placement.bottom <= placement.top)
        return false;
    out = placement;
    return true;
}

WString GetProfileSectionPath(const WString& companyName, const WString& section)
{
    // The profile is named after the program file, as the program has no title of its own.
    const std::string programStem = std::filesystem::path(Platform::CurrentProgramPath()).stem().string();
    WString path(QSW("Software\\"));
    path.Append(companyName);
    path.Append(WString(QSW("\\")));
    path.Append(WString(programStem.c_str()));
    path.Append(WString(QSW("\\")));
    path.Append(section);
    return path;
}

bool LoadWindowPlacement(const WString& companyName, const WString& section, Platform::WindowPlacement& out)
{
    Platform::RegistryKey key;
    if (Platform::RegistryKey::Open(Platform::RegistryRoot::CurrentUser, View(GetProfileSectionPath(companyName, section)),
                                    Platform::RegistryAccess::Read, key) != Platform::RegistryStatus::Ok)
        return false;
    Platform::RegistryValue value;
    // A value of another registry type is refused here, even if its bytes would decode.
    if (key.GetValue(kValueName, value) != Platform::RegistryStatus::Ok || value.type != Platform::RegistryType::Binary)
        return false;
    return DecodeWindowPlacement(value.data, out);
}

bool SaveWindowPlacement(const WString& companyName, const WString& section,
                         const Platform::WindowPlacement& placement)
{
    Platform::RegistryKey key;
    if (Platform::RegistryKey::Open(Platform::RegistryRoot::CurrentUser, View(GetProfileSectionPath(companyName, section)),
                                    Platform::RegistryAccess::Write, key) != Platform::RegistryStatus::Ok)
        return false;
    const WindowPlacementBytes bytes = EncodeWindowPlacement(placement);
    return key.SetValue(kValueName, Platform::RegistryValue::Binary(bytes)) == Platform::RegistryStatus::Ok;
}

} // namespace QS
