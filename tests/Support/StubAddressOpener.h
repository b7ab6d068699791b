#pragma once
// A stand-in for the desktop's address handler, for tests that start the real one by
// its name on the PATH: a shell script of that name in a folder of its own, which the
// test puts on PATH. When started it writes its process id, its argument count and
// each argument after its own name on a line of its own to a record file, then "end".
//
//   TestSupport::StubAddressOpener stub(folder);
//   ... PATH=stub.Folder() ... start what opens the address
//   TestSupport::StubAddressOpener::Record record;
//   ASSERT_TRUE(stub.WaitForRecord(DeadlineMs(10'000), record));
//
// The script uses only the shell's own commands, so the PATH may hold its folder alone.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "Platform/AddressOpener.h"

namespace TestSupport {

class StubAddressOpener {
public:
    explicit StubAddressOpener(const std::filesystem::path& folder)
        : mFolder(folder / "opener"), mRecordPath(folder / "opener-record")
    {
        std::filesystem::create_directories(mFolder);
        const std::filesystem::path script = mFolder / std::string(Platform::DesktopOpenerProgram());
        std::ofstream out(script, std::ios::binary);
        out << "#!/bin/sh\n"
               "{\n"
               "  echo \"$$\"\n"
               "  echo \"$#\"\n"
               "  for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done\n"
               "  echo end\n"
               "} > '"
            << mRecordPath.string() << "'\n";
        out.close();
        ::chmod(script.c_str(), 0755);
    }

    // The folder for PATH.
    std::string Folder() const { return mFolder.string(); }
    const std::filesystem::path& RecordPath() const { return mRecordPath; }

    struct Record {
        int processId = 0;
        std::vector<std::string> arguments; // after the program's own name
    };

    // Waits at most `timeoutMs` for a whole record; false when none came.
    bool WaitForRecord(int timeoutMs, Record& record) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (Read(record))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // The script's end has no event to wait on here; look again soon.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    bool Read(Record& record) const
    {
        std::ifstream in(mRecordPath, std::ios::binary);
        if (!in)
            return false;
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (lines.size() < 3 || lines.back() != "end")
            return false;
        record.processId = std::stoi(lines[0]);
        const size_t count = std::stoul(lines[1]);
        if (lines.size() != count + 3)
            return false;
        record.arguments.assign(lines.begin() + 2, lines.end() - 1);
        return true;
    }

    std::filesystem::path mFolder;
    std::filesystem::path mRecordPath;
};

} // namespace TestSupport
