/*
 * Maps a MIDI status byte to its USB-MIDI code index number, and such a number to how many MIDI
 * bytes its packet carries.
 */
#include "Streaming/Midi/UsbMidiCodes.h"

namespace Streaming {

uint8_t UsbMidiCodeIndex(uint8_t status)
{
    if (status < 0x80)
        return kNoCodeIndex;
    if (status < 0xF0)
        return uint8_t(status >> 4); // channel messages: 8 to 14
    switch (status) {
    case 0xF1: case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF6: case 0xF7:
        return 5;
    case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF:
        return kCinSingleByte;
    default:
        return kNoCodeIndex; // 0xF0, 0xF4, 0xF5, 0xF9, 0xFD
    }
}

uint32_t UsbMidiByteCount(uint8_t cin)
{
    // The mask lets callers pass a packet's whole byte 0: 0x29 counts as CIN 9, three bytes.
    switch (cin & 0x0F) {
    case 0: case 1:
        return 0;
    case 2: case 6: case 12: case 13:
        return 2;
    case 5: case 15:
        return 1;
    default:
        return 3; // 3, 4, 7 to 11, 14
    }
}

} // namespace Streaming
