#include "QSFramework/Midi/MidiNotificationData.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace QS {

LMidiCaptureNotificationData::LMidiCaptureNotificationData(LRefCountedObject* source, const WString& deviceName)
    : mSource(source), mDeviceName(deviceName)
{
}

RCPtr<LMidiCaptureNotificationData> LMidiCaptureNotificationData::Create(LRefCountedObject* source,
                                                                         const WString& deviceName)
{
    // Storage from the class's own pool (PoolAllocated).
    return RCPtr<LMidiCaptureNotificationData>(new LMidiCaptureNotificationData(source, deviceName));
}

void LMidiCaptureNotificationData::SetBytes(const uint8_t* bytes, uint32_t count)
{
    mBytes.SetBufferCount(0);
    AppendBytes(bytes, count);
}

void LMidiCaptureNotificationData::AppendBytes(const uint8_t* bytes, uint32_t count)
{
    if (bytes == nullptr || count == 0)
        return;
    const uint32_t old = mBytes.GetCount();
    if (static_cast<uint64_t>(old) + count > UINT32_MAX)
        return;
    // A refused growth keeps the bytes there were: a record is never half written.
    if (mBytes.SetBufferCount(old + count) != old + count) {
        mBytes.SetBufferCount(old);
        return;
    }
    std::memcpy(mBytes.GetBuffer() + old, bytes, count);
}

WString LMidiCaptureNotificationData::ToString() const
{
    // The device, the time and the first bytes: enough to tell messages apart in a log.
    constexpr uint32_t kShownBytes = 8;
    std::string text = "MIDI ";
    text += mDeviceName.ToUtf8().GetString();
    char part[32];
    std::snprintf(part, sizeof part, " @%u:", static_cast<unsigned>(mTime));
    text += part;
    const uint32_t count = mBytes.GetCount();
    const signed char* data = mBytes.GetBuffer();
    for (uint32_t i = 0; i < count && i < kShownBytes; ++i) {
        std::snprintf(part, sizeof part, " %02X", static_cast<unsigned>(static_cast<uint8_t>(data[i])));
        text += part;
    }
    if (count > kShownBytes) {
        std::snprintf(part, sizeof part, " ... (%u bytes)", static_cast<unsigned>(count));
        text += part;
    }
    return WString(text.c_str());
}

} // namespace QS
