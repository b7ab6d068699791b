/*
 * Checks the byte loaders against fixture files: a location starting with two colons names a
 * resource built into the program, and other locations are file paths. Outputs are filled with a
 * two-byte marker before a load, so a refused load shows as QS_E_FAIL with the marker intact,
 * while a successful one must replace it entirely. File cases build their inputs in a temporary
 * folder owned by the fixture. The last two tests need a refusal by the system itself, so they
 * load in a forked child and compare the answer it returns.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "QSFramework/ControlBase/ResourceLoading.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/TempRoots.h"

namespace ResourceLoadingTests {

using QS::GlobalMemoryBlock;
using QS::LoadBytesToHGlobal;
using QS::WString;

const std::string kFixtures = IMAGE_FIXTURES_DIR;
const std::string kDocument = std::string(DOCUMENT_FIXTURES_DIR) + "/probe-document.json";
// Must hold the same bytes as MarkedBlock writes, because several tests compare both a vector and
// a block with it.
const std::vector<uint8_t> kMarker{0xAB, 0xCD};

std::vector<uint8_t> FileBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector rather than an error. The tests of
    // resource locations therefore assert that the expected bytes are not empty before comparing.
    // The stream buffer iterators copy raw bytes, where formatted reading would skip white space.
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
    // The two colons are dropped, spaces and dots become underscores and letters are upper-cased:
    // "::skin button.png" becomes SKIN_BUTTON_PNG. A hyphen is not converted, so
    // "::skin-button.png" finds nothing although the fixture file itself is spelled that way.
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
        // A new block for each case, so bytes loaded by a case that succeeds cannot hide what the
        // next one does.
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
    // This call takes the finished resource name. The conversion of spaces, dots and case belongs
    // to the loaders that take a location.
    ASSERT_EQ(QS::FindResourceBytes(W("SKIN_BUTTON_PNG"), W("GDIPLUS"), &data, &size), QS::QS_S_OK);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), FileBytes(kFixtures + "/skin-button.png"));

    const uint8_t* untouched = nullptr;
    // Starting at -1 tells an output left alone from one set to zero.
    int32_t untouchedSize = -1;
    EXPECT_EQ(QS::FindResourceBytes(W("skin_button_png"), W("GDIPLUS"), &untouched, &untouchedSize), QS::QS_E_FAIL)
        << "names are compared exactly";
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(untouchedSize, -1);
}

class FileLocationTest : public ::testing::Test {
protected:
    // Only builds the path and creates nothing, so it also serves for files that must be missing.
    std::string PathOf(const std::string& name) const { return (mRoots.Folder() / name).string(); }
    // The test framework constructs a new fixture object for each test, so each one gets its own
    // TempRoots.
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
    // Opening and closing the stream is enough to leave a file of zero length.
    std::ofstream(PathOf("empty.png"), std::ios::binary).close();
    GlobalMemoryBlock block = MarkedBlock();
    EXPECT_EQ(LoadBytesToHGlobal(W(PathOf("empty.png")), W("GDIPLUS"), block), QS::QS_S_OK);
    // Success with no bytes differs from failure: the marker's two bytes must be gone here, where
    // a failed load would keep them.
    EXPECT_EQ(block.GetSize(), 0u);
}

TEST_F(FileLocationTest, UnreadableFilesFail)
{
    std::filesystem::create_directory(PathOf("folder"));
    // Sparse: larger than the loader takes, without using the disk.
    std::ofstream(PathOf("huge.png"), std::ios::binary).close();
    // 2^31 is 2147483648, one more than the largest int32_t. The shift is done in uintmax_t
    // because the value does not fit a 32-bit int.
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

// The document built into the test program as PROBE_DOCUMENT_JSON of type QSJSON.
TEST(ResourceLoading, DocumentLocationsLoadByteForByte)
{
    const std::vector<uint8_t> document = FileBytes(kDocument);
    ASSERT_FALSE(document.empty());
    struct Case { const char* name; const char* location; const char* type; bool found; };
    // Only the name is converted: "::Probe.Document JSON" becomes PROBE_DOCUMENT_JSON and is
    // found, while the type "qsjson" does not match QSJSON.
    const Case kCases[] = {
        {"the document's name", "::probe document.json", "QSJSON", true},
        {"names differing in case are one", "::PROBE DOCUMENT.JSON", "QSJSON", true},
        {"dots and spaces anywhere", "::Probe.Document JSON", "QSJSON", true},
        {"the right name under another type", "::probe document.json", "QSXML", false},
        {"types are compared exactly", "::probe document.json", "qsjson", false},
        {"one colon is a file path", ":probe document.json", "QSJSON", false},
        {"a hyphen is kept", "::probe-document.json", "QSJSON", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = kMarker;
        GlobalMemoryBlock block = MarkedBlock();
        // Both loaders get the same location and type but separate outputs, so a difference
        // between them shows up in the case that causes it.
        const QS::Result result = QS::LoadBytes(W(c.location), W(c.type), bytes);
        const QS::Result blockResult = LoadBytesToHGlobal(W(c.location), W(c.type), block);
        EXPECT_EQ(result, c.found ? QS::QS_S_OK : QS::QS_E_FAIL);
        EXPECT_EQ(blockResult, result) << "both loaders name resources alike";
        EXPECT_EQ(bytes, c.found ? document : kMarker);
        EXPECT_EQ(BlockBytes(block), c.found ? document : kMarker);
    }
}

TEST_F(FileLocationTest, LoadBytesReadsFilesWhole)
{
    std::ofstream(PathOf("empty.json"), std::ios::binary).close();
    std::filesystem::create_directory(PathOf("folder"));
    // The last column is what the vector must hold after the call: the file's content on success,
    // the marker on failure. An empty list therefore means that the marker was cleared.
    struct Case { const char* name; std::string path; QS::Result result; std::vector<uint8_t> bytes; };
    const Case kCases[] = {
        {"a document, byte for byte", kDocument, QS::QS_S_OK, FileBytes(kDocument)},
        {"an empty file gives no bytes", PathOf("empty.json"), QS::QS_S_OK, {}},
        {"a missing file leaves the bytes", PathOf("missing.json"), QS::QS_E_FAIL, kMarker},
        {"a missing folder leaves the bytes", PathOf("nowhere/missing.json"), QS::QS_E_FAIL, kMarker},
        {"a folder has no bytes of its own", PathOf("folder"), QS::QS_E_FAIL, kMarker},
        {"an empty path", "", QS::QS_E_FAIL, kMarker},
        {"larger than the loaders take", PathOf("huge.json"), QS::QS_E_FAIL, kMarker},
    };
    // Sparse: larger than the loaders take, without using the disk.
    std::ofstream(PathOf("huge.json"), std::ios::binary).close();
    // The table above already holds this path, but the file must exist at this size before the
    // loop runs. Otherwise the case would pass as just another missing file.
    std::filesystem::resize_file(PathOf("huge.json"), uintmax_t{1} << 31);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = kMarker;
        EXPECT_EQ(QS::LoadBytes(W(c.path), W("QSJSON"), bytes), c.result);
        EXPECT_EQ(bytes, c.bytes);
    }
}

// Memory refused while the bytes are read: both loaders answer QS_E_FAIL and leave their
// output alone. The refusal is made real in a child process whose address space is
// capped below the file's size. Sanitizer builds reserve far more address space than
// any cap that would leave room to run, so they skip it.
TEST_F(FileLocationTest, RefusedMemoryFailsAndLeavesTheOutput)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space cap";
#else
    // Sparse: a gigabyte of zeros that takes no disk.
    std::ofstream(PathOf("large.json"), std::ios::binary).close();
    // 2^30 bytes is half the size the other tests use for a file that is too large, and twice the
    // cap set below. The refusal should therefore come from memory and not from the size.
    std::filesystem::resize_file(PathOf("large.json"), uintmax_t{1} << 30);
    const std::string path = PathOf("large.json");
    // Only zero is a pass. Each other outcome has its own number, so a failed comparison in the
    // parent tells what happened in the child.
    enum Answer { kFailedCleanly = 0, kLoaded = 1, kTouched = 2, kRaised = 3, kNoCap = 4 };
    // The cap applies to the whole process, so it is set in the child, where it cannot starve the
    // tests that follow.
    const int answer = TestSupport::RunForked([&path] {
        // Soft and hard limit alike, 512 x 2^20 = 536870912 bytes.
        const rlimit cap{512u << 20, 512u << 20};
        // Without the cap the loads could simply succeed, so a refused cap gets an answer of its
        // own.
        if (::setrlimit(RLIMIT_AS, &cap) != 0)
            return kNoCap;
        // An allocation failure that escapes a loader is caught here and reported as an answer.
        try {
            std::vector<uint8_t> bytes = kMarker;
            GlobalMemoryBlock block = MarkedBlock();
            // The second loader runs only when the first has failed, so getting past this
            // condition means that both refused the file.
            if (QS::LoadBytes(W(path), W("QSJSON"), bytes) == QS::QS_S_OK ||
                LoadBytesToHGlobal(W(path), W("QSJSON"), block) == QS::QS_S_OK)
                return kLoaded;
            // Both outputs must still hold the marker; a change to either one counts as touched.
            return bytes == kMarker && BlockBytes(block) == kMarker ? kFailedCleanly : kTouched;
        } catch (...) {
            return kRaised;
        }
    });
    EXPECT_EQ(answer, kFailedCleanly);
#endif
}

// A file the user may not read, and one inside a folder the user may not search (whose
// status the system refuses): both loaders answer QS_E_FAIL, raise nothing and leave the
// output alone. The probe runs as an unprivileged user, since permissions do not bind
// the superuser who runs the tests.
TEST_F(FileLocationTest, UnreadableFilesFailWithoutRaising)
{
    std::ofstream(PathOf("private.json"), std::ios::binary) << "{}";
    // Mode 0600 lets only the owner read the file. Setting it explicitly makes the result
    // independent of the process's file creation mask.
    ASSERT_EQ(::chmod(PathOf("private.json").c_str(), 0600), 0);
    std::filesystem::create_directory(PathOf("closed"));
    std::ofstream(PathOf("closed/inside.json"), std::ios::binary) << "{}";
    // The file itself is readable by everyone, so only its folder, closed to others by mode 0700,
    // can cause the refusal.
    ASSERT_EQ(::chmod(PathOf("closed/inside.json").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(PathOf("closed").c_str(), 0700), 0);
    if (::geteuid() != 0)
        GTEST_SKIP() << "the probe must drop to another user, which only the superuser can";

    enum Answer { kFailedCleanly = 0, kLoaded = 1, kTouched = 2, kRaised = 3 };
    for (const std::string& path : {PathOf("private.json"), PathOf("closed/inside.json")}) {
        SCOPED_TRACE(path);
        // The change of user happens in the child, so the parent keeps the rights it needs for the
        // second path and for later tests.
        const int answer = TestSupport::RunForked(
            [&path] {
                try {
                    std::vector<uint8_t> bytes = kMarker;
                    GlobalMemoryBlock block = MarkedBlock();
                    if (QS::LoadBytes(W(path), W("QSJSON"), bytes) == QS::QS_S_OK ||
                        LoadBytesToHGlobal(W(path), W("QSJSON"), block) == QS::QS_S_OK)
                        return kLoaded;
                    return bytes == kMarker && BlockBytes(block) == kMarker ? kFailedCleanly : kTouched;
                } catch (...) {
                    return kRaised;
                }
            },
            TestSupport::kNobody);
        EXPECT_EQ(answer, kFailedCleanly);
    }
}

} // namespace ResourceLoadingTests
