// The kernel-streaming objects on their own, under a minimal minidriver: object bags,
// the device outliving its removal while filters stay open, factories publishing and
// withdrawing their interfaces, and events enabled per handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsFilter.h"

namespace DriverHostTest {
namespace KsObjectsTests {

namespace Ks = Kernel::Ks;

// Builds a small driver from static tables whose callbacks mostly count their calls in gCounters,
// then drives the device, its factory and its filters directly and checks the counts. The
// fixture's SetUp zeroes the shared counters, initializes the driver from the tables and adds one
// device. Starting that device publishes its interfaces to the Listener, which keeps the factory
// that tests open filters through. Requests then go to a filter by way of its file object until
// CloseFilter ends it. The object bag test stands apart and needs no device.
struct Counters {
    int starts = 0, stops = 0, removes = 0, surprises = 0, creates = 0, closes = 0, contextsFreed = 0;
    Kernel::NtStatus createStatus = 0;
};
Counters gCounters;

const Kernel::Guid kSet{0x11111111, 1, 1, {1, 1, 1, 1, 1, 1, 1, 1}};
// The listener logs this as the reference string {abcdef01-2345-6789-abcd-ef0123456789}: lower
// case, with the first two of the last eight bytes set apart from the other six.
const Kernel::Guid kReference{0xABCDEF01, 0x2345, 0x6789, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}};
// The categories differ in data1 alone, which the log prints in decimal: 0xA reads as 10 and 0xB
// as 11.
const Kernel::Guid kCategoryA{0xA, 0, 0, {}};
const Kernel::Guid kCategoryB{0xB, 0, 0, {}};

void FreeContext(void*) { ++gCounters.contextsFreed; }

// Puts an item with a free function into the device's bag, so contextsFreed shows when the device
// itself ends, as opposed to when it is removed. The item has static storage, so FreeContext only
// counts.
Kernel::NtStatus Add(Ks::Device* device) { return device->Bag().Add(&gCounters, &FreeContext); }
Kernel::NtStatus Start(Ks::Device*, const void*, const void*)
{
    ++gCounters.starts;
    return 0;
}
void Stop(Ks::Device*) { ++gCounters.stops; }
void Remove(Ks::Device*) { ++gCounters.removes; }
void Surprise(Ks::Device*) { ++gCounters.surprises; }

Kernel::NtStatus Create(Ks::Filter*, Ks::Request*)
{
    ++gCounters.creates;
    return gCounters.createStatus;
}
Kernel::NtStatus Close(Ks::Filter*, Ks::Request*)
{
    ++gCounters.closes;
    return 0;
}

// Writes a fixed word that a test can recognise in its output buffer, as proof that the request
// reached this handler.
Kernel::NtStatus Get(Ks::Request*, const uint8_t*, uint8_t* data)
{
    Ks::WriteU32(data, 0x600D);
    return 0;
}

const Ks::PropertyItem kItems[] = {{1, &Get, Ks::IdentifierSize, 4, nullptr}};
const Ks::PropertySet kSets[] = {{&kSet, kItems}};
// Only event id 0 exists in the set, so generating id 1 reaches nothing.
const Ks::EventItem kEventItems[] = {{0, Ks::EventDataSize, 0}};
const Ks::EventSet kEventSets[] = {{&kSet, kEventItems}};
const Ks::AutomationTable kAutomation{kSets, kEventSets};
const Ks::FilterDispatch kFilterDispatch{&Create, &Close};
const Kernel::Guid* const kCategories[] = {&kCategoryA, &kCategoryB};
// One filter with two categories: a start makes one factory but publishes two interfaces, hence
// two log lines.
const Ks::FilterDescriptor kFilter{&kFilterDispatch, &kAutomation, 1, 0, &kReference, kCategories, nullptr};
const Ks::FilterDescriptor* const kFilters[] = {&kFilter};
// Callbacks are matched by position, so each nullptr holds the place of one this driver leaves
// out.
const Ks::DeviceDispatch kDeviceDispatch{&Add, &Start, nullptr, nullptr, nullptr, &Stop, nullptr, nullptr,
                                         &Remove, nullptr, &Surprise, nullptr, nullptr};
const Ks::DeviceDescriptor kDevice{&kDeviceDispatch, kFilters, Ks::DeviceDescriptorVersion, 0};

// Turns each change of an interface into a line of text, so tests can compare both content and
// order. The factory pointer is not owned and is not cleared on a disable, so it may be used only
// while the factory exists.
class Listener final : public Ks::DeviceInterfaceListener {
public:
    void OnInterfaceEnabled(const Ks::DeviceInterface& i) override
    {
        log.push_back("+" + std::to_string(i.category.data1) + " " + *i.instanceId + "#" + i.reference);
        factory = i.factory;
    }
    void OnInterfaceDisabled(const Ks::DeviceInterface& i) override
    {
        log.push_back("-" + std::to_string(i.category.data1));
    }
    std::vector<std::string> log;
    Ks::FilterFactory* factory = nullptr;
};

class KsObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCounters = {};
        ASSERT_EQ(Ks::InitializeDriver(&driver, nullptr, &kDevice), 0);
        Ks::DeviceNode node;
        node.instanceId = "bus#device#1";
        node.listener = &listener;
        ASSERT_EQ(Ks::Device::Add(&driver, node, &device), 0);
    }
    // Removes the device, then drops the fixture's reference. A test that has done both itself
    // must set `device` to nullptr, or they would be repeated here.
    void TearDown() override
    {
        if (device != nullptr) {
            device->Remove();
            device->Dereference();
        }
    }

    // Fills in a get of property 1. The request points into both vectors, so they must outlive the
    // dispatch and must not be resized after this call.
    static void PropertyGet(Ks::Request& request, std::vector<uint8_t>& input, std::vector<uint8_t>& output)
    {
        input.assign(Ks::IdentifierSize, 0);
        Ks::WriteIdentifier(input.data(), {kSet, 1, Ks::PropertyTypeGet});
        output.assign(4, 0);
        request.ioControlCode = Ks::IoctlProperty;
        request.input = input.data();
        request.inputLength = uint32_t(input.size());
        request.output = output.data();
        request.outputLength = uint32_t(output.size());
    }

    Kernel::DriverObject driver;
    Listener listener;
    Ks::Device* device = nullptr;
};

TEST(KsObjectBag, FreesItsItemsTheLastAddedFirst)
{
    // Static, so the lambda reaches it without a capture and can still convert to a plain function
    // pointer. It survives a repeated run of the test, hence the clear.
    static std::vector<int> freed;
    freed.clear();
    auto record = [](void* item) { freed.push_back(*static_cast<int*>(item)); };
    int one = 1, two = 2, three = 3;
    {
        // The inner block ends the bag before the check, because the bag's destructor does the
        // freeing.
        Ks::ObjectBag bag;
        ASSERT_EQ(bag.Add(&one, record), 0);
        ASSERT_EQ(bag.Add(&two, record), 0);
        ASSERT_EQ(bag.Add(&three, record), 0);
        // Removing with false takes the item out without calling its free function, so the list
        // ends as 3, 1 and never holds 2.
        bag.Remove(&two, false);
        EXPECT_FALSE(bag.Contains(&two));
    }
    EXPECT_EQ(freed, (std::vector<int>{3, 1}));
}

TEST_F(KsObjectsTest, AStartedDevicePublishesEachCategoryAndWithdrawsThemWhenItsFactoryGoes)
{
    ASSERT_EQ(device->Start(), 0);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"+10 bus#device#1#{abcdef01-2345-6789-abcd-ef0123456789}",
                                                      "+11 bus#device#1#{abcdef01-2345-6789-abcd-ef0123456789}"}));
    device->Acquire();
    // The device has a single factory, so freeing it withdraws both categories: two enables and
    // two disables make four log lines, and no factory is left to find.
    device->FreeCreateItems(device->NextFactory(nullptr));
    device->Release();
    EXPECT_EQ(listener.log.size(), 4u);
    EXPECT_EQ(device->NextFactory(nullptr), nullptr);
}

TEST_F(KsObjectsTest, SurpriseRemovalTurnsTheInterfacesOff)
{
    ASSERT_EQ(device->Start(), 0);
    device->SurpriseRemoval();
    EXPECT_EQ(gCounters.surprises, 1);
    EXPECT_EQ(listener.log.back(), "-11");
    // The factory stays in the device's list with its interfaces off, whereas freeing it takes it
    // out of the list.
    EXPECT_FALSE(device->NextFactory(nullptr)->InterfacesEnabled());
}

TEST_F(KsObjectsTest, TheDeviceOutlivesItsRemovalUntilTheLastFilterCloses)
{
    ASSERT_EQ(device->Start(), 0);
    Ks::FileObject file;
    Ks::Request create;
    ASSERT_EQ(listener.factory->CreateFilter(&file, &create), 0);
    // The stop and remove callbacks run right away, although a filter is still open.
    device->Remove();
    EXPECT_EQ(gCounters.stops, 1);
    EXPECT_EQ(gCounters.removes, 1);
    // Drops the fixture's reference. The open filter still holds the device, so the item in its
    // bag is not freed yet.
    device->Dereference();
    device = nullptr;
    EXPECT_EQ(gCounters.contextsFreed, 0);

    std::vector<uint8_t> input, output;
    Ks::Request get;
    PropertyGet(get, input, output);
    EXPECT_EQ(Ks::DispatchRequest(&file, &get), 0);
    EXPECT_EQ(Ks::ReadU32(output.data()), 0x600Du);
    // The last hold on the device goes with this filter: Close runs, and contextsFreed moves from
    // 0 to 1.
    Ks::CloseFilter(&file);
    EXPECT_EQ(gCounters.closes, 1);
    EXPECT_EQ(gCounters.contextsFreed, 1);
}

TEST_F(KsObjectsTest, AFailedCreateLeavesNoFilterBehind)
{
    ASSERT_EQ(device->Start(), 0);
    // Create reads this status when it is called, so setting it here makes the coming open fail.
    gCounters.createStatus = Kernel::StatusInsufficientResources;
    Ks::FileObject file;
    Ks::Request create;
    EXPECT_EQ(listener.factory->CreateFilter(&file, &create), Kernel::StatusInsufficientResources);
    EXPECT_EQ(file.filter, nullptr);
    std::vector<uint8_t> input, output;
    Ks::Request get;
    PropertyGet(get, input, output);
    // Without a filter on the file object, a well-formed get and an unknown control code are
    // refused with the same status.
    EXPECT_EQ(Ks::DispatchRequest(&file, &get), Ks::StatusInvalidDeviceRequest);
    get.ioControlCode = 0x12345;
    EXPECT_EQ(Ks::DispatchRequest(&file, &get), Ks::StatusInvalidDeviceRequest);
    Ks::CloseFilter(&file); // nothing to close
    EXPECT_EQ(gCounters.closes, 0);
}

// Counts its sets instead of waking anyone. It is made with new and released through Dereference,
// not delete, because the filters hold references too.
class CountingEvent final : public Kernel::ReferencedEvent {
public:
    void Set() override { ++sets; }
    int sets = 0;
};

TEST_F(KsObjectsTest, EventsAreSetUntilDisabledAndGoWithTheirHandle)
{
    ASSERT_EQ(device->Start(), 0);
    Ks::FileObject first, second;
    Ks::Request create;
    ASSERT_EQ(listener.factory->CreateFilter(&first, &create), 0);
    Ks::Request create2;
    ASSERT_EQ(listener.factory->CreateFilter(&second, &create2), 0);
    // Both handles share nothing but the device; each has its own filter and events.
    auto* event = new CountingEvent;
    // Enables event 0 on the file's filter. The data's first word says how to notify and the
    // second names the handle, which the request's handle list ties to the event object. The
    // buffers last only as long as the dispatch.
    auto enable = [&](Ks::FileObject& file, uint32_t handle) {
        std::vector<uint8_t> input(Ks::IdentifierSize), data(Ks::EventDataSize, 0);
        Ks::WriteIdentifier(input.data(), {kSet, 0, Ks::EventTypeEnable});
        Ks::WriteU32(data.data(), Ks::EventNotifyEventHandle);
        Ks::WriteU32(data.data() + 4, handle);
        const Kernel::RequestorHandle handles[1] = {{handle, event}};
        Ks::Request request;
        request.ioControlCode = Ks::IoctlEnableEvent;
        request.input = input.data();
        request.inputLength = uint32_t(input.size());
        request.output = data.data();
        request.outputLength = uint32_t(data.size());
        request.handles = handles;
        return Ks::DispatchRequest(&file, &request);
    };
    ASSERT_EQ(enable(first, 5), 0);
    ASSERT_EQ(enable(first, 6), 0);
    ASSERT_EQ(enable(second, 7), 0);
    // One set for each entry of the first filter, handles 5 and 6, makes two. Handle 7 belongs to
    // the second filter and is not touched.
    Ks::GenerateEvents(first.filter, kSet, 0);
    Ks::GenerateEvents(first.filter, kSet, 1); // no such event enabled
    EXPECT_EQ(event->sets, 2);

    // An empty disable drops every entry of the handle.
    Ks::Request disable;
    disable.ioControlCode = Ks::IoctlDisableEvent;
    EXPECT_EQ(Ks::DispatchRequest(&first, &disable), 0);
    EXPECT_EQ(first.filter->Events().Count(), 0u);
    // The disable on the first file left the second's entry in place, so the count goes from 2 to
    // 3.
    Ks::GenerateEvents(second.filter, kSet, 0);
    EXPECT_EQ(event->sets, 3);
    Ks::CloseFilter(&second);
    Ks::CloseFilter(&first);
    event->Dereference(); // the last reference: the filters let theirs go
}

} // namespace KsObjectsTests
} // namespace DriverHostTest
