// The two conversion steps over one buffer of about 16 KB of the texts the suite holds
// (mostly ASCII ids, paths and messages, with device names and user-visible texts in
// several scripts: 2-, 3- and 4-byte characters among them), each against memcpy of the
// same input bytes, timed in the same run, as x_baseline. bytes_per_second is the rate
// of input converted.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "QSFramework/Utilities/Storage/UnicodeConversion.h"
#include "bench/Support/InRunBaseline.h"

namespace {

using QS::WChar;
namespace Unicode = QS::Unicode;

const std::string& MixedText()
{
    static const std::string text = [] {
        const char* samples[] = {
            "NID_PARAM_MODULE_STATE_CHANGE ",
            "/var/lib/koldivant/registry/HKLM/Software/Drivers/{6e9aac96-aeda-4f9a-b222-13ea83facee8} ",
            "Channel 3/4 gain -6.0 dB, monitor on, phono input, 48000 Hz, 256 samples ",
            "KOLDIVANT LCD Left ",
            "Puffergr\xC3\xB6\xC3\x9F" "e: 512 Samples bei 44,1 kHz ",
            "Fr\xC3\xA9quence d'\xC3\xA9" "chantillonnage ",
            "\xD0\xA0\xD0\xB0\xD0\xB7\xD0\xBC\xD0\xB5\xD1\x80 \xD0\xB1\xD1\x83\xD1\x84\xD0\xB5\xD1\x80\xD0\xB0 ",
            "Latency 5.3 ms \xE2\x80\x93 \xE2\x82\xAC 0,00 ",
            "\xE3\x83\x90\xE3\x83\x83\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xBA ",
            "Crossfader calibration \xF0\x9F\x8E\x9A done ",
            "Runtime Error : QS::LRegistryKey::Open : QSFramework/System/RegistryKey : Line 120\n",
        };
        std::vector<char> all;
        while (all.size() < 16 * 1024)
            for (const char* sample : samples)
                all.insert(all.end(), sample, sample + std::strlen(sample));
        return std::string(all.begin(), all.end());
    }();
    return text;
}

void Utf8ToUtf16Step(benchmark::State& state)
{
    const std::string& text = MixedText();
    std::vector<WChar> wide(Unicode::MaxUtf16Units(text.size()));
    std::vector<char> copy(text.size());
    bool ok = true;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            const char* in = text.data();
            WChar* out = wide.data();
            ok &= Unicode::Utf8ToUtf16Step(in, in + text.size(), out, out + wide.size(), Unicode::kLenient) ==
                  Unicode::ConversionResult::Ok;
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(text.data());
            std::memcpy(copy.data(), text.data(), text.size());
            benchmark::ClobberMemory();
        },
        20);
    if (!ok)
        state.SkipWithError("the text did not convert whole");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()) * 20);
}
BENCHMARK(Utf8ToUtf16Step);

void Utf16ToUtf8Step(benchmark::State& state)
{
    const std::string& text = MixedText();
    std::vector<WChar> wide(Unicode::MaxUtf16Units(text.size()));
    const Unicode::Conversion decoded = Unicode::Utf8ToUtf16(text, wide);
    wide.resize(decoded.written);
    const size_t inputBytes = wide.size() * sizeof(WChar);
    std::vector<char> narrow(Unicode::MaxUtf8Units(wide.size()));
    std::vector<char> copy(inputBytes);
    bool ok = decoded.result == Unicode::ConversionResult::Ok;
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            const WChar* in = wide.data();
            char* out = narrow.data();
            ok &= Unicode::Utf16ToUtf8Step(in, in + wide.size(), out, out + narrow.size(), Unicode::kLenient) ==
                  Unicode::ConversionResult::Ok;
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(wide.data());
            std::memcpy(copy.data(), wide.data(), inputBytes);
            benchmark::ClobberMemory();
        },
        20);
    if (!ok)
        state.SkipWithError("the text did not convert whole");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(inputBytes) * 20);
}
BENCHMARK(Utf16ToUtf8Step);

} // namespace

BENCHMARK_MAIN();
