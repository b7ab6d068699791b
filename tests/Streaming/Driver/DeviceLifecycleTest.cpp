// The device's life: driver entry, start, the plug-and-play state machine, stop with
// handles open, surprise removal, removal waiting for its lock holders, power changes
// and the names registered for the pins' media categories.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/Memory.h"
#include "Platform/Registry.h"
#include "Streaming/Device/UsbAudioDevice.h"
#include "Streaming/Driver/DriverGlobals.h"
#include "Streaming/Product/DeviceModel.h"
#include "tests/Streaming/Driver/DriverBench.h"

namespace Streaming::DriverTest {
namespace DeviceLifecycleTests {

using Ks::DevicePowerState;

// Pads the services prefix with x until the path holds at least the given number of bytes. An odd
// count rounds up to a whole character: 255 gives 128 characters, 256 bytes. A count below the
// prefix's 104 bytes returns the prefix alone.
std::u16string PathOfBytes(size_t bytes)
{
    std::u16string path = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\";
    while (path.size() * 2 < bytes)
        path.push_back(u'x');
    return path;
}

// Loads the driver once per path length and reads back the copy that entry leaves in
// DriverGlobals. Lengths are in bytes, so 254 keeps 127 characters, 255 also keeps 127 because the
// odd byte is half a character, and 256 or more leaves the copy empty.
TEST(DriverEntry, KeepsTheServicePathOnlyWhenShorterThan256Bytes)
{
    struct Case {
        size_t bytes;
        size_t kept;
    };
    for (const Case& c : {Case{254, 127}, Case{255, 127}, Case{256, 0}, Case{400, 0}}) {
        SCOPED_TRACE(c.bytes);
        // The text runs past the length that is passed, so a copy that followed the terminator
        // instead of the length would show: at 254 bytes the path has 128 characters, but only 127
        // may be kept.
        const std::u16string path = PathOfBytes(c.bytes + 1);
        Kernel::UnicodeString text{uint16_t(c.bytes), uint16_t(path.size() * 2), path.c_str()};
        Kernel::DriverObject driver;
        ASSERT_EQ(DriverEntry(&driver, &text), 0);
        EXPECT_EQ(std::u16string(DriverGlobals::registryPathCopy), path.substr(0, c.kept));
        Ks::UnloadDriver(&driver);
    }
}

// Entry must also accept a null service path. The copy is static and outlives each load, so it has
// to read as empty here whatever an earlier test left in it.
TEST(DriverEntry, UnloadRunsTheLayersRoutineOnce)
{
    Kernel::DriverObject driver;
    ASSERT_EQ(DriverEntry(&driver, nullptr), 0);
    EXPECT_EQ(DriverGlobals::registryPathCopy[0], 0);
    ASSERT_NE(driver.driverUnload, nullptr);
    Ks::UnloadDriver(&driver);
    Ks::UnloadDriver(&driver); // the saved routine was cleared: nothing runs twice
}

// Gives each test a device that is added and started. A failed assertion in SetUp keeps the test
// body from running on a half-built bench.
class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(bench.addStatus, 0);
        ASSERT_EQ(bench.device->Start(), 0);
    }
    DeviceContext& Context() { return *bench.Context(); }
    PnpState State() { return Context().State(); }

    DriverBench bench;
};

// Starts the context directly, past the device layer. An unchanged count of control requests on
// the simulated bus shows that the second start succeeded without talking to the hardware again.
TEST_F(LifecycleTest, StartingAStartedDeviceLeavesTheProductAlone)
{
    const uint32_t requests = bench.bus.Counters().controlRequests;
    EXPECT_EQ(Context().Start(nullptr), 0);
    EXPECT_EQ(bench.bus.Counters().controlRequests, requests);
    EXPECT_EQ(State(), PnpState::Started);
}

// Runs short sequences of plug-and-play calls against one shared device and compares the state
// each ends in. Cancelling a stop restores the state held before the query, while cancelling a
// remove goes to Started even if the device was powered down.
TEST_F(LifecycleTest, QueriesAndTheirCancellations)
{
    struct Case {
        const char* name;
        std::vector<std::function<void(Ks::Device&)>> steps;
        PnpState state;
    };
    const auto queryStop = [](Ks::Device& d) { d.QueryStop(); };
    const auto cancelStop = [](Ks::Device& d) { d.CancelStop(); };
    const auto queryRemove = [](Ks::Device& d) { d.QueryRemove(); };
    const auto cancelRemove = [](Ks::Device& d) { d.CancelRemove(); };
    // The new power state comes first and the one being left second.
    const auto powerDown = [](Ks::Device& d) { d.SetPower(DevicePowerState::D3, DevicePowerState::D0); };
    const auto powerUp = [](Ks::Device& d) { d.SetPower(DevicePowerState::D0, DevicePowerState::D3); };
    const Case cases[] = {
        {"query stop", {queryStop}, PnpState::StopPending},
        {"cancelled stop returns to started", {queryStop, cancelStop}, PnpState::Started},
        {"cancelled stop returns to powered down", {powerDown, queryStop, cancelStop}, PnpState::PoweredDown},
        {"query remove", {queryRemove}, PnpState::RemovePending},
        {"cancelled remove is started even from powered down", {powerDown, queryRemove, cancelRemove}, PnpState::Started},
        {"cancel without a query changes nothing", {cancelStop, cancelRemove}, PnpState::Started},
        {"power down", {powerDown}, PnpState::PoweredDown},
        {"power down and up", {powerDown, powerUp}, PnpState::Started},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& step : c.steps)
            step(*bench.device);
        EXPECT_EQ(State(), c.state);
        // Back to a started device for the next case.
        if (State() == PnpState::PoweredDown)
            powerUp(*bench.device);
        // Both cancellations can be called whichever query is pending, since one without its query
        // leaves the state alone, as the sixth case checks.
        bench.device->CancelStop();
        bench.device->CancelRemove();
        ASSERT_EQ(State(), PnpState::Started);
    }
}

// Only moves into or out of D0 matter to the state machine: going from D3 to D2 leaves the state
// and the running product as they were.
TEST_F(LifecycleTest, PowerChangesBetweenLowStatesChangeNothing)
{
    bench.device->SetPower(DevicePowerState::D2, DevicePowerState::D3);
    EXPECT_EQ(State(), PnpState::Started);
    EXPECT_TRUE(Context().Product()->IsStarted());
}

// Powering down also drops the USB configuration, so powering up has to bring the product back
// from an unconfigured device.
TEST_F(LifecycleTest, PowerDownStopsTheProductAndPowerUpStartsItAgain)
{
    bench.device->SetPower(DevicePowerState::D3, DevicePowerState::D0);
    EXPECT_FALSE(Context().Product()->IsStarted());
    EXPECT_FALSE(Context().Product()->GetUsbDevice().IsConfigured());
    bench.device->SetPower(DevicePowerState::D0, DevicePowerState::D3);
    EXPECT_TRUE(Context().Product()->IsStarted());
    EXPECT_EQ(State(), PnpState::Started);
}

// At DispatchLevel the transition cannot be carried out on the spot, so it is left to a work item
// that the flush runs after the level is lowered. The request has no way to be retried, hence it
// must get through with allocations failing.
TEST_F(LifecycleTest, APowerChangeAbovePassiveLevelRunsLaterEvenWhenMemoryIsShort)
{
    {
        const Kernel::Irql old = Kernel::RaiseIrql(Kernel::DispatchLevel);
        // Nothing the deferral needs may be allocated now.
        Kernel::FailNextAllocations(16);
        bench.device->SetPower(DevicePowerState::D3, DevicePowerState::D0);
        // Ends the forced failures before the work item runs, so that only the deferral itself is
        // tested without memory.
        Kernel::FailNextAllocations(0);
        Kernel::LowerIrql(old);
    }
    Kernel::FlushWorkItems();
    EXPECT_EQ(State(), PnpState::PoweredDown);
    EXPECT_FALSE(Context().Product()->IsStarted());

    // Transitions queued in a row run in their order.
    {
        // The device is powered down here, so up, down, up must end in Started. If the power-down
        // ran last, the state would be PoweredDown.
        const Kernel::Irql old = Kernel::RaiseIrql(Kernel::DispatchLevel);
        bench.device->SetPower(DevicePowerState::D0, DevicePowerState::D3);
        bench.device->SetPower(DevicePowerState::D3, DevicePowerState::D0);
        bench.device->SetPower(DevicePowerState::D0, DevicePowerState::D3);
        Kernel::LowerIrql(old);
    }
    Kernel::FlushWorkItems();
    EXPECT_EQ(State(), PnpState::Started);
    EXPECT_TRUE(Context().Product()->IsStarted());
}

// An open handle changes what a stop does to the factory: the interface goes away, but new opens
// through the factory still succeed. Without handles they are refused, as the next test shows.
TEST_F(LifecycleTest, StopWithAHandleOpenDisablesTheInterfaceButKeepsItsCreateItems)
{
    Handle& handle = bench.Open();
    ASSERT_EQ(handle.createStatus, 0);
    Ks::FilterFactory* factory = bench.ControlFactory();
    // The interface log gives up its reference when the interface is disabled, so the test needs
    // its own to use the factory after the stop.
    factory->Reference();
    TestEvent removal;
    // The data names handle number 3, and the request's handle list ties that number to the
    // counting event.
    ASSERT_EQ(handle.Set(kPropertyRemovalEvent, U32Bytes({3, 0}), {removal.Handle(3)}).status, 0);

    bench.device->Stop();
    EXPECT_EQ(State(), PnpState::Stopped);
    EXPECT_TRUE(bench.interfaces.enabled.empty());
    EXPECT_EQ(removal.Sets(), 1u);
    {
        Handle second(factory);
        EXPECT_EQ(second.createStatus, 0);
    }
    factory->Dereference();
}

// With no handle open the stop retires the factory. The extra reference keeps the object valid for
// the late open, which must fail with StatusNoSuchDevice rather than reach a stopped product.
TEST_F(LifecycleTest, StopWithoutHandlesRemovesTheFactory)
{
    Ks::FilterFactory* factory = bench.ControlFactory();
    factory->Reference();
    bench.device->Stop();
    Handle late(factory);
    EXPECT_EQ(late.createStatus, Kernel::StatusNoSuchDevice);
    factory->Dereference();
    // A new start brings a new factory.
    ASSERT_EQ(bench.device->Start(), 0);
    ASSERT_NE(bench.ControlFactory(), nullptr);
    EXPECT_EQ(bench.Open().createStatus, 0);
}

// At DispatchLevel a surprise removal only records the state: the product still runs and the
// removal event is not set. The next stop does the release first and then stops, which is why the
// previous state reads SurpriseReleased.
TEST_F(LifecycleTest, SurpriseRemovalAboveDispatchOnlyMarksAndTheNextStopReleases)
{
    Handle& handle = bench.Open();
    TestEvent removal;
    ASSERT_EQ(handle.Set(kPropertyRemovalEvent, U32Bytes({3, 0}), {removal.Handle(3)}).status, 0);
    {
        const Kernel::Irql old = Kernel::RaiseIrql(Kernel::DispatchLevel);
        Context().SurpriseRemoval();
        Kernel::LowerIrql(old);
    }
    EXPECT_EQ(State(), PnpState::SurpriseRemoved);
    EXPECT_TRUE(Context().Product()->IsStarted());
    EXPECT_EQ(removal.Sets(), 0u);

    bench.device->Stop();
    EXPECT_EQ(State(), PnpState::Stopped);
    EXPECT_EQ(Context().PreviousState(), PnpState::SurpriseReleased);
    EXPECT_FALSE(Context().Product()->IsStarted());
    // One set for the release and one for the stop; either of them alone sets the event once, as
    // the neighbouring tests show.
    EXPECT_EQ(removal.Sets(), 2u);
    // The handle still answers, as for a product that is not started.
    EXPECT_EQ(handle.Get(kPropertyVersion, kVersionSize).status, Kernel::StatusUnsuccessful);
}

// At passive level the release happens inside the call, with no stop needed. The open handle stays
// usable: the buffer size is still answered, while the sample rates fail because the product is no
// longer started.
TEST_F(LifecycleTest, SurpriseRemovalAtPassiveLevelReleasesAtOnce)
{
    Handle& handle = bench.Open();
    TestEvent removal;
    ASSERT_EQ(handle.Set(kPropertyRemovalEvent, U32Bytes({3, 0}), {removal.Handle(3)}).status, 0);
    bench.bus.Unplug();
    bench.device->SurpriseRemoval();
    EXPECT_EQ(State(), PnpState::SurpriseReleased);
    EXPECT_EQ(removal.Sets(), 1u);
    EXPECT_TRUE(bench.interfaces.enabled.empty());
    EXPECT_EQ(handle.Get(kPropertyBufferSize, 4).status, 0);
    EXPECT_EQ(handle.Get(kPropertySampleRates, kSampleRatesSize).status, Kernel::StatusUnsuccessful);
}

// Remove blocks while anyone holds the remove lock, so it runs on a second thread. Still waiting
// after 50 ms shows the block; the ten seconds only bound a failing run. Once removed, the lock
// can no longer be acquired.
TEST_F(LifecycleTest, RemoveReturnsOnlyAfterEveryHolderOfTheRemoveLock)
{
    ASSERT_TRUE(Context().AcquireRemoveLock());
    // The future's destructor waits for the thread, so the lock must be released before this scope
    // ends or the test would hang.
    auto removed = std::async(std::launch::async, [&] { bench.device->Remove(); });
    EXPECT_EQ(removed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    Context().ReleaseRemoveLock();
    EXPECT_EQ(removed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(State(), PnpState::Removed);
    EXPECT_FALSE(Context().AcquireRemoveLock());
}

TEST_F(LifecycleTest, TheDeviceOutlivesItsRemovalWhileAHandleIsOpen)
{
    Handle& handle = bench.Open();
    // Despite its name this is the amount in use before the removal, the baseline for both later
    // comparisons.
    const uint32_t freed = Kernel::PoolBytesInUse(kDriverObjectTag);
    bench.device->Remove();
    bench.device->Dereference();
    // Keeps the bench's destructor from removing and dereferencing the device again. Context() and
    // State() go through this pointer, so they cannot be used from here on.
    bench.device = nullptr;
    // The context and the product are still there for the handle.
    EXPECT_EQ(Kernel::PoolBytesInUse(kDriverObjectTag), freed);
    EXPECT_EQ(handle.Get(kPropertyCaps, kCapsSize).status, 0);
    handle.Close();
    EXPECT_LT(Kernel::PoolBytesInUse(kDriverObjectTag), freed);
}

// Sets the device up by hand because the bench runs driver entry and Add in one constructor,
// leaving no point between them at which to make the next allocation fail.
TEST(DeviceCreation, FailsWhenTheContextCannotBeAllocated)
{
    TestSupport::TempRoots roots;
    Hardware::UsbBus bus;
    bus.Plug(Hardware::MixerProduct());
    Kernel::DriverObject driver;
    ASSERT_EQ(DriverEntry(&driver, nullptr), 0);
    Ks::DeviceNode node;
    node.physicalDevice = &bus;
    Ks::Device* device = nullptr;
    Kernel::FailNextAllocations(1);
    EXPECT_EQ(Ks::Device::Add(&driver, node, &device), Kernel::StatusInsufficientResources);
    Kernel::FailNextAllocations(0);
    EXPECT_EQ(device, nullptr);
    Ks::UnloadDriver(&driver);
}

// True only when both values exist and Display is four zero bytes, whatever its type; the type is
// handed back for the caller to check. A false return may still have filled in the name.
bool RegistryName(const std::u16string& guid, std::u16string& name, Platform::RegistryType& displayType)
{
    Platform::RegistryKey key;
    if (Platform::RegistryKey::Open(Platform::RegistryRoot::LocalMachine,
                                    u"System\\CurrentControlSet\\Control\\MediaCategories\\" + guid,
                                    Platform::RegistryAccess::Read, key) != Platform::RegistryStatus::Ok)
        return false;
    Platform::RegistryValue value;
    if (key.GetValue(u"Name", value) != Platform::RegistryStatus::Ok || value.ReadText(name) != Platform::RegistryStatus::Ok)
        return false;
    if (key.GetValue(u"Display", value) != Platform::RegistryStatus::Ok || value.data != std::vector<uint8_t>(4, 0))
        return false;
    displayType = value.type;
    return true;
}

// The bench adds the device but does not start it, so the names must be in the registry by the end
// of Add. The driver's own categories store Display as a Dword and the pins' as Binary.
TEST(MediaCategories, TheDriversAndThePinsNamesAreRegistered)
{
    DriverBench bench;
    struct Case {
        std::u16string guid;
        std::u16string name;
        Platform::RegistryType display;
    };
    const Case cases[] = {
        {u"{6E7982E0-055C-4684-808A-6E481F5FA041}", u"Multichannel", Platform::RegistryType::Dword},
        {u"{6E7982EB-155C-4684-808A-6E481F5FA041}", u"Output", Platform::RegistryType::Dword},
        {u"{6E7982E5-2550-4684-808A-6E481F5FA041}", u"Line In", Platform::RegistryType::Dword},
        {u"{07C5C750-5687-4B5D-B543-77D13A3739CC}", u"Deck 1 L/R", Platform::RegistryType::Binary},
        {u"{1C828EFC-5DBC-40B9-A1A0-E74D39E71B1E}", u"Mic 1/2", Platform::RegistryType::Binary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.guid.begin(), c.guid.end()));
        std::u16string name;
        Platform::RegistryType display{};
        ASSERT_TRUE(RegistryName(c.guid, name, display));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(display, c.display);
    }
}

TEST(MediaCategories, AnOlderSystemGetsOnlyThePinNames)
{
    // The version is global and must be set before the bench loads the driver. The inner block
    // unloads it again before the version is raised for the tests that follow.
    Kernel::SetSystemVersion(0x05020000);
    {
        DriverBench bench;
        std::u16string name;
        Platform::RegistryType display{};
        EXPECT_FALSE(RegistryName(u"{6E7982E0-055C-4684-808A-6E481F5FA041}", name, display));
        EXPECT_TRUE(RegistryName(u"{07C5C750-5687-4B5D-B543-77D13A3739CC}", name, display));
        EXPECT_EQ(bench.Context()->GetNtddiVersion(), 0x05020000u);
    }
    Kernel::SetSystemVersion(0x06020000);
}

} // namespace DeviceLifecycleTests
} // namespace Streaming::DriverTest
