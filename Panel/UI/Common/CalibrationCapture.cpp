#include "Panel/UI/Common/CalibrationCapture.h"

#include <algorithm>
#include <array>

namespace QS {

namespace {

constexpr uint8_t kCrossfaderStatus = 0xBF; // control change, channel 16
constexpr uint8_t kCrossfaderController = 0x08;
constexpr uint8_t kSysExStart = 0xF0;
constexpr size_t kReplyLength = 10;
// Bytes 1 to 7 of the reply; byte 8 is the result, byte 9 is not looked at.
constexpr std::array<uint8_t, 7> kReplyHeader = {0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00};
constexpr uint8_t kReplySuccess = 0x01;

// Running status is not followed and the undefined statuses say nothing of their
// length, so those stop the walk (length 0).
struct StatusLength {
    uint8_t first;
    uint8_t last;
    uint8_t length;
};
constexpr StatusLength kStatusLengths[] = {
    {0x80, 0xBF, 3}, // note off, note on, aftertouch, control change
    {0xC0, 0xDF, 2}, // program change, channel pressure
    {0xE0, 0xEF, 3}, // pitch bend
    {0xF0, 0xF0, 0}, // system exclusive: the reply test, then the end
    {0xF1, 0xF1, 2}, // time code quarter frame
    {0xF2, 0xF2, 3}, // song position
    {0xF3, 0xF3, 2}, // song select
    {0xF4, 0xF5, 0},
    {0xF6, 0xF8, 1}, // tune request, end of exclusive, clock
    {0xF9, 0xF9, 0},
    {0xFA, 0xFC, 1}, // start, continue, stop
    {0xFD, 0xFD, 0},
    {0xFE, 0xFF, 1}, // active sensing, reset
};

} // namespace

uint32_t CapturedMessageLength(uint8_t status)
{
    for (const StatusLength& row : kStatusLengths) {
        if (status >= row.first && status <= row.last)
            return row.length;
    }
    return 0;
}

void WalkCapturedBlock(std::span<const uint8_t> bytes, CalibrationCaptureState& state)
{
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t status = bytes[i];
        if (status == kCrossfaderStatus) {
            if (n - i >= 3 && !state.waiting.load() && bytes[i + 1] == kCrossfaderController)
                state.liveValue.store(bytes[i + 2]);
            i += 3;
            continue;
        }
        if (status == kSysExStart) {
            // The reply is a block of its own or the end of one, never followed by more.
            if (state.waiting.load() && n - i == kReplyLength &&
                std::equal(kReplyHeader.begin(), kReplyHeader.end(), bytes.begin() + static_cast<ptrdiff_t>(i + 1)))
                state.result.store(bytes[i + 8] == kReplySuccess ? kCalibrationSucceeded : kCalibrationFailed);
            return;
        }
        const uint32_t length = CapturedMessageLength(status);
        if (length == 0)
            return;
        i += length;
    }
}

} // namespace QS
