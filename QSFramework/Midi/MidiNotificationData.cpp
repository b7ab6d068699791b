#include "QSFramework/Midi/MidiNotificationData.h"

namespace QS {

LMidiCaptureNotificationData::LMidiCaptureNotificationData(LRefCountedObject* source, const WString& deviceName)
    : mSource(source), mDeviceName(deviceName)
{
}

RCPtr<LMidiCaptureNotificationData> LMidiCaptureNotificationData::Create(LRefCountedObject* source,
                                                                         const WString& deviceName)
{
    return RCPtr<LMidiCaptureNotificationData>(new LMidiCaptureNotificationData(source, deviceName));
}

void LMidiCaptureNotificationData::SetBytes(const uint8_t*, uint32_t) {}

void LMidiCaptureNotificationData::AppendBytes(const uint8_t*, uint32_t) {}

WString LMidiCaptureNotificationData::ToString() const { return WString("LMidiCaptureNotificationData"); }

} // namespace QS
