#include "QSFramework/Midi/WinmmMidiComm.h"

namespace QS {

RCPtr<LMidiCommInterface> LWinmmMidiComm::GetInstance() { return nullptr; }
void LWinmmMidiComm::SetLongMessageWaitMs(uint32_t) {}
LWinmmMidiComm::LWinmmMidiComm() = default;
LWinmmMidiComm::~LWinmmMidiComm() = default;
Result LWinmmMidiComm::RescanInputPorts(const RefCountedObjectRCPtr&) { return QS_E_NOTIMPL; }
Result LWinmmMidiComm::RescanOutputPorts(const RefCountedObjectRCPtr&) { return QS_E_NOTIMPL; }
Result LWinmmMidiComm::RescanAllPorts() { return QS_E_NOTIMPL; }
Result LWinmmMidiComm::OpenCapturePort(const WString&, RefCountedObjectRCPtr& portRCPtr, bool)
{
    portRCPtr = nullptr;
    return QS_E_FAIL;
}
Result LWinmmMidiComm::OpenRenderPort(const WString&, RefCountedObjectRCPtr& portRCPtr, bool)
{
    portRCPtr = nullptr;
    return QS_E_FAIL;
}
Result LWinmmMidiComm::SendBuffer(const RefCountedObjectRCPtr&, const ConstRCPtr<LIBuffer>&) { return QS_E_NOTIMPL; }
Result LWinmmMidiComm::SendBytes(const RefCountedObjectRCPtr&, const Array<signed char>&) { return QS_E_NOTIMPL; }
Result LWinmmMidiComm::RemoveCapturePort(LWinmmMidiCapturePort*) { return QS_E_FAIL; }
Result LWinmmMidiComm::RemoveRenderPort(LWinmmMidiRenderPort*) { return QS_E_FAIL; }
Result LWinmmMidiComm::ReleaseInternalReferences() { return LRefCountedObject::ReleaseInternalReferences(); }
WString LWinmmMidiComm::ToString() const { return WString("LWinmmMidiComm"); }
Result LWinmmMidiComm::Send(const RefCountedObjectRCPtr&, const uint8_t*, uint32_t) { return QS_E_NOTIMPL; }

} // namespace QS
