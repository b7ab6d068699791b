#pragma once
// The mixer's buffer size and its range as the driver holds them, read by another host
// program through the client library: the program, run with "get", prints
// "size <n>" and "range <minimum> <maximum> <granularity>" (granularity -1: the sizes
// double) and exits 0.
//
//   std::optional<DriverBuffer> buffer = TestSupport::ReadDriverBuffer(HOST_CLIENT_PROGRAM, 15'000);
//
// Threading: the caller's thread; the program runs as a child of its own.
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "tests/Support/Deadlines.h"
#include "tests/Support/SpawnedProgram.h"

namespace TestSupport {

struct DriverBuffer {
    int32_t size = -1;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t granularity = 0;

    bool Doubling() const { return granularity == -1; }
    bool AtMaximum() const { return size >= maximum; }
    // The size one step up from the current one, capped at the maximum.
    int32_t NextStep() const
    {
        const int64_t next = Doubling() ? int64_t{size} * 2 : int64_t{size} + granularity;
        return static_cast<int32_t>(next < maximum ? next : maximum);
    }
    // A size other than the current one: one step up, or down from the maximum.
    int32_t NextPick() const
    {
        if (AtMaximum())
            return Doubling() ? size / 2 : size - granularity;
        return NextStep();
    }
};

// Runs `program get` and reads what it prints; nothing when it fails or says less.
inline std::optional<DriverBuffer> ReadDriverBuffer(const std::string& program, int timeoutMs)
{
    SpawnedProgram client({program, "get"}, SpawnedProgram::Errors::Inherited);
    DriverBuffer buffer;
    bool sized = false;
    bool ranged = false;
    std::string line;
    while (client.ReadLine(line, DeadlineMs(timeoutMs)) == SpawnedProgram::LineEnd::Newline) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "size")
            sized = static_cast<bool>(in >> buffer.size);
        else if (word == "range")
            ranged = static_cast<bool>(in >> buffer.minimum >> buffer.maximum >> buffer.granularity);
    }
    if (client.WaitExit(DeadlineMs(timeoutMs)) != 0 || !sized || !ranged)
        return std::nullopt;
    return buffer;
}

} // namespace TestSupport
