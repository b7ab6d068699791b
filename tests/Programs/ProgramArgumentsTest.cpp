// The server and the service started by hand with command lines they cannot use: each
// keeps the exit status it is known by and says on its standard error what was wrong,
// with the forms it takes, or for a failed installation which folder and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/SpawnedProgram.h"

namespace ProgramArgumentsTests {

using TestSupport::DeadlineMs;
using TestSupport::SpawnedProgram;

// What a finished program left behind. The initial -1 lies outside the 0 to 255 a real exit status
// can have.
struct Ended {
    int exitStatus = -1;
    std::vector<std::string> lines; // its standard output and error
};

// Reads the output to its end before waiting for the exit, so that a program with much to say
// cannot stall on output nobody takes. Each read and the final wait have a time limit of their
// own, so a hanging program fails the test instead of blocking it.
Ended RunToTheEnd(std::vector<std::string> arguments)
{
    SpawnedProgram program(std::move(arguments), SpawnedProgram::Errors::WithOutput);
    Ended ended;
    std::string line;
    SpawnedProgram::LineEnd end;
    while ((end = program.ReadLine(line, DeadlineMs(20'000))) == SpawnedProgram::LineEnd::Newline)
        ended.lines.push_back(line);
    // A last line without its newline is kept but marked, so it cannot equal an expected line.
    // After any other end, such as a timeout, the partial line is dropped.
    if (end == SpawnedProgram::LineEnd::EndOfOutput && !line.empty())
        ended.lines.push_back(line + " (no newline)");
    ended.exitStatus = program.WaitExit(DeadlineMs(20'000));
    return ended;
}

// Compared word for word as the tail of the server's message, so a change of wording in the
// program has to be repeated here.
constexpr const char* kServerUsage =
    "usage: Pardune DeviceID=\"DeviceID<32 hexadecimal digits of the product id><32 of the instance id>\" "
    "(the monitor service and the client library start it so)";

TEST(ProgramArguments, TheServerSaysWhatItTakes)
{
    TestSupport::TempRoots roots;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string line;
    };
    // Expected for a missing, an unrelated and an empty argument alike; only a value that is
    // present but malformed is quoted back.
    const std::string noId = std::string("Pardune: no DeviceID=\"...\" argument with a device id in it; ") + kServerUsage;
    const Case kCases[] = {
        {"no argument", {}, noId},
        {"a request for help", {"--help"}, noId},
        {"an empty id", {"DeviceID="}, noId},
        {"an id of another form", {"DeviceID=nosuch"}, std::string("Pardune: \"nosuch\" is not a device id; ") + kServerUsage},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{PARDUNE_PROGRAM};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Ended ended = RunToTheEnd(arguments);
        // The parent sees only the low eight bits of an exit status, which turns -1 into 255.
        EXPECT_EQ(ended.exitStatus, 255); // -1
        // The whole output is compared, so one additional line also fails the case.
        EXPECT_EQ(ended.lines, std::vector<std::string>{c.line});
    }
}

TEST(ProgramArguments, TheServiceSaysWhatItTakesAndWhyAnInstallationFailed)
{
    TestSupport::TempRoots roots;
    namespace fs = std::filesystem;
    const fs::path units = roots.Folder() / "units";
    fs::create_directories(units);
    // A folder where the unit file goes: the unit cannot be written, whoever runs it.
    const fs::path taken = roots.Folder() / "taken-units";
    fs::create_directories(taken / "koldivant-obrelle.service");
    // A regular file, passed below as the unit folder to provoke the refusal.
    std::ofstream(roots.Folder() / "file") << "x";

    const std::string takes =
        " is not an argument it takes; it takes /install or /uninstall (or -install, -uninstall), or none to run as the service";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        fs::path unitFolder;
        int exitStatus;
        std::vector<std::string> lines;
    };
    // Arguments are acted on from left to right: with /install and an empty argument the unit is
    // written first and the refusal follows, which the check after the loop relies on. The status
    // 1063 % 256 is 39, the part of 1063 that fits an exit status.
    const Case kCases[] = {
        {"a request for help", {"--help"}, units, 160, {"KOLDIVANT Obrelle: \"--help\"" + takes}},
        {"a switch without its sign", {"install"}, units, 160, {"KOLDIVANT Obrelle: \"install\"" + takes}},
        {"an empty last argument after an installation",
         {"/install", ""},
         units,
         160,
         {"KOLDIVANT Obrelle: an empty argument (two spaces in a row, or one at either end)" + takes}},
        {"no unit folder",
         {"/install"},
         roots.Folder() / "file",
         1063 % 256,
         {"KOLDIVANT Obrelle: Couldn't open service manager: the unit folder " + (roots.Folder() / "file").string() +
          " (KOLDIVANT_UNIT_DIR) cannot be used: not a folder"}},
        {"a unit that cannot be written",
         {"/install"},
         taken,
         6,
         {"KOLDIVANT Obrelle: Couldn't create service: " + (taken / "koldivant-obrelle.service").string() +
          " cannot be written: Is a directory"}},
    };
    // The unit folder is set anew for each case, as the started program takes it from the
    // environment. TempRoots does not look after this variable, so the test clears it itself at
    // the end.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ::setenv("KOLDIVANT_UNIT_DIR", c.unitFolder.c_str(), 1);
        std::vector<std::string> arguments{OBRELLE_PROGRAM};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Ended ended = RunToTheEnd(arguments);
        EXPECT_EQ(ended.exitStatus, c.exitStatus);
        EXPECT_EQ(ended.lines, c.lines);
    }
    EXPECT_TRUE(fs::is_regular_file(units / "koldivant-obrelle.service")) << "installed before the empty argument";
    ::unsetenv("KOLDIVANT_UNIT_DIR");
}

// A runtime root that cannot be made: the platform's line names the folder and the
// reason, and the service's own line says what it needed the root for.
TEST(ProgramArguments, TheServiceSaysWhyItCouldNotStart)
{
    // Its destructor also gives back the runtime root variable overridden below, so no clearing is
    // needed here.
    TestSupport::TempRoots roots;
    std::ofstream(roots.Folder() / "file") << "x";
    // A path below a regular file cannot be made by any user, root included, whereas a folder with
    // its rights taken away would not stop root.
    const std::string runtime = (roots.Folder() / "file" / "run").string();
    ::setenv("KOLDIVANT_RUNTIME_DIR", runtime.c_str(), 1);
    const Ended ended = RunToTheEnd({OBRELLE_PROGRAM});
    // The message shows the same code in hexadecimal: 0x427 is 1063, seen by the parent as 39.
    EXPECT_EQ(ended.exitStatus, 1063 % 256);
    // The order counts too: the platform's line with the cause comes before the service's own.
    EXPECT_EQ(ended.lines, (std::vector<std::string>{
                               "the runtime root (KOLDIVANT_RUNTIME_DIR): " + runtime + " cannot be made: Not a directory",
                               "KOLDIVANT Obrelle: Error: 0x00000427 - the service could not start: its single-instance "
                               "lock below the runtime root could not be made",
                           }));
}

} // namespace ProgramArgumentsTests
