// The MIDI demonstration program against the driver host, as `tools/run test` shows
// it: the mixer's port listed and opened, its calibration answer and a crossfader move
// captured, its port disconnected while unplugged and capturing again once back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/DriverHost/HostProcess.h"
#include "tests/Platform/TempRoots.h"
#include "tests/Support/Deadlines.h"
#include "tests/Support/SpawnedProgram.h"

namespace MidiDemoE2eTests {

using TestSupport::DeadlineMs;
using TestSupport::SpawnedProgram;

TEST(MidiDemo, ShowsTheMixersAnswerItsCrossfaderAndItsPortGoingAndComingBack)
{
    TestSupport::TempRoots roots;
    DriverHostTest::HostProcess host({"--plug", "mixer"});
    ASSERT_TRUE(host.WaitReady());

    SpawnedProgram demo({MIDI_DEMO_PROGRAM});
    std::vector<std::string> steps;
    bool listed = false;
    std::string line;
    while (demo.ReadLine(line, DeadlineMs(60'000)) == SpawnedProgram::LineEnd::Newline) {
        // The machine may list ports of its own beside the mixer's.
        if (line.rfind("midi input: ", 0) == 0 || line.rfind("midi output: ", 0) == 0)
            listed = listed || line == "midi input: Vosk KOLDIVANT";
        else
            steps.push_back(line);
    }
    EXPECT_EQ(demo.WaitExit(DeadlineMs(10'000)), 0);
    EXPECT_TRUE(listed);
    const std::vector<std::string> expected = {
        "opened Vosk KOLDIVANT for capture and render",
        "sent the calibration request: F0 00 00 17 00 25 0E 00 01 00 F7",
        "captured the mixer's calibration answer (success): F0 00 00 17 0D 00 02 00 01 F7",
        "moving the crossfader to 64 through the driver host",
        "captured a crossfader move to 64 (0 to 127): BF 08 40",
        "unplugged the mixer",
        "rescan: Vosk KOLDIVANT disconnected",
        "plugged the mixer back",
        "rescan: Vosk KOLDIVANT connected",
        "moving the crossfader to 127 through the driver host",
        "captured a crossfader move to 127 (0 to 127): BF 08 7F",
    };
    EXPECT_EQ(steps, expected);
}

} // namespace MidiDemoE2eTests
