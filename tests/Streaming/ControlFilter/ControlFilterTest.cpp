// The control filter as user mode meets it: every device-control item with its
// access, sizes, values and refusals, the change event, and the removal event.
#include <gtest/gtest.h>

#include <cstring>

#include "Streaming/ControlFilter/ControlFilterContext.h"
#include "Streaming/Driver/DriverGlobals.h"
#include "Streaming/Product/DeviceModel.h"
#include "tests/Streaming/Driver/DriverBench.h"

namespace Streaming::DriverTest {
namespace ControlFilterTests {

// The general refusal, which differs from the codes a malformed request gets for its identifier,
// access or buffer sizes.
constexpr Kernel::NtStatus kUnsuccessful = Kernel::StatusUnsuccessful;

// Gives each test its own device, already added and started. A failed ASSERT in SetUp keeps the
// test body from running, so the tests can rely on a working control factory.
class ControlFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(bench.addStatus, 0);
        ASSERT_EQ(bench.device->Start(), 0);
        ASSERT_NE(bench.ControlFactory(), nullptr);
    }

    // Opens one more handle to the control filter. Tests hold several of these references at once,
    // so the bench has to keep earlier handles in place when it opens another. A failed create is
    // only an EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    Handle& Open()
    {
        Handle& handle = bench.Open();
        EXPECT_EQ(handle.createStatus, 0);
        return handle;
    }

    DriverBench bench;
};

// One get request and its expected answer. The size is both the buffer length sent and the byte
// count the reply must report; the words are compared from offset 0 and may cover only the start
// of the reply.
struct GetCase {
    const char* name;
    uint32_t id;
    uint32_t size;
    std::vector<uint32_t> words; // expected leading words
};

// Reads the gettable items from a freshly started device, so the expected values are the ones in
// force before any set.
TEST_F(ControlFilterTest, GetsAnswerWithTheStartedMixersValues)
{
    Handle& handle = Open();
    const uint32_t line = kChannelKindLine;
    // Word i of a row stands at byte 4 * i of the reply. For the clock source {0, 1, 0} these are
    // the list's stamp, the number of sources and the current index, the same layout a set of that
    // item sends.
    const GetCase cases[] = {
        {"version", kPropertyVersion, kVersionSize, {7, 0, 0, 3502, 0, 1, 2, 3, 0}},
        {"sample rate", kPropertySampleRate, 4, {48000}},
        {"buffer size", kPropertyBufferSize, 4, {512}},
        {"streaming", kPropertyStreaming, 4, {0}},
        {"clock status", kPropertyClockStatus, 4, {1}},
        {"clock source", kPropertyClockSource, kClockSourceSize, {0, 1, 0}},
        {"sample rates", kPropertySampleRates, kSampleRatesSize, {0, 1, 0, 0xFFFFFFFF}},
        {"status flag", kPropertyStatusFlag, 4, {0}},
        {"usb state flag (high speed)", kPropertyUsbStateFlag, 4, {1}},
        {"unused 20", kPropertyUnused20, 4, {0}},
        {"engine flag", kPropertyEngineFlag, 4, {0}},
        {"caps", kPropertyCaps, kCapsSize, {12, 14, 0x25, 1, 512}},
    };
    for (const GetCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply = handle.Get(c.id, c.size);
        ASSERT_EQ(reply.status, 0);
        // The whole size must be reported, also where a row lists fewer words than the item holds.
        EXPECT_EQ(reply.information, c.size);
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(reply.U32(4 * i), c.words[i]) << "word " << i;
    }

    Reply caps = handle.Get(kPropertyCaps, kCapsSize);
    EXPECT_STREQ(reinterpret_cast<const char*>(caps.data.data() + kCapsNameOffset), "KOLDIVANT");
    // The caps start with 12 and 14, and the kind tables must agree: input slots 0 to 11 and
    // output slots 0 to 13 hold the line kind, and the slots after them read 0.
    for (uint32_t i = 0; i < kCapsKindSlots; ++i) {
        EXPECT_EQ(caps.U32(kCapsInputKindsOffset + 4 * i), i < 12 ? line : 0u) << "input kind " << i;
        EXPECT_EQ(caps.U32(kCapsOutputKindsOffset + 4 * i), i < 14 ? line : 0u) << "output kind " << i;
    }
    EXPECT_EQ(caps.U32(kCapsValue2Offset), 0u);

    Reply unused = handle.Get(kPropertyUnused19, kUnused19Size);
    ASSERT_EQ(unused.status, 0);
    // The count reaches the item's size only if that many bytes are zero, so a reply that is too
    // short fails here as well.
    EXPECT_EQ(std::count(unused.data.begin(), unused.data.end(), 0), ptrdiff_t(kUnused19Size));

    Reply entry = handle.GetIndexed(kPropertyClockSourceEntry, 0, kClockSourceEntrySize);
    ASSERT_EQ(entry.status, 0);
    EXPECT_EQ(std::count(entry.data.begin(), entry.data.end(), 0), ptrdiff_t(kClockSourceEntrySize));
    // The clock source list has one entry, so index 1 is the first one past its end and is
    // refused. The sample rate entries below follow the same rule.
    EXPECT_EQ(handle.GetIndexed(kPropertyClockSourceEntry, 1, kClockSourceEntrySize).status, kUnsuccessful);

    // The rate itself is the third word, at offset 8; the two words before it are 0.
    Reply rate = handle.GetIndexed(kPropertySampleRateEntry, 0, kSampleRateEntrySize);
    ASSERT_EQ(rate.status, 0);
    EXPECT_EQ(rate.U32(0), 0u);
    EXPECT_EQ(rate.U32(4), 0u);
    EXPECT_EQ(rate.U32(8), 48000u);
    EXPECT_EQ(handle.GetIndexed(kPropertySampleRateEntry, 1, kSampleRateEntrySize).status, kUnsuccessful);

    // Only the status and the size of the peaks are checked, not the levels.
    for (uint32_t id : {kPropertyInputPeaks, kPropertyOutputPeaks}) {
        Reply peaks = handle.Get(id, kPeaksSize);
        EXPECT_EQ(peaks.status, 0);
        EXPECT_EQ(peaks.information, kPeaksSize);
    }
}

// One request the filter must turn down. The property bytes are sent as they are, so a row can be
// malformed; dataSize is the length of the data buffer that goes with it.
struct RefusalCase {
    const char* name;
    std::vector<uint8_t> property;
    uint32_t dataSize;
    Kernel::NtStatus status;
    uint32_t information;
};

// With the default size the request holds the identifier alone. The row for an indexed item
// without its index depends on that.
std::vector<uint8_t> Property(uint32_t id, uint32_t flags, size_t size = Ks::IdentifierSize,
                              const Kernel::Guid& set = kDeviceControlSet)
{
    return Identifier(set, id, flags, size);
}

// The rows cover the property's length, its set, id, request type and access, and the size of the
// data. Each kind of mistake has its own status, so the expected code also tells which check
// answered.
TEST_F(ControlFilterTest, RequestsOutsideTheTableAreRefusedBeforeAnyHandlerRuns)
{
    Handle& handle = Open();
    const uint32_t get = Ks::PropertyTypeGet, set = Ks::PropertyTypeSet;
    const Kernel::Guid otherSet{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // Only the row without data reports a byte count: StatusBufferOverflow comes with the size
    // needed, so a caller can ask first and then repeat the request with a fitting buffer. A
    // buffer that is present but too short gets StatusBufferTooSmall and a count of 0.
    const RefusalCase cases[] = {
        {"property shorter than an identifier", std::vector<uint8_t>(20, 0), 4, Ks::StatusInvalidBufferSize, 0},
        {"unknown set", Property(5, get, 24, otherSet), 4, Ks::StatusNotFound, 0},
        {"id 3 is not in the set", Property(3, get), 4, Ks::StatusNotFound, 0},
        {"id 6 is not in the set", Property(6, get), 4, Ks::StatusNotFound, 0},
        {"id past the set", Property(25, get), 4, Ks::StatusNotFound, 0},
        {"get and set at once", Property(5, get | set), 4, Kernel::StatusInvalidParameter, 0},
        {"no request type", Property(5, 0), 4, Kernel::StatusInvalidParameter, 0},
        {"set of a get-only item", Property(kPropertyCaps, set), kCapsSize, Ks::StatusInvalidDeviceRequest, 0},
        {"get of a set-only item", Property(kPropertyClientFlag, get), 4, Ks::StatusInvalidDeviceRequest, 0},
        {"indexed item without its index", Property(kPropertySampleRateEntry, get), kSampleRateEntrySize,
         Ks::StatusInvalidBufferSize, 0},
        {"data too short", Property(kPropertyVersion, get), kVersionSize - 1, Kernel::StatusBufferTooSmall, 0},
        {"no data asks for the size", Property(kPropertyDeviceTable, get), 0, Kernel::StatusBufferOverflow,
         kMixRequestSize},
        {"set with a short value", Property(kPropertyBufferSize, set), 2, Kernel::StatusBufferTooSmall, 0},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The data is filled with 0x5A, so a set that got past the checks would not happen to
        // carry the 512 that is compared after the loop.
        Reply reply = handle.Send(Ks::IoctlProperty, c.property, std::vector<uint8_t>(c.dataSize, 0x5A));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.information, c.information);
    }
    // Nothing of the refused set took effect.
    EXPECT_EQ(handle.Get(kPropertyBufferSize, 4).U32(), 512u);
}

TEST_F(ControlFilterTest, BasicSupportAnswersEachItemsAccess)
{
    Handle& handle = Open();
    struct Case {
        uint32_t id;
        uint32_t access;
    };
    // The access is a bit mask: 1 for get, 2 for set, 3 for both. The three items stand for one of
    // each kind.
    for (const Case& c : {Case{kPropertyCaps, 1}, Case{kPropertyClientFlag, 2}, Case{kPropertyBufferSize, 3}}) {
        // A buffer of four bytes is enough for the access mask alone and is answered with just
        // that; the full description needs the larger buffer below.
        Reply shortAnswer = handle.Send(Ks::IoctlProperty, Property(c.id, Ks::PropertyTypeBasicSupport), std::vector<uint8_t>(4));
        EXPECT_EQ(shortAnswer.status, 0);
        EXPECT_EQ(shortAnswer.information, 4u);
        EXPECT_EQ(shortAnswer.U32(), c.access);
        // The buffer starts out as 0xFF, so the 0 expected at offset 32 has to be written and
        // cannot be a leftover.
        Reply full = handle.Send(Ks::IoctlProperty, Property(c.id, Ks::PropertyTypeBasicSupport),
                                 std::vector<uint8_t>(Ks::PropertyDescriptionSize, 0xFF));
        EXPECT_EQ(full.information, Ks::PropertyDescriptionSize);
        EXPECT_EQ(full.U32(0), c.access);
        EXPECT_EQ(full.U32(4), Ks::PropertyDescriptionSize);
        EXPECT_EQ(full.U32(32), 0u); // no member lists
    }
}

// A size that does not fit is refused, not rounded. The request 100 lies between the accepted
// sizes 96 and 112, so it fails and the old size stays.
TEST_F(ControlFilterTest, BufferSizeSetsOnlyWhatTheDeviceAccepts)
{
    Handle& handle = Open();
    struct Case {
        uint32_t request;
        bool accepted;
    };
    // 48000 Hz: minimum 16, maximum 1024, steps of 16.
    const Case cases[] = {{100, false}, {96, true}, {8, false}, {5000, false}, {16, true}, {1024, true}, {1023, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Read again in each round, because accepted rows move it: after 96 is taken, the refused
        // 8 must leave 96 and not the initial 512.
        const uint32_t before = handle.Get(kPropertyBufferSize, 4).U32();
        Reply reply = handle.SetU32(kPropertyBufferSize, c.request);
        EXPECT_EQ(reply.status, c.accepted ? 0 : kUnsuccessful);
        EXPECT_EQ(handle.Get(kPropertyBufferSize, 4).U32(), c.accepted ? c.request : before);
    }
}

TEST_F(ControlFilterTest, ABufferSizeChangeFlagsEveryHandleAndFiresOnce)
{
    Handle& setter = Open();
    Handle& other = Open();
    TestEvent event;
    // The event belongs to the handle that does not make the change, so the test shows that the
    // notice crosses from one handle to another.
    ASSERT_EQ(other.EnableEvent(kDeviceControlSet, event, 7).status, 0);

    ASSERT_EQ(setter.SetU32(kPropertyBufferSize, 256).status, 0);
    EXPECT_EQ(event.Sets(), 1u);
    // The accepted size is also stored in the driver's globals, outside the handle that set it.
    EXPECT_EQ(DriverGlobals::preferredBufferSize.load(), 256u);
    EXPECT_EQ(other.Get(kPropertyBufferSize, 4).U32(), 256u);
    // The flag is raised for the setter too, not only for the other handle. It is looked up in
    // each handle's own context, since the flags are kept per client.
    for (Handle* h : {&setter, &other}) {
        auto* context = ControlFilterContext::FromFilter(h->Filter());
        EXPECT_EQ(context->DirectBuffers().StatusFlags() & DirectBufferClient::kBufferSizeChanged,
                  DirectBufferClient::kBufferSizeChanged);
    }
    // The same size again changes nothing and tells nobody.
    EXPECT_EQ(setter.SetU32(kPropertyBufferSize, 256).status, 0);
    EXPECT_EQ(event.Sets(), 1u);
}

// Unlike a buffer size, a sample rate set fires the event on refusal and also when the rate is
// already current.
TEST_F(ControlFilterTest, SampleRateSetFiresTheChangeEventWhetherOrNotItSucceeds)
{
    Handle& handle = Open();
    TestEvent event;
    ASSERT_EQ(handle.EnableEvent(kDeviceControlSet, event, 9).status, 0);

    // The device lists 48000 Hz as its only rate, so 44100 is refused and the current rate stays,
    // yet the event has fired once.
    EXPECT_EQ(handle.SetU32(kPropertySampleRate, 44100).status, kUnsuccessful);
    EXPECT_EQ(event.Sets(), 1u);
    EXPECT_EQ(handle.Get(kPropertySampleRate, 4).U32(), 48000u);

    // Setting the rate that is already in force succeeds and brings the count to 2.
    EXPECT_EQ(handle.SetU32(kPropertySampleRate, 48000).status, 0);
    EXPECT_EQ(event.Sets(), 2u);
    EXPECT_EQ(DriverGlobals::preferredSampleRate.load(), 48000u);
    EXPECT_EQ(handle.Get(kPropertySampleRates, kSampleRatesSize).U32(8), 0u);
}

// A selection carries the stamp of the list it was made from. The stamp is judged before the
// index, which is why the order of these two checks shows in the statuses below.
TEST_F(ControlFilterTest, ClockSourceSelectsOnlyAgainstTheCurrentList)
{
    Handle& handle = Open();
    TestEvent event;
    ASSERT_EQ(handle.EnableEvent(kDeviceControlSet, event, 9).status, 0);
    struct Case {
        const char* name;
        uint32_t stamp;
        uint32_t index;
        Kernel::NtStatus status;
    };
    // The current list has stamp 0. A request with stamp 1 is answered with 0 although index 5
    // does not exist, and selects nothing. With stamp 0 the index counts: 0 is already current and
    // 1 is past the single source, so both are refused.
    const Case cases[] = {
        {"another list's stamp selects nothing", 1, 5, 0},
        {"the internal clock is already current", 0, 0, kUnsuccessful},
        {"no second source", 0, 1, kUnsuccessful},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(handle.Set(kPropertyClockSource, U32Bytes({c.stamp, 1, c.index})).status, c.status);
        Reply list = handle.Get(kPropertyClockSource, kClockSourceSize);
        EXPECT_EQ(list.U32(8), 0u);
    }
    // No row changed the source, so the event stays silent, even for the row whose status is 0.
    EXPECT_EQ(event.Sets(), 0u);
}

// A handle holds one removal event at a time: a second registration is refused until the first is
// cleared.
TEST_F(ControlFilterTest, RemovalEventRegistersOnceAndNeverKeepsAHandleItCouldNotReference)
{
    Handle& handle = Open();
    TestEvent event;
    // The context behind the handle shows directly whether an event is registered, which the
    // statuses alone would not tell.
    auto* context = ControlFilterContext::FromFilter(handle.Filter());

    // A handle the caller did not pass cannot be referenced and leaves nothing behind.
    EXPECT_EQ(handle.Set(kPropertyRemovalEvent, U32Bytes({42, 0})).status, Ks::StatusInvalidHandle);
    EXPECT_FALSE(context->HasRemovalEvent());

    // The last argument lists the handles the caller owns. With 42 in it the event can be
    // referenced and the registration succeeds; the same request again is refused.
    EXPECT_EQ(handle.Set(kPropertyRemovalEvent, U32Bytes({42, 0}), {event.Handle(42)}).status, 0);
    EXPECT_EQ(handle.Set(kPropertyRemovalEvent, U32Bytes({42, 0}), {event.Handle(42)}).status, kUnsuccessful);
    EXPECT_EQ(handle.SetU32(kPropertyRemovalEventClear, 0).status, 0);
    EXPECT_FALSE(context->HasRemovalEvent());
    // Succeeds because the clear has made room; without it this would be refused like the second
    // attempt.
    EXPECT_EQ(handle.Set(kPropertyRemovalEvent, U32Bytes({42, 0}), {event.Handle(42)}).status, 0);
    // Registering, refusing and clearing must not signal the event.
    EXPECT_EQ(event.Sets(), 0u);
}

TEST_F(ControlFilterTest, ClosingAHandleLetsGoOfItsEvents)
{
    // Static because the member functions of a local class cannot use an automatic variable of the
    // enclosing function.
    static std::atomic<int> alive{0};
    // Counts the events in existence. The private destructor keeps the test from deleting one
    // itself, so an object ends only through its reference count.
    class TrackedEvent final : public Kernel::ReferencedEvent {
    public:
        TrackedEvent() { ++alive; }
        void Set() override {}

    private:
        ~TrackedEvent() override { --alive; }
    };
    // Each new event starts with a reference that belongs to the test and is given back below with
    // Dereference.
    auto* removal = new TrackedEvent;
    auto* change = new TrackedEvent;
    {
        Handle& handle = Open();
        // The two events are registered along different paths, one through a property and one
        // through an event request, and closing the handle must release both.
        ASSERT_EQ(handle.Set(kPropertyRemovalEvent, U32Bytes({5, 0}), {{5, removal}}).status, 0);
        ASSERT_EQ(handle.Send(Ks::IoctlEnableEvent, Identifier(kDeviceControlSet, 0, Ks::EventTypeEnable),
                              U32Bytes({Ks::EventNotifyEventHandle, 6, 0, 0}), {{6, change}})
                      .status,
                  0);
        // Once the test gives up its own references, only the handle's registrations keep the
        // events alive, so the count must still be 2 here and fall to 0 after Close.
        removal->Dereference();
        change->Dereference();
        EXPECT_EQ(alive.load(), 2);
        handle.Close();
    }
    EXPECT_EQ(alive.load(), 0);
}

// Refused enables come first, then one that works, then the disable, all counted on a single
// event.
TEST_F(ControlFilterTest, ChangeEventsFollowEnableAndDisable)
{
    Handle& handle = Open();
    Handle& other = Open();
    TestEvent event;
    const Kernel::Guid unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(handle.Send(Ks::IoctlEnableEvent, Identifier(unknown, 0, Ks::EventTypeEnable),
                          U32Bytes({1, 3, 0, 0}), {event.Handle(3)})
                  .status,
              Ks::StatusNotFound);
    // The set is known here, but it has no event with id 1; the change event is id 0.
    EXPECT_EQ(handle.Send(Ks::IoctlEnableEvent, Identifier(kDeviceControlSet, 1, Ks::EventTypeEnable),
                          U32Bytes({1, 3, 0, 0}), {event.Handle(3)})
                  .status,
              Ks::StatusNotFound);
    // Three words are 12 bytes, four less than the 16 of the valid requests.
    EXPECT_EQ(handle.Send(Ks::IoctlEnableEvent, Identifier(kDeviceControlSet, 0, Ks::EventTypeEnable),
                          U32Bytes({1, 3, 0}), {event.Handle(3)})
                  .status,
              Kernel::StatusBufferTooSmall);
    // The data names handle 4 while the caller owns only 3, so there is nothing to reference.
    EXPECT_EQ(handle.Send(Ks::IoctlEnableEvent, Identifier(kDeviceControlSet, 0, Ks::EventTypeEnable),
                          U32Bytes({1, 4, 0, 0}), {event.Handle(3)})
                  .status,
              Ks::StatusInvalidHandle);

    ASSERT_EQ(handle.EnableEvent(kDeviceControlSet, event, 3).status, 0);
    other.Close(); // a closing handle tells the others
    EXPECT_EQ(event.Sets(), 1u);

    // Disabled with the enable request's two buffers, as the server sends it.
    EXPECT_EQ(handle.Send(Ks::IoctlDisableEvent, Identifier(kDeviceControlSet, 0, Ks::EventTypeEnable),
                          U32Bytes({1, 3, 0, 0}))
                  .status,
              0);
    // Here the first buffer holds the event data where the identifier belongs and the second is
    // empty, so the request is refused.
    EXPECT_EQ(handle.Send(Ks::IoctlDisableEvent, U32Bytes({1, 3, 0, 0}), {}).status, kUnsuccessful);
    // A sample rate set fires every enabled change event, so a count that stays at 1 shows that
    // the disable took effect.
    handle.SetU32(kPropertySampleRate, 48000);
    EXPECT_EQ(event.Sets(), 1u);
}

// A block of matrix cells, given on each axis by its first index and a count, and whether a set of
// it must succeed.
struct MatrixCase {
    const char* name;
    uint32_t firstRow, rows, firstColumn, columns;
    bool accepted;
};

// Builds the image a device table request carries: four header words with the block's place and
// size, then 64 rows of 64 gains of 8 bytes each. The writes reach 16 + 64 * 512 = 32784 bytes, so
// kMixRequestSize must be at least that.
std::vector<uint8_t> MatrixRequest(const MatrixCase& c, int64_t gain)
{
    std::vector<uint8_t> data(kMixRequestSize, 0);
    Ks::WriteU32(data.data(), c.firstRow);
    Ks::WriteU32(data.data() + 4, c.rows);
    Ks::WriteU32(data.data() + 8, c.firstColumn);
    Ks::WriteU32(data.data() + 12, c.columns);
    for (uint32_t r = 0; r < 64; ++r)
        for (uint32_t col = 0; col < 64; ++col) {
            // A row takes 64 * 8 = 512 bytes whatever block is asked for. Row 3, column 5 is at 16
            // + 1536 + 40 = 1592.
            uint8_t* cell = data.data() + 16 + 512 * r + 8 * col;
            // The gain is stored as two 32-bit words, the low one first. The cast to unsigned
            // comes before the shift, so a negative gain such as -1 gives 0xFFFFFFFF in both
            // words.
            Ks::WriteU32(cell, uint32_t(uint64_t(gain)));
            Ks::WriteU32(cell + 4, uint32_t(uint64_t(gain) >> 32));
        }
    return data;
}

// A block has to pass two limits, the 64 by 64 image of the request and the smaller 26 by 14
// matrix of the mixer.
TEST_F(ControlFilterTest, DeviceTableBlocksMustLieInsideTheImageAndTheMatrix)
{
    Handle& handle = Open();
    // The mixer's matrix: 14 output plus 12 capture rows, 14 columns.
    const MatrixCase cases[] = {
        {"whole matrix", 0, 26, 0, 14, true},
        {"one cell", 3, 1, 5, 1, true},
        {"nothing", 10, 0, 0, 0, true},
        {"rows past the image", 60, 5, 0, 1, false},
        {"columns past the image", 0, 1, 63, 2, false},
        {"row count wraps", 1, 0xFFFFFFFF, 0, 1, false},
        {"column count wraps", 0, 1, 2, 0xFFFFFFFF, false},
        {"rows past the matrix", 25, 2, 0, 1, false},
        {"columns past the matrix", 0, 1, 10, 5, false},
    };
    // 1 << 31 fits in the low word of a gain, which reads 0x80000000 in the comparison below.
    const int64_t kHalf = int64_t(1) << 31;
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A get of this item also sends the header, which names the block to read. The whole
        // matrix is read before and after each set, so cells outside the block can be compared
        // too.
        Reply before = handle.Send(Ks::IoctlProperty, Identifier(kDeviceControlSet, kPropertyDeviceTable, Ks::PropertyTypeGet),
                                   MatrixRequest({"", 0, 26, 0, 14, true}, -1));
        ASSERT_EQ(before.status, 0);
        Reply set = handle.Set(kPropertyDeviceTable, MatrixRequest(c, kHalf));
        EXPECT_EQ(set.status, c.accepted ? 0 : kUnsuccessful);
        Reply after = handle.Send(Ks::IoctlProperty, Identifier(kDeviceControlSet, kPropertyDeviceTable, Ks::PropertyTypeGet),
                                  MatrixRequest({"", 0, 26, 0, 14, true}, -1));
        for (uint32_t r = 0; r < 26; ++r)
            for (uint32_t col = 0; col < 14; ++col) {
                const size_t at = 16 + 512 * r + 8 * col;
                // The subtractions run only after the lower bounds have been tested, so they
                // cannot wrap, and no sum of first and count is formed. A refused case has no
                // block at all, which makes every cell expect its old bytes.
                const bool inBlock = c.accepted && r >= c.firstRow && r - c.firstRow < c.rows && col >= c.firstColumn &&
                                     col - c.firstColumn < c.columns;
                if (inBlock)
                    EXPECT_EQ(after.U32(at), 0x80000000u) << r << "," << col;
                else
                    EXPECT_EQ(std::memcmp(after.data.data() + at, before.data.data() + at, 8), 0) << r << "," << col;
            }
    }
}

TEST_F(ControlFilterTest, TimedSwitchSendsTheDeviceCommandAndCyclesThePortWhenAsked)
{
    Handle& handle = Open();
    // Taken as a baseline, so switches made before this point do not count.
    const uint32_t switches = bench.bus.Device().ModeSwitches();
    // The upper half of the word carries the value and the lower half the flag; with flag 0 the
    // device gets its command and the port is left alone.
    EXPECT_EQ(handle.SetU32(kPropertyTimedSwitch, 0x00070000).status, 0); // flag 0, value 7
    EXPECT_EQ(bench.bus.Device().ModeSwitches(), switches + 1);
    EXPECT_EQ(bench.bus.Counters().portCycles, 0u);
    EXPECT_EQ(handle.SetU32(kPropertyTimedSwitch, 0x00070001).status, 0);
    // The single request with the flag set takes the count from 0 to 3.
    EXPECT_EQ(bench.bus.Counters().portCycles, 3u);
}

TEST_F(ControlFilterTest, OtherSetsAnswerAsTheProductDoes)
{
    Handle& handle = Open();
    // The client flag can be set but not read back, so its status is all there is to check; the
    // audio status set is refused even on a started device.
    EXPECT_EQ(handle.SetU32(kPropertyClientFlag, 1).status, 0);
    EXPECT_EQ(handle.SetU32(kPropertyAudioStatusSet, 1).status, kUnsuccessful);
}

// After a stop a handle still open talks to a product that has not started.
TEST_F(ControlFilterTest, AfterStopOnlyTheItemsWithoutReadinessCheckAnswer)
{
    // Opened before the stop, so the requests below go through a handle that was created while the
    // device still ran.
    Handle& handle = Open();
    bench.device->Stop();
    struct Case {
        const char* name;
        uint32_t id;
        uint32_t size;
        bool get;
        Kernel::NtStatus status;
    };
    // The member get picks the direction, and the same item can differ by it: the sample rate can
    // still be read after the stop but no longer set. Of the sets, only the client flag is still
    // accepted.
    const Case cases[] = {
        {"caps needs only the product", kPropertyCaps, kCapsSize, true, 0},
        {"sample rate get needs only the product", kPropertySampleRate, 4, true, 0},
        {"clock status needs only the product", kPropertyClockStatus, 4, true, 0},
        {"streaming needs only the clock state", kPropertyStreaming, 4, true, 0},
        {"buffer size", kPropertyBufferSize, 4, true, 0},
        {"status flag reads 0", kPropertyStatusFlag, 4, true, 0},
        {"usb state flag reads 0", kPropertyUsbStateFlag, 4, true, 0},
        {"unused 20", kPropertyUnused20, 4, true, 0},
        {"version", kPropertyVersion, kVersionSize, true, kUnsuccessful},
        {"clock source", kPropertyClockSource, kClockSourceSize, true, kUnsuccessful},
        {"sample rates", kPropertySampleRates, kSampleRatesSize, true, kUnsuccessful},
        {"unused 19", kPropertyUnused19, kUnused19Size, true, kUnsuccessful},
        {"device table", kPropertyDeviceTable, kMixRequestSize, true, kUnsuccessful},
        {"peaks", kPropertyInputPeaks, kPeaksSize, true, kUnsuccessful},
        {"engine flag", kPropertyEngineFlag, 4, true, kUnsuccessful},
        {"sample rate set", kPropertySampleRate, 4, false, kUnsuccessful},
        {"timed switch", kPropertyTimedSwitch, 4, false, kUnsuccessful},
        {"client flag", kPropertyClientFlag, 4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets send as many zero bytes as the item's size, so a refusal does not come from a
        // buffer that is too short.
        Reply reply = c.get ? handle.Get(c.id, c.size) : handle.Set(c.id, std::vector<uint8_t>(c.size, 0));
        EXPECT_EQ(reply.status, c.status);
    }
    // The loop compares statuses only. The values matter here as well: the usb state flag, 1 on
    // the started device, must now read 0.
    EXPECT_EQ(handle.Get(kPropertyStatusFlag, 4).U32(), 0u);
    EXPECT_EQ(handle.Get(kPropertyUsbStateFlag, 4).U32(), 0u);
    // Sizes cannot be fitted while the product is stopped.
    EXPECT_EQ(handle.SetU32(kPropertyBufferSize, 256).status, kUnsuccessful);
}

} // namespace ControlFilterTests
} // namespace Streaming::DriverTest
