#pragma once
// The MIDI communication object the control panel uses: the process-wide instance, the
// lists of the capture and render ports it opened, opening by name (a port already
// open on the same device is handed out again), rescans that announce a port's
// connection lost or regained, and sending. "Winmm" names the system MIDI interface
// beneath it, which the platform's MIDI facility stands for.
//
// Threading: GetInstance on the UI thread. The port-list lock is re-entrant: a rescan
// holds it while it reopens ports. Send takes no lock of this object, only the port's
// device lock while it hands the device a message, so a rescan on another thread cannot
// close the device under it; one long message at a time per port is kept by the port's
// completion light.
#include <cstdint>

#include "QSFramework/Midi/MidiCommBase.h"
#include "QSFramework/Midi/WinmmMidiPorts.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"

namespace QS {

class LWinmmMidiComm : public LMidiCommBase {
public:
    // A new reference to the process-wide object, made on first use.
    static RCPtr<LMidiCommInterface> GetInstance();
    // How long Send waits for a long message; tests shorten it, the product keeps 10000.
    static void SetLongMessageWaitMs(uint32_t ms);

    Result RescanInputPorts(const RefCountedObjectRCPtr& portRCPtr) override;
    Result RescanOutputPorts(const RefCountedObjectRCPtr& portRCPtr) override;
    Result RescanAllPorts() override;
    Result OpenCapturePort(const WString& name, RefCountedObjectRCPtr& portRCPtr, bool allowAmbiguous) override;
    Result OpenRenderPort(const WString& name, RefCountedObjectRCPtr& portRCPtr, bool allowAmbiguous) override;
    Result SendBuffer(const RefCountedObjectRCPtr& portRCPtr, const ConstRCPtr<LIBuffer>& bufferRCPtr) override;
    Result SendBytes(const RefCountedObjectRCPtr& portRCPtr, const Array<signed char>& bytes) override;

    // For the ports: takes the port out of its list. 0, or QS_E_FAIL when it is not there.
    Result RemoveCapturePort(LWinmmMidiCapturePort* port);
    Result RemoveRenderPort(LWinmmMidiRenderPort* port);

    Result ReleaseInternalReferences() override;
    WString ToString() const override;

private:
    LWinmmMidiComm();
    ~LWinmmMidiComm() override;

    Result Send(const RefCountedObjectRCPtr& portRCPtr, const uint8_t* bytes, uint32_t count);
    // Posts a port's connection change to the status centre and distributes it here.
    void AnnounceConnection(const WChar* id, LRefCountedObject* port, const WString& deviceName, bool connected);
    // What the capture and render sides share: opening by name into a list, a rescan
    // announcing `statusId`, and taking a port out of its list.
    template <class Port>
    Result OpenPort(RCPtrArray<Port, 1, 0>& ports, Result (*enumerate)(MidiPortNames&), const WString& name,
                    RefCountedObjectRCPtr& portRCPtr, bool allowAmbiguous);
    template <class Port>
    Result RescanPort(const RefCountedObjectRCPtr& portRCPtr, const WChar* statusId);
    template <class Port>
    Result RemovePort(RCPtrArray<Port, 1, 0>& ports, Port* port);

    RCPtrArray<LWinmmMidiCapturePort, 1, 0> mCapturePorts;
    RCPtrArray<LWinmmMidiRenderPort, 1, 0> mRenderPorts;
    Mutex mPortListLock;
};

} // namespace QS
