// The bounded wide-string routines the driver formats names and paths with.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Kernel/String.h"

namespace KernelStringTests {

// Each call reuses one six-character buffer, and a result that is too long keeps its first
// characters, stays terminated and returns the overflow status.
TEST(KernelString, CopyAndFormatCutAtTheBufferAndSaySo)
{
    char16_t buffer[6];
    EXPECT_EQ(Kernel::StringCopy(buffer, 6, u"abc"), Kernel::StatusSuccess);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(Kernel::StringCopy(buffer, 6, u"abcdefgh"), Kernel::StatusBufferOverflow);
    EXPECT_EQ(std::u16string(buffer), u"abcde");
    // An exact fit, two characters and the terminator, is no overflow.
    EXPECT_EQ(Kernel::StringCopy(buffer, 3, u"xy"), Kernel::StatusSuccess);
    // Appends to the "xy" just copied; 2 + 4 characters and a terminator need 7 places, so "4" is
    // dropped.
    EXPECT_EQ(Kernel::StringCat(buffer, 6, u"1234"), Kernel::StatusBufferOverflow);
    EXPECT_EQ(std::u16string(buffer), u"xy123");
    EXPECT_EQ(Kernel::StringFormat(buffer, 6, "%02X%02X", 0x1, 0xAB), Kernel::StatusSuccess);
    EXPECT_EQ(std::u16string(buffer), u"01AB");
    EXPECT_EQ(Kernel::StringFormat(buffer, 6, "%d.%d.%d", 10, 20, 30), Kernel::StatusBufferOverflow);
    EXPECT_EQ(std::u16string(buffer), u"10.20");
    // With no room even for a terminator, the size itself is refused.
    EXPECT_EQ(Kernel::StringCopy(buffer, 0, u"a"), Kernel::StatusInvalidParameter);
}

} // namespace KernelStringTests
