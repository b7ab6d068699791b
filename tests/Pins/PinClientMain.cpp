// The pin test client as a program of its own, so that the tests can run several of
// them at once against one driver host and kill one mid-stream.
//
//   koldivant_pin_client loopback <render reference> <capture reference> <play bits>
//                        <capture bits> <seed> <frames>
//       plays a known signal and checks it came back; prints "latency <samples>" and
//       exits 0, or prints the failure and exits 1;
//   koldivant_pin_client stream <render reference>
//       streams silence without end, stepping the clock; prints "streaming" once the
//       pin runs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/Pins/PinClient.h"

namespace {

constexpr uint32_t kFrameBytes = 480 * 4;
constexpr uint32_t kQueued = 8;

int Stream(const std::string& reference)
{
    PinTest::ClientPin pin;
    const std::string path = PinTest::FindInterface(PinTest::kRenderClass, reference);
    if (path.empty() || pin.Open(path, 0, PinTest::AudioFormat(2, 48000, 16)) < 0 ||
        pin.Pin().MapBuffer(kQueued * kFrameBytes) < 0 || pin.SetState(PinTest::kPause) < 0)
        return 1;
    for (uint32_t f = 0; f < kQueued; ++f)
        pin.Pin().Submit(f, f * kFrameBytes, kFrameBytes, kFrameBytes);
    if (pin.SetState(PinTest::kRun) < 0)
        return 1;
    std::printf("streaming\n");
    std::fflush(stdout);
    PinTest::HostControl host;
    for (;;) {
        if (host.Command("step 1").rfind("ok", 0) != 0)
            return 1;
        Platform::StreamFrameCompletion done;
        while (pin.Pin().WaitCompletion(done, 0))
            pin.Pin().Submit(done.id, done.id * kFrameBytes, kFrameBytes, kFrameBytes);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "loopback" && argc == 8) {
        const PinTest::LoopbackResult result =
            PinTest::RunLoopback(argv[2], argv[3], uint16_t(std::atoi(argv[4])), uint16_t(std::atoi(argv[5])),
                                 uint32_t(std::atoi(argv[6])), uint32_t(std::atoi(argv[7])));
        if (!result.passed) {
            std::printf("failed: %s\n", result.failure.c_str());
            return 1;
        }
        std::printf("latency %llu\n", static_cast<unsigned long long>(result.latencySamples));
        return 0;
    }
    if (mode == "stream" && argc == 3)
        return Stream(argv[2]);
    std::fprintf(stderr, "usage: koldivant_pin_client loopback <render> <capture> <play bits> <capture bits> "
                         "<seed> <frames> | stream <render>\n");
    return 2;
}
