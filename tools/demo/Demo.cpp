// The demonstration behind `tools/run demo`: the framework at work. A worker thread
// produces parameter values, serialises each one as it would cross a pipe, and hands the
// bytes to the main thread through a counted-pointer queue; the main thread parses them
// back and prints their text.
#include <cstdio>
#include <vector>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/System/Event.h"
#include "QSFramework/System/Thread.h"
#include "QSFramework/Utilities/Storage/RCPtrQueue.h"
#include "QSFramework/Utilities/Storage/StringT.h"
#include "QSFramework/Utilities/Storage/Variant.h"

namespace {

using WireBytes = QS::LWrapper<std::vector<uint8_t>>;

struct Exchange {
    QS::Mutex lock;
    QS::RCPtrQueue<WireBytes> queue{&lock};
    QS::Event ready{true};
};

uint32_t Produce(void* parameter)
{
    auto& exchange = *static_cast<Exchange*>(parameter);
    const double sampleRates[] = {44100.0, 48000.0, 96000.0};
    int32_t bufferSize = 64;
    for (double rate : sampleRates) {
        QS::Variant size;
        size.SetInt32(bufferSize);
        QS::Variant sampleRate;
        sampleRate.SetDouble(rate);
        QS::Variant name;
        name.SetString("KOLDIVANT");
        const QS::Variant* items[] = {&size, &sampleRate, &name};
        QS::Variant record;
        record.SetArrayFromPointers(items, 3);
        QS::RCPtr<WireBytes> bytes(new WireBytes);
        if (QS::Failed(record.Serialize(bytes->GetValue())))
            return 1;
        exchange.queue.Enqueue(bytes);
        exchange.ready.Set();
        bufferSize *= 2;
    }
    return 0;
}

} // namespace

int main()
{
    QS::WString greeting("Grüße from the framework: ");
    QS::NString utf8 = greeting.ToUtf8();
    std::printf("%s%d UTF-16 units, %d UTF-8 bytes\n", utf8.GetString(), greeting.GetLength(), utf8.GetLength());

    Exchange exchange;
    QS::Thread producer(&Produce, &exchange);
    producer.Start();
    for (int received = 0; received < 3;) {
        if (exchange.ready.Wait(5000) != QS::kWaitSignalled) {
            std::fprintf(stderr, "the producer went quiet\n");
            return 1;
        }
        while (exchange.queue.GetCount() > 0) {
            QS::RCPtr<WireBytes> bytes = exchange.queue.Dequeue();
            QS::Variant record;
            if (QS::Failed(record.SetFromBuffer(bytes->GetValue()))) {
                std::fprintf(stderr, "a record did not parse\n");
                return 1;
            }
            std::printf("record %d: %zu bytes on the wire, %u items\n", received + 1, bytes->GetValue().size(),
                        record.GetArrayCount());
            ++received;
        }
    }
    producer.Wait(QS::Thread::kDefaultJoinTimeoutMs);
    std::printf("producer ended with exit code %u\n", producer.GetExitCode());
    return 0;
}
