#pragma once
// Collects what the program writes to the narrow debug output while it lives, so a test
// can check what was reported, and how often.
//
//   DebugOutputCapture capture;
//   partRCPtr->Draw(renderer, {10.0f, 10.0f});
//   EXPECT_EQ(capture.Lines().size(), 1u);
//
// Threading: the test's thread; the output's lock is held while the stream is swapped.
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "QSFramework/System/DebugOutput.h"

namespace TestSupport {

class DebugOutputCapture {
public:
    DebugOutputCapture()
    {
        auto lock = QS::GetDebugOutput().Lock();
        mPrevious = QS::GetDebugOutput().Narrow().rdbuf(mText.rdbuf());
    }
    ~DebugOutputCapture()
    {
        auto lock = QS::GetDebugOutput().Lock();
        QS::GetDebugOutput().Narrow().rdbuf(mPrevious);
    }
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    std::string Text() const { return mText.str(); }
    // The text so far, one entry per line, without the line ends.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(mText.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::ostringstream mText;
    std::streambuf* mPrevious = nullptr;
};

} // namespace TestSupport
