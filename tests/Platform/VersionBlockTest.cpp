// Reading a version block: the layout of VersionInfo.h, well formed or refused whole,
// and finding the running program's block.
#include "Platform/VersionInfo.h"

#include <gtest/gtest.h>

#include <vector>

#include "Platform/EmbeddedResources.h"
#include "Platform/Process.h"

namespace Platform {
namespace VersionBlockTests {

// "QSVI"
#define MARK 'Q', 'S', 'V', 'I'

// A block's bytes and whether Parse must accept them.
struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool parses;
};

// After the mark come records: a two-byte kind, a reserved word, a four-byte payload length, then
// the payload, all low byte first. Kind 1 lists translations of four bytes each. Kind 2 is a
// table: its translation, then keys and values, each after its length in 16-bit units. The table
// in the third case has 4 + 2 + 4 + 2 + 2 = 14 bytes. A later test picks entries 0, 2 and 3 by
// position, so new cases belong at the end.
const Case kCases[] = {
    {"the mark alone: no translation list", {MARK}, true},
    {"an empty translation list", {MARK, 1, 0, 0, 0, 0, 0, 0, 0}, true},
    {"two translations and a table with one string",
     {MARK,
      1, 0, 0, 0, 8, 0, 0, 0, 0x07, 0x04, 0xB0, 0x04, 0x09, 0x04, 0xB0, 0x04,
      2, 0, 0, 0, 14, 0, 0, 0, 0x07, 0x04, 0xB0, 0x04, 2, 0, 'I', 0, 'd', 0, 1, 0, 'x', 0},
     true},
    {"an empty value", {MARK, 2, 0, 0, 0, 10, 0, 0, 0, 0x09, 0x04, 0xB0, 0x04, 1, 0, 'K', 0, 0, 0}, true},
    {"nothing", {}, false},
    {"a wrong mark", {'Q', 'S', 'V', 'X'}, false},
    {"a cut record header", {MARK, 1, 0, 0, 0, 4, 0}, false},
    {"a payload past the end", {MARK, 1, 0, 0, 0, 8, 0, 0, 0, 0x09, 0x04, 0xB0, 0x04}, false},
    {"a list not of whole pairs", {MARK, 1, 0, 0, 0, 2, 0, 0, 0, 0x09, 0x04}, false},
    {"two lists", {MARK, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, false},
    {"the reserved word set", {MARK, 1, 0, 1, 0, 0, 0, 0, 0}, false},
    {"an unknown kind", {MARK, 3, 0, 0, 0, 0, 0, 0, 0}, false},
    {"a table without its translation", {MARK, 2, 0, 0, 0, 2, 0, 0, 0, 0x09, 0x04}, false},
    {"a key longer than the table", {MARK, 2, 0, 0, 0, 8, 0, 0, 0, 0x09, 0x04, 0xB0, 0x04, 5, 0, 'K', 0}, false},
    {"a key without its value", {MARK, 2, 0, 0, 0, 8, 0, 0, 0, 0x09, 0x04, 0xB0, 0x04, 1, 0, 'K', 0}, false},
    {"a value longer than the table",
     {MARK, 2, 0, 0, 0, 12, 0, 0, 0, 0x09, 0x04, 0xB0, 0x04, 1, 0, 'K', 0, 2, 0, 'v', 0}, false},
    {"a key twice in a table",
     {MARK, 2, 0, 0, 0, 16, 0, 0, 0, 0x09, 0x04, 0xB0, 0x04, 1, 0, 'K', 0, 0, 0, 1, 0, 'K', 0, 0, 0}, false},
    {"two tables of one translation",
     {MARK, 2, 0, 0, 0, 4, 0, 0, 0, 0x09, 0x04, 0xB0, 0x04, 2, 0, 0, 0, 4, 0, 0, 0, 0x09, 0x04, 0xB0, 0x04}, false},
};

TEST(VersionBlock, ParsesWellFormedBlocksAndRefusesTheRestWhole)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Checks only whether a block comes out; what an accepted one answers is left to the next
        // test.
        EXPECT_EQ(VersionBlock::Parse(c.bytes).has_value(), c.parses);
    }
}

TEST(VersionBlock, AnswersTheTranslationsAndStringsItHolds)
{
    const std::vector<uint8_t> bytes = kCases[2].bytes;
    const auto block = VersionBlock::Parse(bytes);
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->HasTranslationList());
    // The bytes 07 04 B0 04 are read as two 16-bit words, 0x0407 and 0x04B0, and the latter is
    // 1200.
    const std::vector<VersionTranslation> expected{{0x0407, 1200}, {0x0409, 1200}};
    EXPECT_EQ(block->Translations(), expected);
    EXPECT_EQ(block->FindString({0x0407, 1200}, "Id"), u"x");
    EXPECT_FALSE(block->FindString({0x0407, 1200}, "id")); // keys compare exactly
    EXPECT_FALSE(block->FindString({0x0409, 1200}, "Id")); // listed, but without a table
    EXPECT_FALSE(VersionBlock::Parse(kCases[0].bytes)->HasTranslationList());

    const auto empty = VersionBlock::Parse(kCases[3].bytes);
    ASSERT_TRUE(empty);
    // A key with an empty value is found and gives an empty string, unlike a missing key, which
    // gives nothing.
    EXPECT_EQ(empty->FindString({0x0409, 1200}, "K"), u"");
}

TEST(VersionBlock, OnlyTheRunningProgramsBlocksAreFound)
{
    // Static, like the table below, so that both stay valid until the process ends; nothing here
    // takes the registration back.
    static const uint8_t kBlock[] = {MARK};
    static const EmbeddedResource kTable[] = {{"VERSION_BLOCK_TEST", "QSVERSION", kBlock, sizeof kBlock}};
    RegisterEmbeddedResources(kTable, 1);
    const std::string program = CurrentProgramPath();
    ASSERT_FALSE(program.empty());

    EXPECT_EQ(ProgramVersionModule().path, program);
    EXPECT_EQ(ProgramVersionModule().resourceName, "VERSION_INFO");
    const auto found = FindVersionBlock({program, "VERSION_BLOCK_TEST"});
    ASSERT_TRUE(found);
    // Compares addresses: what is found is the registered array itself and not a copy.
    EXPECT_EQ(found->data(), kBlock);
    // The file name is what names the module, as a module loaded from elsewhere would be.
    EXPECT_TRUE(FindVersionBlock({"/elsewhere/" + program.substr(program.rfind('/') + 1), "VERSION_BLOCK_TEST"}));
    // The resource name is registered, yet a module with another file name, or with none, must not
    // be given the running program's block.
    EXPECT_FALSE(FindVersionBlock({"/elsewhere/another-program", "VERSION_BLOCK_TEST"}));
    EXPECT_FALSE(FindVersionBlock({"", "VERSION_BLOCK_TEST"}));
    EXPECT_FALSE(FindVersionBlock({program, "NO_SUCH_BLOCK"}));
}

#undef MARK

} // namespace VersionBlockTests
} // namespace Platform
