// The stream reader cutting a stream of framed messages of 64 bytes and of 64 KiB from
// an in-memory source, with receive buffers recycled as a receive thread's pool does,
// against memcpy of the same bytes. Reports x_baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Lissek/Common/NetworkConnectionSendBuffer.h"
#include "Lissek/Network/NetworkSocket.h"
#include "Lissek/Network/NetworkStreamReader.h"
#include "bench/Support/InRunBaseline.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kStreamBytes = 1u << 20;

// Frames written from the wire layout: magic, nine little-endian words, payload.
Bytes FramedStream(uint32_t payloadSize)
{
    static const uint8_t kMagic[16] = {0x13, 0xE1, 0x5C, 0x78, 0x28, 0x1E, 0xB6, 0x42,
                                       0xB3, 0x3D, 0x69, 0x0F, 0x16, 0xE3, 0x5C, 0x7E};
    Bytes stream;
    for (uint32_t sequence = 0; stream.size() < kStreamBytes; ++sequence) {
        stream.insert(stream.end(), kMagic, kMagic + 16);
        const uint32_t words[9] = {52 + payloadSize, 52, 2, 0, 2, sequence, 0, 0, 0};
        for (uint32_t word : words)
            for (int shift = 0; shift < 32; shift += 8)
                stream.push_back(static_cast<uint8_t>(word >> shift));
        stream.insert(stream.end(), payloadSize, static_cast<uint8_t>(sequence));
    }
    return stream;
}

// A socket whose bytes are all waiting: every read copies as much as asked.
class MemorySource final : public QS::INetworkByteSource {
public:
    explicit MemorySource(const Bytes& stream) : mStream(stream) {}
    void Rewind() { mPos = 0; }
    bool AtEnd() const { return mPos == mStream.size(); }

    int32_t Read(uint8_t* into, uint32_t capacity, uint32_t& bytesRead) override
    {
        bytesRead = static_cast<uint32_t>(std::min<size_t>(capacity, mStream.size() - mPos));
        std::memcpy(into, mStream.data() + mPos, bytesRead);
        mPos += bytesRead;
        return QS::NETWORK_NO_ERROR;
    }

private:
    const Bytes& mStream;
    size_t mPos = 0;
};

// A receive thread's pool: the first buffer nobody else holds, else a new one.
class ReceivePool final : public QS::INetworkBufferSource {
public:
    QS::RCPtr<QS::LNetworkConnectionSendBuffer> TakeBuffer() override
    {
        for (const auto& bufferRCPtr : mBuffers) {
            if (bufferRCPtr->GetRefCount() == 1) {
                bufferRCPtr->Resize(QS::NetworkFraming::kMaxDatagramPayload);
                return bufferRCPtr;
            }
        }
        mBuffers.emplace_back(new QS::LNetworkConnectionSendBuffer(QS::NetworkFraming::kMaxDatagramPayload));
        return mBuffers.back();
    }

private:
    std::vector<QS::RCPtr<QS::LNetworkConnectionSendBuffer>> mBuffers;
};

void BM_ReaderCutsMessages(benchmark::State& state)
{
    const Bytes stream = FramedStream(static_cast<uint32_t>(state.range(0)));
    Bytes copy(stream.size());
    MemorySource source(stream);
    ReceivePool pool;
    QS::LNetworkStreamReader reader(pool);
    size_t messages = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            source.Rewind();
            while (!source.AtEnd() || !reader.NeedsWait()) {
                QS::RCPtr<QS::LNetworkConnectionSendBuffer> messageRCPtr;
                if (reader.Step(source, messageRCPtr) != QS::NETWORK_NO_ERROR) {
                    state.SkipWithError("read failed");
                    return;
                }
                if (messageRCPtr)
                    ++messages;
            }
        },
        [&] {
            std::memcpy(copy.data(), stream.data(), stream.size());
            benchmark::ClobberMemory();
        });
    benchmark::DoNotOptimize(messages);
    state.counters["bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(BM_ReaderCutsMessages)->Arg(64)->Arg(64 << 10);

} // namespace

BENCHMARK_MAIN();
