// Configuring the device: descriptors, pipes, alternate settings, parked buffers,
// malformed configurations, and the control and rate requests.
#include <gtest/gtest.h>

#include <string>

#include "Hardware/Mixer/MixerProfile.h"
#include "Streaming/Usb/UsbDescriptorParser.h"
#include "tests/Streaming/Usb/UsbTestBench.h"

namespace Streaming::UsbTest {
namespace UsbConfigurationTests {

using Hardware::MixerProfile;

// Copies the buffer addresses, not their contents, so they can still be compared after the pipe
// has been deselected.
std::vector<uint8_t*> BuffersOf(const UsbPipe* pipe) { return {std::begin(pipe->buffers), std::end(pipe->buffers)}; }

TEST(UsbConfiguration, TheMixerGetsItsMidiAndAudioPipesAndItsClock)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    UsbTransport& t = bench.transport;
    EXPECT_TRUE(t.IsHighSpeed());
    // At the 8 packets per frame checked below, 16 packets span two frames.
    EXPECT_EQ(t.MaxPacketsPerTransfer(), 16u);
    EXPECT_EQ(std::u16string(t.Manufacturer()), u"Vosk");
    EXPECT_EQ(std::u16string(t.Product()), u"KOLDIVANT");
    EXPECT_EQ(t.Clock().clockSourceId, MixerProfile::kClockSourceId);
    EXPECT_FALSE(t.Clock().clockSourceInternalFixed);
    EXPECT_EQ(t.Clock().clockSelectorId, MixerProfile::kClockSelectorId);
    EXPECT_TRUE(t.EndpointRateControl()) << "kept at high speed";
    EXPECT_TRUE(t.AlternatesSelected());
    // Asks the device itself, so a transport that only recorded the alternates without sending the
    // requests would fail here.
    EXPECT_EQ(bench.bus.Device().AlternateSetting(3), 1);
    EXPECT_EQ(bench.bus.Device().AlternateSetting(4), 1);

    // One OUT and one IN data pipe, plus the two MIDI pipes counted at the end.
    EXPECT_EQ(t.PipeCount(), 4u);
    EXPECT_EQ(t.InDataPipeCount(), 1u);
    EXPECT_EQ(t.OutDataPipeCount(), 1u);
    EXPECT_EQ(t.FindFeedbackPipe(), nullptr);
    UsbPipe* out = t.FindOutDataPipe();
    UsbPipe* in = t.FindInDataPipe();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    // With no feedback pipe present, the IN data pipe takes the role of clock master.
    EXPECT_EQ(t.FindClockMasterPipe(), in);
    EXPECT_EQ(out->format.channels, 14u);
    EXPECT_EQ(in->format.channels, 12u);
    for (UsbPipe* pipe : {out, in}) {
        EXPECT_EQ(pipe->format.bytesPerSample, 4u);
        // Each sample has 24 significant bits in a 4-byte slot, so the sample size cannot be
        // derived from the resolution.
        EXPECT_EQ(pipe->format.bitResolution, 24u);
        EXPECT_EQ(pipe->format.packetsPerFrame, 8u);
        // Room for 8 packets of the largest size, so a frame fits even when each of its packets is
        // full.
        EXPECT_EQ(pipe->bufferBytesPerFrame, pipe->info.maximumPacketSize * 8u);
        EXPECT_EQ(pipe->channelOffset, 0u);
        for (uint8_t* buffer : pipe->buffers)
            EXPECT_NE(buffer, nullptr);
    }

    // The MIDI interface is vendor-specific; the override makes it MIDI.
    int midiPipes = 0;
    // NextPipe keeps its place in these two variables, so a walk starts from null and 0.
    UsbPipe* pipe = nullptr;
    uint32_t index = 0;
    while (t.NextPipe(pipe, index)) {
        if (!pipe->format.midi)
            continue;
        ++midiPipes;
        EXPECT_EQ(pipe->info.pipeType, Kernel::Usb::PipeType::Bulk);
        // Built from jackCount, so the comparison checks the count as well as the values.
        std::vector<uint8_t> jacks(pipe->format.jackStrings, pipe->format.jackStrings + pipe->format.jackCount);
        EXPECT_EQ(jacks, pipe->IsIn() ? std::vector<uint8_t>({4, 0}) : std::vector<uint8_t>({5, 0}));
    }
    // Without this count, a configuration with no MIDI pipes would skip the checks in the loop and
    // still pass.
    EXPECT_EQ(midiPipes, 2);
}

TEST(UsbConfiguration, DisplayUnitsCarryOnlyMidiAtFullSpeed)
{
    for (const MixerProfile& profile : {Hardware::DisplayLeftProduct(), Hardware::DisplayRightProduct()}) {
        SCOPED_TRACE(profile.product);
        UsbBench bench(profile);
        ASSERT_EQ(bench.Configure(UsbProductSettings{}), Kernel::StatusSuccess);
        EXPECT_FALSE(bench.transport.IsHighSpeed());
        EXPECT_EQ(bench.transport.MaxPacketsPerTransfer(), 2u);
        EXPECT_EQ(bench.transport.PipeCount(), 2u);
        // There are no audio pipes on these units, so no pipe can be clock master and the clock
        // source id stays 0.
        EXPECT_EQ(bench.transport.FindClockMasterPipe(), nullptr);
        EXPECT_EQ(bench.transport.Clock().clockSourceId, 0u);
        EXPECT_EQ(std::u16string(bench.transport.Product()), std::u16string(profile.product.begin(), profile.product.end()));
    }
}

TEST(UsbConfiguration, TheConfigurationNumberPicksTheConfiguration)
{
    struct Case {
        uint32_t number;
        uint32_t selected;
    };
    // The setting counts from 1 and the selected index from 0, so 1 gives 0 and 2 gives 1. With
    // two configurations, 0 and 7 match neither, and both end at index 1, the last one.
    for (Case c : {Case{0, 1}, Case{1, 0}, Case{2, 1}, Case{7, 1}}) {
        SCOPED_TRACE(c.number);
        UsbBench bench(Hardware::MixerProduct());
        Hardware::MixerDevice& device = bench.bus.Device();
        std::vector<uint8_t> descriptor = Hardware::BuildDeviceDescriptor(device.Profile());
        // Byte 17 of a device descriptor is the number of configurations.
        descriptor[17] = 2;
        device.OverrideDescriptor(1, 0, descriptor);
        // The second configuration is a copy of the first, so both are usable and only the
        // selected index tells them apart.
        device.OverrideDescriptor(2, 1, device.ConfigurationDescriptor());
        UsbProductSettings settings = MixerSettings();
        settings.configurationNumber = c.number;
        ASSERT_EQ(bench.Configure(settings), Kernel::StatusSuccess);
        EXPECT_EQ(bench.transport.SelectedConfiguration(), c.selected);
    }
}

TEST(UsbConfiguration, AShortDeviceDescriptorIsRetriedThenRefused)
{
    UsbBench bench(Hardware::MixerProduct());
    std::vector<uint8_t> descriptor = Hardware::BuildDeviceDescriptor(bench.bus.Device().Profile());
    // A device descriptor is 18 bytes long, so this one lacks just its last byte.
    descriptor.resize(17);
    bench.bus.Device().OverrideDescriptor(1, 0, descriptor);
    EXPECT_EQ(bench.Configure(), Kernel::StatusDeviceDataError);
    // The total is exact, so a change in the number of tries, or a further request after giving
    // up, shows here.
    EXPECT_EQ(bench.bus.Counters().controlRequests, 11u);
    EXPECT_FALSE(bench.bus.Device().IsConfigured());
}

TEST(UsbConfiguration, StringsOfAnyLengthAreTakenAndUnreadableOnesAreEmpty)
{
    UsbBench bench(Hardware::MixerProduct());
    // The length of 7 leaves 5 bytes after the two-byte header: two whole UTF-16 units, A and B,
    // and half a unit that must be dropped.
    bench.bus.Device().OverrideDescriptor(3, 2, {7, 3, 'A', 0, 'B', 0, 'x'});
    bench.bus.Device().OverrideDescriptor(3, 1, {});
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    EXPECT_EQ(std::u16string(bench.transport.Product()), u"AB");
    EXPECT_EQ(std::u16string(bench.transport.Manufacturer()), u"");

    // A length byte below 2 is no string at all.
    UsbBench broken(Hardware::MixerProduct());
    // The bytes of a letter are present, but the stated length does not even cover the two-byte
    // header. Subtracting the header from it would go below zero.
    broken.bus.Device().OverrideDescriptor(3, 2, {1, 3, 'A', 0});
    ASSERT_EQ(broken.Configure(), Kernel::StatusSuccess);
    EXPECT_EQ(std::u16string(broken.transport.Product()), u"");
}

// Descriptor sets whose lengths would lead a walk astray are refused whole.
TEST(UsbConfiguration, MalformedConfigurationsAreRefused)
{
    const std::vector<uint8_t> good = Hardware::BuildConfigurationDescriptor(Hardware::MixerProduct());
    const size_t second = good[0]; // offset of the descriptor after the configuration descriptor
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Starts from a fresh copy of the good set for each case, so a refusal can be traced to the
    // one change made.
    auto mutated = [&](auto change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    // A walk that moves on by each descriptor's length would stand still here and never end.
    cases.push_back({"zero-length descriptor", mutated([&](auto& b) { b[second] = 0; })});
    // One byte covers the length field alone, so the type byte would already lie outside the
    // descriptor.
    cases.push_back({"one-byte descriptor", mutated([&](auto& b) { b[second] = 1; })});
    cases.push_back({"last descriptor runs past the end", mutated([&](auto& b) {
                         // Steps from descriptor to descriptor until one ends exactly at the end
                         // of the set. That is the last one, and adding 4 to its length makes it
                         // claim four bytes that do not exist.
                         size_t at = 0;
                         while (at + b[at] < b.size())
                             at += b[at];
                         b[at] = uint8_t(b[at] + 4);
                     })});
    cases.push_back({"a descriptor in the middle runs past the end", mutated([&](auto& b) { b[second] = 0xFF; })});
    // The total length of 5 is smaller than the 9-byte header that states it.
    cases.push_back({"total length below 9", {9, 2, 5, 0, 1, 1, 0, 0x80, 50}});
    cases.push_back({"total length longer than the set", mutated([&](auto& b) { b[2] = uint8_t(b.size() + 10); })});
    // The lengths agree here, 9 bytes stated and 9 present, but the header counts three interfaces
    // and none follows.
    cases.push_back({"just a header claiming interfaces", {9, 2, 9, 0, 3, 1, 0, 0x80, 50}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope destroys the bench before the memory check below, so the check also
            // covers what teardown has to free.
            UsbBench bench(Hardware::MixerProduct());
            bench.bus.Device().OverrideDescriptor(2, 0, c.bytes);
            Kernel::NtStatus status = bench.Configure();
            // The cases break the set in different ways, so only failure is required and not one
            // particular status.
            EXPECT_FALSE(Kernel::IsSuccess(status));
            EXPECT_EQ(bench.transport.PipeCount(), 0u);
        }
        EXPECT_EQ(TransportBytesInUse(), 0u);
    }
}

// Hand-written streaming interfaces: which endpoint is data and which is feedback.
TEST(UsbDescriptorParser, EndpointKindsFormatsAndBounds)
{
    // Configuration header, then one streaming interface with two endpoints.
    auto config = [](uint8_t inAttributes, std::vector<uint8_t> format) {
        // The interface descriptor announces two endpoints. The format descriptor goes between it
        // and the endpoints, OUT 0x01 first and IN 0x81 second, and the tail ends with a class
        // descriptor that belongs to the IN endpoint.
        std::vector<uint8_t> b = {9, 2, 0, 0, 1, 1, 0, 0x80, 50, 9, 4, 1, 1, 2, 1, 2, 0, 0};
        b.insert(b.end(), format.begin(), format.end());
        std::vector<uint8_t> tail = {7, 5, 0x01, 0x05, 0x40, 0x00, 1, 7, 5, 0x81, inAttributes, 4, 0, 4, 7, 0x25, 1, 1, 0, 0, 0};
        b.insert(b.end(), tail.begin(), tail.end());
        // The total length can be filled in only once all parts are in place. The low byte is
        // enough, as the longest set here is 18 + 14 + 21 = 53 bytes.
        b[2] = uint8_t(b.size());
        return b;
    };
    const std::vector<uint8_t> uac2 = {6, 0x24, 2, 1, 3, 24};
    // Rates are three bytes each, low byte first: 0x44, 0xAC, 0x00 is 0x00AC44, or 44100. Eight
    // bytes come before them, so two rates make the length 8 + 2 * 3 = 14.
    const std::vector<uint8_t> uac1 = {14, 0x24, 2, 1, 2, 2, 16, 2, 0x44, 0xAC, 0x00, 0x80, 0xBB, 0x00};
    // Claims three rates but only has room for one.
    const std::vector<uint8_t> uac1Short = {11, 0x24, 2, 1, 2, 2, 16, 3, 0x44, 0xAC, 0x00};
    struct Case {
        const char* name;
        bool fullSpeed;
        uint8_t inAttributes;
        std::vector<uint8_t> format;
        bool inIsFeedback;
        uint32_t rateCount;
        uint32_t rates[2];
    };
    // At high speed the IN attributes decide: 0x11 has bit 4 without bit 3, 0x05 has neither, and
    // only 0x19 has both and is feedback. At full speed the same 0x05 is feedback, because the IN
    // endpoint shares its interface with an OUT endpoint.
    const Case cases[] = {
        {"full speed: the IN of two endpoints is feedback", true, 0x05, uac1, true, 2, {44100, 48000}},
        {"high speed: a plain IN is data", false, 0x05, uac2, false, 0, {0, 0}},
        {"high speed: feedback usage without sync bits is data", false, 0x11, uac2, false, 0, {0, 0}},
        {"high speed: bits 3 and 4 mark feedback", false, 0x19, uac2, true, 0, {0, 0}},
        {"rates that do not fit are not read", true, 0x05, uac1Short, true, 3, {44100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = config(c.inAttributes, c.format);
        // The bounds check comes first, since the parser is given pointers into the set.
        ASSERT_TRUE(IsUsableConfiguration(bytes.data(), bytes.size()));
        DescriptorContext context{c.fullSpeed, false, {}};
        EndpointFormat out, in, none;
        // The offset of 9 skips the configuration header to reach the interface descriptor.
        // Endpoints are counted from 0 in descriptor order, so 0 is OUT, 1 is IN and 2 is past the
        // last.
        ASSERT_EQ(ParseEndpointFormat(bytes.data(), bytes.data() + 9, 0, context, out), Kernel::StatusSuccess);
        ASSERT_EQ(ParseEndpointFormat(bytes.data(), bytes.data() + 9, 1, context, in), Kernel::StatusSuccess);
        EXPECT_EQ(ParseEndpointFormat(bytes.data(), bytes.data() + 9, 2, context, none), Kernel::StatusUnsuccessful);
        EXPECT_TRUE(out.audioData);
        EXPECT_TRUE(out.directionOut);
        EXPECT_EQ(in.feedback != 0, c.inIsFeedback);
        EXPECT_EQ(in.audioData != 0, !c.inIsFeedback);
        EXPECT_EQ(in.classAttributes, 1) << "the class endpoint descriptor follows the IN endpoint";
        // In the case with too little room, the count stays at the claimed 3 while only one rate
        // was read and the next entry is 0. The count alone therefore does not tell how many
        // entries are filled.
        EXPECT_EQ(out.rateCount, c.rateCount);
        EXPECT_EQ(out.rates[0], c.rates[0]);
        EXPECT_EQ(out.rates[1], c.rates[1]);
    }
}

TEST(UsbConfiguration, TogglingAlternatesGivesBackTheSameBuffers)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    // Noted before deselecting, because afterwards FindOutDataPipe returns null.
    std::vector<uint8_t*> out = BuffersOf(bench.transport.FindOutDataPipe());
    std::vector<uint8_t*> in = BuffersOf(bench.transport.FindInDataPipe());
    size_t dataBytes = Kernel::PoolBytesInUse(kDataTag);
    ASSERT_EQ(bench.transport.SelectAlternates(false), Kernel::StatusSuccess);
    EXPECT_EQ(bench.transport.FindOutDataPipe(), nullptr);
    EXPECT_EQ(Kernel::PoolBytesInUse(kDataTag), dataBytes) << "parked, not freed";
    ASSERT_EQ(bench.transport.SelectAlternates(true), Kernel::StatusSuccess);
    // The same addresses in the same order show that the parked buffers were reused, and the
    // unchanged byte count that no second set was allocated beside them.
    EXPECT_EQ(BuffersOf(bench.transport.FindOutDataPipe()), out);
    EXPECT_EQ(BuffersOf(bench.transport.FindInDataPipe()), in);
    EXPECT_EQ(Kernel::PoolBytesInUse(kDataTag), dataBytes);
}

TEST(UsbConfiguration, AnotherAlternateSettingFreesTheParkedBuffersOfTheOld)
{
    MixerProfile profile = Hardware::MixerProduct();
    profile.secondAlternate = true;
    UsbBench bench(profile);
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    // Interface 3 carries the OUT pipe, so the IN pipe's buffers stay in place throughout and form
    // the fixed part of the final sum.
    size_t inBytes = 15 * 2 * size_t(bench.transport.FindInDataPipe()->bufferBytesPerFrame);
    // Going through alternate 0 parks the buffers of alternate 1. Selecting alternate 2 must then
    // free them, since its 3-byte samples call for buffers of their own.
    ASSERT_EQ(bench.transport.SelectInterface(3, 0), Kernel::StatusSuccess);
    ASSERT_EQ(bench.transport.SelectInterface(3, 2), Kernel::StatusSuccess);
    UsbPipe* out = bench.transport.FindOutDataPipe();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->alternateSetting, 2);
    EXPECT_EQ(out->format.bytesPerSample, 3u);
    // An exact sum of the IN buffers and the new OUT buffers, so any parked buffer left over would
    // exceed it.
    EXPECT_EQ(Kernel::PoolBytesInUse(kDataTag), inBytes + 15 * 2 * size_t(out->bufferBytesPerFrame));
}

TEST(UsbConfiguration, ReleaseFreesEverythingAndDeconfiguresTheDevice)
{
    {
        UsbBench bench(Hardware::MixerProduct());
        ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
        EXPECT_GT(TransportBytesInUse(), 0u);
        // Release must leave nothing behind, neither memory nor a hold on the owner, and still
        // allow the same transport to be configured again.
        bench.transport.Release();
        EXPECT_EQ(TransportBytesInUse(), 0u);
        EXPECT_FALSE(bench.bus.Device().IsConfigured());
        EXPECT_EQ(bench.owner.Holders(), 0);
        // A later start configures from the top.
        ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
        EXPECT_EQ(bench.transport.PipeCount(), 4u);
    }
    // Release was not called after the second Configure, so here the bench's destruction has to
    // free everything.
    EXPECT_EQ(TransportBytesInUse(), 0u);
}

TEST(UsbConfiguration, ClockRateRequests)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    Hardware::MixerDevice& device = bench.bus.Device();
    EXPECT_EQ(bench.transport.SetRateByClock(44100, false), Kernel::StatusSuccess);
    EXPECT_EQ(device.SampleRate(), 44100u);
    EXPECT_EQ(bench.transport.Rate(), 44100u);
    EXPECT_EQ(bench.transport.MeasuredRate(), 44100u);
    // Noted so that the repeated request can be shown to send nothing. With the force flag false,
    // a rate already set is not sent again.
    uint32_t requests = device.RateRequests();
    EXPECT_EQ(bench.transport.SetRateByClock(44100, false), Kernel::StatusSuccess);
    EXPECT_EQ(device.RateRequests(), requests) << "same rate, not forced: nothing sent";
    // A refused rate must not replace the recorded one, so Rate still gives 44100.
    EXPECT_FALSE(Kernel::IsSuccess(bench.transport.SetRateByClock(32000, false)));
    EXPECT_EQ(bench.transport.Rate(), 44100u);
    EXPECT_EQ(bench.transport.SelectClockInput(0), Kernel::StatusSuccess);

    uint8_t valid = 0;
    // The index holds the clock source id in its high byte and 1 in its low byte.
    ClassRequestRecord clockValid{0x01, 0, 0x0200, uint16_t(MixerProfile::kClockSourceId << 8 | 1), 0, 1};
    EXPECT_EQ(bench.transport.ClassRequest(3, clockValid, &valid), Kernel::StatusSuccess);
    EXPECT_EQ(valid, 1);
    uint8_t rate[4] = {};
    EXPECT_EQ(bench.transport.ClockRequest(0x0100, uint16_t(MixerProfile::kClockSourceId << 8 | 1), rate, 4, false, 0),
              Kernel::StatusSuccess);
    // The device sends the rate as four bytes, low byte first, so 44100 arrives as 44 AC 00 00.
    // This also shows that the refused 32000 did not take effect on the device.
    EXPECT_EQ(Kernel::Usb::ReadLe32(rate), 44100u);
}

TEST(UsbConfiguration, FullSpeedRatesGoToTheEndpoints)
{
    UsbBench bench(Hardware::FullSpeedFeedbackProfile());
    UsbProductSettings settings{};
    settings.alternateSetting[3] = 1;
    settings.explicitFeedback = 1;
    ASSERT_EQ(bench.Configure(settings), Kernel::StatusSuccess);
    EXPECT_TRUE(bench.transport.EndpointRateControl()) << "two rates and a sampling-frequency control";
    ASSERT_NE(bench.transport.FindFeedbackPipe(), nullptr);
    // Deselected on purpose: SetRateByEndpoint then has to select the alternates for its request
    // and deselect them afterwards.
    ASSERT_EQ(bench.transport.SelectAlternates(false), Kernel::StatusSuccess);
    EXPECT_EQ(bench.transport.SetRateByEndpoint(48000, false), Kernel::StatusSuccess);
    EXPECT_EQ(bench.bus.Device().SampleRate(), 48000u);
    EXPECT_FALSE(bench.transport.AlternatesSelected()) << "selected only for the request";
    EXPECT_FALSE(Kernel::IsSuccess(bench.transport.SetRateByEndpoint(96000, false)));
    EXPECT_EQ(bench.transport.Rate(), 48000u);
}

TEST(UsbConfiguration, ModeSwitchTopologyAndPortCycles)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    EXPECT_EQ(bench.transport.SwitchMode(false, 1, 0x8000, true), Kernel::StatusSuccess);
    EXPECT_EQ(bench.bus.Device().ModeSwitches(), 1u);
    EXPECT_EQ(bench.bus.Counters().portCycles, 0u);
    // The first call reached the device as one mode switch and cycled no port. This one takes the
    // port cycle count from 0 to 3.
    EXPECT_EQ(bench.transport.SwitchMode(true, 1, 0, false), Kernel::StatusSuccess);
    EXPECT_EQ(bench.bus.Counters().portCycles, 3u);
    Kernel::Usb::TopologyAddress address{};
    EXPECT_EQ(bench.transport.GetTopologyAddress(address), Kernel::StatusSuccess);
    EXPECT_EQ(address.rootHubPortNumber, 3);
    EXPECT_EQ(address.hubPortNumber[0], 2);
    // The mode switches and the topology query must each have dropped any hold they took on the
    // owner.
    EXPECT_EQ(bench.owner.Holders(), 0);
}

TEST(UsbConfiguration, RequestsAreNotSentOnceRemovalBegan)
{
    UsbBench bench(Hardware::MixerProduct());
    ASSERT_EQ(bench.Configure(), Kernel::StatusSuccess);
    bench.owner.Remove();
    // The request is forced and the rate differs from the current 48000, so the only reason for
    // sending nothing is the removal.
    EXPECT_EQ(bench.transport.SetRateByClock(44100, true), Kernel::StatusUnsuccessful);
    EXPECT_EQ(bench.bus.Device().SampleRate(), 48000u);
}

} // namespace UsbConfigurationTests
} // namespace Streaming::UsbTest
