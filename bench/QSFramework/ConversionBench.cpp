// The two conversion steps over one buffer of about 16 KB of the texts the suite holds
// (mostly ASCII ids, paths and messages, with device names and user-visible texts in
// several scripts: 2-, 3- and 4-byte characters among them), each against the same step
// written as a plain standard loop over the same input into the same output, character
// by character with the same checks, timed in the same run, as x_baseline (the two agree
// on the result and every unit written, checked at every run); and against memcpy of the
// same input bytes, as x_memcpy. bytes_per_second is the rate of input the step converts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <utility>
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

// UTF-8 to UTF-16 the plain way: the lead's length, the end, the standard's table of
// well-formed sequences, the room, then the value's units.
Unicode::ConversionResult PlainUtf8ToUtf16(const char*& input, const char* inputEnd, WChar*& output, WChar* outputEnd)
{
    const auto continuation = [](unsigned char b) { return b >= 0x80 && b <= 0xBF; };
    while (input < inputEnd) {
        const auto* s = reinterpret_cast<const unsigned char*>(input);
        const unsigned char lead = s[0];
        const ptrdiff_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
        if (inputEnd - input < length)
            return Unicode::ConversionResult::SourceExhausted;
        bool wellFormed = false;
        uint32_t cp = 0;
        switch (length) {
        case 1:
            wellFormed = lead < 0x80;
            cp = lead;
            break;
        case 2:
            wellFormed = lead >= 0xC2 && continuation(s[1]);
            cp = (lead & 0x1Fu) << 6 | (s[1] & 0x3Fu);
            break;
        case 3:
            wellFormed = s[1] >= (lead == 0xE0 ? 0xA0 : 0x80) && s[1] <= (lead == 0xED ? 0x9F : 0xBF) &&
                         continuation(s[2]);
            cp = (lead & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
            break;
        case 4:
            wellFormed = lead <= 0xF4 && s[1] >= (lead == 0xF0 ? 0x90 : 0x80) && s[1] <= (lead == 0xF4 ? 0x8F : 0xBF) &&
                         continuation(s[2]) && continuation(s[3]);
            cp = (lead & 0x07u) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
            break;
        default:
            break;
        }
        if (!wellFormed)
            return Unicode::ConversionResult::SourceIllegal;
        if (cp >= 0x10000) {
            if (outputEnd - output < 2)
                return Unicode::ConversionResult::TargetExhausted;
            *output++ = static_cast<WChar>(0xD800 + ((cp - 0x10000) >> 10));
            *output++ = static_cast<WChar>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            if (output == outputEnd)
                return Unicode::ConversionResult::TargetExhausted;
            *output++ = static_cast<WChar>(cp);
        }
        input += length;
    }
    return Unicode::ConversionResult::Ok;
}

// UTF-16 to UTF-8 the plain way, leniently: a pair joined, a lone surrogate encoded on its
// own, a high one last left for the rest of the text; then the room and the bytes.
Unicode::ConversionResult PlainUtf16ToUtf8(const WChar*& input, const WChar* inputEnd, char*& output, char* outputEnd)
{
    while (input < inputEnd) {
        uint32_t cp = static_cast<uint16_t>(input[0]);
        ptrdiff_t units = 1;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (inputEnd - input < 2)
                return Unicode::ConversionResult::SourceExhausted;
            const uint32_t low = static_cast<uint16_t>(input[1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                units = 2;
            }
        }
        const ptrdiff_t bytes = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (outputEnd - output < bytes)
            return Unicode::ConversionResult::TargetExhausted;
        if (bytes == 1) {
            *output++ = static_cast<char>(cp);
        } else if (bytes == 2) {
            *output++ = static_cast<char>(0xC0 | (cp >> 6));
            *output++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (bytes == 3) {
            *output++ = static_cast<char>(0xE0 | (cp >> 12));
            *output++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *output++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *output++ = static_cast<char>(0xF0 | (cp >> 18));
            *output++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *output++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *output++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
        input += units;
    }
    return Unicode::ConversionResult::Ok;
}

// x_memcpy: the step's median time against memcpy of its input's bytes, 20 copies a batch.
void ReportAgainstMemcpy(benchmark::State& state, const void* input, size_t bytes)
{
    std::vector<char> copy(bytes);
    state.counters["x_memcpy"] = state.counters["ns"] / BenchSupport::MedianNanoseconds(
                                                            [&] {
                                                                benchmark::DoNotOptimize(input);
                                                                std::memcpy(copy.data(), input, bytes);
                                                                benchmark::ClobberMemory();
                                                            },
                                                            20);
}

// bytes_per_second from the step's own median time, the baseline's left out.
void ReportRate(benchmark::State& state, size_t inputBytes)
{
    const double ns = state.counters["ns"];
    state.counters["bytes_per_second"] = ns > 0 ? static_cast<double>(inputBytes) * 1e9 / ns : 0.0;
}

void Utf8ToUtf16Step(benchmark::State& state)
{
    const std::string& text = MixedText();
    std::vector<WChar> wide(Unicode::MaxUtf16Units(text.size()));
    std::vector<WChar> plain(wide.size());
    const auto ours = [&] {
        const char* in = text.data();
        WChar* out = wide.data();
        const auto result = Unicode::Utf8ToUtf16Step(in, in + text.size(), out, out + wide.size(), Unicode::kLenient);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        return std::pair(result, out - wide.data());
    };
    const auto baseline = [&] {
        const char* in = text.data();
        WChar* out = plain.data();
        const auto result = PlainUtf8ToUtf16(in, in + text.size(), out, out + plain.size());
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        return std::pair(result, out - plain.data());
    };
    const auto [result, written] = ours();
    if (result != Unicode::ConversionResult::Ok || baseline() != std::pair(result, written) || wide != plain) {
        state.SkipWithError("the step and the plain loop disagree, or the text did not convert whole");
        return;
    }
    BenchSupport::ReportAgainstBaseline(state, ours, baseline, 20);
    ReportAgainstMemcpy(state, text.data(), text.size());
    ReportRate(state, text.size());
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
    std::vector<char> plain(narrow.size());
    const auto ours = [&] {
        const WChar* in = wide.data();
        char* out = narrow.data();
        const auto result = Unicode::Utf16ToUtf8Step(in, in + wide.size(), out, out + narrow.size(), Unicode::kLenient);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        return std::pair(result, out - narrow.data());
    };
    const auto baseline = [&] {
        const WChar* in = wide.data();
        char* out = plain.data();
        const auto result = PlainUtf16ToUtf8(in, in + wide.size(), out, out + plain.size());
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        return std::pair(result, out - plain.data());
    };
    const auto [result, written] = ours();
    if (decoded.result != Unicode::ConversionResult::Ok || result != Unicode::ConversionResult::Ok ||
        baseline() != std::pair(result, written) || narrow != plain ||
        std::string(narrow.data(), static_cast<size_t>(written)) != text) {
        state.SkipWithError("the step and the plain loop disagree, or the text did not convert whole");
        return;
    }
    BenchSupport::ReportAgainstBaseline(state, ours, baseline, 20);
    ReportAgainstMemcpy(state, wide.data(), inputBytes);
    ReportRate(state, inputBytes);
}
BENCHMARK(Utf16ToUtf8Step);

} // namespace

BENCHMARK_MAIN();
