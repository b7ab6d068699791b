// The audio filters the mixer's format describes, what the layer and the filters
// answer about their pins, and the format rules: intersection, proposed formats and
// the formats a pin is created with.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "Platform/Kernel/KernelRegistry.h"
#include "Platform/Kernel/KernelStreaming/KsInterfaceKey.h"
#include "Streaming/Filters/AudioFormatRules.h"
#include "Streaming/Kernels/SampleFormat.h"
#include "Streaming/Pins/AudioPin.h"
#include "Streaming/Product/DeviceModel.h"
#include "Streaming/Product/ProductTables.h"
#include "tests/Streaming/Pins/PinBench.h"

namespace Streaming::PinTest {
namespace AudioFiltersTests {

// The answer for a format or range that is well formed but doesn't suit the pin. Requests that
// make no sense, such as a pin number out of range, get other codes.
constexpr int32_t kNoMatch = Ks::StatusNoMatch;

// Makes a string of the name array, so that names compare by content and can serve as map keys.
std::u16string NameOf(const AudioFilterSettings& settings) { return settings.name; }

// Lists the factories in the order the bench holds them, which the tests below rely on when they
// index the result. Disabled factories are included, so a test that cares has to ask IsEnabled
// itself.
std::vector<AudioFilterFactory*> AudioFactories(PinBench& bench)
{
    std::vector<AudioFilterFactory*> found;
    for (Ks::FilterFactory* factory : bench.Factories(kAudioFilterReference))
        found.push_back(AudioFilterFactory::FromFactory(factory));
    return found;
}

// Builds the input buffer of a pin property: the identifier, then the pin number directly behind
// it. A request with more input, such as a list of ranges, appends it to the returned bytes.
std::vector<uint8_t> PinRequest(const Kernel::Guid& set, uint32_t id, uint32_t flags, uint32_t pinId)
{
    std::vector<uint8_t> bytes = DriverTest::Identifier(set, id, flags, Ks::kPinPropertySize);
    Ks::WriteU32(bytes.data() + Ks::IdentifierSize, pinId);
    return bytes;
}

// Compares every factory with a table written by hand: settings, pins, data ranges and flags, and
// for the first one also the registry values of its interface.
TEST(AudioFilters, TheMixersFiltersAreBuiltFromItsPinTables)
{
    PinBench bench;
    ASSERT_EQ(bench.startStatus, Kernel::StatusSuccess);
    struct Expected {
        std::u16string name;
        bool capture;
        uint32_t firstChannel;
        uint32_t channels;
        bool primary;
        const char* reference;
    };
    // The order matters, as row i is compared with factory i. Channels count up in pairs within
    // each direction: seven output pairs cover 0 to 13 and six input pairs 0 to 11, and each
    // multichannel filter starts again at 0 and spans them all. Deck 3 and Deck 4 have the same
    // reference string in both directions, so a lookup needs the category as well as the string.
    const Expected expected[] = {
        {u"Vosk KOLDIVANT Deck 1 L/R", false, 0, 2, false, "VOSKKOLDIVANTDECK1LR"},
        {u"Vosk KOLDIVANT Deck 2 L/R", false, 2, 2, false, "VOSKKOLDIVANTDECK2LR"},
        {u"Vosk KOLDIVANT Deck 3 L/R", false, 4, 2, false, "VOSKKOLDIVANTDECK3LR"},
        {u"Vosk KOLDIVANT Deck 4 L/R", false, 6, 2, false, "VOSKKOLDIVANTDECK4LR"},
        {u"Vosk KOLDIVANT Sampler L/R", false, 8, 2, false, "VOSKKOLDIVANTSAMPLERLR"},
        {u"Vosk KOLDIVANT Return 1 L/R", false, 10, 2, false, "VOSKKOLDIVANTRETURN1LR"},
        {u"Vosk KOLDIVANT Return 2 L/R", false, 12, 2, false, "VOSKKOLDIVANTRETURN2LR"},
        {u"Vosk KOLDIVANT Multi Out", false, 0, 14, true, "VOSKKOLDIVANTMULTIOUT"},
        {u"Vosk KOLDIVANT Deck 3 L/R", true, 0, 2, false, "VOSKKOLDIVANTDECK3LR"},
        {u"Vosk KOLDIVANT Deck 4 L/R", true, 2, 2, false, "VOSKKOLDIVANTDECK4LR"},
        {u"Vosk KOLDIVANT Main L/R", true, 4, 2, false, "VOSKKOLDIVANTMAINLR"},
        {u"Vosk KOLDIVANT Mic 1 1/2", true, 6, 2, false, "VOSKKOLDIVANTMIC112"},
        {u"Vosk KOLDIVANT Send 1 L/R", true, 8, 2, false, "VOSKKOLDIVANTSEND1LR"},
        {u"Vosk KOLDIVANT Send 2 L/R", true, 10, 2, false, "VOSKKOLDIVANTSEND2LR"},
        {u"Vosk KOLDIVANT Multi In", true, 0, 12, false, "VOSKKOLDIVANTMULTIIN"},
    };
    const std::vector<AudioFilterFactory*> factories = AudioFactories(bench);
    // Fatal, because the loop reads factories[i] for each expected row.
    ASSERT_EQ(factories.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(std::string(e.reference) + (e.capture ? " capture" : " render"));
        const AudioFilterFactory* factory = factories[i];
        const AudioFilterSettings& settings = factory->Settings();
        EXPECT_EQ(NameOf(settings), e.name);
        EXPECT_EQ(settings.capture != 0, e.capture);
        EXPECT_EQ(settings.firstChannel, e.firstChannel);
        EXPECT_EQ(settings.channelCount, e.channels);
        EXPECT_EQ(settings.primary != 0, e.primary);
        EXPECT_EQ(settings.kind, kAudioKindLine);
        EXPECT_EQ(std::string(factory->KsFactory()->ReferenceString()), e.reference);
        EXPECT_TRUE(factory->IsEnabled());
        EXPECT_EQ(factory->FilterType(), e.capture ? 1u : 2u);

        // Streaming pin and bridge pin; the bridge names the outside by the pin's own GUID.
        const Ks::FilterDescriptor* descriptor = factory->KsFactory()->Descriptor();
        ASSERT_EQ(descriptor->pins.size(), 2u);
        const Ks::PinDescriptor& stream = descriptor->pins[0];
        const Ks::PinDescriptor& bridge = descriptor->pins[1];
        // Data flow is seen from the filter: a render filter takes data in at its streaming pin
        // and passes it out at the bridge, and a capture filter does the reverse.
        EXPECT_EQ(stream.dataFlow, e.capture ? Ks::kDataFlowOut : Ks::kDataFlowIn);
        EXPECT_EQ(bridge.dataFlow, e.capture ? Ks::kDataFlowIn : Ks::kDataFlowOut);
        EXPECT_EQ(*bridge.category, e.primary ? kNodeSpeaker : kNodeLineConnector);
        // The two ranges differ in their specifier, the first for a plain wave format and the
        // second for DirectSound. Channels, bits and rate are the same in both, which is why one
        // loop checks them. Minimum and maximum rate are both 48000, so the pin offers just the
        // rate the device runs at.
        ASSERT_EQ(stream.dataRanges.size(), 2u);
        for (const uint8_t* range : stream.dataRanges) {
            EXPECT_EQ(Ks::RangeSize(range), kAudioRangeSize);
            EXPECT_EQ(Ks::ReadU32(range + kAudioRangeMaxChannels), e.channels);
            EXPECT_EQ(Ks::ReadU32(range + kAudioRangeMinBits), 16u);
            EXPECT_EQ(Ks::ReadU32(range + kAudioRangeMaxBits), 32u);
            EXPECT_EQ(Ks::ReadU32(range + kAudioRangeMinRate), 48000u);
            EXPECT_EQ(Ks::ReadU32(range + kAudioRangeMaxRate), 48000u);
        }
        EXPECT_EQ(Ks::ReadGuid(stream.dataRanges[0] + Ks::kDataFormatSpecifierOffset), kSpecifierWaveFormatEx);
        EXPECT_EQ(Ks::ReadGuid(stream.dataRanges[1] + Ks::kDataFormatSpecifierOffset), kSpecifierDsound);
        // Capture pins carry one flag more: a buffer queued by the client must not start
        // processing by itself.
        EXPECT_EQ(stream.flags, Ks::kPinFlagDispatchLevelProcessing | Ks::kPinFlagProcessInRunStateOnly |
                                    (e.capture ? Ks::kPinFlagDoNotInitiateProcessing : 0));
    }

    // The pairs are named by the product's pin GUIDs, the multichannel sets by theirs.
    const std::vector<AudioFilterFactory*>& f = factories;
    // The indices are rows of the table above: 0 is Deck 1, 2 and 8 are Deck 3 as render and
    // capture, 7 is Multi Out and 10 is Main.
    EXPECT_EQ(f[0]->Settings().pinName, ToKernelGuid(kPinCategories[0].guid)); // Deck 1
    EXPECT_EQ(f[10]->Settings().pinName, ToKernelGuid(kPinCategories[7].guid)); // Main
    EXPECT_EQ(f[2]->Settings().pinName, f[8]->Settings().pinName) << "deck 3 shares its name in both directions";
    EXPECT_EQ(f[7]->Settings().pinName, ToKernelGuid(*DeviceContext::DefaultMediaCategory(u"Multichannel")));

    // What the system reads about an interface.
    Kernel::RegistryKeyHandle key;
    ASSERT_EQ(Ks::OpenDeviceInterfaceKey(f[0]->KsFactory(), key), Kernel::StatusSuccess);
    char16_t value[64] = {};
    uint32_t size = 0;
    ASSERT_EQ(key.QueryValue(u"FriendlyName", nullptr, value, sizeof value, &size), Kernel::StatusSuccess);
    EXPECT_EQ(std::u16string(value), u"Vosk KOLDIVANT Deck 1 L/R");
    // The buffer is used again without being cleared. That works because the 38 characters of the
    // class identifier cover the 25 of the name before it.
    ASSERT_EQ(key.QueryValue(u"CLSID", nullptr, value, sizeof value, &size), Kernel::StatusSuccess);
    EXPECT_EQ(std::u16string(value), u"{17CCA71B-ECD7-11D0-B908-00A0C9223196}");
}

// Building again from an unchanged format has to find the existing factories rather than make new
// ones. The lists are compared as pointers, so an equal copy of a factory would fail the test too.
TEST(AudioFilters, ASecondBuildDisablesAndReenablesEveryFactoryItMade)
{
    PinBench bench;
    ASSERT_EQ(bench.startStatus, Kernel::StatusSuccess);
    const std::vector<AudioFilterFactory*> before = AudioFactories(bench);
    // Taken before the second build, so that the interface changes of the first one don't satisfy
    // the check below.
    const uint32_t changes = bench.interfaces.changes;
    bench.Context()->BuildAudioFilters();
    EXPECT_EQ(AudioFactories(bench), before);
    for (AudioFilterFactory* factory : before)
        EXPECT_TRUE(factory->IsEnabled());
    // Every interface went off and came back on: the paths stay the same.
    EXPECT_GT(bench.interfaces.changes, changes);
    EXPECT_FALSE(bench.Context()->IsRebuildPending());
}

// Takes the mixer's running format and strips it to four line outputs, no inputs and no pin
// tables, so that names and pairs must be derived from the channel count alone.
TEST(AudioFilters, AProductWithoutPinTablesGetsNumberedPairsAndAMultichannelFilter)
{
    PinBench bench;
    ASSERT_EQ(bench.startStatus, Kernel::StatusSuccess);
    // Static because the format passes on pointers to these arrays, and the bench, declared
    // earlier, is torn down after the test's own locals are gone.
    static const uint32_t kTypes[4] = {kChannelKindLine, kChannelKindLine, kChannelKindLine, kChannelKindLine};
    static const ChannelBlock kBlocks[1] = {{kFormatInt32, 4, 0, 0}};
    FormatInfo format = bench.Context()->Clock()->GetFormat();
    format.formatSet = 7;
    format.outputChannelCount = format.outputClientChannelCount = 4;
    format.outputChannelTypes = kTypes;
    // With no pins described, the four channels are split into the pairs 1-2 and 3-4.
    format.outputPinCount = 0;
    format.outputBlockCount = 1;
    format.outputBlocks = kBlocks;
    // Without input channels no capture filter may stay enabled, not even the multichannel one.
    format.inputChannelCount = format.inputClientChannelCount = 0;
    format.inputPinCount = 0;
    format.inputBlockCount = 0;
    format.inputBlocks = nullptr;
    // Setting the format is all the test does: the product's filters are rebuilt as a result, with
    // no call to BuildAudioFilters here.
    ASSERT_TRUE(Succeeded(bench.Context()->Product()->SetFormat(format, -1)));

    // Filters of the old format are still in the list but disabled, so only the enabled ones are
    // collected.
    std::map<std::u16string, const AudioFilterFactory*> enabled;
    for (const AudioFilterFactory* factory : AudioFactories(bench))
        if (factory->IsEnabled())
            enabled[NameOf(factory->Settings())] = factory;
    ASSERT_EQ(enabled.size(), 3u);
    // "Vosk KOLDIVANT Stereo Out 1-2" has 29 characters: the next, shorter form is taken.
    const AudioFilterFactory* first = enabled[u"Vosk KOLDIVANT Out 1-2"];
    const AudioFilterFactory* second = enabled[u"Vosk KOLDIVANT Out 3-4"];
    const AudioFilterFactory* multi = enabled[u"Vosk KOLDIVANT Multi Out"];
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(first->Settings().pinName, ToKernelGuid(*DeviceContext::DefaultMediaCategory(u"Line 1/2")));
    EXPECT_EQ(second->Settings().pinName, ToKernelGuid(*DeviceContext::DefaultMediaCategory(u"Line 3/4")));
    EXPECT_EQ(second->Settings().firstChannel, 2u);
    // The multichannel filter is the one the mixer had, with its new channel count.
    EXPECT_EQ(multi->Settings().channelCount, 4u);
    EXPECT_EQ(Ks::ReadU32(multi->KsFactory()->Descriptor()->pins[0].dataRanges[0] + kAudioRangeMaxChannels), 4u);
    // The mixer's 15 factories plus the two new pairs. Multi Out was reused, and the other 14 are
    // kept in a disabled state.
    EXPECT_EQ(AudioFactories(bench).size(), 17u) << "only the two pairs are new";
}

TEST(AudioFilters, ReferenceStringsKeepOnlyWhatAnInterfaceNameMayHold)
{
    struct Case {
        std::u16string name;
        const char* reference;
    };
    // Letters are raised to capitals, digits and underscores stay, and spaces and slashes are
    // dropped. The no-break space U+00A0 turns into an underscore, unlike the ordinary space.
    // Accented letters are dropped rather than replaced by their base letter, so of the fourth
    // name only the t and the 2 remain.
    const Case cases[] = {
        {u"Vosk KOLDIVANT Deck 1 L/R", "VOSKKOLDIVANTDECK1LR"},
        {u"Vosk KOLDIVANT Return 1 L/R", "VOSKKOLDIVANTRETURN1LR"},
        {u"lower\u00A0case_9", "LOWER_CASE_9"},
        {u"\u00E9t\u00E9 \u00C0 2", "T2"},
        // Only the first 27 characters count.
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0"},
    };
    for (const Case& c : cases) {
        // Zero-filled, so the copied name is terminated, and larger than a filter's own name field
        // to leave room for the 30-character case.
        char16_t name[kAudioFilterNameChars + 8] = {};
        std::copy(c.name.begin(), c.name.end(), name);
        char reference[kAudioFilterNameChars];
        AudioFilterFactory::MakeReferenceString(name, reference);
        EXPECT_EQ(std::string(reference), c.reference);
    }
}

// Sends property requests through an open filter handle, as a client would, and checks the answers
// for Deck 1, whose pin 0 streams and whose pin 1 is the bridge.
TEST(AudioFilters, TheLayerDescribesEachPinAndTheTopology)
{
    PinBench bench;
    DriverTest::Handle& filter = bench.OpenFilter(bench.Factory("VOSKKOLDIVANTDECK1LR", kCategoryRender));
    ASSERT_EQ(filter.createStatus, Kernel::StatusSuccess);
    // The size is that of the output buffer. The property calls below depend on it, because the
    // answer to a list differs between no buffer, a short one and one that fits.
    auto pinGet = [&](uint32_t id, uint32_t pinId, uint32_t size) {
        return filter.Send(Ks::IoctlProperty, PinRequest(Ks::kPropSetPin, id, Ks::PropertyTypeGet, pinId),
                           std::vector<uint8_t>(size, 0));
    };

    Reply reply = filter.Send(Ks::IoctlProperty, DriverTest::Identifier(Ks::kPropSetPin, Ks::kPinCTypes, Ks::PropertyTypeGet),
                              std::vector<uint8_t>(4));
    EXPECT_EQ(reply.U32(), 2u);
    EXPECT_EQ(pinGet(Ks::kPinDataFlow, 0, 4).U32(), Ks::kDataFlowIn);
    EXPECT_EQ(pinGet(Ks::kPinDataFlow, 1, 4).U32(), Ks::kDataFlowOut);
    EXPECT_EQ(pinGet(Ks::kPinCommunication, 0, 4).U32(), Ks::kCommunicationSink);
    EXPECT_EQ(pinGet(Ks::kPinCommunication, 1, 4).U32(), Ks::kCommunicationNone);
    // The filter has pins 0 and 1, so 2 is the first number out of range.
    EXPECT_EQ(pinGet(Ks::kPinDataFlow, 2, 4).status, Kernel::StatusInvalidParameter);
    reply = pinGet(Ks::kPinCategory, 1, 16);
    EXPECT_EQ(Ks::ReadGuid(reply.data.data()), kNodeLineConnector);

    // The ranges as a list: an empty buffer asks for the size.
    reply = pinGet(Ks::kPinDataRanges, 0, 0);
    EXPECT_EQ(reply.status, Kernel::StatusBufferOverflow);
    // The list starts with eight bytes, its total size and the number of ranges, and the two
    // ranges follow.
    EXPECT_EQ(reply.information, 8u + 2 * kAudioRangeSize);
    // Uses the size just reported for the second call, the usual two steps for reading a list of
    // unknown length.
    reply = pinGet(Ks::kPinDataRanges, 0, reply.information);
    ASSERT_EQ(reply.status, Kernel::StatusSuccess);
    EXPECT_EQ(reply.U32(0), 8u + 2 * kAudioRangeSize);
    EXPECT_EQ(reply.U32(4), 2u);
    EXPECT_EQ(reply.U32(8), kAudioRangeSize);
    EXPECT_EQ(Ks::ReadGuid(reply.data.data() + 8 + Ks::kDataFormatMajorOffset), kFormatTypeAudio);
    EXPECT_EQ(reply.U32(8 + kAudioRangeMaxChannels), 2u);
    // Room for the head and one range is not enough: the list is refused rather than cut after the
    // first range.
    EXPECT_EQ(pinGet(Ks::kPinDataRanges, 0, 8 + kAudioRangeSize).status, Kernel::StatusBufferTooSmall);

    // The bridge pin's name is the one registered for its GUID.
    reply = pinGet(Ks::kPinName, 1, 64);
    ASSERT_EQ(reply.status, Kernel::StatusSuccess);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(reply.data.data())), u"Deck 1 L/R");

    // One instance of the streaming pin, and it counts.
    reply = pinGet(Ks::kPinCInstances, 0, 8);
    EXPECT_EQ(reply.U32(0), 1u);
    EXPECT_EQ(reply.U32(4), 0u);
    bench.OpenPin(filter.Filter(), Connect(0, AudioFormat(2, 48000, 16)));
    EXPECT_EQ(pinGet(Ks::kPinCInstances, 0, 8).U32(4), 1u);

    reply = filter.Send(Ks::IoctlProperty,
                        DriverTest::Identifier(Ks::kPropSetTopology, Ks::kTopologyConnections, Ks::PropertyTypeGet),
                        std::vector<uint8_t>(8 + 2 * 16));
    ASSERT_EQ(reply.status, Kernel::StatusSuccess);
    EXPECT_EQ(reply.U32(4), 2u);
    // Each connection is four numbers: from node, from pin, to node, to pin. Data enters at filter
    // pin 0 and goes to pin 1 of node 0, then leaves that node by its pin 0 for filter pin 1. The
    // first connection starts at offset 8, behind the list's head, and the second at 24.
    EXPECT_EQ(std::vector<uint32_t>({reply.U32(8), reply.U32(12), reply.U32(16), reply.U32(20)}),
              std::vector<uint32_t>({Ks::kFilterNode, 0, 0, 1}));
    EXPECT_EQ(std::vector<uint32_t>({reply.U32(24), reply.U32(28), reply.U32(32), reply.U32(36)}),
              std::vector<uint32_t>({0, 0, Ks::kFilterNode, 1}));
    reply = filter.Send(Ks::IoctlProperty,
                        DriverTest::Identifier(Ks::kPropSetTopology, Ks::kTopologyNodes, Ks::PropertyTypeGet),
                        std::vector<uint8_t>(24));
    EXPECT_EQ(Ks::ReadGuid(reply.data.data() + 8), kNodeDac);

    reply = filter.Send(Ks::IoctlProperty,
                        DriverTest::Identifier(Ks::kPropSetGeneral, Ks::kGeneralComponentId, Ks::PropertyTypeGet),
                        std::vector<uint8_t>(Ks::kComponentIdSize));
    ASSERT_EQ(reply.status, Kernel::StatusSuccess);
    EXPECT_EQ(reply.U32(64), 0x00070000u);
    EXPECT_EQ(reply.U32(68), 3502u);
}

// Creates filters directly from settings, so that S/PDIF kinds, which the mixer's own tables don't
// yield, are covered too.
TEST(AudioFilters, EachFilterTypeHasItsTopology)
{
    PinBench bench;
    ASSERT_EQ(bench.startStatus, Kernel::StatusSuccess);
    using Link = std::array<uint32_t, 4>;
    // Stands for the filter itself in a connection, where the pin number is then one of the
    // filter's pins and not a node's.
    constexpr uint32_t F = Ks::kFilterNode;
    struct Case {
        std::u16string name;
        const char* reference;
        int32_t kind;
        bool capture;
        size_t pins;
        std::vector<const Kernel::Guid*> nodes;
        std::vector<Link> connections;
    };
    const Case cases[] = {
        // The bridge (pin 1) feeds the converter, which feeds the streaming pin (0).
        {u"Test Line In", "TESTLINEIN", kAudioKindLine, true, 2, {&kNodeAdc}, {{F, 1, 0, 1}, {0, 0, F, 0}}},
        {u"Test Spdif In", "TESTSPDIFIN", kAudioKindSpdif, true, 2, {&kNodeAdc}, {{F, 1, 0, 1}, {0, 0, F, 0}}},
        {u"Test Line Out", "TESTLINEOUT", kAudioKindLine, false, 2, {&kNodeDac}, {{F, 0, 0, 1}, {0, 0, F, 1}}},
        // PCM (0) through the converter and non-PCM (1) through the S/PDIF node, both
        // to the bridge (2).
        {u"Test Spdif Out", "TESTSPDIFOUT", kAudioKindSpdif, false, 3, {&kNodeDac, &kNodeSpdifInterface},
         {{F, 0, 0, 1}, {0, 0, F, 2}, {F, 1, 1, 1}, {1, 0, F, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        // Fields not set below stay zero, and the name stays terminated because only its
        // characters are copied over zeros.
        AudioFilterSettings settings{};
        settings.ntddiVersion = kNtddiVista;
        std::copy(c.name.begin(), c.name.end(), settings.name);
        settings.channelCount = 2;
        settings.kind = c.kind;
        settings.capture = c.capture ? 1 : 0;
        settings.minRate = settings.maxRate = 48000;
        settings.enable = 1;
        // Create gives back only a result code, so the new factory is looked up in the context's
        // list by its reference string. The four strings differ from each other and from the
        // mixer's, so the match can't be another filter.
        ASSERT_EQ(AudioFilterFactory::Create(bench.Context(), settings), kResultOk);
        const AudioFilterFactory* made = nullptr;
        for (const AudioFilterFactory* factory : AudioFactories(bench))
            if (c.reference == std::string(factory->KsFactory()->ReferenceString()))
                made = factory;
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->IsEnabled());
        const Ks::FilterDescriptor* descriptor = made->KsFactory()->Descriptor();
        EXPECT_EQ(descriptor->pins.size(), c.pins);
        // Fatal, since the loop below indexes both node lists.
        ASSERT_EQ(descriptor->nodes.size(), c.nodes.size());
        for (size_t i = 0; i < c.nodes.size(); ++i)
            EXPECT_EQ(*descriptor->nodes[i].type, *c.nodes[i]) << "node " << i;
        // Copied into arrays so that the whole topology compares in one step, order included.
        std::vector<Link> connections;
        for (const Ks::TopologyConnection& link : descriptor->connections)
            connections.push_back({link.fromNode, link.fromNodePin, link.toNode, link.toNodePin});
        EXPECT_EQ(connections, c.connections);
    }
}

// --- format rules ------------------------------------------------------------------------------

// A caller's range: audio, PCM, a specifier, channels, bits and rates.
std::vector<uint8_t> CallerRange(uint32_t channels, uint32_t minBits, uint32_t maxBits, uint32_t minRate,
                                 uint32_t maxRate, const Kernel::Guid& specifier = kSpecifierWaveFormatEx,
                                 const Kernel::Guid& major = kFormatTypeAudio)
{
    std::vector<uint8_t> range(kAudioRangeSize);
    WriteAudioRange(range.data(), kSubtypePcm, specifier, channels, minBits, maxBits, minRate, maxRate);
    // The range is first written as audio and its major type then replaced, as WriteAudioRange
    // takes no major type. This is how a test gets a range that isn't audio.
    Ks::WriteGuid(range.data() + Ks::kDataFormatMajorOffset, major);
    return range;
}

// Calls the intersection handler directly with one caller range and one pin range per row, then
// once through the layer with a list of two.
TEST(AudioFormats, TheIntersectionTakesTheDevicesRateAndTheNarrowerRanges)
{
    PinBench bench;
    Ks::FilterFactory* stereoFactory = bench.Factory("VOSKKOLDIVANTDECK1LR", kCategoryRender);
    Ks::FilterFactory* multiFactory = bench.Factory("VOSKKOLDIVANTMULTIOUT", kCategoryRender);
    Ks::Filter* stereo = bench.OpenFilter(stereoFactory).Filter();
    Ks::Filter* multi = bench.OpenFilter(multiFactory).Filter();
    // Each pin's first range, the plain wave format one, is used in every row. The DirectSound row
    // shows that the form of the result follows the caller's specifier.
    const uint8_t* stereoRange = stereoFactory->Descriptor()->pins[0].dataRanges[0];
    const uint8_t* multiRange = multiFactory->Descriptor()->pins[0].dataRanges[0];

    struct Case {
        const char* name;
        Ks::Filter* filter;
        const uint8_t* own;
        std::vector<uint8_t> caller;
        uint32_t buffer;
        Kernel::NtStatus status;
        uint32_t size;
        uint16_t channels = 0, bits = 0, validBits = 0;
        uint32_t mask = 0;
    };
    // The result has the pin's channel count, not the smaller one: a caller offering 8 gets 2 on a
    // pair but 14 on the multichannel pin. Up to 32 bits the device's 24 valid bits are sent in
    // 32, and a caller limited to 16 gets 16. A plain result takes 64 bytes of head and 40 of
    // extensible wave format, 104 in all, and DirectSound needs 8 more. Mask 3 is front left and
    // right, and 14 channels have none.
    const Case cases[] = {
        {"1 to 8 channels on a pair", stereo, stereoRange, CallerRange(8, 8, 32, 8000, 192000), 104,
         Kernel::StatusSuccess, 104, 2, 32, 24, 3},
        {"1 to 8 channels on the multichannel pin", multi, multiRange, CallerRange(8, 8, 32, 8000, 192000), 104,
         Kernel::StatusSuccess, 104, 14, 32, 24, 0},
        {"16 bits at most", stereo, stereoRange, CallerRange(2, 8, 16, 8000, 192000), 104, Kernel::StatusSuccess,
         104, 2, 16, 16, 3},
        {"a DirectSound caller", stereo, stereoRange, CallerRange(2, 16, 32, 48000, 48000, kSpecifierDsound), 112,
         Kernel::StatusSuccess, 112, 2, 32, 24, 3},
        {"the size asked for", stereo, stereoRange, CallerRange(2, 16, 32, 48000, 48000), 0,
         Kernel::StatusBufferOverflow, 104},
        {"a short buffer", stereo, stereoRange, CallerRange(2, 16, 32, 48000, 48000), 103,
         Kernel::StatusBufferTooSmall, 104},
        {"rates without the device's", stereo, stereoRange, CallerRange(2, 16, 32, 8000, 44100), 104, kNoMatch,
         104},
        {"bits below 16 only", stereo, stereoRange, CallerRange(2, 8, 8, 48000, 48000), 104, kNoMatch, 104},
        {"not audio", stereo, stereoRange, CallerRange(2, 16, 32, 48000, 48000, kSpecifierWaveFormatEx, kFormatTypeMusic),
         104, Kernel::StatusInvalidParameter, 0},
        {"no specifier: the caller's range as it stands", stereo, stereoRange,
         CallerRange(2, 16, 32, 48000, 48000, Ks::kSpecifierNone), 64, Kernel::StatusSuccess, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At least one byte, so that there is a buffer to point at even when the size passed is 0.
        // The filler differs from what the handler should write, so bytes it left alone would show
        // up in the comparisons.
        std::vector<uint8_t> data(std::max<uint32_t>(c.buffer, 1), 0xEE);
        uint32_t size = 0;
        Ks::Request request;
        const Kernel::NtStatus status =
            AudioPin_IntersectFormat(false, c.filter, &request, nullptr, c.caller.data(), c.own, c.buffer, data.data(), &size);
        EXPECT_EQ(status, c.status);
        // Checked for failures as well: a buffer that is too small and a range that doesn't match
        // both report 104, while a range that isn't audio reports 0.
        EXPECT_EQ(size, c.size);
        if (status != Kernel::StatusSuccess)
            continue;
        // Without a specifier there is no wave format to read, so the 64 bytes are only compared
        // with the caller's own.
        if (c.size == 64) {
            EXPECT_TRUE(std::equal(data.begin(), data.begin() + 64, c.caller.begin()));
            continue;
        }
        EXPECT_EQ(Ks::ReadU32(data.data()), c.size);
        EXPECT_EQ(Ks::ReadGuid(data.data() + Ks::kDataFormatSubOffset), kSubtypePcm);
        const uint8_t* wave = data.data() + (c.size == 112 ? kDsoundWaveFormatOffset : kWaveFormatOffset);
        const WaveFormat read = WaveFormat::Read(wave);
        EXPECT_EQ(read.formatTag, kWaveFormatExtensible);
        EXPECT_EQ(read.channels, c.channels);
        EXPECT_EQ(read.samplesPerSec, 48000u);
        EXPECT_EQ(read.bitsPerSample, c.bits);
        // For 14 channels of 32 bits a frame is 56 bytes, which makes 2688000 bytes per second at
        // 48000 Hz.
        EXPECT_EQ(read.blockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(read.avgBytesPerSec, 48000u * read.blockAlign);
        EXPECT_EQ(read.extraSize, 22);
        // Behind the 18 bytes of the basic wave format come the valid bits and then the channel
        // mask.
        EXPECT_EQ(Ks::ReadU16(wave + 18), c.validBits);
        EXPECT_EQ(Ks::ReadU32(wave + 20), c.mask);
    }

    // Through the layer: the caller's list is tried range by range.
    std::vector<uint8_t> input = PinRequest(Ks::kPropSetPin, Ks::kPinDataIntersection, Ks::PropertyTypeGet, 0);
    // This range must be passed over. On its own a range that isn't audio ends in an error, but
    // within a list the layer goes on to the next. A result of 104 bytes with two channels shows
    // that the second range was used.
    const std::vector<uint8_t> music = CallerRange(2, 16, 32, 48000, 48000, Ks::kSpecifierNone, kFormatTypeMusic);
    const std::vector<uint8_t> audio = CallerRange(8, 16, 32, 48000, 48000);
    uint8_t head[8];
    Ks::WriteU32(head, 8 + 2 * kAudioRangeSize);
    Ks::WriteU32(head + 4, 2);
    input.insert(input.end(), head, head + 8);
    input.insert(input.end(), music.begin(), music.end());
    input.insert(input.end(), audio.begin(), audio.end());
    // Filter 0 is the stereo one, opened first above, so the caller's 8 channels come down to 2.
    Reply reply = bench.filters[0]->Send(Ks::IoctlProperty, input, std::vector<uint8_t>(104));
    ASSERT_EQ(reply.status, Kernel::StatusSuccess);
    EXPECT_EQ(reply.information, 104u);
    EXPECT_EQ(WaveFormat::Read(reply.data.data() + kWaveFormatOffset).channels, 2);
}

// Proposes formats to pin 0 of a filter that has no open pin, so nothing but the format itself can
// decide the answer.
TEST(AudioFormats, ProposedFormatsAreJudgedByTheirWaveFormat)
{
    PinBench bench;
    DriverTest::Handle& filter = bench.OpenFilter(bench.Factory("VOSKKOLDIVANTDECK1LR", kCategoryRender));
    auto propose = [&](std::vector<uint8_t> format) {
        // Pads a short format to 82 bytes, the 64 of the head and the 18 of a basic wave format.
        // The size written in the head is not touched, so headOnly still says 64 and counts as
        // having no wave format.
        format.resize(std::max<size_t>(format.size(), 82));
        return filter.Send(Ks::IoctlProperty, PinRequest(Ks::kPropSetPin, Ks::kPinProposeDataFormat,
                                                         Ks::PropertyTypeSet, 0),
                           format)
            .status;
    };
    std::vector<uint8_t> wrongBytesPerSecond = AudioFormat(2, 48000, 16, false);
    // Overwrites the bytes per second, which should be 192000 for two channels of 16 bits at 48000
    // Hz.
    Ks::WriteU32(wrongBytesPerSecond.data() + kWaveFormatOffset + 8, 1);
    std::vector<uint8_t> headOnly(64);
    WriteDataFormatHead(headOnly.data(), 64, kFormatTypeAudio, kSubtypePcm, kSpecifierWaveFormatEx);
    struct Case {
        const char* name;
        std::vector<uint8_t> format;
        Kernel::NtStatus status;
    };
    // The 24-bit format is refused although it lies between the range's 16 and 32 bits, so lying
    // within the range is not enough. DirectSound is refused here too, even though a render pin
    // can be created with it.
    const Case cases[] = {
        {"plain PCM stereo", AudioFormat(2, 48000, 16, false), Kernel::StatusSuccess},
        {"extensible stereo, 32 bits", AudioFormat(2, 48000, 32), Kernel::StatusSuccess},
        {"extensible, the range's channels", AudioFormat(2, 48000, 16), Kernel::StatusSuccess},
        {"no wave format part", headOnly, Kernel::StatusSuccess},
        {"24 bits", AudioFormat(2, 48000, 24), kNoMatch},
        {"a rate the product lacks", AudioFormat(2, 44100, 16), kNoMatch},
        {"plain PCM, four channels", AudioFormat(4, 48000, 16, false), kNoMatch},
        {"bytes per second that do not add up", wrongBytesPerSecond, kNoMatch},
        {"compressed data on a PCM pin", AudioFormat(2, 48000, 16, false, kSpecifierWaveFormatEx, kSubtypeAc3Spdif),
         kNoMatch},
        {"DirectSound", AudioFormat(2, 48000, 16, false, kSpecifierDsound), kNoMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(propose(c.format), c.status);
    }
}

// Runs pin creation against three filters, a render pair, a capture pair and the multichannel
// output, and then tries a second pin on one that is taken.
TEST(AudioFormats, APinIsCreatedOnlyWithAFormatItsRangesAndTheDeviceTake)
{
    PinBench bench;
    Ks::Filter* render = bench.OpenFilter(bench.Factory("VOSKKOLDIVANTDECK1LR", kCategoryRender)).Filter();
    Ks::Filter* capture = bench.OpenFilter(bench.Factory("VOSKKOLDIVANTDECK3LR", kCategoryCapture)).Filter();
    Ks::Filter* multi = bench.OpenFilter(bench.Factory("VOSKKOLDIVANTMULTIOUT", kCategoryRender)).Filter();
    struct Case {
        const char* name;
        Ks::Filter* filter;
        std::vector<uint8_t> connect;
        Kernel::NtStatus status;
    };
    // Some rows fail for reasons beyond the ranges. Capture pins list a DirectSound range, yet
    // creating one with it finds no match. The short frame claims 2 bytes where two 16-bit
    // channels need 4. The bridge pin exists but can't be opened, so it gets a different error
    // from pin 2, which doesn't exist.
    const Case cases[] = {
        {"16-bit PCM", render, Connect(0, AudioFormat(2, 48000, 16, false)), Kernel::StatusSuccess},
        {"32-bit extensible", render, Connect(0, AudioFormat(2, 48000, 32)), Kernel::StatusSuccess},
        {"DirectSound on a render pin", render, Connect(0, AudioFormat(2, 48000, 16, true, kSpecifierDsound)),
         Kernel::StatusSuccess},
        {"looped streaming", render, Connect(0, AudioFormat(2, 48000, 16), Ks::kInterfaceStandardLoopedStreaming),
         Kernel::StatusSuccess},
        {"32-bit capture", capture, Connect(0, AudioFormat(2, 48000, 32)), Kernel::StatusSuccess},
        {"all 14 channels", multi, Connect(0, AudioFormat(14, 48000, 32)), Kernel::StatusSuccess},
        {"24-bit packed", render, Connect(0, AudioFormat(2, 48000, 24)), kNoMatch},
        {"8 bits", render, Connect(0, AudioFormat(2, 48000, 8)), kNoMatch},
        {"44100 Hz", render, Connect(0, AudioFormat(2, 44100, 16)), kNoMatch},
        {"one channel", render, Connect(0, AudioFormat(1, 48000, 16)), kNoMatch},
        {"14 channels on a pair", render, Connect(0, AudioFormat(14, 48000, 16)), kNoMatch},
        {"frames shorter than their samples", render, Connect(0, AudioFormat(2, 48000, 16, true, kSpecifierWaveFormatEx, kSubtypePcm, 2)),
         kNoMatch},
        {"DirectSound on a capture pin", capture, Connect(0, AudioFormat(2, 48000, 16, true, kSpecifierDsound)),
         kNoMatch},
        {"compressed data where no range has it", render,
         Connect(0, AudioFormat(2, 48000, 16, false, kSpecifierWaveFormatEx, kSubtypeAc3Spdif)), kNoMatch},
        {"the bridge pin", render, Connect(1, AudioFormat(2, 48000, 16)), Ks::StatusInvalidDeviceRequest},
        {"no such pin", render, Connect(2, AudioFormat(2, 48000, 16)), Kernel::StatusInvalidParameter},
        {"an interface the pin lacks", render, Connect(0, AudioFormat(2, 48000, 16), 7), kNoMatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one row only, so a pin that was created is gone before the next row asks for
        // the same single instance.
        TestPin pin;
        EXPECT_EQ(pin.Create(c.filter, c.connect), c.status);
    }
    // One instance at a time.
    TestPin first, second;
    // Stays open until the test ends, which is what makes the second request fail. Its format is
    // the same, so the format can't be the reason.
    ASSERT_EQ(first.Create(render, Connect(0, AudioFormat(2, 48000, 16))), Kernel::StatusSuccess);
    EXPECT_EQ(second.Create(render, Connect(0, AudioFormat(2, 48000, 16))), Kernel::StatusInsufficientResources);
}

// Changes the format of an open pin while it is stopped, then tries again in the next state up.
TEST(AudioFormats, AFormatChangesOnlyWhileThePinIsStopped)
{
    PinBench bench;
    Ks::Filter* filter = bench.OpenFilter(bench.Factory("VOSKKOLDIVANTDECK1LR", kCategoryRender)).Filter();
    TestPin& pin = bench.OpenPin(filter, Connect(0, AudioFormat(2, 48000, 16)));
    ASSERT_TRUE(pin.IsOpen());
    auto setFormat = [&](std::vector<uint8_t> format) {
        return pin.Property(Ks::kPropSetConnection, Ks::kConnectionDataFormat, Ks::PropertyTypeSet, format).status;
    };
    EXPECT_EQ(setFormat(AudioFormat(2, 48000, 24)), kNoMatch);
    // A refused change must leave the old format in force, so the 16 bits the pin was opened with
    // are still there.
    EXPECT_EQ(AudioPin::FromPin(pin.Pin())->Wave().bitsPerSample, 16);
    EXPECT_EQ(setFormat(AudioFormat(2, 48000, 32)), Kernel::StatusSuccess);
    EXPECT_EQ(AudioPin::FromPin(pin.Pin())->Wave().bitsPerSample, 32);
    Reply current = pin.Property(Ks::kPropSetConnection, Ks::kConnectionDataFormat, Ks::PropertyTypeGet,
                                 std::vector<uint8_t>(128));
    // The buffer has 128 bytes, but only the 104 of the extensible format are reported as filled.
    EXPECT_EQ(current.information, 104u);
    // Acquire is the first state above Stop, so the format is already fixed before the pin pauses
    // or runs.
    ASSERT_EQ(pin.SetState(Ks::KsState::Acquire), Kernel::StatusSuccess);
    EXPECT_EQ(setFormat(AudioFormat(2, 48000, 16)), Ks::StatusInvalidDeviceState);
    // The refused format had 16 bits, so a reading of 32 shows that nothing of it was taken over.
    EXPECT_EQ(AudioPin::FromPin(pin.Pin())->Wave().bitsPerSample, 32);
}

} // namespace AudioFiltersTests
} // namespace Streaming::PinTest
