#pragma once
// The control panel's one way to the MIDI ports: list them, open a capture or render
// port by name, send to it, and hear what it captures. The object is itself a
// distributor: clients register with it for "NID_MIDI_DATA_CAPTURED" (called on the
// MIDI delivery thread, one message at a time, in capture order),
// "NID_MIDI_INPUT_CONNECTION_STATUS_CHANGED" and "NID_MIDI_OUTPUT_CONNECTION_STATUS_CHANGED"
// (called on the thread that rescans). A client that wants its notifications on the
// UI thread registers with a notification centre instead and sets that centre here.
//
//   RCPtr<LMidiCommInterface> midiRCPtr = LWinmmMidiComm::GetInstance();
//   RefCountedObjectRCPtr inRCPtr, outRCPtr;
//   midiRCPtr->OpenCapturePort(WString("Vosk KOLDIVANT"), inRCPtr, false);
//   midiRCPtr->OpenRenderPort(WString("Vosk KOLDIVANT"), outRCPtr, false);
//   midiRCPtr->SendBytes(outRCPtr, request);
//
// Ports are handed out as counted references; a port closes when its last holder lets
// it go. Results are the framework's result codes; nothing throws out of these
// operations.
#include <cstdint>

#include "QSFramework/Midi/MidiNotificationData.h"
#include "QSFramework/Notification/NotificationCenter.h"
#include "QSFramework/Notification/NotificationDistributor.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/Buffer.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

using MidiPortNames = StringArrayT<WChar, char>;

// Decides which captured messages reach the client that owns it. The MIDI object keeps
// its own copy (CreateCopy), so a filter class implements CreateCopy.
class LIMidiFilter : public virtual LRefCountedObject {
public:
    virtual bool Accept(const signed char* bytes, uint32_t count) const = 0;
    // CreateCopy, cast back to a filter.
    RCPtr<LIMidiFilter> Clone() const;
};
using MidiFilterRCPtr = RCPtr<LIMidiFilter>;

class LMidiCommInterface : public LNotificationDistributor {
public:
    // 1 when the port's connection changed (and was announced), 0 when it did not,
    // QS_E_INVALIDARG when it is not a port of that direction.
    virtual Result RescanInputPorts(const RefCountedObjectRCPtr& portRCPtr) = 0;
    virtual Result RescanOutputPorts(const RefCountedObjectRCPtr& portRCPtr) = 0;
    // 0, or QS_E_FAIL when any single rescan failed.
    virtual Result RescanAllPorts() = 0;
    // The port names offered now; the companion array gets one element per name, left
    // at 0. 0, or QS_E_FAIL when a device could not be read (the names read so far stay).
    virtual Result GetInputPortNames(MidiPortNames& names, Array<int32_t>& companion);
    virtual Result GetOutputPortNames(MidiPortNames& names, Array<int32_t>& companion);
    virtual Result QueryDouble(double& value) = 0;
    // 0 when exactly one name matched, 1 when several did and `allowAmbiguous` let the
    // best be taken, QS_E_INVALIDARG when several did without it, QS_E_FAIL when none
    // did or the device cannot be opened; the port is null on every failure.
    virtual Result OpenCapturePort(const WString& name, RefCountedObjectRCPtr& portRCPtr, bool allowAmbiguous) = 0;
    virtual Result OpenRenderPort(const WString& name, RefCountedObjectRCPtr& portRCPtr, bool allowAmbiguous) = 0;
    // The bytes of the message sent, QS_E_INVALIDARG for no render port or no bytes,
    // QS_E_FAIL when the device refused the message or did not finish it in time.
    virtual Result SendBuffer(const RefCountedObjectRCPtr& portRCPtr, const ConstRCPtr<LIBuffer>& bufferRCPtr) = 0;
    virtual Result SendBytes(const RefCountedObjectRCPtr& portRCPtr, const Array<signed char>& bytes) = 0;
    // The centres whose queues also receive every captured message (unfiltered) and
    // every connection change; null switches that off.
    virtual Result SetCaptureNotificationCenter(RCPtr<LNotificationCenter>& previousRCPtr,
                                                const RCPtr<LNotificationCenter>& centerRCPtr) = 0;
    virtual Result GetCaptureNotificationCenter(RCPtr<LNotificationCenter>& centerRCPtr) = 0;
    virtual Result SetStatusNotificationCenter(RCPtr<LNotificationCenter>& previousRCPtr,
                                               const RCPtr<LNotificationCenter>& centerRCPtr) = 0;
    virtual Result GetStatusNotificationCenter(RCPtr<LNotificationCenter>& centerRCPtr) = 0;
    // A copy of the client's filter, or null.
    virtual Result GetFilter(MidiFilterRCPtr& filterRCPtr, const LNotificationReceiver* client) = 0;
    // Keeps a copy of `filter` for the client; null removes the client's filter.
    virtual Result SetFilter(const LNotificationReceiver* client, const LIMidiFilter* filter) = 0;
};
using MidiCommInterfaceRCPtr = RCPtr<LMidiCommInterface>;

} // namespace QS
