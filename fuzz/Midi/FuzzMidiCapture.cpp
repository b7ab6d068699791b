// A capture port fed by the fake system: the input plays short messages, a stream of
// system-exclusive messages in chunks of its choosing (and runs long enough to pass the
// cap), buffers given back in error and closes with reopening. The records delivered
// must be exactly the short messages and the system-exclusive messages that reached
// the port whole: a message keeps the bytes that came in good buffers; one whose start
// was lost in an error, that a close cut, or that passed the cap is not delivered.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "QSFramework/Midi/WinmmMidiComm.h"
#include "QSFramework/Midi/WinmmMidiPorts.h"
#include "fuzz/FuzzBytes.h"
#include "tests/Support/FakeMidi/FakeMidiSystem.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSentinel = 0xFE;
constexpr uint32_t kSentinelTime = 0xFFFFFFFF; // the input's times are 16 bits
constexpr size_t kBufferSize = QS::LWinmmMidiCapturePort::MidiCaptureBuffer::kSize;
constexpr size_t kCap = QS::LWinmmMidiCapturePort::kMaxSysExBytes;
// Long runs cost time per input; two of the largest pass the cap.
constexpr size_t kMaxRunBytes = 160 * 1024;

class LRecorder : public QS::LNotificationReceiver {
public:
    void ReceiveNotification(const QS::NotificationDistributorRCPtr&,
                             const QS::ConstNotificationRCPtr& notificationRCPtr) override
    {
        const auto* data =
            dynamic_cast<const QS::LMidiCaptureNotificationData*>(notificationRCPtr->GetPayload().Get());
        if (data == nullptr)
            return;
        const auto* bytes = reinterpret_cast<const uint8_t*>(data->GetData());
        std::lock_guard<std::mutex> lock(mMutex);
        if (data->GetTime() == kSentinelTime && data->GetCount() == 1 && bytes[0] == kSentinel) {
            mSentinel = true;
            mChanged.notify_all();
            return;
        }
        mRecords.emplace_back(bytes, bytes + data->GetCount());
    }
    QS::Result Detach(const QS::NotificationDistributorRCPtr&, const QS::WChar*) override { return QS::QS_E_FAIL; }

    // What came before the sentinel; false when the sentinel never came.
    bool TakeUntilSentinel(std::vector<Bytes>& records)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const bool arrived = mChanged.wait_for(lock, std::chrono::seconds(30), [&] { return mSentinel; });
        mSentinel = false;
        records = std::move(mRecords);
        mRecords.clear();
        return arrived;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Bytes> mRecords;
    bool mSentinel = false;
};

struct World {
    World()
    {
        device = fake->AddInput(u"Vosk KOLDIVANT");
        commRCPtr = QS::LWinmmMidiComm::GetInstance();
        owner = dynamic_cast<QS::LWinmmMidiComm*>(const_cast<QS::LMidiCommInterface*>(commRCPtr.Get()));
        FuzzSupport::Check(owner != nullptr);
        FuzzSupport::Check(commRCPtr->RegisterClient(recorderRCPtr.Get(), QSW("NID_MIDI_DATA_CAPTURED"), 0) >= 0);
    }
    ~World() { (void)commRCPtr->UnregisterClient(recorderRCPtr.Get(), QSW("NID_MIDI_DATA_CAPTURED")); }

    std::shared_ptr<TestSupport::FakeMidiSystem> fake = std::make_shared<TestSupport::FakeMidiSystem>();
    TestSupport::ScopedMidiSystem installed{fake};
    size_t device = 0;
    QS::RCPtr<QS::LMidiCommInterface> commRCPtr;
    QS::LWinmmMidiComm* owner = nullptr;
    QS::RCPtr<LRecorder> recorderRCPtr{new LRecorder};
};

// The bytes a captured short message keeps: the channel messages by their status,
// anything else one byte.
size_t ShortLength(uint8_t status)
{
    if (status >= 0x80 && status <= 0xBF)
        return 3;
    if (status >= 0xC0 && status <= 0xDF)
        return 2;
    if (status >= 0xE0 && status <= 0xEF)
        return 3;
    return 1;
}

// What the port must make of the input, followed as the device fills its buffers: the
// front buffer goes back when it holds an F7 or is full, an error takes the front
// buffer's bytes, a close drops the front buffer and cuts the message in progress.
class Reference {
public:
    void ShortMessage(const Bytes& bytes) { expected.push_back(bytes); }

    void SysExByte(uint8_t byte)
    {
        if (byte == 0xF0) {
            mInMessage = true;
            mMessage.clear();
            mStartLost = false;
            mCut = false;
            mStartInFront = true;
        }
        mFront.push_back(byte);
        if (byte == 0xF7 || mFront.size() == kBufferSize)
            FrontBack(byte == 0xF7);
    }

    void BufferError()
    {
        if (mStartInFront)
            mStartLost = true;
        mStartInFront = false;
        mFront.clear();
    }

    void Close()
    {
        if (mInMessage)
            mCut = true;
        mStartInFront = false;
        mFront.clear();
    }

    bool InMessage() const { return mInMessage; }

    std::vector<Bytes> expected;

private:
    void FrontBack(bool ends)
    {
        mMessage.insert(mMessage.end(), mFront.begin(), mFront.end());
        mFront.clear();
        mStartInFront = false;
        if (!ends)
            return;
        if (!mStartLost && !mCut && mMessage.size() <= kCap)
            expected.push_back(mMessage);
        mInMessage = false;
    }

    Bytes mFront;
    Bytes mMessage; // the bytes of the message in progress that reached the port
    bool mInMessage = false;
    bool mStartLost = false;
    bool mCut = false;
    bool mStartInFront = false;
};

bool OpenPort(QS::LWinmmMidiCapturePort& port)
{
    return port.Open() == Platform::kMidiOk && port.Start() == Platform::kMidiOk;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    TestSupport::FakeMidiSystem& fake = *world.fake;
    FuzzSupport::Bytes in(data, size);
    Reference reference;

    QS::WinmmMidiCapturePortRCPtr portRCPtr =
        QS::LWinmmMidiCapturePort::Create(QS::WString(QSW("Vosk KOLDIVANT")), world.owner);
    FuzzSupport::Check(portRCPtr && OpenPort(*portRCPtr));

    // The system-exclusive stream: F0 opens a message, then data bytes, F7 ends it.
    Bytes chunk;
    auto emit = [&](uint8_t byte) {
        chunk.push_back(byte);
        reference.SysExByte(byte);
    };
    auto flushChunk = [&] {
        if (!chunk.empty())
            fake.PlaySysEx(world.device, chunk);
        chunk.clear();
    };
    size_t runBytes = 0;

    while (!in.AtEnd()) {
        switch (in.Byte() % 6) {
        case 0: { // a short message
            const uint8_t status = in.Byte() | 0x80;
            const uint8_t first = in.Byte() & 0x7F;
            const uint8_t second = in.Byte() & 0x7F;
            const uint32_t time = in.Byte() | (uint32_t{in.Byte()} << 8);
            flushChunk();
            fake.PlayShort(world.device, status | (uint32_t{first} << 8) | (uint32_t{second} << 16), time);
            const Bytes all = {status, first, second};
            reference.ShortMessage(Bytes(all.begin(), all.begin() + static_cast<long>(ShortLength(status))));
            break;
        }
        case 1:
        case 2: { // system-exclusive bytes, as one chunk
            const size_t count = in.Byte();
            for (size_t i = 0; i < count && !in.AtEnd(); ++i) {
                if (!reference.InMessage()) {
                    emit(0xF0);
                    continue;
                }
                const uint8_t byte = in.Byte();
                emit(byte >= 0x70 ? 0xF7 : byte);
            }
            flushChunk();
            break;
        }
        case 3: { // a long run of data bytes in the message in progress
            const size_t length = (size_t{in.Byte()} % 80) * 1024 + in.Byte();
            if (runBytes + length > kMaxRunBytes)
                break;
            runBytes += length;
            if (!reference.InMessage())
                emit(0xF0);
            for (size_t i = 0; i < length; ++i) {
                emit(0x55);
                if (chunk.size() == 4096)
                    flushChunk();
            }
            flushChunk();
            break;
        }
        case 4: { // the front buffer back in error, with bytes of no message after
            Bytes junk(in.Byte() % 4, 0x11);
            flushChunk();
            fake.PlayBufferError(world.device, junk);
            reference.BufferError();
            break;
        }
        case 5: // closed and opened again
            flushChunk();
            FuzzSupport::Check(fake.WaitIdle(30'000));
            portRCPtr->Close();
            reference.Close();
            FuzzSupport::Check(OpenPort(*portRCPtr));
            break;
        }
    }
    flushChunk();

    // Close (which cuts what is in progress), then a sentinel through the port opened
    // again: everything the input caused comes before it.
    FuzzSupport::Check(fake.WaitIdle(30'000));
    portRCPtr->Close();
    reference.Close();
    FuzzSupport::Check(OpenPort(*portRCPtr));
    fake.PlayShort(world.device, kSentinel, kSentinelTime);
    std::vector<Bytes> records;
    FuzzSupport::Check(world.recorderRCPtr->TakeUntilSentinel(records));
    portRCPtr = nullptr;

    if (records != reference.expected) {
        std::fprintf(stderr, "delivered %zu records, expected %zu\n", records.size(), reference.expected.size());
        for (size_t i = 0; i < records.size() || i < reference.expected.size(); ++i) {
            const size_t got = i < records.size() ? records[i].size() : 0;
            const size_t want = i < reference.expected.size() ? reference.expected[i].size() : 0;
            std::fprintf(stderr, "  %zu: %zu bytes, expected %zu%s\n", i, got, want,
                         i < records.size() && i < reference.expected.size() && records[i] == reference.expected[i]
                             ? ""
                             : " (differs)");
        }
        FuzzSupport::Check(false);
    }
    // Every buffer of the port went back to the device; none was lost.
    FuzzSupport::Check(fake.LostSysExBytes(world.device) == 0);
    return 0;
}
