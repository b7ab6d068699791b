// A mouse move through the root window takes its parameter from a pool, and the
// notification it sends is recycled once the application has started, so once the pools
// have grown to what is alive at once, an event reaches its control and its listener
// without the general heap. Every allocation of the program is counted while a window of the test
// skin takes moves over its knob.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinModelRegistries.h"
#include "QSFramework/Notification/NotificationClient.h"
#include "tests/Support/TestApplication.h"
#include "tests/Support/TestSkin.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int64_t> gAllocations{0};

void* Allocate(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
// The replacements pair with Allocate's malloc; the compiler, seeing free in an operator
// delete, takes it for a mismatch with new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace QS {
namespace {

// Allocations made while the body runs.
template <class Body>
int64_t CountAllocations(Body&& body)
{
    gAllocations = 0;
    gCounting = true;
    body();
    gCounting = false;
    return gAllocations.load();
}

// A listener that only counts, so that what it does takes nothing from the heap.
class CountingClient : public LNotificationClient {
public:
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override { ++count; }
    void StopListening() { UnregisterAll(); }
    int64_t count = 0;
};

TEST(InputAllocation, TheCounterSeesTheHeap)
{
    // Through a volatile pointer, so the optimiser cannot drop the pair.
    EXPECT_EQ(CountAllocations([] {
                  int* volatile probe = new int(1);
                  delete probe;
              }),
              1);
}

TEST(InputAllocation, AWarmMouseMoveThroughTheRootWindowAllocatesNothing)
{
    {
        RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(WString(TestSupport::kTestSkinApplicationName));
        TestSupport::RegisterTestSkinClasses(*factoryRCPtr);
        factoryRCPtr->SetApplicationDescriptor(TestSupport::BuildTestSkin());
        factoryRCPtr->SetCurrentSkinIndex(0);
        RCPtr<TestSupport::TestApplication> appRCPtr(new TestSupport::TestApplication(factoryRCPtr));
        // As the program starts: notifications are recycled from then on.
        ASSERT_EQ(appRCPtr->RunApplicationStartup(), QS_S_OK);
        TestSupport::TestWindow& window = appRCPtr->OpenWindow();
        window.services.clientSize = {320, 200};
        window.rootRCPtr->SetDpi(96, 96);
        RCPtr<LControl> mainRCPtr;
        factoryRCPtr->CreateNamedControl(mainRCPtr, WString(QSW("main")), nullptr, window.rootRCPtr);
        ASSERT_TRUE(mainRCPtr);
        window.rootRCPtr->SetRootControl(mainRCPtr);
        window.rootRCPtr->ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
        const RCPtr<LControl>& knobRCPtr = mainRCPtr->GetChild(QSW("knob"));
        // Someone listens, as in the program.
        RCPtr<CountingClient> listenerRCPtr(new CountingClient);
        ASSERT_TRUE(listenerRCPtr->RegisterForNotification(knobRCPtr, QSW("NID_MOUSE_MOVE"), 0) != nullptr);

        // Two points of the knob (at 4, 36, 48 x 48), so the hover stays on it. The
        // first moves grow the pools and bring up the hover and the tooltip.
        const IntPoint points[2] = {{20, 50}, {30, 60}};
        for (int i = 0; i < 8; ++i)
            window.rootRCPtr->OnMouseMove(points[i & 1], 0, 0);
        ASSERT_EQ(window.rootRCPtr->GetHoverControl().Get(), knobRCPtr.Get());

        const int64_t allocations = CountAllocations([&] {
            for (int i = 0; i < 100; ++i)
                window.rootRCPtr->OnMouseMove(points[i & 1], 0, 0);
        });
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(listenerRCPtr->count, 108);
        listenerRCPtr->StopListening();
        mainRCPtr = nullptr;
        appRCPtr = nullptr;
        factoryRCPtr = nullptr;
    }
    EXPECT_TRUE(SkinModelRegistriesAreEmpty()) << DescribeSkinModelRegistries();
}

} // namespace
} // namespace QS
