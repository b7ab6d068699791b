/*
 * Pins down the bytes of a registry value in memory and in its file, with no store involved. The
 * first tests build values through the RegistryValue factories and take them apart with its typed
 * readers. The last one runs a table of raw files through Decode, and sends those that are
 * accepted back through Encode.
 */
#include <gtest/gtest.h>

#include "Platform/Posix/RegistryValueFile.h"
#include "Platform/Registry.h"

namespace RegistryValueTests {

using Platform::RegistryStatus;
using Platform::RegistryType;
using Platform::RegistryValue;

// Numbers are little-endian and text is UTF-16 with its closing NUL included. A multi-string
// closes each string with a NUL and the list with one more, so "a" and "bc" take 1+1+2+1+1 = 6
// units, or 12 bytes.
TEST(RegistryValue, LaysOutEachTypeAsTheRegistryDoes)
{
    EXPECT_EQ(RegistryValue::Dword(0x11223344).data, (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(RegistryValue::Qword(0x0102030405060708ull).data,
              (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(RegistryValue::String(u"abc").data, (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
    EXPECT_EQ(RegistryValue::MultiString({u"a", u"bc"}).data,
              (std::vector<uint8_t>{'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}));
}

TEST(RegistryValue, ReadsOnlyItsOwnType)
{
    const RegistryValue kValues[] = {
        RegistryValue::String(u"text"), RegistryValue::ExpandString(u"%HOME%\\x"), RegistryValue::Dword(7),
        RegistryValue::Qword(1ull << 40), RegistryValue::MultiString({u"one", u"two"}),
        RegistryValue::Binary(std::vector<uint8_t>{1, 2, 3}),
    };
    // Tries all four readers on each value. Just the matching one may succeed: ReadText takes both
    // text types, and none of them takes binary data.
    for (const RegistryValue& value : kValues) {
        SCOPED_TRACE(static_cast<int>(value.type));
        std::u16string text;
        uint32_t dword = 0;
        uint64_t qword = 0;
        std::vector<std::u16string> texts;
        const bool isText = value.type == RegistryType::String || value.type == RegistryType::ExpandString;
        EXPECT_EQ(value.ReadText(text) == RegistryStatus::Ok, isText);
        EXPECT_EQ(value.ReadDword(dword) == RegistryStatus::Ok, value.type == RegistryType::Dword);
        EXPECT_EQ(value.ReadQword(qword) == RegistryStatus::Ok, value.type == RegistryType::Qword);
        EXPECT_EQ(value.ReadMultiString(texts) == RegistryStatus::Ok, value.type == RegistryType::MultiString);
        if (!isText) {
            EXPECT_EQ(value.ReadText(text), RegistryStatus::WrongType);
        }
    }
    std::vector<std::u16string> texts;
    ASSERT_EQ(RegistryValue::MultiString({u"one", u"two"}).ReadMultiString(texts), RegistryStatus::Ok);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"one", u"two"}));
}

TEST(RegistryValue, TextStopsAtItsFirstNul)
{
    RegistryValue value;
    value.type = RegistryType::String;
    // Three units, 'a', NUL and 'b', with no NUL at the end. Reading gives "a" and drops the rest
    // without an error.
    value.data = {'a', 0, 0, 0, 'b', 0};
    std::u16string text;
    ASSERT_EQ(value.ReadText(text), RegistryStatus::Ok);
    EXPECT_EQ(text, u"a");
    // Seven bytes are not a whole number of units, so the read fails even though the first NUL
    // comes earlier.
    value.data.push_back(0); // half a unit
    EXPECT_EQ(value.ReadText(text), RegistryStatus::BadData);
}

struct FileCase {
    const char* label;
    std::vector<uint8_t> bytes;
    RegistryStatus status;
};

TEST(RegistryValueFile, DecodesWholeFilesAndRefusesTheRest)
{
    // A file is the magic, a four-byte type, a four-byte length and the data, both numbers
    // little-endian. The first case reads as type 4, length 4, value 0x2A. The length must match
    // the remaining bytes exactly. In the last case, adding the 12 header bytes to 0xFFFFFFFF in
    // 32 bits would wrap to 11.
    const FileCase kCases[] = {
        {"dword", {'K', 'R', 'V', '1', 4, 0, 0, 0, 4, 0, 0, 0, 0x2A, 0, 0, 0}, RegistryStatus::Ok},
        {"empty binary", {'K', 'R', 'V', '1', 3, 0, 0, 0, 0, 0, 0, 0}, RegistryStatus::Ok},
        {"string", {'K', 'R', 'V', '1', 1, 0, 0, 0, 4, 0, 0, 0, 'x', 0, 0, 0}, RegistryStatus::Ok},
        {"short header", {'K', 'R', 'V', '1', 4, 0, 0, 0, 4, 0, 0}, RegistryStatus::BadData},
        {"other magic", {'K', 'R', 'V', '2', 3, 0, 0, 0, 0, 0, 0, 0}, RegistryStatus::BadData},
        {"cut data", {'K', 'R', 'V', '1', 3, 0, 0, 0, 5, 0, 0, 0, 1, 2}, RegistryStatus::BadData},
        {"trailing bytes", {'K', 'R', 'V', '1', 3, 0, 0, 0, 1, 0, 0, 0, 1, 2}, RegistryStatus::BadData},
        {"unknown type", {'K', 'R', 'V', '1', 5, 0, 0, 0, 0, 0, 0, 0}, RegistryStatus::BadData},
        {"three-byte dword", {'K', 'R', 'V', '1', 4, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3}, RegistryStatus::BadData},
        {"odd text", {'K', 'R', 'V', '1', 1, 0, 0, 0, 1, 0, 0, 0, 'x'}, RegistryStatus::BadData},
        {"huge length", {'K', 'R', 'V', '1', 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, RegistryStatus::BadData},
    };
    for (const FileCase& c : kCases) {
        SCOPED_TRACE(c.label);
        // Starts from a value that no case contains, so a change made by a refused decode is
        // visible.
        RegistryValue value = RegistryValue::Dword(99);
        EXPECT_EQ(Platform::RegistryValueFile::Decode(c.bytes, value), c.status);
        if (c.status == RegistryStatus::Ok) {
            // Encoding must give back the very same bytes, so nothing in an accepted file is lost
            // or normalized.
            EXPECT_EQ(Platform::RegistryValueFile::Encode(value), c.bytes);
        } else {
            EXPECT_EQ(value, RegistryValue::Dword(99)) << "a refused file leaves the value alone";
        }
    }
}

} // namespace RegistryValueTests
