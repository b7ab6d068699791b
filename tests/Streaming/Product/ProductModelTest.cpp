// The product model: the product table, the mixer's format records and channel
// layout, MIDI port tables with and without loopback ports, rates, clock sources,
// and what each product starts with.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Registry.h"
#include "Streaming/Product/DeviceModel.h"
#include "Streaming/Product/ProductTables.h"
#include "tests/Streaming/Driver/DriverBench.h"

namespace Streaming::DriverTest {
namespace ProductModelTests {

TEST(ProductTable, ProductIdsPickTheirIndexAndAnyOtherIdTheMixer)
{
    struct Case {
        uint32_t productId;
        uint32_t index;
    };
    // 0x3025 and 0 match no product and fall back to index 0, the same index that 0x0025 has by
    // right.
    for (const Case& c : {Case{0x0025, 0}, Case{0x1025, 1}, Case{0x2025, 2}, Case{0x3025, 0}, Case{0, 0}})
        EXPECT_EQ(ProductIndexForId(c.productId), c.index) << std::hex << c.productId;
}

TEST(ProductTable, TheAudioFormatHoldsTheMixersLayout)
{
    FormatInfo format;
    FillFormatInfo(kFormatSetAudio, format);
    EXPECT_EQ(format.outputChannelCount, 14u);
    EXPECT_EQ(format.outputClientChannelCount, 14u);
    // 14 channels on 7 pins and 12 on 6 make two channels per pin. Channel index 8 therefore opens
    // the fifth output pair, and input index 3 is the right side of the second pair.
    EXPECT_EQ(format.inputChannelCount, 12u);
    EXPECT_EQ(format.outputPinCount, 7u);
    EXPECT_EQ(format.inputPinCount, 6u);
    EXPECT_EQ(std::u16string(format.outputChannelNames[8]), u"Sampler L");
    EXPECT_EQ(std::u16string(format.inputChannelNames[3]), u"Deck 4R");
    EXPECT_EQ(std::u16string(format.inputPinNames[3]), u"Mic 1 1/2");
    // Deck 3 and deck 4 share their names across both directions.
    EXPECT_EQ(format.outputPinNameGuids[2], format.inputPinNameGuids[0]);
    EXPECT_EQ(format.outputPinNameGuids[3], format.inputPinNameGuids[1]);
    for (uint32_t i = 0; i < 14; ++i)
        EXPECT_EQ(format.outputChannelTypes[i], kChannelKindLine);
    ASSERT_EQ(format.outputBlockCount, 1u);
    EXPECT_EQ(format.outputBlocks[0].format, 0x80000003u);
    EXPECT_EQ(format.outputBlocks[0].channels, 14u);
    EXPECT_EQ(format.inputBlocks[0].channels, 12u);
    EXPECT_EQ(format.leadingOutputBlocks, 2u);
    ASSERT_EQ(format.rateCount, 1u);
    EXPECT_EQ(format.rates[0], 48000u);
    EXPECT_EQ(format.rateSafetyOffsets[0], 50u);
    EXPECT_EQ(format.minBufferSizes[0], 16u);
    EXPECT_EQ(format.maxBufferSize, 1024u);
    EXPECT_EQ(format.engineReserve, 256u);

    // The record still holds the audio layout, so the zeros below also show that a fill clears
    // what an earlier one left.
    FillFormatInfo(kFormatSetNoAudio, format);
    EXPECT_EQ(format.outputChannelCount + format.inputChannelCount + format.outputPinCount + format.inputBlockCount, 0u);
    // The set without audio still carries one rate, so code that reads the first rate has an entry
    // to read.
    EXPECT_EQ(format.rateCount, 1u);
}

class ProductModelTest : public ::testing::Test {
protected:
    // The reference points into the bench's device and is valid only while that bench lives.
    ProductDevice& Product(DriverBench& bench) { return *bench.Context()->Product(); }
};

TEST_F(ProductModelTest, AFormatSetOutsideTheTableFillsTheAudioSetAndSaysSo)
{
    // The device is not started in this test: format lookups have to work before Start.
    DriverBench bench;
    FormatInfo format;
    // The failure code comes with a filled record, so a caller that ignores the result still holds
    // a usable layout.
    EXPECT_EQ(Product(bench).GetFormatInfo(5, format), kResultInvalidArg);
    EXPECT_EQ(format.formatSet, kFormatSetAudio);
    EXPECT_EQ(format.outputChannelCount, 14u);
    EXPECT_EQ(Product(bench).GetFormatInfo(1, format), kResultOk);
}

TEST_F(ProductModelTest, SetFormatRefusesSeveralRatesAndIgnoresTheCurrentSet)
{
    DriverBench bench;
    ASSERT_EQ(bench.device->Start(), 0);
    FormatInfo format;
    FillFormatInfo(kFormatSetAudio, format);
    // Asking for the set already in use is no error: kResultFalse says that nothing was changed.
    EXPECT_EQ(Product(bench).SetFormat(format, -1), kResultFalse);
    const uint32_t twoRates[2] = {44100, 48000};
    // A set other than the current one, so that the call cannot end early as a repeat and has to
    // look at the rates.
    format.formatSet = 7;
    format.rateCount = 2;
    // The record holds a pointer to the rates, not a copy, so the array must live until SetFormat
    // has returned.
    format.rates = twoRates;
    EXPECT_EQ(Product(bench).SetFormat(format, -1), kResultInvalidArg);
    FormatInfo current;
    Product(bench).GetCurrentFormat(current);
    EXPECT_EQ(current.formatSet, kFormatSetAudio);
}

TEST_F(ProductModelTest, TheSingleRateIsAlwaysTheNearest)
{
    DriverBench bench;
    ASSERT_EQ(bench.device->Start(), 0);
    for (uint32_t rate : {8000u, 44100u, 48000u, 96000u, 0xFFFFFFFFu}) {
        // Both outputs start at values that are wrong as answers, so a call that leaves them
        // unwritten fails the checks.
        int32_t formatSet = -1;
        uint32_t nearest = 0;
        EXPECT_EQ(Product(bench).FindNearestRate(rate, formatSet, nearest), 0u);
        EXPECT_EQ(nearest, 48000u);
        EXPECT_EQ(formatSet, kFormatSetAudio);
    }
    EXPECT_TRUE(Product(bench).IsRateSupported(48000));
    // Nearest and supported are separate questions: 44100 is answered with 48000 above, yet is
    // itself refused.
    EXPECT_FALSE(Product(bench).IsRateSupported(44100));
}

TEST_F(ProductModelTest, SelectingTheCurrentClockSourceFails)
{
    DriverBench bench;
    ASSERT_EQ(bench.device->Start(), 0);
    EXPECT_EQ(Product(bench).ClockSource(), 0);
    EXPECT_EQ(Product(bench).SelectClockSource(0), Kernel::StatusUnsuccessful);
    // Source 1 fails with the same status as the current source 0, so the status does not tell a
    // caller which case it met.
    EXPECT_EQ(Product(bench).SelectClockSource(1), Kernel::StatusUnsuccessful);
    EXPECT_FALSE(Product(bench).IsExternalClock());
    ClockSourceInfo info;
    EXPECT_EQ(Product(bench).GetClockSourceInfo(info), 0);
    EXPECT_EQ(info.selected, 1u);
    EXPECT_STREQ(info.name, "Internal");
    EXPECT_EQ(Product(bench).PollClockStatus(), 1);
}

// What one product is expected to show after Start. The profile picks the simulated hardware, and
// the other fields are compared with what the device then reports.
struct ProductCase {
    const char* name;
    Hardware::MixerProfile profile;
    int32_t formatSet;
    uint32_t playbackChannels;
    const char16_t* midiName;
};

TEST_F(ProductModelTest, EachProductStartsWithItsFormatAndMidiPorts)
{
    const ProductCase cases[] = {
        {"mixer", Hardware::MixerProduct(), kFormatSetAudio, 14, u"Vosk KOLDIVANT"},
        {"left display", Hardware::DisplayLeftProduct(), kFormatSetNoAudio, 0, u"Vosk KOLDIVANT LCD Left"},
        {"right display", Hardware::DisplayRightProduct(), kFormatSetNoAudio, 0, u"Vosk KOLDIVANT LCD Right"},
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench per product, so that no format or port table is carried over from the
        // previous case.
        DriverBench bench(c.profile);
        ASSERT_EQ(bench.device->Start(), 0);
        FormatInfo format;
        Product(bench).GetCurrentFormat(format);
        EXPECT_EQ(format.formatSet, c.formatSet);
        EXPECT_EQ(format.outputChannelCount, c.playbackChannels);
        MidiPortTable table;
        Product(bench).GetCurrentMidiPortTable(table);
        ASSERT_EQ(table.inputPortCount, 1u);
        ASSERT_EQ(table.outputPortCount, 1u);
        EXPECT_EQ(std::u16string(table.outputPortNames[0]), c.midiName);
        EXPECT_EQ(table.outputPortIds[0], 1);
        // Loopback is not enabled on this bench, so the table holds the one real port per
        // direction and no routing rows.
        EXPECT_EQ(table.loopback.rowCount, 0u);
    }
}

TEST_F(ProductModelTest, AnUnknownProductDoesNotStart)
{
    Hardware::MixerProfile profile = Hardware::MixerProduct();
    // The id table sends unknown ids to the mixer's index, so that lookup cannot be what refuses
    // this device; Start has to check the id itself.
    profile.productId = 0x0099;
    DriverBench bench(profile);
    // This is the platform's E_FAIL. The literal does not fit a signed 32-bit integer, hence the
    // cast before comparing it with the signed result.
    EXPECT_EQ(bench.device->Start(), int32_t(0x80004005));
    EXPECT_FALSE(Product(bench).IsStarted());
    // A failed start must leave no interface enabled, or clients could open a device that is not
    // running.
    EXPECT_TRUE(bench.interfaces.enabled.empty());
}

// Given to DriverBench so that the setting is in the registry for the product to find. It returns
// void because the ASSERT macros need that, and a failed one leaves just this function.
void EnableLoopback()
{
    Platform::RegistryKey key;
    ASSERT_EQ(Platform::RegistryKey::Open(Platform::RegistryRoot::LocalMachine,
                                          u"System\\CurrentControlSet\\Services\\VoskKOLDIVANT",
                                          Platform::RegistryAccess::Write, key),
              Platform::RegistryStatus::Ok);
    // Present at all is enough, whatever the value.
    ASSERT_EQ(key.SetValue(u"EnableMIDILoopback", Platform::RegistryValue::Binary({})), Platform::RegistryStatus::Ok);
}

TEST_F(ProductModelTest, LoopbackAddsAnInputPortPerOutputPort)
{
    struct Case {
        const char* name;
        uint32_t productIndex;
        const char16_t* loopbackName;
    };
    const Case cases[] = {
        {"mixer", 0, u"Vosk KOLDIVANT Loopback"},
        {"a display unit keeps 18 characters of its name", 1, u"Vosk KOLDIVANT LCD Loopback"},
        {"the other one too", 2, u"Vosk KOLDIVANT LCD Loopback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bench is the mixer in each case. The table is asked for by product index, so the
        // display units' names can be checked without their hardware.
        DriverBench bench(Hardware::MixerProduct(), &EnableLoopback);
        uint32_t outputs = 0, inputs = 0;
        Product(bench).GetMidiPortCounts(outputs, inputs);
        EXPECT_EQ(outputs, 1u);
        // One real input plus one loopback input for the single output port.
        EXPECT_EQ(inputs, 2u);
        MidiPortTable table;
        ASSERT_EQ(Product(bench).GetMidiPortTable(c.productIndex, table), kResultOk);
        ASSERT_EQ(table.inputPortCount, 2u);
        EXPECT_EQ(table.inputPortIds[0], 1);
        EXPECT_EQ(table.inputPortIds[1], 1000);
        // The display names are cut to "Vosk KOLDIVANT LCD", 18 characters, before the suffix is
        // added, so the left and right units end up with the same loopback name. The mixer's 14
        // characters are kept whole.
        EXPECT_EQ(std::u16string(table.inputPortNames[1]), c.loopbackName);
        EXPECT_EQ(table.loopback.rowCount, 1u);
        EXPECT_EQ(table.loopback.columnCount, 2u);
        // Rows stand for output ports and columns for input ports. Bit 1 sends output 0 to input
        // 1, the loopback port, and the clear bit 0 keeps it away from the real input.
        EXPECT_EQ(table.loopback.rows[0], 0b10u);
        // The table has three products, indexes 0 to 2, so 3 is the first index past its end.
        EXPECT_EQ(Product(bench).GetMidiPortTable(3, table), kResultFail);
    }
}

TEST_F(ProductModelTest, LatenciesAddTheProductsFramesAndTheCallersBuffer)
{
    DriverBench bench;
    ASSERT_EQ(bench.device->Start(), 0);
    uint32_t input = 0, output = 0;
    ASSERT_EQ(Product(bench).GetLatencies(48000, 256, input, output), kResultOk);
    // Safety offset 50 and a callback delay of 3: 50 + 25 + 50 x 2 and 50 + 25.
    EXPECT_EQ(input, 175u + 40 + 256);
    EXPECT_EQ(output, 75u + 40 + 256);
    // At 96000 the figure 98 replaces 50 and its half is 49, with no extra 40 and no caller's
    // buffer: input is 98 + 49 + 196 = 343 and output 147. The call succeeds although the product
    // does not run at this rate.
    ASSERT_EQ(Product(bench).GetLatencies(96000, 0, input, output), kResultOk);
    EXPECT_EQ(input, 98u + 49 + 98 * 2);
    EXPECT_EQ(output, 98u + 49);
}

} // namespace ProductModelTests
} // namespace Streaming::DriverTest
