// The stream reader cutting a stream of framed messages of 64 bytes and of 64 KiB from
// an in-memory source, with receive buffers recycled as a receive thread's pool does.
// Reports x_baseline against the same cutting written plainly in the same run: the
// stream read once into a receive area, each message found by its magic, its fixed
// fields checked and its bytes copied into a buffer of its own from a pool of shared
// buffers handed out again once nobody holds them; both must cut the same messages.
// x_memcpy is the reader against memcpy of the stream alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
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

// The plain cutter: no sockets, states or counted buffers, the same checks and copies.
class PlainCutter {
public:
    // The messages cut; `payloadBytes` their payloads' bytes.
    size_t Cut(const Bytes& stream, size_t& payloadBytes)
    {
        mReceived.resize(stream.size());
        std::memcpy(mReceived.data(), stream.data(), stream.size()); // the socket's read
        const uint8_t* at = mReceived.data();
        const uint8_t* const end = at + mReceived.size();
        size_t messages = 0;
        payloadBytes = 0;
        while (end - at >= static_cast<ptrdiff_t>(QS::NetworkFraming::kHeaderLength)) {
            if (std::memcmp(at, QS::NetworkFraming::kMagic.data(), 16) != 0) {
                ++at;
                continue;
            }
            const uint32_t total = Word(at, QS::NetworkMessageHeader::kTotalLength);
            const uint32_t header = Word(at, QS::NetworkMessageHeader::kHeaderLength);
            if (Word(at, QS::NetworkMessageHeader::kVersion) != QS::NetworkFraming::kVersion ||
                header != QS::NetworkFraming::kHeaderLength || total < header ||
                total - header > QS::NetworkFraming::kMaxMessagePayload) {
                ++at;
                continue;
            }
            if (end - at < static_cast<ptrdiff_t>(total))
                break;
            std::shared_ptr<Bytes> message = Take(total);
            std::memcpy(message->data(), at, total);
            benchmark::DoNotOptimize(message->data());
            payloadBytes += total - header;
            ++messages;
            at += total;
        }
        return messages;
    }

private:
    static uint32_t Word(const uint8_t* header, size_t offset)
    {
        return uint32_t(header[offset]) | uint32_t(header[offset + 1]) << 8 | uint32_t(header[offset + 2]) << 16 |
               uint32_t(header[offset + 3]) << 24;
    }

    std::shared_ptr<Bytes> Take(size_t size)
    {
        for (const auto& buffer : mPool) {
            if (buffer.use_count() == 1) {
                buffer->resize(size);
                return buffer;
            }
        }
        mPool.push_back(std::make_shared<Bytes>(size));
        return mPool.back();
    }

    Bytes mReceived;
    std::vector<std::shared_ptr<Bytes>> mPool;
};

void BM_ReaderCutsMessages(benchmark::State& state)
{
    const Bytes stream = FramedStream(static_cast<uint32_t>(state.range(0)));
    MemorySource source(stream);
    ReceivePool pool;
    QS::LNetworkStreamReader reader(pool);
    PlainCutter plain;
    size_t messages = 0, payloadBytes = 0, plainMessages = 0, plainPayloadBytes = 0;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            source.Rewind();
            messages = payloadBytes = 0;
            while (!source.AtEnd() || !reader.NeedsWait()) {
                QS::RCPtr<QS::LNetworkConnectionSendBuffer> messageRCPtr;
                if (reader.Step(source, messageRCPtr) != QS::NETWORK_NO_ERROR) {
                    state.SkipWithError("read failed");
                    return;
                }
                if (messageRCPtr) {
                    ++messages;
                    payloadBytes += messageRCPtr->GetSize();
                }
            }
        },
        [&] { plainMessages = plain.Cut(stream, plainPayloadBytes); });
    state.counters["bytes"] = static_cast<double>(stream.size());
    if (messages != plainMessages || payloadBytes != plainPayloadBytes)
        state.SkipWithError("the reader and the plain cutter cut different messages");

    // The reader against memcpy of the stream alone, for comparison.
    Bytes copy(stream.size());
    const auto time = [](auto&& body) {
        const auto start = std::chrono::steady_clock::now();
        body();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> ratios;
    for (int i = 0; i < 5; ++i) {
        const double copying = time([&] {
            std::memcpy(copy.data(), stream.data(), stream.size());
            benchmark::ClobberMemory();
        });
        const double reading = time([&] {
            source.Rewind();
            while (!source.AtEnd() || !reader.NeedsWait()) {
                QS::RCPtr<QS::LNetworkConnectionSendBuffer> messageRCPtr;
                if (reader.Step(source, messageRCPtr) != QS::NETWORK_NO_ERROR)
                    return;
            }
        });
        ratios.push_back(copying > 0 ? reading / copying : 0);
    }
    std::nth_element(ratios.begin(), ratios.begin() + 2, ratios.end());
    state.counters["x_memcpy"] = ratios[2];
}
BENCHMARK(BM_ReaderCutsMessages)->Arg(64)->Arg(64 << 10);

} // namespace

BENCHMARK_MAIN();
