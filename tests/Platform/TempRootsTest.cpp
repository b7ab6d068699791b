// The tests' own roots are gone when they go, as any user runs the tests, whatever
// rights a test took away from folders in them, and no link out of them is followed.
// Root removes anything, so under root the roots are made and removed by another user,
// whose rights bind.
#include "tests/Platform/TempRoots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/Platform/ForkedProbe.h"

namespace TempRootsTests {

namespace fs = std::filesystem;

TEST(TempRoots, AreRemovedWhateverRightsATestTookAway)
{
    TestSupport::TempRoots outer;
    // The temporary folder the roots are made in, everyone's as /tmp is.
    const fs::path temporary = outer.Folder() / "tmp";
    fs::create_directories(temporary);
    ASSERT_EQ(::chmod(temporary.c_str(), 01777), 0);
    // What a link in the roots points to, which must outlive them.
    const fs::path outside = outer.Folder() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "kept") << "x";

    enum : int { kGone = 0, kLeft = 1, kNotMade = 2 };
    const uid_t user = ::geteuid() == 0 ? TestSupport::kNobody : static_cast<uid_t>(-1);
    const int result = TestSupport::RunForked(
        [&] {
            ::setenv("TMPDIR", temporary.c_str(), 1);
            fs::path folder;
            {
                TestSupport::TempRoots roots;
                folder = roots.Folder();
                std::error_code failed;
                fs::create_directories(folder / "read-only" / "inner", failed);
                fs::create_directories(folder / "closed" / "deep", failed);
                std::ofstream(folder / "read-only" / "file") << "x";
                std::ofstream(folder / "read-only" / "inner" / "file") << "x";
                std::ofstream(folder / "closed" / "deep" / "file") << "x";
                fs::create_directory_symlink(outside, folder / "read-only" / "link", failed);
                if (failed || ::chmod((folder / "read-only" / "inner").c_str(), 0500) != 0 ||
                    ::chmod((folder / "read-only").c_str(), 0555) != 0 || ::chmod((folder / "closed").c_str(), 0) != 0)
                    return static_cast<int>(kNotMade);
            }
            return static_cast<int>(fs::exists(folder) ? kLeft : kGone);
        },
        user);
    EXPECT_EQ(result, kGone);
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_TRUE(fs::exists(outside / "kept")) << "the link was followed";
}

} // namespace TempRootsTests
