// Converting the framework strings between UTF-8 and UTF-16, over the mix of texts the
// suite holds (notification ids, paths, device names, user-visible texts in several
// scripts), against a plain standard loop that decodes or encodes the same texts into a
// std::u16string or std::string, timed in the same run, as x_baseline.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "QSFramework/Utilities/Storage/StringT.h"
#include "bench/Support/InRunBaseline.h"

namespace {

const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = [] {
        // Two literals are split after an escape because a hex escape takes in every hex digit
        // that follows: without the split, the "e" after \x9F and the "c" after \xA9 would become
        // part of the escape.
        const char* samples[] = {
            "NID_PARAM_MODULE_STATE_CHANGE",
            "NID_DEVICE_CONNECTION_STATE_CHANGE",
            "/var/lib/koldivant/registry/HKLM/Software/Drivers/{6e9aac96-aeda-4f9a-b222-13ea83facee8}",
            "DeviceID0102030478563412DECAFBAD000000000000000000000000000000000001",
            "KOLDIVANT LCD Left",
            "Puffergr\xC3\xB6\xC3\x9F" "e: 512 Samples bei 44,1 kHz",
            "Fr\xC3\xA9quence d'\xC3\xA9" "chantillonnage du p\xC3\xA9riph\xC3\xA9rique",
            "\xD0\xA0\xD0\xB0\xD0\xB7\xD0\xBC\xD0\xB5\xD1\x80 \xD0\xB1\xD1\x83\xD1\x84\xD0\xB5\xD1\x80\xD0\xB0",
            "\xCE\xA1\xCF\x85\xCE\xB8\xCE\xBC\xCE\xAF\xCF\x83\xCE\xB5\xCE\xB9\xCF\x82",
            "\xE3\x83\x90\xE3\x83\x83\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xB5\xE3\x82\xA4\xE3\x82\xBA",
            "Crossfader calibration \xF0\x9F\x8E\x9A done",
            "Runtime Error : QS::LRegistryKey::Open : QSFramework/System/RegistryKey : Line 120",
        };
        std::vector<std::string> all;
        // 16 rounds of 12 samples give 192 separate strings, so one measured pass covers each
        // script many times.
        for (int round = 0; round < 16; ++round)
            for (const char* sample : samples)
                all.emplace_back(sample);
        return all;
    }();
    return texts;
}

// The plain decoding loop a program would write without the framework.
std::u16string PlainDecode(const std::string& bytes)
{
    std::u16string out;
    // Enough for any result: sequences of one to three bytes give one unit and those of four bytes
    // give two, so the loop never reallocates.
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        // Plain char may be signed, and a negative value would pass the b < 0x80 test as ASCII.
        const auto b = static_cast<unsigned char>(bytes[i]);
        uint32_t cp;
        int extra;
        // The lead byte alone decides the length and nothing is validated, so the input has to be
        // well-formed UTF-8, as the samples are.
        if (b < 0x80) {
            cp = b;
            extra = 0;
        } else if (b < 0xE0) {
            cp = b & 0x1F;
            extra = 1;
        } else if (b < 0xF0) {
            cp = b & 0x0F;
            extra = 2;
        } else {
            cp = b & 0x07;
            extra = 3;
        }
        // i + extra is the index of the sequence's last byte. What was decoded before the cut is
        // kept.
        if (i + extra >= bytes.size()) // a sequence cut off by the end
            break;
        // Each following byte adds six bits: C3 B6 starts as 3 and becomes (3 << 6) | 0x36 = 0xF6.
        for (int k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        // Code points above the 16-bit range need a surrogate pair. F0 9F 8E 9A decodes to
        // 0x1F39A; less 0x10000 that is 0xF39A, whose upper bits give D83C and whose lower ten
        // give DF9A.
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string PlainEncode(const std::u16string& units)
{
    std::string out;
    // Three bytes per unit is the upper bound, since a surrogate pair takes four bytes for two
    // units.
    out.reserve(units.size() * 3);
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        // Joins a pair back into one code point, D83C DF9A into 0x1F39A, and skips the second
        // unit. The second unit is taken as the low half without a test, which holds for what
        // PlainDecode makes of the samples. The bounds check keeps units[i + 1] inside the string.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size()) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // The lead byte marks the length and the others carry six bits each: 0xE9 becomes C3
            // A9.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void Utf8ToWide(benchmark::State& state)
{
    // Fetched before the measurement, so building the list is not timed.
    const auto& texts = Texts();
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            for (const auto& text : texts) {
                // A new string for each text makes both sides pay for storage every time instead
                // of reusing an earlier buffer.
                QS::WString wide;
                benchmark::DoNotOptimize(wide.AssignUtf8(text.c_str(), -1));
                benchmark::DoNotOptimize(wide.GetString());
            }
        },
        [&] {
            for (const auto& text : texts) {
                std::u16string wide = PlainDecode(text);
                benchmark::DoNotOptimize(wide.data());
            }
        });
}
BENCHMARK(Utf8ToWide);

void WideToUtf8(benchmark::State& state)
{
    std::vector<QS::WString> wides;
    std::vector<std::u16string> plain;
    for (const auto& text : Texts()) {
        // Both input forms are made before timing and in the same order, so the two sides encode
        // the same texts and no decoding is measured.
        wides.emplace_back(text.c_str());
        plain.push_back(PlainDecode(text));
    }
    BenchSupport::ReportAgainstBaseline(
        state,
        [&] {
            for (const auto& wide : wides) {
                QS::NString narrow;
                benchmark::DoNotOptimize(narrow.AssignWide(wide.GetString(), -1));
                // Handing over the buffer as well as the result keeps the compiler from dropping
                // the conversion as unused.
                benchmark::DoNotOptimize(narrow.GetString());
            }
        },
        [&] {
            for (const auto& wide : plain) {
                std::string narrow = PlainEncode(wide);
                benchmark::DoNotOptimize(narrow.data());
            }
        });
}
BENCHMARK(WideToUtf8);

} // namespace

BENCHMARK_MAIN();
