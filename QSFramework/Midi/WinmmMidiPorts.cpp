#include "QSFramework/Midi/WinmmMidiPorts.h"

#include "QSFramework/Midi/WinmmMidiComm.h"

namespace QS {

LWinmmMidiCapturePort::MidiCaptureBuffer::MidiCaptureBuffer() = default;
LWinmmMidiCapturePort::MidiCaptureBuffer::~MidiCaptureBuffer() = default;
uint32_t LWinmmMidiCapturePort::MidiCaptureBuffer::Prepare(Platform::MidiInput*) { return Platform::kMidiError; }
uint32_t LWinmmMidiCapturePort::MidiCaptureBuffer::Requeue() { return 1; }
void LWinmmMidiCapturePort::MidiCaptureBuffer::Unprepare() {}

LWinmmMidiCapturePort::LWinmmMidiCapturePort(const WString& portName, LWinmmMidiComm* owner)
    : mOwnerRCPtr(owner), mPortName(portName)
{
}
LWinmmMidiCapturePort::~LWinmmMidiCapturePort() = default;
RCPtr<LWinmmMidiCapturePort> LWinmmMidiCapturePort::Create(const WString&, LWinmmMidiComm*) { return nullptr; }
uint32_t LWinmmMidiCapturePort::Open() { return Platform::kMidiNoDevice; }
void LWinmmMidiCapturePort::Close() {}
uint32_t LWinmmMidiCapturePort::Start() { return Platform::kMidiInvalidHandle; }
bool LWinmmMidiCapturePort::IsDevicePresent() const { return false; }
Result LWinmmMidiCapturePort::ReleaseInternalReferences() { return LRefCountedObject::ReleaseInternalReferences(); }
WString LWinmmMidiCapturePort::ToString() const { return WString("LWinmmMidiCapturePort"); }
void LWinmmMidiCapturePort::MidiInProc(void*, Platform::MidiInputEvent, uintptr_t, uintptr_t) {}
void LWinmmMidiCapturePort::OnShortMessage(uint32_t, uint32_t) {}
void LWinmmMidiCapturePort::OnBuffer(Platform::MidiBuffer*, bool) {}
void LWinmmMidiCapturePort::AppendSysEx(const uint8_t*, int32_t, bool) {}

LWinmmMidiRenderPort::LWinmmMidiRenderPort(const WString& portName, LWinmmMidiComm* owner)
    : mPortName(portName), mOwnerRCPtr(owner)
{
}
LWinmmMidiRenderPort::~LWinmmMidiRenderPort() = default;
RCPtr<LWinmmMidiRenderPort> LWinmmMidiRenderPort::Create(const WString&, LWinmmMidiComm*) { return nullptr; }
uint32_t LWinmmMidiRenderPort::Open() { return Platform::kMidiNoDevice; }
void LWinmmMidiRenderPort::Close() {}
bool LWinmmMidiRenderPort::IsDevicePresent() const { return false; }
bool LWinmmMidiRenderPort::SetPendingMessage(std::unique_ptr<LongMessage>) { return false; }
bool LWinmmMidiRenderPort::ReleaseFinishedMessage() { return false; }
Result LWinmmMidiRenderPort::ReleaseInternalReferences() { return LRefCountedObject::ReleaseInternalReferences(); }
WString LWinmmMidiRenderPort::ToString() const { return WString("LWinmmMidiRenderPort"); }
void LWinmmMidiRenderPort::MidiOutProc(void*, Platform::MidiOutputEvent, Platform::MidiBuffer*) {}

} // namespace QS
