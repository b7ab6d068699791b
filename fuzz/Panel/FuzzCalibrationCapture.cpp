// The calibration dialog's walk of captured MIDI blocks over blocks of any bytes, with
// a reply awaited or not (the first byte says which). The live value may change only
// to the value of a crossfader move (BF 08 vv, all three bytes in the block) while no
// reply is awaited; the result only to what a whole 10-byte reply that ends the block
// says, while one is. The block is an exactly sized copy on the heap, so a read past
// its end shows under the address sanitizer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "Panel/UI/Common/CalibrationCapture.h"

namespace {

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

bool HasMove(const uint8_t* block, size_t size, uint8_t value)
{
    for (size_t i = 0; i + 2 < size; ++i) {
        if (block[i] == 0xBF && block[i + 1] == 0x08 && block[i + 2] == value)
            return true;
    }
    return false;
}

// A reply of the mixer that ends the block, with the result it says.
bool HasReply(const uint8_t* block, size_t size, uint32_t result)
{
    static const uint8_t kHeader[] = {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00};
    if (size < 10)
        return false;
    const uint8_t* reply = block + size - 10;
    return std::memcmp(reply, kHeader, sizeof kHeader) == 0 &&
           result == (reply[8] == 0x01 ? QS::kCalibrationSucceeded : QS::kCalibrationFailed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool waiting = (data[0] & 1) != 0;
    const size_t blockSize = size - 1;
    std::unique_ptr<uint8_t[]> block(new uint8_t[blockSize]);
    if (blockSize > 0)
        std::memcpy(block.get(), data + 1, blockSize);

    QS::CalibrationCaptureState state;
    state.waiting.store(waiting);
    QS::WalkCapturedBlock(std::span<const uint8_t>(block.get(), blockSize), state);

    Require(state.waiting.load() == waiting);
    const uint8_t live = state.liveValue.load();
    if (live != QS::kNoLiveValue)
        Require(!waiting && HasMove(block.get(), blockSize, live));
    const uint32_t result = state.result.load();
    if (result != QS::kCalibrationNoResult)
        Require(waiting && HasReply(block.get(), blockSize, result));
    return 0;
}
