#pragma once
// Test documents made from the shipped one by leaving a control out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace PanelTest {

// A copy of the shipped document in the temporary folder without the child named
// `child` (in every skin that has it; `expectedRemovals` says in how many), for a test
// to load and remove again. The children of a top-level descriptor are one block each,
// opening at the same indentation, so a block runs to the next sibling's opening.
inline std::string DocumentWithout(const std::string& child, int expectedRemovals = 2)
{
    std::ifstream in(std::string(PANEL_SKINS_DIR) + "/Application.dsc");
    std::stringstream whole;
    whole << in.rdbuf();
    std::istringstream lines(whole.str());
    const std::string sibling = "      {\"name\": ";
    const std::string start = sibling + "\"" + child + "\"";
    std::string out;
    std::string line;
    bool skipping = false;
    int removed = 0;
    while (std::getline(lines, line)) {
        if (skipping && line.rfind(sibling, 0) == 0)
            skipping = false;
        if (!skipping && line.rfind(start, 0) == 0) {
            skipping = true;
            ++removed;
        }
        if (!skipping)
            out += line + "\n";
    }
    EXPECT_EQ(removed, expectedRemovals) << child;
    // Named for this process too: two runs of the tests at once must not share it.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("panel-without-" + child + "-" + std::to_string(::getpid()) + ".dsc");
    std::ofstream(path) << out;
    return path.string();
}

} // namespace PanelTest
