#pragma once
// Runs the platform test child (see Child/ChildMain.cpp) and reads what it prints.
#include <csignal>
#include <string>
#include <vector>

#include "tests/Support/SpawnedProgram.h"

namespace TestSupport {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments) : mProgram(WithProgram(arguments)) {}

    bool Started() const { return mProgram.Started(); }

    // The next line the child prints, without its newline; empty at its end.
    std::string ReadLine()
    {
        std::string line;
        mProgram.ReadLine(line, -1);
        return line;
    }

    void Kill() { mProgram.Signal(SIGKILL); }

    // The exit code, or 128 + the signal that ended it.
    int Wait() { return mProgram.WaitExit(-1); }

private:
    static std::vector<std::string> WithProgram(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{PLATFORM_TEST_CHILD};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    SpawnedProgram mProgram;
};

// Runs the child to its end and answers its first line.
inline std::string RunChild(const std::vector<std::string>& arguments)
{
    ChildProcess child(arguments);
    std::string line = child.ReadLine();
    child.Wait();
    return line;
}

} // namespace TestSupport
