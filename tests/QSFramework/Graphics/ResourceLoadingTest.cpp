#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/ResourceLoading.h"
#include "tests/Platform/TempRoots.h"

namespace {

using QS::GlobalMemoryBlock;
using QS::LoadBytesToHGlobal;
using QS::WString;

const std::string kFixtures = IMAGE_FIXTURES_DIR;

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> BlockBytes(const GlobalMemoryBlock& block)
{
    return std::vector<uint8_t>(block.GetData(), block.GetData() + block.GetSize());
}

WString W(const std::string& utf8) { return WString(utf8.c_str()); }

// A block holding a marker, to see whether a call touched it.
GlobalMemoryBlock MarkedBlock()
{
    GlobalMemoryBlock block;
    block.Assign({0xAB, 0xCD});
    return block;
}

TEST(ResourceLoading, ResourceLocations)
{
    const std::vector<uint8_t> button = FileBytes(kFixtures + "/skin-button.png");
    ASSERT_FALSE(button.empty());
    struct Case { const char* name; const char* location; const char* type; bool found; };
    const Case kCases[] = {
        {"spaces and dots become underscores", "::skin button.png", "GDIPLUS", true},
        {"the rest is upper-cased", "::Skin.Button.PNG", "GDIPLUS", true},
        {"the resource name itself", "::SKIN_BUTTON_PNG", "GDIPLUS", true},
        {"another type", "::skin button.png", "QSJSON", false},
        {"no such resource", "::skin-button.png", "GDIPLUS", false},
        {"one colon is a file path", ":skin button.png", "GDIPLUS", false},
        {"nothing after the colons", "::", "GDIPLUS", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        GlobalMemoryBlock block = MarkedBlock();
        const QS::Result result = LoadBytesToHGlobal(W(c.location), W(c.type), block);
        if (c.found) {
            EXPECT_EQ(result, QS::QS_S_OK);
            EXPECT_EQ(BlockBytes(block), button);
        } else {
            EXPECT_EQ(result, QS::QS_E_FAIL);
            EXPECT_EQ(BlockBytes(block), (std::vector<uint8_t>{0xAB, 0xCD})) << "untouched";
        }
    }
}

TEST(ResourceLoading, FindResourceBytesGivesTheBuiltInBytes)
{
    const uint8_t* data = nullptr;
    int32_t size = -1;
    ASSERT_EQ(QS::FindResourceBytes(W("SKIN_BUTTON_PNG"), W("GDIPLUS"), &data, &size), QS::QS_S_OK);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), FileBytes(kFixtures + "/skin-button.png"));

    const uint8_t* untouched = nullptr;
    int32_t untouchedSize = -1;
    EXPECT_EQ(QS::FindResourceBytes(W("skin_button_png"), W("GDIPLUS"), &untouched, &untouchedSize), QS::QS_E_FAIL)
        << "names are compared exactly";
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(untouchedSize, -1);
}

class FileLocationTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (mRoots.Folder() / name).string(); }
    TestSupport::TempRoots mRoots;
};

TEST_F(FileLocationTest, ReadsTheWholeFile)
{
    GlobalMemoryBlock block = MarkedBlock();
    ASSERT_EQ(LoadBytesToHGlobal(W(kFixtures + "/skin-button.png"), W("GDIPLUS"), block), QS::QS_S_OK);
    EXPECT_EQ(BlockBytes(block), FileBytes(kFixtures + "/skin-button.png"));
}

TEST_F(FileLocationTest, EmptyFileGivesAnEmptyBlock)
{
    std::ofstream(PathOf("empty.png"), std::ios::binary).close();
    GlobalMemoryBlock block = MarkedBlock();
    EXPECT_EQ(LoadBytesToHGlobal(W(PathOf("empty.png")), W("GDIPLUS"), block), QS::QS_S_OK);
    EXPECT_EQ(block.GetSize(), 0u);
}

TEST_F(FileLocationTest, UnreadableFilesFail)
{
    std::filesystem::create_directory(PathOf("folder"));
    // Sparse: larger than the loader takes, without using the disk.
    std::ofstream(PathOf("huge.png"), std::ios::binary).close();
    std::filesystem::resize_file(PathOf("huge.png"), uintmax_t{1} << 31);

    struct Case { const char* name; std::string path; };
    const Case kCases[] = {
        {"missing file", PathOf("missing.png")},
        {"missing folder", PathOf("nowhere/missing.png")},
        {"empty path", ""},
        {"a folder", PathOf("folder")},
        {"larger than the loader takes", PathOf("huge.png")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        GlobalMemoryBlock block = MarkedBlock();
        EXPECT_EQ(LoadBytesToHGlobal(W(c.path), W("GDIPLUS"), block), QS::QS_E_FAIL);
        EXPECT_EQ(BlockBytes(block), (std::vector<uint8_t>{0xAB, 0xCD})) << "untouched";
    }
}

} // namespace
