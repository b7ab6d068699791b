// Keys posted to a root window from other threads while its thread runs idle steps: each
// arrives at the focus control once, in the order its thread posted it. Run under the
// thread sanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "QSFramework/Application/KeyCode.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestControl.h"

namespace RootWindowKeyQueueThreadTests {

using namespace QS;
using namespace TestSupport;

// Keeps the typed character of every key it receives, per posting thread: the thread's
// index plus one is the character's high byte, the key's number its low byte.
class LKeyCollector : public LTestControl {
public:
    LKeyCollector() : LTestControl(WString(QSW("collector"))) {}

    Result OnKeyEvent(const RCPtr<LKeyParam>& keyRCPtr) override
    {
        const uint32_t character = keyRCPtr->GetKeyCode().code & KeyCode::kCharacterMask;
        received[(character >> 8) - 1].push_back(character & 0xFF);
        ++count;
        return 0;
    }

    std::vector<uint32_t> received[4];
    int32_t count = 0;
};

TEST(RootWindowKeyQueueThreadTest, KeysPostedFromOtherThreadsDrainInPostingOrderDuringIdleSteps)
{
    constexpr int32_t kThreads = 4;
    constexpr uint32_t kKeysPerThread = 200; // more than the queue's first 256 slots in all
    RCPtr<TestApplication> appRCPtr(new TestApplication);
    TestWindow& window = appRCPtr->OpenWindow();
    RCPtr<LKeyCollector> collectorRCPtr(new LKeyCollector);
    window.rootRCPtr->SetRootControl(collectorRCPtr);
    window.rootRCPtr->SetFocusControl(collectorRCPtr);

    std::atomic<int32_t> finished{0};
    std::vector<std::thread> posters;
    for (int32_t t = 0; t < kThreads; ++t) {
        posters.emplace_back([&window, &finished, t] {
            for (uint32_t i = 0; i < kKeysPerThread; ++i) {
                const uint32_t character = (static_cast<uint32_t>(t + 1) << 8) | (i & 0xFF);
                window.rootRCPtr->PostKey(RCPtr<LKeyParam>(new LKeyParam(KeyCode::FromCharMessage(character, 0), true)));
                if (i % 16 == 0)
                    std::this_thread::yield();
            }
            finished.fetch_add(1);
        });
    }
    // The UI thread runs idle steps meanwhile, then one more after the last post.
    while (finished.load() < kThreads)
        window.rootRCPtr->ProcessQueuedEvents(false);
    for (std::thread& poster : posters)
        poster.join();
    window.rootRCPtr->ProcessQueuedEvents(false);

    EXPECT_EQ(collectorRCPtr->count, kThreads * static_cast<int32_t>(kKeysPerThread));
    for (int32_t t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(collectorRCPtr->received[t].size(), kKeysPerThread);
        for (uint32_t i = 0; i < kKeysPerThread; ++i)
            ASSERT_EQ(collectorRCPtr->received[t][i], i & 0xFF) << "key " << i;
    }
    window.rootRCPtr->SetRootControl(nullptr);
}

} // namespace RootWindowKeyQueueThreadTests
