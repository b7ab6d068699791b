// The control panel's MIDI against the driver host: with the host running and a mixer
// plugged in, lists the MIDI ports, opens "Vosk KOLDIVANT" for capture and render,
// sends the crossfader calibration request and prints the mixer's reply and a
// crossfader move as they are captured; then unplugs the mixer in the host, shows a
// rescan finding its port disconnected, plugs it back and shows the port capturing
// again. The crossfader is moved and the mixer unplugged through the host's control
// socket, as a hand and a cable would. Exit 0 when every step did what it should.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/Paths.h"
#include "Platform/Posix/UnixSocket.h"
#include "QSFramework/Midi/WinmmMidiComm.h"
#include "QSFramework/Notification/NotificationClient.h"

namespace {

using namespace QS;
using Bytes = std::vector<uint8_t>;

const WChar* const kCaptured = QSW("NID_MIDI_DATA_CAPTURED");
const WChar* const kInputStatus = QSW("NID_MIDI_INPUT_CONNECTION_STATUS_CHANGED");
const char* const kMixerPort = "Vosk KOLDIVANT";
const Bytes kCalibrationRequest{0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};
constexpr int kWaitMs = 10'000;

std::string Hex(const Bytes& bytes)
{
    std::string text;
    char byte[4];
    for (uint8_t value : bytes) {
        std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", value);
        text += byte;
    }
    return text;
}

// One command on the driver host's control socket; its reply, empty when none came.
std::string HostCommand(const std::string& command)
{
    const int socket = Platform::Posix::ConnectPacketSocket(Platform::RuntimeRoot() + "/host/control");
    if (socket < 0)
        return {};
    std::string reply;
    std::vector<uint8_t> bytes(command.begin(), command.end());
    std::vector<int> descriptors;
    if (Platform::Posix::SendPacket(socket, bytes, {}) &&
        Platform::Posix::ReceivePacket(socket, 1 << 16, 0, bytes, descriptors) == Platform::Posix::ReceiveResult::Message)
        reply.assign(bytes.begin(), bytes.end());
    for (int descriptor : descriptors)
        ::close(descriptor);
    ::close(socket);
    return reply;
}

// What the MIDI object tells its clients: captured messages and connection changes.
class LListener : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr& notificationRCPtr) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const LRefCountedObject* payload = notificationRCPtr->GetPayload().Get();
        if (auto* data = dynamic_cast<const LMidiCaptureNotificationData*>(payload)) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(data->GetData());
            mCaptured.emplace_back(bytes, bytes + data->GetCount());
        }
        if (auto* status = dynamic_cast<const LMidiConnectionStatusChangedNotificationData*>(payload))
            mConnected.push_back(status->GetConnected());
        mChanged.notify_all();
    }

    // The next captured message, or false when none came in time.
    bool NextCaptured(Bytes& bytes)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mChanged.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return !mCaptured.empty(); }))
            return false;
        bytes = mCaptured.front();
        mCaptured.erase(mCaptured.begin());
        return true;
    }

    std::vector<int32_t> TakeConnected()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<int32_t> connected;
        connected.swap(mConnected);
        return connected;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Bytes> mCaptured;
    std::vector<int32_t> mConnected;
};

bool Fail(const char* what)
{
    std::fprintf(stderr, "midi demo: %s\n", what);
    return false;
}

// The host's port the mixer is plugged into, from its list; 0 when there is none.
unsigned MixerHostPort()
{
    std::istringstream list(HostCommand("list"));
    std::string line;
    while (std::getline(list, line)) {
        unsigned port = 0;
        char product[32] = {};
        if (std::sscanf(line.c_str(), "port %u %31s", &port, product) == 2 && std::string(product) == "mixer")
            return port;
    }
    return 0;
}

// What the mixer sends on its own: the answer to a calibration request
// (F0 00 00 17 0D 00 02 00 r F7, r = 01 for success) and each crossfader move (control
// change 8 on channel 16).
enum class Captured { CalibrationAnswer, CrossfaderMove, Other };

Captured KindOf(const Bytes& bytes)
{
    const Bytes answerStart{0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00};
    if (bytes.size() == answerStart.size() + 2 && std::equal(answerStart.begin(), answerStart.end(), bytes.begin()) &&
        bytes.back() == 0xF7)
        return Captured::CalibrationAnswer;
    if (bytes.size() == 3 && bytes[0] == 0xBF && bytes[1] == 0x08)
        return Captured::CrossfaderMove;
    return Captured::Other;
}

// The line for a captured message: what it is, then its bytes.
std::string Label(const Bytes& bytes)
{
    switch (KindOf(bytes)) {
    case Captured::CalibrationAnswer:
        return bytes[8] == 0x01 ? "the mixer's calibration answer (success)" : "the mixer's calibration answer (failure)";
    case Captured::CrossfaderMove: return "a crossfader move to " + std::to_string(bytes[2]) + " (0 to 127)";
    case Captured::Other: break;
    }
    return "a message the mixer does not send of itself";
}

// Prints the next captured message, which must be of the kind expected.
bool PrintNextCaptured(LListener& listener, Captured expected)
{
    Bytes bytes;
    if (!listener.NextCaptured(bytes))
        return Fail(expected == Captured::CalibrationAnswer ? "no calibration answer was captured"
                                                            : "no crossfader move was captured");
    std::printf("captured %s: %s\n", Label(bytes).c_str(), Hex(bytes).c_str());
    if (KindOf(bytes) != expected)
        return Fail("that is not what the step waited for");
    return true;
}

// Rescans the capture port until its connection changes and prints what it became.
bool RescanAndShow(LMidiCommInterface& comm, LListener& listener, const RefCountedObjectRCPtr& portRCPtr)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    Result result = QS_S_OK;
    while ((result = comm.RescanInputPorts(portRCPtr)) == QS_S_OK && std::chrono::steady_clock::now() < deadline)
        ::usleep(20'000); // the device list is polled, as the panel would
    const std::vector<int32_t> connected = listener.TakeConnected();
    if (result != QS_S_FALSE || connected.size() != 1)
        return Fail("the rescan saw no change");
    std::printf("rescan: %s %s\n", kMixerPort, connected[0] != 0 ? "connected" : "disconnected");
    return true;
}

bool Sent(const std::string& command)
{
    const std::string reply = HostCommand(command);
    if (reply.rfind("ok", 0) == 0)
        return true;
    std::fprintf(stderr, "midi demo: the driver host answered \"%s\" to \"%s\"\n", reply.c_str(), command.c_str());
    return false;
}

// The demonstration's steps, with the listener registered.
bool Steps(LMidiCommInterface& comm, LListener& listener)
{
    RefCountedObjectRCPtr inRCPtr, outRCPtr;
    if (comm.OpenCapturePort(WString(kMixerPort), inRCPtr, false) != QS_S_OK ||
        comm.OpenRenderPort(WString(kMixerPort), outRCPtr, false) != QS_S_OK)
        return Fail("the mixer's MIDI port did not open");
    std::printf("opened %s for capture and render\n", kMixerPort);
    const unsigned port = MixerHostPort();
    if (port == 0)
        return Fail("no mixer is plugged into the driver host");

    Array<signed char> request;
    for (uint8_t byte : kCalibrationRequest)
        request.Add(static_cast<signed char>(byte));
    if (comm.SendBytes(outRCPtr, request) != Result(kCalibrationRequest.size()))
        return Fail("the calibration request was not sent");
    std::printf("sent the calibration request: %s\n", Hex(kCalibrationRequest).c_str());
    if (!PrintNextCaptured(listener, Captured::CalibrationAnswer))
        return false;
    std::printf("moving the crossfader to 64 through the driver host\n");
    if (!Sent("fader " + std::to_string(port) + " 64") || !PrintNextCaptured(listener, Captured::CrossfaderMove))
        return false;

    if (!Sent("unplug " + std::to_string(port)))
        return false;
    std::printf("unplugged the mixer\n");
    if (!RescanAndShow(comm, listener, inRCPtr))
        return false;
    const std::string plugged = HostCommand("plug mixer");
    if (plugged.rfind("ok ", 0) != 0)
        return Fail("the mixer was not plugged back");
    std::printf("plugged the mixer back\n");
    if (!RescanAndShow(comm, listener, inRCPtr))
        return false;
    std::printf("moving the crossfader to 127 through the driver host\n");
    return Sent("fader " + plugged.substr(3) + " 127") && PrintNextCaptured(listener, Captured::CrossfaderMove);
}

bool Run()
{
    const RCPtr<LMidiCommInterface> commRCPtr = LWinmmMidiComm::GetInstance();
    MidiPortNames inputs, outputs;
    Array<int32_t> companion;
    if (commRCPtr->GetInputPortNames(inputs, companion) != QS_S_OK ||
        commRCPtr->GetOutputPortNames(outputs, companion) != QS_S_OK)
        return Fail("the MIDI ports could not be listed");
    for (uint32_t i = 0; i < inputs.GetCount(); ++i)
        std::printf("midi input: %s\n", inputs[i].ToUtf8().GetString());
    for (uint32_t i = 0; i < outputs.GetCount(); ++i)
        std::printf("midi output: %s\n", outputs[i].ToUtf8().GetString());

    NotificationClientRCPtr listenerRCPtr(new LListener);
    auto& listener = static_cast<LListener&>(*listenerRCPtr);
    const NotificationDistributorRCPtr distributorRCPtr(commRCPtr);
    if (listener.RegisterForNotification(distributorRCPtr, kCaptured, 0) == nullptr ||
        listener.RegisterForNotification(distributorRCPtr, kInputStatus, 0) == nullptr)
        return Fail("could not listen to the MIDI object");
    const bool ok = Steps(*commRCPtr, listener);
    listener.UnregisterAll();
    return ok;
}

} // namespace

int main()
{
    // Line by line, so whoever reads the demo's output sees each step as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        return Run() ? 0 : 1;
    } catch (...) {
        std::fprintf(stderr, "midi demo: failed\n");
        return 1;
    }
}
