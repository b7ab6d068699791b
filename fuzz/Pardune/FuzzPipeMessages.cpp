// Arbitrary bytes on a client's command pipe, cut into pieces as a client would write
// them. Whatever the server takes off the pipe must be whole messages with sound
// headers, none longer than what was sent, each lying within one piece unless it
// begins one; every synchronous request gets one well-formed values message, and
// nothing else gets a reply.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Lissek/Common/PipeMessageReader.h"
#include "Lissek/Common/PipeProtocol.h"
#include "Pardune/ServerApp/ClientConnection.h"
#include "Platform/NamedPipe.h"
#include "Platform/Paths.h"
#include "fuzz/FuzzRoots.h"

namespace {

// Inputs larger than this would not fit the system's socket buffers when written before
// they are read on this one thread.
constexpr size_t kMaxInput = 16 * 1024;
constexpr const char* kPipeName = "\\\\.\\pipe\\Sfuzz";

// A device of a few values in memory.
class FuzzDevice : public LConnectedDevice {
public:
    int32_t CollectParamValues(int32_t, int32_t) override { return 0; }
    int32_t GetParamValue(const QS::ParamDescriptor& descriptor, QS::Variant& outValue) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        outValue.Clear();
        const uint32_t slot = static_cast<uint32_t>(descriptor.mID) % kSlots;
        if (mValues[slot].IsEmpty())
            return QS::QS_E_FAIL;
        outValue = mValues[slot];
        return 0;
    }
    int32_t SetParamValue(const QS::ParamDescriptor& descriptor, const QS::Variant& value) override
    {
        if (descriptor.mID == QS::kPipeCommandConnectionState)
            return 1;
        std::lock_guard<std::mutex> guard(mLock);
        mValues[static_cast<uint32_t>(descriptor.mID) % kSlots] = value;
        return descriptor.mID % 3 == 0 ? QS::QS_E_FAIL : 0;
    }
    bool IsConnected() override { return false; }
    bool IsMeterParam(int32_t) override { return false; }
    uint32_t GetNotifyDelay() override { return 50; }
    int32_t SetNotifyDelay(uint32_t) override { return 0; }
    int32_t GetDeviceIdentifier(QS::DeviceIdentifier&) override { return 0; }
    QS::WString GetUserDefinedName() override { return QS::WString(); }

private:
    static constexpr uint32_t kSlots = 16;
    std::mutex mLock;
    QS::Variant mValues[kSlots];
};

struct Rig {
    Rig()
    {
        ::setenv(Platform::kRuntimeDirVariable, (folder + "/run").c_str(), 1);
        if (listener.Create(kPipeName, Platform::PipeMode::Message) != Platform::PipeStatus::Ok)
            std::abort();
    }
    ~Rig() { listener.Close(); }

    std::string folder = FuzzSupport::ProcessRoot("koldivant-fuzz-pipes");
    Platform::PipeListener listener;
    QS::RCPtr<FuzzDevice> device{new FuzzDevice};
    // Never started: the fuzzer hands it the messages itself, on this thread.
    QS::RCPtr<QS::LClientConnection> connection{
        new QS::LClientConnection(device, Platform::PipeConnection(), Platform::PipeConnection())};
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckReply(const QS::PipeMessageHeader& request, const std::vector<uint8_t>& reply)
{
    if (request.kind != QS::PipeMessageKind::SyncRequest) {
        Check(reply.empty());
        return;
    }
    QS::PipeMessageHeader header;
    Check(QS::CheckPipeHeader(reply, header) == QS::PipeHeaderCheck::Complete);
    Check(header.totalLength == reply.size() && header.kind == QS::PipeMessageKind::Values &&
          header.command == QS::kPipeCommandValues);
    QS::ParamValues values;
    QS::ReadPipePayload(reply, values);
    Check(values.GetType() == QS::VariantType::Array);
    const uint32_t count = values.GetArrayCount();
    if (request.command == QS::kPipeCommandRanges || request.command == QS::kPipeCommandDescriptors) {
        Check(count <= QS::LClientConnection::kMaxRequestIDs);
        return;
    }
    // Any other question is about one thing, and the answer names it.
    Check(count == 1);
    QS::Variant value, subAddress;
    int32_t id = 0;
    Check(values.GetAt(0, value, id, subAddress) == 0 && id == request.command);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig rig;
    if (size < 1 || size > kMaxInput)
        return 0;
    // The first byte sets the size of the pieces the client writes, as a client may
    // write a message in several.
    const size_t piece = 256 + static_cast<size_t>(data[0]) * 16;
    const std::span<const uint8_t> stream(data + 1, size - 1);

    Platform::PipeConnection client, server;
    Check(Platform::ConnectPipe(kPipeName, Platform::PipeMode::Message, client) == Platform::PipeStatus::Ok);
    Check(rig.listener.Accept(server, 1000) == Platform::PipeStatus::Ok);
    for (size_t offset = 0; offset < stream.size(); offset += piece)
        Check(client.Write(stream.subspan(offset, std::min(piece, stream.size() - offset))) == Platform::PipeStatus::Ok);
    client.Disconnect();

    QS::PipeMessageReader reader;
    std::vector<uint8_t> reply;
    size_t taken = 0;
    while (reader.ReadMessage(server) == QS::PipeMessageReader::Status::Message) {
        const QS::PipeMessageHeader& header = reader.GetHeader();
        const std::span<const uint8_t> message = reader.GetMessage();
        Check(header.totalLength >= QS::kPipeHeaderSize && header.totalLength <= QS::kMaxPipeMessageSize &&
              message.size() == header.totalLength);
        Check(static_cast<uint32_t>(header.kind) <= static_cast<uint32_t>(QS::PipeMessageKind::SyncRequest));
        // Nothing is skipped, and a message never joins the end of one piece to the next.
        Check(taken % piece == 0 || taken / piece == (taken + message.size() - 1) / piece);
        taken += message.size();
        Check(taken <= stream.size());
        reply.clear();
        rig.connection->Dispatch(header, message, reply);
        CheckReply(header, reply);
    }
    return 0;
}
